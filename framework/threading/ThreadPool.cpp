/*
 * Runs queued work on threads started on demand up to a fixed limit, sharing one first-in,
 * first-out queue under one mutex. Queue starts a thread when none is idle and otherwise wakes
 * one; Run is the loop inside each thread. Stop signals the shared token, and the threads empty
 * the queue before exiting, so leftover work still runs and can see the stop request.
 */
#include "framework/threading/ThreadPool.h"

#include <pthread.h>
#include <time.h>

#include <exception>
#include <utility>

#include "framework/logging/Log.h"
#include "framework/threading/ExceptionText.h"

namespace tessary {

// With a limit of 0 no thread would ever start and queued work would wait forever, so 0 becomes 1.
ThreadPool::ThreadPool(std::size_t maxThreads) : maxThreads_(maxThreads == 0 ? 1 : maxThreads) {}

ThreadPool::~ThreadPool() {
    Stop();
}

void ThreadPool::Queue(Work work) {
    if (!work) return;
    {
        std::unique_lock lock(mutex_);
        if (!stopping_) {
            queue_.push_back(std::move(work));
            if (idle_ == 0 && threads_.size() < maxThreads_) {
                threads_.emplace_back([this] { Run(); });
            } else {
                lock.unlock();
                wake_.notify_one();
            }
            return;
        }
    }
    // After Stop, work runs on the caller's thread with an already stopped token, and its
    // exceptions reach the caller.
    work(stop_.get_token());
}

void ThreadPool::Stop() {
    std::vector<std::thread> threads;
    {
        std::lock_guard lock(mutex_);
        if (stopping_) return;
        stopping_ = true;
        stop_.request_stop();
        // Exiting workers need the mutex, so they are joined from a local list after it is
        // released.
        threads.swap(threads_);
    }
    wake_.notify_all();
    for (auto& thread : threads) thread.join();
    // Nothing is left when threads ran; without any thread the queue is empty too.
}

std::size_t ThreadPool::ThreadCount() const {
    std::lock_guard lock(mutex_);
    return threads_.size();
}

std::chrono::nanoseconds ThreadPool::CpuTime() const {
    std::lock_guard lock(mutex_);
    std::chrono::nanoseconds total{0};
    for (const std::thread& thread : threads_) {
        clockid_t clock{};
        timespec used{};
        // The threads are joined only by Stop, which empties the list under the same lock.
        if (pthread_getcpuclockid(const_cast<std::thread&>(thread).native_handle(), &clock) != 0 ||
            clock_gettime(clock, &used) != 0)
            continue;
        total += std::chrono::seconds(used.tv_sec) + std::chrono::nanoseconds(used.tv_nsec);
    }
    return total;
}

void ThreadPool::Run() {
    pthread_setname_np(pthread_self(), "ThreadPool");
    const std::stop_token token = stop_.get_token();
    std::unique_lock lock(mutex_);
    for (;;) {
        if (queue_.empty()) {
            if (stopping_) return;
            ++idle_;
            wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
            --idle_;
            continue;
        }
        Work work = std::move(queue_.front());
        queue_.pop_front();
        lock.unlock();
        try {
            work(token);
        } catch (...) {
            const std::string text = ExceptionText(std::current_exception());
            Log::ErrorFormat("Exception while executing thread:\n{0}", text);
        }
        // Destroys the captures while unlocked: a destructor that queues work would otherwise
        // deadlock on the mutex.
        work = nullptr;
        lock.lock();
    }
}

}  // namespace tessary
