#pragma once
// The start-up as it happened, per running engine: named steps (points) and the services'
// starts (spans), in the order reached. Each entry carries the engine's real time (virtual in
// headless runs) and the wall time since the timeline began, so a headless run still shows where
// the process spent its time.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace tessary {

struct TimelineEntry {
    // Step: a point; Service: a service's start; Framework: a piece of the registry's own start;
    // Runner: a piece of the application's start around them.
    enum class Kind { Step, Service, Framework, Runner };
    Kind kind = Kind::Step;
    std::string name;
    double seconds = 0;      // engine real time since start when reached (virtual headless)
    double wallBegin = 0;    // wall seconds since the timeline began
    double wallEnd = 0;      // a service: when it reported its result; a step: wallBegin
    double callSeconds = 0;  // a service: wall time inside its Initialize() call
    bool finished = false;   // a service: its result has come; a step: always
    bool succeeded = true;   // a service's result
};

class StartupTimeline {
  public:
    static constexpr TimelineEntry::Kind FrameworkKind = TimelineEntry::Kind::Framework;

    StartupTimeline() = delete;

    // Empties the timeline and starts its wall clock (the runner calls it when the engine is
    // made; otherwise the clock starts on first use).
    static void Begin();
    // Records a step.
    static void Mark(std::string_view step);
    // A service start: opened before its Initialize() call, the call's end, then its result.
    // The index stays valid until Begin().
    [[nodiscard]] static std::size_t OpenService(
        std::string_view name, TimelineEntry::Kind kind = TimelineEntry::Kind::Service);
    static void ServiceCallReturned(std::size_t index);
    static void ServiceFinished(std::size_t index, bool succeeded);

    // A piece of work on the calling thread, from the span's making to its end.
    class Span {
      public:
        Span(std::string_view name, TimelineEntry::Kind kind);
        ~Span();
        Span(const Span&) = delete;
        Span& operator=(const Span&) = delete;

      private:
        std::size_t index_;
    };

    [[nodiscard]] static const std::vector<TimelineEntry>& Entries();
    // Wall seconds since the timeline began.
    [[nodiscard]] static double WallNow();
    // One line per entry: "  12.345 s    3.210 ms  step", and for a service (or a piece of the
    // registry's start, "[framework] NAME: ...", or of the application's, "[runner] NAME: ...")
    // "  0.000 s    1.500 ms  [service] NAME: 0.400 ms in the call, 0.450 ms to its result".
    [[nodiscard]] static std::string Format();
};

}  // namespace tessary
