// The bounded pool behind background work: never more threads than its limit however much is
// queued, everything queued runs once, and stopping tells running and queued work to stop
// instead of dropping it.
#include <gtest/gtest.h>
#include <time.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <stop_token>
#include <string>

#include "framework/threading/ThreadPool.h"
#include "framework/threading/ThreadUtility.h"
#include "tests/support/EngineFixture.h"

namespace {

using tessary::ThreadPool;
using tessary::ThreadUtility;

// A gate the work items wait at until the test opens it.
class Gate {
  public:
    void Open() {
        {
            std::lock_guard lock(mutex_);
            open_ = true;
        }
        changed_.notify_all();
    }
    void Pass() {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return open_; });
    }

  private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool open_ = false;
};

TEST(ThreadPoolTest, RunsEverythingOnAtMostItsLimitOfThreads) {
    ThreadPool pool(3);
    Gate gate;
    std::atomic<int> running{0};
    std::atomic<int> mostAtOnce{0};
    std::atomic<int> done{0};
    for (int i = 0; i < 20; ++i) {
        pool.Queue([&](std::stop_token) {
            const int now = ++running;
            int seen = mostAtOnce.load();
            while (now > seen && !mostAtOnce.compare_exchange_weak(seen, now)) {
            }
            gate.Pass();
            --running;
            ++done;
        });
    }
    EXPECT_LE(pool.ThreadCount(), 3u);
    gate.Open();
    pool.Stop();
    EXPECT_EQ(done.load(), 20);
    EXPECT_LE(mostAtOnce.load(), 3);
    EXPECT_EQ(pool.ThreadCount(), 0u);
}

TEST(ThreadPoolTest, StopRequestsStopOfRunningAndQueuedWork) {
    ThreadPool pool(1);
    std::mutex mutex;
    std::condition_variable changed;
    bool started = false;
    bool runningSawStop = false;
    std::atomic<int> queuedSawStop{0};
    pool.Queue([&](std::stop_token stop) {
        std::unique_lock lock(mutex);
        started = true;
        changed.notify_all();
        // Woken by the stop request itself.
        std::condition_variable_any waiting;
        waiting.wait(lock, stop, [] { return false; });
        runningSawStop = stop.stop_requested();
    });
    for (int i = 0; i < 3; ++i)
        pool.Queue([&](std::stop_token stop) { queuedSawStop += stop.stop_requested() ? 1 : 0; });
    {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return started; });
    }
    pool.Stop();
    EXPECT_TRUE(runningSawStop);
    EXPECT_EQ(queuedSawStop.load(), 3);

    // Work queued after the stop runs at once, told to stop.
    bool ranStopped = false;
    pool.Queue([&](std::stop_token stop) { ranStopped = stop.stop_requested(); });
    EXPECT_TRUE(ranStopped);
}

TEST(ThreadPoolTest, WorkThatThrowsIsLoggedAndThePoolGoesOn) {
    ThreadPool pool(1);
    std::atomic<bool> after{false};
    pool.Queue([](std::stop_token) { throw std::runtime_error("boom"); });
    pool.Queue([&](std::stop_token) { after = true; });
    pool.Stop();
    EXPECT_TRUE(after.load());
}

// The pool's CPU time is its threads' own: the work burns CPU on two threads while the caller
// only waits, so a figure from the caller's clock or from one thread would fall short.
TEST(ThreadPoolTest, CpuTimeSumsTheCpuClocksOfThePoolThreads) {
    using namespace std::chrono_literals;
    const auto threadCpu = [] {
        timespec used{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &used);
        return std::chrono::seconds(used.tv_sec) + std::chrono::nanoseconds(used.tv_nsec);
    };
    ThreadPool pool(2);
    EXPECT_EQ(pool.CpuTime(), 0ns) << "no thread yet";
    Gate gate;
    std::atomic<int> burnt{0};
    std::mutex mutex;
    std::condition_variable changed;
    for (int i = 0; i < 2; ++i)
        pool.Queue([&](std::stop_token) {
            // Both threads run at once: the second item cannot wait for the first.
            gate.Pass();
            const auto start = threadCpu();
            volatile unsigned sink = 0;
            while (threadCpu() - start < 30ms) sink = sink + 1;
            {
                std::lock_guard lock(mutex);
                ++burnt;
            }
            changed.notify_all();
        });
    const auto callerBefore = threadCpu();
    gate.Open();
    {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return burnt == 2; });
    }
    EXPECT_EQ(pool.ThreadCount(), 2u);
    EXPECT_GE(pool.CpuTime(), 60ms);
    EXPECT_LT(threadCpu() - callerBefore, 30ms) << "the caller waited";
    pool.Stop();
    EXPECT_EQ(pool.CpuTime(), 0ns) << "the threads are gone";
}

class ThreadUtilityPoolTest : public testing_support::EngineFixture {};

TEST_F(ThreadUtilityPoolTest, TheEnginesPoolStopsWithTheEngine) {
    std::atomic<bool> sawStop{false};
    std::mutex mutex;
    std::condition_variable changed;
    bool started = false;
    ThreadUtility::QueueOnThreadPool([&](std::stop_token stop) {
        {
            std::lock_guard lock(mutex);
            started = true;
        }
        changed.notify_all();
        std::mutex local;
        std::unique_lock lock(local);
        std::condition_variable_any waiting;
        waiting.wait(lock, stop, [] { return false; });
        sawStop = true;
    });
    {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return started; });
    }
    EXPECT_LE(ThreadUtility::Pool().ThreadCount(), tessary::detail::ThreadPoolSize);
    Restart();
    EXPECT_TRUE(sawStop.load());
}

}  // namespace
