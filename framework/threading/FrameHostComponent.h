#pragma once
// The component on the frame host's persistent object: raises the host's notifications and pumps
// the main-thread queue once per frame, right after the frame notification.
#include "engine/core/Component.h"
#include "engine/events/CallbackList.h"

namespace tessary {

class FrameHostComponent final : public engine::Component {
  public:
    engine::CallbackList<> FrameEvent;
    // After every component's per-frame update.
    engine::CallbackList<> LateFrameEvent;
    engine::CallbackList<bool> ApplicationPauseEvent;
    engine::CallbackList<bool> ApplicationFocusEvent;
    engine::CallbackList<> ApplicationQuitEvent;
    engine::CallbackList<> DisableEvent;

  protected:
    void OnUpdate() override;
    void OnLateUpdate() override;
    void OnApplicationPause(bool paused) override;
    void OnApplicationFocus(bool focused) override;
    void OnApplicationQuit() override;
    void OnDisable() override;
};

}  // namespace tessary
