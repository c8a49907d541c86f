/*
 * Lets a test see what the logger delivers. A TestOutputConfig names RecordingOutput by its
 * registered name, the registry's factory makes the instance, and both Log forms end in one static
 * list guarded by a mutex, which the test empties with Take. Register has to run before a
 * configuration naming the output is added. The list lives as long as the process, so a test calls
 * Take once before it logs anything.
 */
#pragma once
// Test doubles for the logger: an output that records what reaches it, and an output
// configuration whose answers a test sets.
#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "framework/logging/ILoggerOutput.h"
#include "framework/logging/ILoggerOutputConfig.h"
#include "framework/logging/LoggerOutputRegistry.h"

namespace logtest {

struct Written {
    std::string message;
    tessary::Priority priority = 0;
    tessary::Severity severity = tessary::Severity::None;
    // Tells which Log overload was called; it is true even if the object pointer was null.
    bool withContext = false;
};

// Records every message; all instances made by the registry share one record per test.
class RecordingOutput : public tessary::ILoggerOutput {
  public:
    static constexpr const char* FullName = "logtest.RecordingOutput";

    void Log(std::string_view message, tessary::Priority priority, tessary::Severity severity,
             const engine::GameObject*) override {
        // The view is copied into a string because the record outlives the call.
        Record({std::string(message), priority, severity, true});
    }
    void Log(std::string_view message, tessary::Priority priority,
             tessary::Severity severity) override {
        Record({std::string(message), priority, severity, false});
    }

    static std::vector<Written> Take() {
        std::lock_guard lock(Mutex());
        // Hands the list over and leaves an empty one in a single step under the lock, so a
        // message from another thread lands in this result or the next.
        return std::exchange(Records(), {});
    }
    static void Register() {
        tessary::LoggerOutputRegistry::RegisterOutput(
            FullName, "framework_tests", [] { return std::make_shared<RecordingOutput>(); });
    }

  private:
    static void Record(Written w) {
        std::lock_guard lock(Mutex());
        Records().push_back(std::move(w));
    }
    static std::mutex& Mutex() {
        // A function-local static is initialised once even when several threads arrive together.
        static std::mutex mutex;
        return mutex;
    }
    static std::vector<Written>& Records() {
        static std::vector<Written> records;
        return records;
    }
};

class TestOutputConfig : public tessary::ILoggerOutputConfig {
  public:
    std::optional<std::vector<tessary::CategoryConfig>> categories;
    tessary::Severity typeFilter = tessary::DefaultSeverityFilter;
    std::string outputType = RecordingOutput::FullName;
    // True by default, so adding such a configuration silences the built-in output; a test that
    // wants both sets it to false.
    bool disableBuiltIn = true;

    [[nodiscard]] std::optional<std::vector<tessary::CategoryConfig>> Categories() const override {
        return categories;
    }
    [[nodiscard]] tessary::Severity TypeFilter() const override { return typeFilter; }
    [[nodiscard]] std::string OutputProviderType() const override { return outputType; }
    [[nodiscard]] bool DisableBuiltInOutput() const override { return disableBuiltIn; }
    [[nodiscard]] std::string TypeName() const override { return "logtest.TestOutputConfig"; }
};

inline tessary::CategoryConfig Rule(std::string category, tessary::Severity filter,
                                    tessary::Priority minimumPriority = 0) {
    tessary::CategoryConfig rule;
    rule.category = std::move(category);
    rule.logTypeFilter = filter;
    rule.minimumPriority = minimumPriority;
    return rule;
}

}  // namespace logtest
