// The per-frame loop over components against a plain vector of owning pointers with one virtual
// call each, and a callback-list raise against a vector of std::function.
#include <benchmark/benchmark.h>

#include <functional>
#include <memory>
#include <vector>

#include "bench/engine/PlainPeer.h"
#include "engine/core/Engine.h"

namespace {

// Holds only a reference to the caller's total, so the total has to outlive every frame in which
// the component updates.
class Counter : public engine::Component {
public:
    explicit Counter(long& sink) : sink_(sink) {}

protected:
    void OnUpdate() override { ++sink_; }

private:
    long& sink_;
};

void EngineFrame(benchmark::State& state) {
    engine::EngineOptions options;
    options.persistentDataPath = "/tmp/zoofold-bench";
    options.echoLogToStderr = false;
    engine::Engine e(options);
    long sink = 0;
    const auto n = state.range(0);
    // Each component sits on an object of its own, so n counts objects as well as updates.
    for (long i = 0; i < n; ++i) e.CreateObject("o").AddComponent<Counter>(sink);
    // One frame runs before the clock starts, which keeps work done only on a first frame out of
    // the times.
    e.StepFrame();
    for (auto _ : state) {
        e.StepFrame();
        benchmark::DoNotOptimize(sink);
    }
    // One item is one component update: 500 iterations with 100 components count as 50000 items.
    state.SetItemsProcessed(state.iterations() * n);
}
// The zero argument times a frame with no counters, the fixed cost contained in the other results.
BENCHMARK(EngineFrame)->Arg(0)->Arg(100)->Arg(1000)->Arg(10000);

// Baseline: what a frame costs at the least, one virtual update per component.
void PlainVirtualLoop(benchmark::State& state) {
    long sink = 0;
    const auto n = state.range(0);
    std::vector<std::unique_ptr<bench::PlainBase>> items;
    for (long i = 0; i < n; ++i) items.push_back(bench::MakePlainCounter(sink));
    for (auto _ : state) {
        for (auto& item : items) item->Update();
        benchmark::DoNotOptimize(sink);
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(PlainVirtualLoop)->Arg(100)->Arg(1000)->Arg(10000);

void CallbackListRaise(benchmark::State& state) {
    engine::CallbackList<int> list;
    long sink = 0;
    // Each callback adds the raised value, so one raise of 1 with 16 callbacks moves the total by
    // 16.
    for (long i = 0; i < state.range(0); ++i) list.Add([&sink](int v) { sink += v; });
    for (auto _ : state) {
        list.Raise(1);
        benchmark::DoNotOptimize(sink);
    }
}
BENCHMARK(CallbackListRaise)->Arg(1)->Arg(16);

void FunctionVectorCall(benchmark::State& state) {
    std::vector<std::function<void(int)>> list;
    long sink = 0;
    for (long i = 0; i < state.range(0); ++i) list.emplace_back([&sink](int v) { sink += v; });
    for (auto _ : state) {
        for (auto& f : list) f(1);
        benchmark::DoNotOptimize(sink);
    }
}
BENCHMARK(FunctionVectorCall)->Arg(1)->Arg(16);

}  // namespace
