#pragma once
// The notifications of a service that finishes starting and stopping later (on a later frame):
// the registry waits for InitializationSucceeded or InitializationFailed before starting the
// next service.
#include "engine/events/CallbackList.h"

namespace tessary {

class IAsyncCoreService {
  public:
    IAsyncCoreService() = default;
    IAsyncCoreService(const IAsyncCoreService&) = delete;
    IAsyncCoreService& operator=(const IAsyncCoreService&) = delete;
    virtual ~IAsyncCoreService() = default;

    [[nodiscard]] virtual engine::CallbackList<>& WillInitialize() = 0;
    [[nodiscard]] virtual engine::CallbackList<>& InitializationSucceeded() = 0;
    [[nodiscard]] virtual engine::CallbackList<>& InitializationFailed() = 0;
    [[nodiscard]] virtual engine::CallbackList<>& WillDeinitialize() = 0;
    [[nodiscard]] virtual engine::CallbackList<>& Deinitialized() = 0;
};

}  // namespace tessary
