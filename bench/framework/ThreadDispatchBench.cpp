// Queueing callbacks for the main thread from 1, 4 and 8 producer threads while one thread pumps,
// beside two peers in the same run: a mutex-protected vector swapped on each pump and a
// general-purpose lock-free concurrent queue. Every queue receives the same std::function. Then
// the cost of an empty pump beside one atomic read.
#include <benchmark/benchmark.h>
#include <concurrentqueue/concurrentqueue.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "engine/core/Engine.h"
#include "framework/threading/ThreadUtility.h"

namespace {

using Callback = std::function<void()>;

engine::EngineOptions BenchEngineOptions() {
    engine::EngineOptions options;
    options.persistentDataPath = "/tmp/zoofold-bench";
    options.echoLogToStderr = false;
    options.batchMode = true;
    return options;
}

// Runs `pump` on its own thread until stopped, then once more to drain.
class PumpThread {
  public:
    template <class Setup, class Pump>
    PumpThread(Setup setup, Pump pump)
        : thread_([this, setup, pump] {
              setup();
              started_.store(true, std::memory_order_release);
              while (!stop_.load(std::memory_order_acquire)) pump();
              pump();
          }) {
        while (!started_.load(std::memory_order_acquire)) std::this_thread::yield();
    }
    ~PumpThread() {
        stop_.store(true, std::memory_order_release);
        thread_.join();
    }
    PumpThread(const PumpThread&) = delete;
    PumpThread& operator=(const PumpThread&) = delete;

  private:
    std::atomic<bool> stop_{false};
    std::atomic<bool> started_{false};
    std::thread thread_;
};

// Written by the pumping thread only.
long pumped = 0;

Callback MakeCallback() {
    return [counter = &pumped] { ++*counter; };
}

// ---- ThreadUtility::ExecuteOnMainThread
std::unique_ptr<engine::Engine> dispatchEngine;
std::unique_ptr<PumpThread> dispatchPump;

void ExecuteOnMainThread(benchmark::State& state) {
    if (state.thread_index() == 0) {
        dispatchEngine = std::make_unique<engine::Engine>(BenchEngineOptions());
        // The engine's state is made here; the pumping thread then becomes the main thread.
        (void)tessary::ThreadUtility::AwaitingCallbacks();
        dispatchPump =
            std::make_unique<PumpThread>([] { tessary::ThreadUtility::SetMainThreadId(); },
                                         [] { tessary::ThreadUtility::InvokeAwaitingCallbacks(); });
    }
    for (auto _ : state) tessary::ThreadUtility::ExecuteOnMainThread(MakeCallback());
    state.SetItemsProcessed(state.iterations());
    if (state.thread_index() == 0) {
        dispatchPump.reset();
        dispatchEngine.reset();
    }
}
BENCHMARK(ExecuteOnMainThread)->Threads(1)->Threads(4)->Threads(8)->UseRealTime();

// ---- peer: a vector under a mutex, swapped out whole by each pump
std::mutex peerMutex;
std::vector<Callback> peerPending;
std::unique_ptr<PumpThread> mutexPump;

void MutexVectorPump() {
    static std::vector<Callback> taken;
    {
        std::lock_guard lock(peerMutex);
        taken.swap(peerPending);
    }
    for (auto& callback : taken) callback();
    taken.clear();
}

void MutexVector(benchmark::State& state) {
    if (state.thread_index() == 0)
        mutexPump = std::make_unique<PumpThread>([] {}, &MutexVectorPump);
    for (auto _ : state) {
        Callback callback = MakeCallback();
        std::lock_guard lock(peerMutex);
        peerPending.push_back(std::move(callback));
    }
    state.SetItemsProcessed(state.iterations());
    if (state.thread_index() == 0) mutexPump.reset();
}
BENCHMARK(MutexVector)->Threads(1)->Threads(4)->Threads(8)->UseRealTime();

// ---- peer: a general-purpose lock-free queue, drained in bulk
std::unique_ptr<moodycamel::ConcurrentQueue<Callback>> peerQueue;
std::unique_ptr<PumpThread> queuePump;

void ConcurrentQueuePump() {
    static Callback taken[256];
    std::size_t count = 0;
    while ((count = peerQueue->try_dequeue_bulk(taken, 256)) != 0) {
        for (std::size_t i = 0; i < count; ++i) {
            taken[i]();
            taken[i] = nullptr;
        }
    }
}

void ConcurrentQueue(benchmark::State& state) {
    if (state.thread_index() == 0) {
        peerQueue = std::make_unique<moodycamel::ConcurrentQueue<Callback>>();
        queuePump = std::make_unique<PumpThread>([] {}, &ConcurrentQueuePump);
    }
    for (auto _ : state) peerQueue->enqueue(MakeCallback());
    state.SetItemsProcessed(state.iterations());
    if (state.thread_index() == 0) {
        queuePump.reset();
        peerQueue.reset();
    }
}
BENCHMARK(ConcurrentQueue)->Threads(1)->Threads(4)->Threads(8)->UseRealTime();

// ---- empty pumps
void EmptyPump(benchmark::State& state) {
    engine::Engine e(BenchEngineOptions());
    tessary::ThreadUtility::SetMainThreadId();
    for (auto _ : state) tessary::ThreadUtility::InvokeAwaitingCallbacks();
}
BENCHMARK(EmptyPump);

void EmptyQueuePump(benchmark::State& state) {
    tessary::MainThreadQueue queue;
    for (auto _ : state) benchmark::DoNotOptimize(queue.Pump());
}
BENCHMARK(EmptyQueuePump);

// Baseline: one atomic read of a pointer.
void OneAtomicRead(benchmark::State& state) {
    std::atomic<void*> head{nullptr};
    for (auto _ : state) {
        benchmark::DoNotOptimize(head.load(std::memory_order_acquire));
        benchmark::ClobberMemory();
    }
}
BENCHMARK(OneAtomicRead);

void EmptyMutexVectorPump(benchmark::State& state) {
    for (auto _ : state) MutexVectorPump();
}
BENCHMARK(EmptyMutexVectorPump);

void EmptyConcurrentQueuePump(benchmark::State& state) {
    peerQueue = std::make_unique<moodycamel::ConcurrentQueue<Callback>>();
    for (auto _ : state) ConcurrentQueuePump();
    peerQueue.reset();
}
BENCHMARK(EmptyConcurrentQueuePump);

}  // namespace
