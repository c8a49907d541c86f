#pragma once
// The base of asynchronous services: the subclass's OnInitialize and OnDeinitialize get a
// callback to call when they are done, possibly on a later frame. The base keeps IsInitialized
// and raises the five notifications of IAsyncCoreService around them.
#include <functional>
#include <memory>
#include <typeinfo>

#include "framework/services/CoreService.h"
#include "framework/services/IAsyncCoreService.h"

namespace tessary {

template <class Interface = ICoreService>
class AsyncCoreService : public Interface, public IAsyncCoreService {
    static_assert(std::is_base_of_v<ICoreService, Interface>,
                  "a service implements an interface deriving from ICoreService");

  public:
    using InitializeCallback = std::function<void(bool)>;
    using DeinitializeCallback = std::function<void()>;

    [[nodiscard]] bool IsInitialized() const final { return initialized_; }

    // Raises WillInitialize and runs OnInitialize; when it calls back, IsInitialized becomes
    // the result and InitializationSucceeded or InitializationFailed is raised.
    void Initialize() final {
        if (initialized_) {
            detail::WarnAlreadyInitialized(typeid(*this));
            return;
        }
        willInitialize_.Raise();
        OnInitialize(InitializeCallback(
            [this, life = std::weak_ptr<int>(life_), run = ++run_](bool success) {
                if (life.expired() || run != run_) return;
                ++run_;  // only the first call back of this run counts
                initialized_ = success;
                if (success)
                    initializationSucceeded_.Raise();
                else
                    initializationFailed_.Raise();
            }));
    }

    // Raises WillDeinitialize and runs OnDeinitialize; its call back clears IsInitialized and
    // raises Deinitialized.
    void Deinitialize() final {
        if (!initialized_) {
            detail::WarnNotInitialized(typeid(*this));
            return;
        }
        willDeinitialize_.Raise();
        OnDeinitialize(DeinitializeCallback([this, life = std::weak_ptr<int>(life_), run = ++run_] {
            if (life.expired() || run != run_) return;
            ++run_;
            initialized_ = false;
            deinitialized_.Raise();
        }));
    }

    [[nodiscard]] engine::CallbackList<>& WillInitialize() final { return willInitialize_; }
    [[nodiscard]] engine::CallbackList<>& InitializationSucceeded() final {
        return initializationSucceeded_;
    }
    [[nodiscard]] engine::CallbackList<>& InitializationFailed() final {
        return initializationFailed_;
    }
    [[nodiscard]] engine::CallbackList<>& WillDeinitialize() final { return willDeinitialize_; }
    [[nodiscard]] engine::CallbackList<>& Deinitialized() final { return deinitialized_; }

  protected:
    virtual void OnInitialize(InitializeCallback callback) = 0;
    virtual void OnDeinitialize(DeinitializeCallback callback) = 0;

  private:
    bool initialized_ = false;
    // Calls back after the service is gone, or of an earlier run, do nothing.
    std::shared_ptr<int> life_ = std::make_shared<int>(0);
    unsigned run_ = 0;
    engine::CallbackList<> willInitialize_;
    engine::CallbackList<> initializationSucceeded_;
    engine::CallbackList<> initializationFailed_;
    engine::CallbackList<> willDeinitialize_;
    engine::CallbackList<> deinitialized_;
};

}  // namespace tessary
