// SimplePriorityQueue: 100k items enqueued with random priorities and dequeued again, beside
// std::priority_queue ordered by (priority, arrival counter) for the same stability; also with
// the queue's item cache in use throughout.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <functional>
#include <queue>
#include <random>
#include <tuple>
#include <vector>

#include "crosspromo/SimplePriorityQueue.h"

namespace {

constexpr int Items = 100000;

const std::vector<float>& Priorities() {
    static const std::vector<float> priorities = [] {
        std::mt19937 random(42);
        std::uniform_int_distribution<int> pick(0, 999);  // many equal priorities
        std::vector<float> list(Items);
        for (float& p : list) p = static_cast<float>(pick(random));
        return list;
    }();
    return priorities;
}

// With `useItemCache` the queue's item cache is in use from the start (one lookup before the
// traffic), as the download manager uses it.
void RunSimplePriorityQueue(benchmark::State& state, bool useItemCache) {
    const auto& priorities = Priorities();
    for (auto _ : state) {
        tessary::SimplePriorityQueue<int> queue;
        if (useItemCache) benchmark::DoNotOptimize(queue.Contains(-1));
        for (int i = 0; i < Items; ++i) queue.Enqueue(i, priorities[static_cast<std::size_t>(i)]);
        std::int64_t sum = 0;
        int item = 0;
        while (queue.TryDequeue(item)) sum += item;
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * Items);
}
void BM_SimplePriorityQueue(benchmark::State& state) {
    RunSimplePriorityQueue(state, false);
}
BENCHMARK(BM_SimplePriorityQueue)->Unit(benchmark::kMillisecond);
void BM_SimplePriorityQueueWithItemCache(benchmark::State& state) {
    RunSimplePriorityQueue(state, true);
}
BENCHMARK(BM_SimplePriorityQueueWithItemCache)->Unit(benchmark::kMillisecond);

void BM_StdPriorityQueueWithArrivalCounter(benchmark::State& state) {
    const auto& priorities = Priorities();
    using Entry = std::tuple<float, std::int64_t, int>;
    for (auto _ : state) {
        std::priority_queue<Entry, std::vector<Entry>, std::greater<>> queue;
        std::int64_t arrival = 0;
        for (int i = 0; i < Items; ++i)
            queue.emplace(priorities[static_cast<std::size_t>(i)], arrival++, i);
        std::int64_t sum = 0;
        while (!queue.empty()) {
            sum += std::get<2>(queue.top());
            queue.pop();
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * Items);
}
BENCHMARK(BM_StdPriorityQueueWithArrivalCounter)->Unit(benchmark::kMillisecond);

}  // namespace
