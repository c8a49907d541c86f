#pragma once
// A bounded pool of worker threads for background work (downloads). Threads are started on
// demand up to the limit and live until the pool stops. Each work item gets the pool's stop
// token: stopping the pool requests stop, runs what is still queued with the stop requested,
// and joins the threads.
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <stop_token>
#include <thread>
#include <vector>

namespace tessary {

class ThreadPool {
  public:
    using Work = std::function<void(std::stop_token)>;

    explicit ThreadPool(std::size_t maxThreads);
    ~ThreadPool();
    ThreadPool(const ThreadPool&) = delete;
    ThreadPool& operator=(const ThreadPool&) = delete;

    // Any thread. After Stop, the work runs at once on the calling thread, stop requested.
    void Queue(Work work);
    // Requests stop, lets the queued work run with it and joins the threads. Idempotent; not
    // to be called from a pool thread.
    void Stop();

    [[nodiscard]] std::size_t MaxThreads() const noexcept { return maxThreads_; }
    // Threads started so far (never more than MaxThreads()).
    [[nodiscard]] std::size_t ThreadCount() const;
    // The CPU time the pool's threads have used so far, summed over them (their thread CPU
    // clocks); zero after Stop.
    [[nodiscard]] std::chrono::nanoseconds CpuTime() const;

  private:
    void Run();

    const std::size_t maxThreads_;
    std::stop_source stop_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Work> queue_;
    std::vector<std::thread> threads_;
    std::size_t idle_ = 0;
    bool stopping_ = false;
};

}  // namespace tessary
