// The logger's cost beside spdlog's in the same run: a suppressed formatted call (below the
// severity filter, or hidden by a category rule) with 1, 8 and 32 rules or outputs, and an
// accepted message written to an output that discards it.
#include <benchmark/benchmark.h>
#include <spdlog/sinks/null_sink.h>
#include <spdlog/spdlog.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/core/Engine.h"
#include "framework/logging/Log.h"
#include "framework/logging/LoggerOutputRegistry.h"

namespace benchlog {

// Discards every message.
class NullOutput : public tessary::ILoggerOutput {
  public:
    static constexpr const char* FullName = "benchlog.NullOutput";
    void Log(std::string_view message, tessary::Priority, tessary::Severity,
             const engine::GameObject*) override {
        benchmark::DoNotOptimize(message.data());
    }
    void Log(std::string_view message, tessary::Priority, tessary::Severity) override {
        benchmark::DoNotOptimize(message.data());
    }
};

class BenchConfig : public tessary::ILoggerOutputConfig {
  public:
    std::optional<std::vector<tessary::CategoryConfig>> rules;
    tessary::Severity typeFilter = tessary::DefaultSeverityFilter;
    [[nodiscard]] std::optional<std::vector<tessary::CategoryConfig>> Categories() const override {
        return rules;
    }
    [[nodiscard]] tessary::Severity TypeFilter() const override { return typeFilter; }
    [[nodiscard]] std::string OutputProviderType() const override { return NullOutput::FullName; }
    [[nodiscard]] bool DisableBuiltInOutput() const override { return true; }
    [[nodiscard]] std::string TypeName() const override { return "benchlog.BenchConfig"; }
};

// The call sites: a class in a namespace, as framework code logs. Kept out of line so that a
// profiler can collect exactly what one call costs.
class Shop {
  public:
    [[gnu::noinline]] static void Tessary(int count, double price, const char* name) {
        tessary::Log::InfoFormat("bought {0} for {1} at {2}", count, price, name);
    }
    [[gnu::noinline]] static void Spdlog(spdlog::logger& logger, int count, double price,
                                         const char* name) {
        logger.info("bought {} for {} at {}", count, price, name);
    }
    [[gnu::noinline]] static void SpdlogDefault(int count, double price, const char* name) {
        spdlog::info("bought {} for {} at {}", count, price, name);
    }
};

// A running engine with `outputs` configurations writing to NullOutput.
struct Setup {
    explicit Setup(int outputs, int rulesPerOutput, tessary::Severity filter, bool hideShop) {
        options.persistentDataPath = "/tmp/zoofold-bench-log";
        options.echoLogToStderr = false;
        engine = std::make_unique<engine::Engine>(options);
        tessary::LoggerOutputRegistry::RegisterOutput(
            NullOutput::FullName, "framework_bench", [] { return std::make_shared<NullOutput>(); });
        for (int o = 0; o < outputs; ++o) {
            auto config = std::make_shared<BenchConfig>();
            config->typeFilter = filter;
            if (rulesPerOutput > 0) {
                std::vector<tessary::CategoryConfig> rules;
                for (int r = 0; r + 1 < rulesPerOutput; ++r)
                    rules.push_back({"other.Namespace" + std::to_string(r) + ".Class",
                                     tessary::Severity::All, 0, false});
                rules.push_back({"benchlog.Shop",
                                 hideShop ? tessary::Severity::Error : tessary::Severity::All, 0,
                                 false});
                config->rules = rules;
            }
            tessary::Log::AddConfig(config);
        }
        tessary::Log::SetAutogenerateCategories(true);
    }
    engine::EngineOptions options;
    std::unique_ptr<engine::Engine> engine;
};

std::shared_ptr<spdlog::logger> NullSpdlog(spdlog::level::level_enum level) {
    auto logger =
        std::make_shared<spdlog::logger>("bench", std::make_shared<spdlog::sinks::null_sink_st>());
    logger->set_level(level);
    return logger;
}

}  // namespace benchlog

namespace {

using benchlog::Setup;
using benchlog::Shop;
constexpr auto WarningAndError = tessary::Severity::Warning | tessary::Severity::Error;

// ---- suppressed

void SpdlogBelowLevel(benchmark::State& state) {
    auto logger = benchlog::NullSpdlog(spdlog::level::warn);
    for (auto _ : state) Shop::Spdlog(*logger, 3, 9.5, "zoo");
}
BENCHMARK(SpdlogBelowLevel);

void SpdlogDefaultLoggerBelowLevel(benchmark::State& state) {
    auto logger = benchlog::NullSpdlog(spdlog::level::warn);
    auto previous = spdlog::default_logger();
    spdlog::set_default_logger(logger);
    for (auto _ : state) Shop::SpdlogDefault(3, 9.5, "zoo");
    spdlog::set_default_logger(previous);
}
BENCHMARK(SpdlogDefaultLoggerBelowLevel);

// Below the severity filter of every output; no output has rules.
void TessarySuppressedBySeverity(benchmark::State& state) {
    Setup setup(static_cast<int>(state.range(0)), 0, WarningAndError, false);
    for (auto _ : state) Shop::Tessary(3, 9.5, "zoo");
}
BENCHMARK(TessarySuppressedBySeverity)->Arg(1)->Arg(8)->Arg(32);

// Below the severity filter of every output, each with rules (never consulted).
void TessarySuppressedBySeverityWithRules(benchmark::State& state) {
    Setup setup(1, static_cast<int>(state.range(0)), WarningAndError, false);
    for (auto _ : state) Shop::Tessary(3, 9.5, "zoo");
}
BENCHMARK(TessarySuppressedBySeverityWithRules)->Arg(1)->Arg(8)->Arg(32);

// Passes the severity filter; the rule for the caller's class hides it (rules per output).
void TessarySuppressedByRule(benchmark::State& state) {
    Setup setup(1, static_cast<int>(state.range(0)), tessary::DefaultSeverityFilter, true);
    for (auto _ : state) Shop::Tessary(3, 9.5, "zoo");
}
BENCHMARK(TessarySuppressedByRule)->Arg(1)->Arg(8)->Arg(32);

// The same with 1, 8 and 32 outputs of 8 rules each.
void TessarySuppressedByRuleOutputs(benchmark::State& state) {
    Setup setup(static_cast<int>(state.range(0)), 8, tessary::DefaultSeverityFilter, true);
    for (auto _ : state) Shop::Tessary(3, 9.5, "zoo");
}
BENCHMARK(TessarySuppressedByRuleOutputs)->Arg(1)->Arg(8)->Arg(32);

// ---- accepted

void SpdlogAcceptedToNullSink(benchmark::State& state) {
    auto logger = benchlog::NullSpdlog(spdlog::level::info);
    for (auto _ : state) Shop::Spdlog(*logger, 3, 9.5, "zoo");
}
BENCHMARK(SpdlogAcceptedToNullSink);

void TessaryAcceptedToNullOutput(benchmark::State& state) {
    Setup setup(1, 0, tessary::DefaultSeverityFilter, false);
    for (auto _ : state) Shop::Tessary(3, 9.5, "zoo");
}
BENCHMARK(TessaryAcceptedToNullOutput);

// Accepted through an output whose rules allow the caller's class.
void TessaryAcceptedWithRules(benchmark::State& state) {
    Setup setup(1, static_cast<int>(state.range(0)), tessary::DefaultSeverityFilter, false);
    for (auto _ : state) Shop::Tessary(3, 9.5, "zoo");
}
BENCHMARK(TessaryAcceptedWithRules)->Arg(1)->Arg(8)->Arg(32);

}  // namespace
