#pragma once
// A house ad handed out by the cross-promotion service: its callback lists, then the
// operations in their slot order.
#include "engine/events/CallbackList.h"

namespace tessary {

class IAd {
  public:
    IAd() = default;
    IAd(const IAd&) = delete;
    IAd& operator=(const IAd&) = delete;
    virtual ~IAd() = default;

    // Subscribe and unsubscribe through the lists (Add / Remove).
    [[nodiscard]] virtual engine::CallbackList<>& Shown() = 0;
    [[nodiscard]] virtual engine::CallbackList<>& Hidden() = 0;
    [[nodiscard]] virtual engine::CallbackList<>& ShowFailed() = 0;
    [[nodiscard]] virtual engine::CallbackList<>& Clicked() = 0;

    virtual void Show() = 0;
    virtual void Click() = 0;
    virtual void Hide() = 0;
    virtual void Destroy() = 0;
    virtual void Impress() = 0;
};

}  // namespace tessary
