// The main-thread dispatcher: callbacks queued from other threads run once, on the main thread,
// at the next pump, in an order that agrees with happens-before across threads; the warning before
// the first pump; the pump's failure rule; the queue's node pools under threads that come and go.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <semaphore>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "framework/threading/MainThreadQueue.h"
#include "framework/threading/ThreadUtility.h"
#include "tests/support/EngineFixture.h"

namespace {

using tessary::MainThreadQueue;
using tessary::ThreadUtility;

// Joining before returning means that everything the body did happens-before the caller's next
// statement, so tests can read plain variables afterwards without a lock, and the body can capture
// the caller's locals by reference.
template <class F>
void OnOtherThread(F&& body) {
    std::thread thread(std::forward<F>(body));
    thread.join();
}

// Both the level and the exact text must match, so other warnings in the log do not disturb the
// count.
int WarningCount(const engine::EngineLog& log) {
    int count = 0;
    for (const auto& entry : log.Entries())
        if (entry.level == engine::LogLevel::Warning &&
            entry.message == ThreadUtility::DispatcherWarning)
            ++count;
    return count;
}

class ThreadUtilityTest : public testing_support::EngineFixture {
  protected:
    // The fixture's set-up comes first, then the test's own thread is recorded as the main one.
    // Nothing is pumped here, so a test starts with the dispatcher still undispatched. Restart()
    // clears the recorded id again.
    void SetUp() override {
        EngineFixture::SetUp();
        ThreadUtility::SetMainThreadId();
    }
};

TEST_F(ThreadUtilityTest, OnTheMainThreadTheCallbackRunsBeforeReturning) {
    // An empty pump marks the dispatcher as running, so the direct call below does not log the
    // warning about a missing pump.
    ThreadUtility::InvokeAwaitingCallbacks();
    bool ran = false;
    ThreadUtility::ExecuteOnMainThread([&] { ran = true; });
    EXPECT_TRUE(ran);
    EXPECT_TRUE(ThreadUtility::AwaitingCallbacks().Empty());
    EXPECT_TRUE(ThreadUtility::IsMainThread());
}

TEST_F(ThreadUtilityTest, QueuedCallbacksRunInOrderAtTheNextPumpOnly) {
    std::vector<int> ran;
    bool allOnMain = true;
    OnOtherThread([&] {
        EXPECT_FALSE(ThreadUtility::IsMainThread());
        // Each callback takes its own copy of i, because the loop variable is gone by the time the
        // pump runs. The captured references stay valid, as ran and allOnMain outlive both pumps.
        for (int i = 1; i <= 3; ++i)
            ThreadUtility::ExecuteOnMainThread([&, i] {
                allOnMain = allOnMain && ThreadUtility::IsMainThread();
                ran.push_back(i);
            });
    });
    EXPECT_TRUE(ran.empty());
    EXPECT_FALSE(ThreadUtility::AwaitingCallbacks().Empty());
    ThreadUtility::InvokeAwaitingCallbacks();
    EXPECT_EQ(ran, (std::vector<int>{1, 2, 3}));
    EXPECT_TRUE(allOnMain);
    // A second pump shows that the first one consumed its callbacks: the size stays 3 instead of
    // growing to 6.
    ThreadUtility::InvokeAwaitingCallbacks();
    EXPECT_EQ(ran.size(), 3u);
}

// Identifies one callback by the producer that queued it and its position, counted from 0, within
// that producer's own sequence.
struct Delivery {
    int producer;
    int sequence;
};

// Every callback ran exactly once, each producer's in the order it queued them.
void ExpectOncePerProducerInOrder(const std::vector<Delivery>& ran, int producers, int each) {
    // The total and the per-producer check below work together: the right number of entries, each
    // the next one expected from its producer, leaves no room for a loss or a repeat. A failed
    // ASSERT returns from this helper only, not from the test that called it.
    ASSERT_EQ(ran.size(), static_cast<std::size_t>(producers * each));
    std::vector<int> next(static_cast<std::size_t>(producers), 0);
    // next[p] is the sequence number expected from producer p. Deliveries 0, 1, 1 fail at the
    // second 1, where 2 is expected, and 0, 2 fail at the 2. How different producers interleave is
    // left open.
    for (const Delivery& d : ran) {
        ASSERT_EQ(d.sequence, next[static_cast<std::size_t>(d.producer)])
            << "producer " << d.producer;
        ++next[static_cast<std::size_t>(d.producer)];
    }
}

TEST_F(ThreadUtilityTest, CallbacksFromManyThreadsRunOnceInOrderPerThread) {
    constexpr int Producers = 8;
    constexpr int Each = 3000;
    std::vector<Delivery> ran;
    ran.reserve(Producers * Each);
    // Holds the producers back until all the threads have been created, so that they queue at the
    // same time instead of the first ones finishing before the last ones start.
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    for (int p = 0; p < Producers; ++p)
        threads.emplace_back([&, p] {
            while (!go.load(std::memory_order_acquire)) std::this_thread::yield();
            for (int s = 0; s < Each; ++s)
                ThreadUtility::ExecuteOnMainThread([&ran, p, s] { ran.push_back({p, s}); });
        });
    go.store(true, std::memory_order_release);
    for (auto& t : threads) t.join();
    // The joins make this read race-free, and it shows that no callback ran on a producer thread.
    EXPECT_TRUE(ran.empty());
    ThreadUtility::InvokeAwaitingCallbacks();
    ExpectOncePerProducerInOrder(ran, Producers, Each);
    ThreadUtility::InvokeAwaitingCallbacks();
    EXPECT_EQ(ran.size(), static_cast<std::size_t>(Producers * Each));
}

TEST_F(ThreadUtilityTest, PumpingWhileThreadsQueueLosesAndRepeatsNothing) {
    constexpr int Producers = 6;
    constexpr int Each = 5000;
    // Needs no lock although producers are busy: only the callbacks append to it, and they run on
    // this thread inside the pump.
    std::vector<Delivery> ran;
    std::atomic<int> finished{0};
    std::vector<std::thread> threads;
    for (int p = 0; p < Producers; ++p)
        threads.emplace_back([&, p] {
            for (int s = 0; s < Each; ++s)
                ThreadUtility::ExecuteOnMainThread([&ran, p, s] { ran.push_back({p, s}); });
            // Counted only after the thread's last callback is queued. Once the pumping loop sees
            // all six, nothing more can arrive.
            finished.fetch_add(1, std::memory_order_release);
        });
    while (finished.load(std::memory_order_acquire) < Producers)
        ThreadUtility::InvokeAwaitingCallbacks();
    for (auto& t : threads) t.join();
    // Callbacks may have been queued after the loop's last pump took its batch, so one more pump
    // is needed once the producers are done.
    ThreadUtility::InvokeAwaitingCallbacks();
    ExpectOncePerProducerInOrder(ran, Producers, Each);
}

TEST_F(ThreadUtilityTest, ThreadsThatComeAndGoKeepTheirOrderAcrossReusedPools) {
    // Short-lived threads hand their pools on; a thread that queues again after others have
    // come and gone still sees its callbacks in its own order.
    constexpr int Rounds = 5;
    constexpr int PerRound = 4;
    constexpr int Each = 300;
    std::vector<Delivery> ran;
    for (int round = 0; round < Rounds; ++round) {
        std::vector<std::thread> threads;
        for (int t = 0; t < PerRound; ++t) {
            // Gives each short-lived thread a number of its own, so its order is checked
            // separately: round 2 with t = 3 is producer 11, and the 20 threads use 0 to 19.
            const int producer = round * PerRound + t;
            threads.emplace_back([&ran, producer] {
                for (int s = 0; s < Each; ++s)
                    ThreadUtility::ExecuteOnMainThread([&ran, producer, s] {
                        ran.push_back({producer, s});
                    });
            });
        }
        for (auto& t : threads) t.join();
        // Pumps after rounds 1 and 3 only. Rounds 1 and 3 therefore start with the callbacks of
        // ended threads still waiting, while rounds 2 and 4 start just after a pump. Round 4 is
        // left for the pump after the loop.
        if (round % 2 == 1) ThreadUtility::InvokeAwaitingCallbacks();
    }
    ThreadUtility::InvokeAwaitingCallbacks();
    ExpectOncePerProducerInOrder(ran, Rounds * PerRound, Each);
}

TEST_F(ThreadUtilityTest, CallbacksOfSynchronisedThreadsRunInHappensBeforeOrder) {
    // A queues a1, then B (signalled by A) queues b1, then A (signalled by B) queues a2: both
    // threads are alive throughout, so grouping by thread would run a1, a2, b1.
    std::vector<std::string> ran;
    // Both semaphores start at 0, so each acquire blocks until the other thread has released. That
    // forces the order a1, b1, a2 on every run rather than leaving it to the scheduler.
    std::binary_semaphore toB{0};
    std::binary_semaphore toA{0};
    std::thread a([&] {
        ThreadUtility::ExecuteOnMainThread([&] { ran.emplace_back("a1"); });
        toB.release();
        toA.acquire();
        ThreadUtility::ExecuteOnMainThread([&] { ran.emplace_back("a2"); });
    });
    std::thread b([&] {
        toB.acquire();
        ThreadUtility::ExecuteOnMainThread([&] { ran.emplace_back("b1"); });
        toA.release();
    });
    a.join();
    b.join();
    ThreadUtility::InvokeAwaitingCallbacks();
    EXPECT_EQ(ran, (std::vector<std::string>{"a1", "b1", "a2"}));
}

TEST_F(ThreadUtilityTest, ABatonPassedAmongThreadsKeepsItsOrderWhilePumping) {
    // Each thread queues only while it holds the baton and then hands it to the next thread;
    // the pump runs meanwhile. Every queueing happens-before the next, so the pump must run
    // them in exactly the baton's order, whichever batches they fall into.
    constexpr int Threads = 4;
    constexpr int Turns = 4000;
    std::vector<int> ran;
    ran.reserve(Turns);
    std::atomic<int> baton{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < Threads; ++t)
        threads.emplace_back([&, t] {
            // Thread t owns the turns t, t + 4, t + 8 and so on, for example 1, 5, 9 for thread 1,
            // so each turn from 0 to 3999 belongs to exactly one thread.
            for (int turn = t; turn < Turns; turn += Threads) {
                while (baton.load(std::memory_order_acquire) != turn) std::this_thread::yield();
                ThreadUtility::ExecuteOnMainThread([&ran, turn] { ran.push_back(turn); });
                // Must follow the queueing. The release store pairs with the next thread's acquire
                // load, and passing the baton any earlier would let that thread queue its turn
                // first.
                baton.store(turn + 1, std::memory_order_release);
            }
        });
    while (baton.load(std::memory_order_acquire) < Turns) ThreadUtility::InvokeAwaitingCallbacks();
    for (auto& t : threads) t.join();
    // The baton can reach 4000 after the loop's last pump has taken its batch, so the final turns
    // may still be waiting here.
    ThreadUtility::InvokeAwaitingCallbacks();
    ASSERT_EQ(ran.size(), static_cast<std::size_t>(Turns));
    for (int i = 0; i < Turns; ++i) ASSERT_EQ(ran[static_cast<std::size_t>(i)], i);
}

TEST_F(ThreadUtilityTest, CallbackQueuedDuringABatchWaitsForTheNextPump) {
    std::vector<std::string> ran;
    OnOtherThread([&] {
        ThreadUtility::ExecuteOnMainThread([&] {
            ran.push_back("first");
            // Another thread is needed because a call from this callback, already on the main
            // thread, would run at once instead of being queued. The join inside the helper
            // guarantees that "late" is in the queue before the current batch ends.
            OnOtherThread(
                [&] { ThreadUtility::ExecuteOnMainThread([&] { ran.push_back("late"); }); });
        });
    });
    ThreadUtility::InvokeAwaitingCallbacks();
    EXPECT_EQ(ran, (std::vector<std::string>{"first"}));
    ThreadUtility::InvokeAwaitingCallbacks();
    EXPECT_EQ(ran, (std::vector<std::string>{"first", "late"}));
}

TEST_F(ThreadUtilityTest, MainThreadCallsWarnUntilTheFirstPump) {
    int ran = 0;
    EXPECT_FALSE(ThreadUtility::WasDispatched());
    ThreadUtility::ExecuteOnMainThread([&] { ++ran; });
    ThreadUtility::ExecuteOnMainThread([&] { ++ran; });
    EXPECT_EQ(ran, 2);
    // Both calls ran directly, and each logged its own warning: the warning is repeated per call
    // until a pump happens, not given once.
    EXPECT_EQ(WarningCount(Log()), 2);
    // Queueing from another thread never warns.
    OnOtherThread([&] { ThreadUtility::ExecuteOnMainThread([&] { ++ran; }); });
    EXPECT_EQ(WarningCount(Log()), 2);

    ThreadUtility::InvokeAwaitingCallbacks();
    EXPECT_TRUE(ThreadUtility::WasDispatched());
    // The third increment comes from the callback queued by the other thread, which had to wait
    // for this pump.
    EXPECT_EQ(ran, 3);
    ThreadUtility::ExecuteOnMainThread([&] { ++ran; });
    EXPECT_EQ(ran, 4);
    EXPECT_EQ(WarningCount(Log()), 2);
}

TEST_F(ThreadUtilityTest, AThrowingCallbackEndsItsBatchAndDropsTheRest) {
    std::vector<std::string> ran;
    // Tracks the lifetime of the third callback, which captures a copy: the count is above 1 while
    // that callback exists and returns to 1 when it is destroyed.
    auto dropped = std::make_shared<int>(0);
    OnOtherThread([&] {
        ThreadUtility::ExecuteOnMainThread([&] { ran.push_back("before"); });
        ThreadUtility::ExecuteOnMainThread([] { throw std::runtime_error("boom"); });
        ThreadUtility::ExecuteOnMainThread([&, dropped] { ran.push_back("after"); });
    });
    // The exception leaves the pump and reaches its caller, so code that pumps has to expect
    // whatever a callback throws.
    EXPECT_THROW(ThreadUtility::InvokeAwaitingCallbacks(), std::runtime_error);
    EXPECT_EQ(ran, (std::vector<std::string>{"before"}));
    EXPECT_EQ(dropped.use_count(), 1) << "the dropped callback is destroyed";
    // Separates dropped from postponed: had "after" merely been left in the queue, this pump would
    // run it.
    ThreadUtility::InvokeAwaitingCallbacks();
    EXPECT_EQ(ran, (std::vector<std::string>{"before"}));
    // The queue goes on working.
    OnOtherThread([&] { ThreadUtility::ExecuteOnMainThread([&] { ran.push_back("next"); }); });
    ThreadUtility::InvokeAwaitingCallbacks();
    EXPECT_EQ(ran, (std::vector<std::string>{"before", "next"}));
}

TEST_F(ThreadUtilityTest, AbsentCallbacksAreIgnored) {
    // Three forms of nothing to call: an empty std::function, a null function pointer and a plain
    // nullptr. They are turned away when passed in, since the queue is still empty before any
    // pump.
    OnOtherThread([] {
        ThreadUtility::ExecuteOnMainThread(std::function<void()>());
        void (*none)() = nullptr;
        ThreadUtility::ExecuteOnMainThread(none);
        ThreadUtility::ExecuteOnMainThread(nullptr);
    });
    EXPECT_TRUE(ThreadUtility::AwaitingCallbacks().Empty());
    ThreadUtility::InvokeAwaitingCallbacks();
    ThreadUtility::ExecuteOnMainThread(std::function<void()>());
    EXPECT_EQ(WarningCount(Log()), 0);
}

TEST_F(ThreadUtilityTest, MoveOnlyAndLargeCallablesRunAndAreDestroyed) {
    auto owned = std::make_unique<int>(7);
    auto watched = std::make_shared<int>(0);
    std::vector<int> ran;
    // The padding makes the callable big, while the shared pointer lets the test see from the
    // count when the queued object is destroyed.
    struct Large {
        std::shared_ptr<int> watched;
        std::vector<int>* out;
        char padding[128] = {};
        void operator()() const { out->push_back(100); }
    };
    OnOtherThread([&] {
        // The unique_ptr capture makes this lambda move-only, so the queue has to take it by move;
        // a std::function could not hold it.
        ThreadUtility::ExecuteOnMainThread(
            [&ran, value = std::move(owned)] { ran.push_back(*value); });
        ThreadUtility::ExecuteOnMainThread(Large{watched, &ran});
    });
    // One owner is the test and the other is the callable waiting in the queue. After the pump
    // only the test's remains.
    EXPECT_EQ(watched.use_count(), 2);
    ThreadUtility::InvokeAwaitingCallbacks();
    EXPECT_EQ(ran, (std::vector<int>{7, 100}));
    EXPECT_EQ(watched.use_count(), 1);
}

TEST_F(ThreadUtilityTest, WithoutARecordedMainThreadEveryCallIsQueued) {
    // Each engine starts without a main thread; the callback then waits for a pump even here.
    Restart();
    // An id of 0 means that no main thread is recorded, so not even the thread that pumps counts
    // as the main one.
    EXPECT_EQ(ThreadUtility::MainThreadId(), 0u);
    EXPECT_FALSE(ThreadUtility::IsMainThread());
    bool ran = false;
    ThreadUtility::ExecuteOnMainThread([&] { ran = true; });
    EXPECT_FALSE(ran);
    // Pumping does not depend on a recorded main thread: the batch runs on the calling thread.
    ThreadUtility::InvokeAwaitingCallbacks();
    EXPECT_TRUE(ran);
}

TEST_F(ThreadUtilityTest, CallbacksStillQueuedWhenTheEngineEndsAreDestroyedUnrun) {
    auto watched = std::make_shared<int>(0);
    bool ran = false;
    OnOtherThread([&] { ThreadUtility::ExecuteOnMainThread([&ran, watched] { ran = true; }); });
    EXPECT_EQ(watched.use_count(), 2);
    // The callback is still queued when the engine ends. The count falling back to 1 shows it was
    // destroyed, and ran staying false shows it was not called on the way.
    Restart();
    EXPECT_EQ(watched.use_count(), 1);
    EXPECT_FALSE(ran);
    EXPECT_TRUE(ThreadUtility::AwaitingCallbacks().Empty());
}

TEST_F(ThreadUtilityTest, TheStartupHookRecordsTheMainThreadOnceTheFirstScreenHasLoaded) {
    // Clears the id that SetUp recorded; otherwise the checks below would pass without the hook
    // doing anything.
    Restart();
    E().RegisterScreen("First", [](engine::Engine&) {});
    ThreadUtility::InstallStartupHook(E());
    // Installing the hook records nothing by itself. The id appears once the screen has loaded,
    // taken from the thread that loaded it.
    EXPECT_EQ(ThreadUtility::MainThreadId(), 0u);
    ASSERT_TRUE(E().LoadScreen("First"));
    EXPECT_EQ(ThreadUtility::MainThreadId(), ThreadUtility::CurrentThreadId());
    EXPECT_TRUE(ThreadUtility::IsMainThread());
    bool elsewhere = true;
    OnOtherThread([&] { elsewhere = ThreadUtility::IsMainThread(); });
    EXPECT_FALSE(elsewhere);
}

// ---- the queue on its own, with a thread of the test as its consumer

TEST(MainThreadQueueTest, EmptyAfterEachPumpAndCountsWhatRan) {
    MainThreadQueue queue;
    EXPECT_TRUE(queue.Empty());
    EXPECT_EQ(queue.Pump(), 0u);
    int sum = 0;
    OnOtherThread([&] {
        for (int i = 1; i <= 4; ++i) queue.Enqueue([&sum, i] { sum += i; });
    });
    EXPECT_FALSE(queue.Empty());
    // Pump returns the number of callbacks it ran, here 4, and their sum is 1 + 2 + 3 + 4 = 10.
    EXPECT_EQ(queue.Pump(), 4u);
    EXPECT_EQ(sum, 10);
    EXPECT_TRUE(queue.Empty());
}

TEST(MainThreadQueueTest, OneThreadFeedingTwoQueuesInTurnKeepsEachQueuesOrder) {
    MainThreadQueue first;
    MainThreadQueue second;
    std::vector<int> a;
    std::vector<int> b;
    OnOtherThread([&] {
        // Switching queue at every step means that whatever is kept per thread must tell the two
        // queues apart, or entries would land in the wrong queue or out of order.
        for (int i = 0; i < 200; ++i) {
            first.Enqueue([&a, i] { a.push_back(i); });
            second.Enqueue([&b, i] { b.push_back(i); });
        }
    });
    first.Pump();
    second.Pump();
    ASSERT_EQ(a.size(), 200u);
    ASSERT_EQ(b.size(), 200u);
    for (int i = 0; i < 200; ++i) {
        EXPECT_EQ(a[static_cast<std::size_t>(i)], i);
        EXPECT_EQ(b[static_cast<std::size_t>(i)], i);
    }
}

TEST(MainThreadQueueTest, AQueueOutlivedByItsProducersFreesEverything) {
    // Under the leak checker: pools of threads that have ended and of a thread still running
    // are both released.
    auto watched = std::make_shared<int>(0);
    std::atomic<bool> queued{false};
    std::atomic<bool> release{false};
    // Declared outside the block so that this thread is still running when the queue is destroyed.
    // It does not touch the queue after setting queued, which is what makes that order allowed.
    std::thread lingering;
    {
        MainThreadQueue queue;
        OnOtherThread([&] {
            for (int i = 0; i < 100; ++i) queue.Enqueue([watched] {});
        });
        lingering = std::thread([&] {
            queue.Enqueue([watched] {});
            queued.store(true, std::memory_order_release);
            while (!release.load(std::memory_order_acquire)) std::this_thread::yield();
        });
        while (!queued.load(std::memory_order_acquire)) std::this_thread::yield();
        // 100 callbacks from the thread that has ended plus 1 from the one still running.
        EXPECT_EQ(queue.Pump(), 101u);
        // Left unpumped on purpose, so the queue's destructor has a waiting callback to destroy.
        OnOtherThread([&] { queue.Enqueue([watched] {}); });
    }
    // Checked before the lingering thread is released: the queue has to free all 102 captured
    // copies without waiting for its producers to end.
    EXPECT_EQ(watched.use_count(), 1);
    release.store(true, std::memory_order_release);
    lingering.join();
}

}  // namespace
