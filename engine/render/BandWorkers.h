#pragma once
// A fixed set of threads sharing out the tasks of one job: Run(tasks, job) calls job(task,
// worker) once for every task in 0 .. tasks - 1, the calling thread taking tasks too, and returns
// when all are done. Tasks go to whoever is free, so a thread the system keeps waiting delays
// the job by one task at most. `worker` (0 for the caller) tells which per-thread state to use.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace engine {

class BandWorkers {
  public:
    using Job = std::function<void(int task, int worker)>;

    // `workers` counts the caller; 0 picks one per core the process may use, at most 8.
    explicit BandWorkers(int workers);
    ~BandWorkers();
    BandWorkers(const BandWorkers&) = delete;
    BandWorkers& operator=(const BandWorkers&) = delete;

    [[nodiscard]] int Count() const noexcept { return workers_; }
    void Run(int tasks, const Job& job);
    // Whether the threads other than the caller's have been started.
    [[nodiscard]] bool Started() const noexcept { return !threads_.empty(); }

  private:
    void Loop(int worker);
    void Work(int worker);

    int workers_ = 1;
    std::vector<std::thread> threads_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable done_;
    const Job* job_ = nullptr;
    int tasks_ = 0;
    std::atomic<int> next_{0};
    int busy_ = 0;  // workers inside the current job
    std::uint64_t generation_ = 0;
    bool stop_ = false;
};

}  // namespace engine
