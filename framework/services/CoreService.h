#pragma once
// The base of synchronous services: implements the service contract of `Interface` (refusing a
// second Initialize and a Deinitialize of a stopped service with a warning) around the
// subclass's OnInitialize and OnDeinitialize.
#include <string>
#include <typeinfo>

#include "framework/services/ICoreServiceBase.h"

namespace tessary {

namespace detail {
// The declared full name of a service class (the registry's table), else its C++ name.
[[nodiscard]] std::string ServiceClassName(const std::type_info& type);
void WarnAlreadyInitialized(const std::type_info& type);
void WarnNotInitialized(const std::type_info& type);
}  // namespace detail

template <class Interface = ICoreService>
class CoreService : public Interface {
    static_assert(std::is_base_of_v<ICoreService, Interface>,
                  "a service implements an interface deriving from ICoreService");

  public:
    [[nodiscard]] bool IsInitialized() const final { return initialized_; }

    void Initialize() final {
        if (initialized_) {
            detail::WarnAlreadyInitialized(typeid(*this));
            return;
        }
        OnInitialize();
        initialized_ = true;
    }

    void Deinitialize() final {
        if (!initialized_) {
            detail::WarnNotInitialized(typeid(*this));
            return;
        }
        OnDeinitialize();
        initialized_ = false;
    }

  protected:
    virtual void OnInitialize() = 0;
    virtual void OnDeinitialize() = 0;

  private:
    bool initialized_ = false;
};

}  // namespace tessary
