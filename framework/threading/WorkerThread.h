#pragma once
// A named worker thread started by ThreadUtility, and the exception that aborts one.
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>

namespace tessary {

// Thrown inside a worker thread's target to abort it; the thread logs it as aborted.
class ThreadAborted : public std::runtime_error {
  public:
    ThreadAborted() : std::runtime_error("Thread was being aborted.") {}
};

// The caller's handle to a started worker thread. Dropping it lets the thread run on by itself;
// join it when its end matters.
class WorkerThread {
  public:
    WorkerThread() = default;
    WorkerThread(std::string name, std::thread thread) noexcept
        : name_(std::move(name)), thread_(std::move(thread)) {}
    WorkerThread(WorkerThread&&) noexcept = default;
    WorkerThread& operator=(WorkerThread&& other) noexcept {
        if (this != &other) {
            if (thread_.joinable()) thread_.detach();
            name_ = std::move(other.name_);
            thread_ = std::move(other.thread_);
        }
        return *this;
    }
    WorkerThread(const WorkerThread&) = delete;
    WorkerThread& operator=(const WorkerThread&) = delete;
    ~WorkerThread() {
        if (thread_.joinable()) thread_.detach();
    }

    // The target method's name, which is also the thread's name.
    [[nodiscard]] const std::string& Name() const noexcept { return name_; }
    [[nodiscard]] bool Joinable() const noexcept { return thread_.joinable(); }
    [[nodiscard]] std::thread::id Id() const noexcept { return thread_.get_id(); }
    // Waits for the thread's body to return.
    void Join() {
        if (thread_.joinable()) thread_.join();
    }
    void Detach() {
        if (thread_.joinable()) thread_.detach();
    }

  private:
    std::string name_;
    std::thread thread_;
};

}  // namespace tessary
