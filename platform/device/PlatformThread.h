#pragma once
// The "platform" thread of the simulated device: listener callbacks and native messages of the
// Java side and the vendor stand-ins run here, never on the main thread. Delays are counted in
// device time, which the main thread advances every frame, so a virtual clock drives them too.
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace platform {

class PlatformThread {
  public:
    using Task = std::function<void()>;
    using ErrorSink = std::function<void(const std::string&)>;

    PlatformThread() = default;
    ~PlatformThread();
    PlatformThread(const PlatformThread&) = delete;
    PlatformThread& operator=(const PlatformThread&) = delete;

    // Runs `task` on the platform thread as soon as it is free (the thread starts on first use).
    void Post(Task task);
    // Runs `task` once `seconds` of device time have passed.
    void PostAfter(double seconds, Task task);
    // Device time in seconds; the main thread moves it forward.
    void AdvanceTo(double now);
    [[nodiscard]] double Now() const;
    // Blocks until no task that is due is waiting or running (tests and benchmarks use it
    // instead of sleeping). Tasks due later stay queued.
    void WaitIdle();
    // Ends the thread; queued tasks are dropped. Later posts are dropped too.
    void Stop();
    // Receives the text of a task that threw.
    void SetErrorSink(ErrorSink sink);
    // Runs first on the thread when it starts (set before the first post).
    void SetOnStart(Task onStart);

    [[nodiscard]] bool IsPlatformThread() const noexcept {
        return std::this_thread::get_id() == threadId_;
    }
    [[nodiscard]] std::size_t Pending() const;

  private:
    struct Entry {
        double due;
        std::uint64_t sequence;
        Task task;
    };
    void Enqueue(double due, Task task);
    void Loop();
    [[nodiscard]] bool HasDueLocked() const;

    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable idle_;
    std::vector<Entry> queue_;  // unordered; the loop picks the earliest due, then sequence
    std::uint64_t nextSequence_ = 0;
    double now_ = 0.0;
    bool running_ = false;  // a task is running
    bool stopped_ = false;
    std::thread thread_;
    std::thread::id threadId_;
    ErrorSink errorSink_;
    Task onStart_;
};

}  // namespace platform
