/*
 * Forwards each engine callback to the matching callback list.
 */
#include "framework/threading/FrameHostComponent.h"

#include "framework/threading/ThreadUtility.h"

namespace tessary {

void FrameHostComponent::OnUpdate() {
    FrameEvent.Raise();
    // Pumping after the frame handlers lets a callback that one of them queues run in this frame
    // instead of waiting for the next.
    ThreadUtility::InvokeAwaitingCallbacks();
}

void FrameHostComponent::OnLateUpdate() {
    LateFrameEvent.Raise();
}

void FrameHostComponent::OnApplicationPause(bool paused) {
    ApplicationPauseEvent.Raise(paused);
}

void FrameHostComponent::OnApplicationFocus(bool focused) {
    ApplicationFocusEvent.Raise(focused);
}

void FrameHostComponent::OnApplicationQuit() {
    ApplicationQuitEvent.Raise();
}

void FrameHostComponent::OnDisable() {
    DisableEvent.Raise();
}

}  // namespace tessary
