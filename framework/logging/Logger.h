#pragma once
// The process's logger: an ordered list of output configurations, each with a severity filter and
// category rules; a message goes to every output whose filter accepts it. Categories are derived
// from the calling code location only when a rule needs them, and cached per call site.
#include <fmt/format.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "framework/logging/CallSite.h"
#include "framework/logging/HazardSlots.h"
#include "framework/logging/ILoggerOutputConfig.h"
#include "framework/logging/MessageArgs.h"
#include "framework/logging/OutputConfiguration.h"
#include "framework/logging/Severity.h"

namespace engine {
class GameObject;
}

namespace tessary {

class LoggerOutputInitializer;

// A message not yet turned into text: a text, a builder or a MessageArgs. Writing it formats.
class LogMessage {
  public:
    using Writer = void (*)(const void* source, fmt::memory_buffer& out);

    explicit LogMessage(std::string_view text) noexcept : text_(text) {}
    LogMessage(const void* source, Writer writer) noexcept : source_(source), writer_(writer) {}
    explicit LogMessage(const MessageArgs& args) noexcept;

    // The text; formats into `scratch` unless the message is a plain text.
    [[nodiscard]] std::string_view Text(fmt::memory_buffer& scratch) const;

  private:
    std::string_view text_;
    const void* source_ = nullptr;
    Writer writer_ = nullptr;
};

class Logger {
    struct Snapshot;
    struct SiteResolution;

  public:
    using ConfigPtr = std::shared_ptr<ILoggerOutputConfig>;
    using Categories = std::optional<std::vector<std::string>>;

    // The pre-check's answer, handed on to Dispatch so that the same configuration list and call
    // site lookup decide. While it exists, the list it read stays alive.
    class Admission {
      public:
        [[nodiscard]] explicit operator bool() const noexcept { return accepted_; }
        Admission(const Admission&) = delete;
        Admission& operator=(const Admission&) = delete;

      private:
        friend class Logger;
        // Refused without reading any list.
        Admission() noexcept = default;
        // The full pre-check, on the list the admission holds (index -1: a severity without a
        // gate, always admitted).
        Admission(const Logger& logger, int gateIndex, Priority priority, const CallSite& site);
        HazardGuard<Snapshot> guard_;
        bool accepted_ = false;
        const SiteResolution* resolution_ = nullptr;
    };

    Logger();
    ~Logger();
    Logger(const Logger&) = delete;
    Logger& operator=(const Logger&) = delete;

    // Full names of the front end and of the logger; their own calls carry no categories.
    const std::string logClassName = "tessary.Log";
    const std::string loggerClassName = "tessary.Logger";

    // Activates or deactivates an output configuration; the object's identity is what counts.
    void AddConfig(const ConfigPtr& config);
    void RemoveConfig(const ConfigPtr& config);
    void RemoveConfig(const ILoggerOutputConfig* config);

    // The filter decision of DefaultOutputConfiguration. `categories` is in/out: absent on entry,
    // it is derived from `site` when a rule needs it.
    [[nodiscard]] bool CanDisplayLog(Priority priority, Severity severity, Categories& categories,
                                     const CallSite& site = {}) const;
    // The decision of the active configuration whose config is `outputConfig`; true when none is.
    [[nodiscard]] bool CanDisplayLog(const ILoggerOutputConfig* outputConfig, Priority priority,
                                     Severity severity, Categories& categories,
                                     const CallSite& site = {}) const;

    void Log(std::string_view message, Priority priority, Severity severity,
             const CallSite& site = {});
    void Log(std::string_view message, Priority priority, Severity severity,
             const engine::GameObject* context, const CallSite& site = {});
    void LogFormat(const MessageArgs& args, Priority priority, Severity severity,
                   const CallSite& site = {});
    void LogFormat(const MessageArgs& args, Priority priority, Severity severity,
                   const engine::GameObject* context, const CallSite& site = {});
    // Dispatch of any message; `hasContext` selects the outputs' context form. Given the
    // pre-check's admission, it decides on the same configuration list.
    void Dispatch(const LogMessage& message, Priority priority, Severity severity,
                  const engine::GameObject* context, bool hasContext, const CallSite& site,
                  const Admission* admission = nullptr);

    // Cheap pre-check: false only when no output would accept the message. Reads no categories
    // unless an output with rules passes the severity, and no list when none passes it.
    [[nodiscard]] Admission MayAccept(Severity severity, Priority priority,
                                      const CallSite& site) const {
        const int index = GateIndex(severity);
        if (index >= 0 && (gates_.load(std::memory_order_acquire) >> (2 * index) & 3u) == 0)
            return Admission();
        return Admission(*this, index, priority, site);
    }

