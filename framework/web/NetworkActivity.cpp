/*
 * Keeps one process-wide count under a mutex: constructing a Transfer raises it, the first Release
 * lowers it, and the drop to zero wakes the threads in WaitUntilIdle.
 */
#include "framework/web/NetworkActivity.h"

#include <condition_variable>
#include <mutex>

namespace tessary {

namespace {

// Process-wide: the transfer pool threads of any engine count here.
struct Activity {
    std::mutex mutex;
    std::condition_variable idle;
    std::size_t inFlight = 0;
};

Activity& Shared() {
    static Activity activity;
    return activity;
}

}  // namespace

NetworkActivity::Transfer::Transfer() {
    Activity& activity = Shared();
    const std::lock_guard lock(activity.mutex);
    ++activity.inFlight;
}

void NetworkActivity::Transfer::Release() noexcept {
    if (!held_) return;
    // Cleared before the count drops, so the destructor after an explicit Release does not
    // subtract again and wrap the unsigned count.
    held_ = false;
    Activity& activity = Shared();
    std::unique_lock lock(activity.mutex);
    if (--activity.inFlight == 0) {
        lock.unlock();
        activity.idle.notify_all();
    }
}

std::size_t NetworkActivity::InFlight() noexcept {
    Activity& activity = Shared();
    const std::lock_guard lock(activity.mutex);
    return activity.inFlight;
}

std::size_t NetworkActivity::WaitUntilIdle(std::chrono::milliseconds timeout) {
    Activity& activity = Shared();
    std::unique_lock lock(activity.mutex);
    // The predicate is checked under the lock, so a spurious wake-up, or a transfer begun since
    // the notification, keeps the wait going.
    activity.idle.wait_for(lock, timeout, [&] { return activity.inFlight == 0; });
    return activity.inFlight;
}

}  // namespace tessary
