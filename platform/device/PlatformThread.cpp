/*
 * Runs posted tasks one at a time on a thread of its own, ordered by the device time at which they
 * fall due. Post and PostAfter turn the current device time into a due time and go through
 * Enqueue, AdvanceTo wakes Loop when something has become due, and Loop runs each task with the
 * mutex released so that tasks can post more. Once Stop has set stopped_ nothing clears it, so a
 * stopped instance cannot be used again.
 */
#include "platform/device/PlatformThread.h"

#include <algorithm>
#include <exception>

namespace platform {

PlatformThread::~PlatformThread() {
    Stop();
}

void PlatformThread::Post(Task task) {
    std::unique_lock lock(mutex_);
    const double due = now_;
    lock.unlock();
    Enqueue(due, std::move(task));
}

void PlatformThread::PostAfter(double seconds, Task task) {
    std::unique_lock lock(mutex_);
    // A negative delay counts as zero: at device time 10, -1 gives 10 and 2.5 gives 12.5.
    const double due = now_ + std::max(0.0, seconds);
    lock.unlock();
    Enqueue(due, std::move(task));
}

void PlatformThread::Enqueue(double due, Task task) {
    if (!task) return;
    std::lock_guard lock(mutex_);
    if (stopped_) return;
    queue_.push_back({due, nextSequence_++, std::move(task)});
    // The thread starts under the lock, so two first posts cannot both create it, and Loop cannot
    // go on before threadId_ is set.
    if (!thread_.joinable()) {
        thread_ = std::thread([this] { Loop(); });
        threadId_ = thread_.get_id();
    }
    wake_.notify_one();
}

void PlatformThread::AdvanceTo(double now) {
    std::lock_guard lock(mutex_);
    if (now <= now_) return;
    now_ = now;
    if (HasDueLocked()) wake_.notify_one();
}

double PlatformThread::Now() const {
    std::lock_guard lock(mutex_);
    return now_;
}

bool PlatformThread::HasDueLocked() const {
    return std::any_of(queue_.begin(), queue_.end(), [&](const Entry& e) { return e.due <= now_; });
}

std::size_t PlatformThread::Pending() const {
    std::lock_guard lock(mutex_);
    return queue_.size();
}

void PlatformThread::WaitIdle() {
    std::unique_lock lock(mutex_);
    // A running task has already left the queue, so running_ is needed to wait for it as well.
    idle_.wait(lock, [&] { return stopped_ || (!running_ && !HasDueLocked()); });
}

void PlatformThread::SetErrorSink(ErrorSink sink) {
    std::lock_guard lock(mutex_);
    errorSink_ = std::move(sink);
}

void PlatformThread::SetOnStart(Task onStart) {
    std::lock_guard lock(mutex_);
    onStart_ = std::move(onStart);
}

void PlatformThread::Stop() {
    {
        std::lock_guard lock(mutex_);
        stopped_ = true;
        queue_.clear();
        wake_.notify_all();
        idle_.notify_all();
    }
    // A task may call Stop itself; a thread cannot join itself, so Loop then returns once that
    // task is done.
    if (thread_.joinable() && std::this_thread::get_id() != thread_.get_id()) thread_.join();
}

void PlatformThread::Loop() {
    std::unique_lock lock(mutex_);
    if (onStart_) {
        Task start = onStart_;
        lock.unlock();
        start();
        lock.lock();
    }
    for (;;) {
        wake_.wait(lock, [&] { return stopped_ || HasDueLocked(); });
        if (stopped_) return;
        auto next = queue_.end();
        // With the time at 4 and entries due 3 (sequence 5), 2 (sequence 7) and 2 (sequence 6),
        // the last one is picked.
        for (auto it = queue_.begin(); it != queue_.end(); ++it)
            if (it->due <= now_ && (next == queue_.end() || it->due < next->due ||
                                    (it->due == next->due && it->sequence < next->sequence)))
                next = it;
        Task task = std::move(next->task);
        queue_.erase(next);
        running_ = true;
        ErrorSink sink = errorSink_;
        lock.unlock();
        try {
            task();
        } catch (const std::exception& e) {
            if (sink) sink(e.what());
        } catch (...) {
            if (sink) sink("unknown exception");
        }
        // Destroys the captures while the lock is free, so a destructor that posts does not
        // deadlock, and while running_ still holds back WaitIdle.
        task = nullptr;
        lock.lock();
        running_ = false;
        if (!HasDueLocked()) idle_.notify_all();
    }
}

}  // namespace platform