    [[nodiscard]] OutputConfiguration DefaultOutputConfiguration() const;
    [[nodiscard]] const OutputConfiguration& BuiltInOutputConfiguration() const {
        return builtInOutputConfiguration_;
    }
    // Copy of the active configurations, in order.
    [[nodiscard]] std::vector<OutputConfiguration> OutputConfigurations() const;
    [[nodiscard]] bool AutogenerateCategories() const;
    void SetAutogenerateCategories(bool on);

    // Lets every registered loader add its configuration (the logger's start-up).
    void LoadLoaderConfigurations();
    [[nodiscard]] LoggerOutputInitializer* Initializer() const noexcept {
        return initializer_.get();
    }

    // Configuration lists kept: the current one and replaced ones that a running call may
    // still read.
    [[nodiscard]] std::size_t RetainedSnapshotCount() const;

    // Number of call sites whose categories have been derived so far.
    [[nodiscard]] std::size_t DerivedCallSites() const noexcept {
        return derivedSites_.load(std::memory_order_relaxed);
    }

  private:
    struct Gate {
        bool acceptsWithoutCategories = false;  // an output accepts at any priority and category
        bool needsCategories = false;           // an output with rules passes the severity
    };
    struct RuleIndex {
        // category -> position of its rule in sortedCategories
        std::unordered_map<std::string, std::size_t> first;
    };
    struct SiteEntry;
    struct Snapshot {
        Snapshot();
        ~Snapshot();
        Snapshot(const Snapshot&) = delete;
        Snapshot& operator=(const Snapshot&) = delete;

        std::vector<OutputConfiguration> outputs;
        std::vector<RuleIndex> rules;  // parallel to outputs
        std::size_t defaultIndex = 0;
        bool autogenerate = false;
        std::array<Gate, 3> gates{};
        // Never reused while the logger lives; 0 for none.
        std::uint64_t generation = 0;
        // Per call site: how it resolves against this list, made on first use under the site
        // table's lock.
        mutable std::unordered_map<const SiteEntry*, std::unique_ptr<SiteResolution>>
            ownedResolutions;
    };
    class SiteTable;

    static constexpr int GateIndex(Severity s) noexcept {
        switch (s) {
            case Severity::Info:
                return 0;
            case Severity::Warning:
                return 1;
            case Severity::Error:
                return 2;
            default:
                return -1;
        }
    }

    void Admit(Admission& admission, int gateIndex, Priority priority, const CallSite& site) const;
    void SiteAccepts(Admission& admission, const Snapshot& s, int gateIndex, Priority priority,
                     const CallSite& site) const;
    // The site's first call on this list: categories derived (once per site), rules matched.
    [[gnu::noinline]] void SiteAcceptsFirstTime(Admission& admission, const Snapshot& s,
                                                int gateIndex, Priority priority,
                                                const CallSite& site) const;
    [[nodiscard]] const SiteResolution* Resolve(const Snapshot& s, const CallSite& site) const;
    [[nodiscard]] bool Decide(const Snapshot& s, std::size_t index, Priority priority,
                              Severity severity, Categories& categories,
                              const CallSite& site) const;
    [[nodiscard]] std::optional<OutputConfiguration> Process(const Snapshot& s,
                                                             const ConfigPtr& config);
    void Publish(std::unique_ptr<Snapshot> next);
    [[nodiscard]] std::unique_ptr<Snapshot> CopyCurrent() const;
    void UpdateDefault(Snapshot& s) const;
    static void Seal(Snapshot& s);
    void Warn(std::string_view text);

    OutputConfiguration builtInOutputConfiguration_;
    std::atomic<const Snapshot*> snapshot_{nullptr};
    // The current list's gates, two bits per severity (accepts without categories, needs
    // categories), so that a message no output takes costs no list read.
    std::atomic<std::uint8_t> gates_{0};
    // Guarded by writeMutex_: the current list, and replaced ones still held by a running call.
    std::unique_ptr<const Snapshot> current_;
    std::vector<std::unique_ptr<const Snapshot>> retired_;
    std::uint64_t generations_ = 0;
    mutable std::mutex writeMutex_;
    std::unique_ptr<SiteTable> sites_;
    mutable std::atomic<std::size_t> derivedSites_{0};
    std::unique_ptr<LoggerOutputInitializer> initializer_;
};

}  // namespace tessary
