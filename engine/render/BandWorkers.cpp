/*
 * Shares the tasks of a job between the calling thread and threads started by the first Run that
 * needs them. Run publishes the job under the mutex, wakes the threads and works alongside them;
 * tasks are claimed from one atomic counter, and Run returns once busy_ has dropped to zero.
 */
#include "engine/render/BandWorkers.h"

#include <algorithm>

#include "engine/core/ThreadPriority.h"

namespace engine {

BandWorkers::BandWorkers(int workers)
    : workers_(workers <= 0 ? std::clamp(UsableCores(), 1, 8) : workers) {}

BandWorkers::~BandWorkers() {
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
    for (std::thread& t : threads_) t.join();
}

void BandWorkers::Run(int tasks, const Job& job) {
    if (tasks <= 0) return;
    if (workers_ == 1 || tasks == 1) {
        for (int t = 0; t < tasks; ++t) job(t, 0);
        return;
    }
    if (threads_.empty())
        for (int w = 1; w < workers_; ++w) threads_.emplace_back([this, w] { Loop(w); });
    {
        // A thread that sees the new generation under this mutex also sees the job, the task count
        // and the reset counter, so the counter itself can stay relaxed.
        std::lock_guard lock(mutex_);
        job_ = &job;
        tasks_ = tasks;
        next_.store(0, std::memory_order_relaxed);
        ++generation_;
    }
    wake_.notify_all();
    Work(0);
    // Every task is taken; wait for the ones still running elsewhere, and keep late risers out.
    std::unique_lock lock(mutex_);
    done_.wait(lock, [this] { return busy_ == 0; });
    job_ = nullptr;
}

void BandWorkers::Work(int worker) {
    for (int t = next_.fetch_add(1, std::memory_order_relaxed); t < tasks_;
         t = next_.fetch_add(1, std::memory_order_relaxed))
        (*job_)(t, worker);
}

void BandWorkers::Loop(int worker) {
    std::uint64_t seen = 0;
    for (;;) {
        {
            std::unique_lock lock(mutex_);
            // The generation stops a finished thread from entering the same job twice.
            wake_.wait(lock, [&] { return stop_ || (generation_ != seen && job_); });
            if (stop_) return;
            seen = generation_;
            ++busy_;
        }
        Work(worker);
        bool last = false;
        {
            std::lock_guard lock(mutex_);
            last = --busy_ == 0;
        }
        if (last) done_.notify_one();
    }
}

}  // namespace engine
