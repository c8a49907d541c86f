/*
 * Records the start-up's entries in a state kept per engine and prints them as text. A step is
 * complete as soon as it is marked. A service's entry is opened first and then completed by two
 * later calls, for the end of its call and for its result, tied together by the entry's index. A
 * Span makes those calls itself, opening in its constructor and closing in its destructor.
 */
#include "framework/services/StartupTimeline.h"

#include <chrono>
#include <cstdio>

#include "engine/core/Engine.h"
#include "framework/config/EngineState.h"

namespace tessary {

namespace {
using Clock = std::chrono::steady_clock;

struct TimelineState {
    // Set when the state is made, which is why the clock runs from first use even without Begin().
    Clock::time_point origin = Clock::now();
    std::vector<TimelineEntry> entries;
};

TimelineState& State() {
    return EngineState<TimelineState>();
}

double EngineSeconds() {
    engine::Engine* running = engine::Engine::Current();
    return running ? running->GetTime().RealtimeSinceStartup() : 0.0;
}

double Millis(double seconds) {
    return seconds * 1000.0;
}
}  // namespace

void StartupTimeline::Begin() {
    TimelineState& state = State();
    state.origin = Clock::now();
    // Indexes start again from 0, so one handed out earlier must not be used any more: it could
    // name a new entry.
    state.entries.clear();
}

double StartupTimeline::WallNow() {
    return std::chrono::duration<double>(Clock::now() - State().origin).count();
}

void StartupTimeline::Mark(std::string_view step) {
    // One reading serves as both begin and end, which gives a step zero length.
    const double wall = WallNow();
    State().entries.push_back({TimelineEntry::Kind::Step, std::string(step), EngineSeconds(), wall,
                               wall, 0.0, true, true});
}

std::size_t StartupTimeline::OpenService(std::string_view name, TimelineEntry::Kind kind) {
    const double wall = WallNow();
    auto& entries = State().entries;
    entries.push_back({kind, std::string(name), EngineSeconds(), wall, wall, 0.0, false, true});
    return entries.size() - 1;
}

void StartupTimeline::ServiceCallReturned(std::size_t index) {
    auto& entries = State().entries;
    if (index >= entries.size()) return;
    // Written even when the entry is already finished, since a service may report its result from
    // inside its Initialize() call, before that call returns.
    entries[index].callSeconds = WallNow() - entries[index].wallBegin;
}

void StartupTimeline::ServiceFinished(std::size_t index, bool succeeded) {
    auto& entries = State().entries;
    // The first result stands: a second report changes neither the time nor the outcome. An index
    // outside the list is ignored.
    if (index >= entries.size() || entries[index].finished) return;
    entries[index].wallEnd = WallNow();
    entries[index].finished = true;
    entries[index].succeeded = succeeded;
}

StartupTimeline::Span::Span(std::string_view name, TimelineEntry::Kind kind)
    : index_(OpenService(name, kind)) {}

StartupTimeline::Span::~Span() {
    // Both times are taken here, so a span's call time and result time come out nearly equal.
    ServiceCallReturned(index_);
    ServiceFinished(index_, true);
}

const std::vector<TimelineEntry>& StartupTimeline::Entries() {
    return State().entries;
}

std::string StartupTimeline::Format() {
    std::string out;
    for (const TimelineEntry& e : Entries()) {
        char head[64];
        std::snprintf(head, sizeof head, "%8.3f s %10.3f ms  ", e.seconds, Millis(e.wallBegin));
        out += head;
        if (e.kind == TimelineEntry::Kind::Step) {
            out += e.name + "\n";
            continue;
        }
        // Only numbers and fixed text go through the buffers; the name is appended as a string, so
        // a long one is not cut. A service begun at 1.200 s and finished at 1.250 s shows 50.000
        // ms to its result.
        char tail[128];
        if (e.finished)
            std::snprintf(tail, sizeof tail, ": %.3f ms in the call, %.3f ms to its result%s\n",
                          Millis(e.callSeconds), Millis(e.wallEnd - e.wallBegin),
                          e.succeeded ? "" : " (failed)");
        else
            std::snprintf(tail, sizeof tail, ": %.3f ms in the call, no result yet\n",
                          Millis(e.callSeconds));
        const char* kind = e.kind == TimelineEntry::Kind::Service     ? "[service] "
                           : e.kind == TimelineEntry::Kind::Framework ? "[framework] "
                                                                      : "[runner] ";
        out += kind + e.name + tail;
    }
    return out;
}

}  // namespace tessary
