/*
 * Passes each step to the framework's start-up timeline, which holds the record, and reads the
 * steps back from there, so nothing is stored here.
 */
#include "sdk/StartupTimeline.h"

#include "engine/core/Engine.h"
#include "framework/services/StartupTimeline.h"

namespace ravelin {

void StartupTimeline::Mark(std::string_view step) {
    engine::Engine* running = engine::Engine::Current();
    if (!running) return;
    tessary::StartupTimeline::Mark(step);
    running->Log().Info("Ravelin :: startup :: " + std::string(step));
}

std::vector<StartupStep> StartupTimeline::Steps() {
    std::vector<StartupStep> steps;
    // Service starts share the timeline, so entries of another kind are skipped.
    for (const tessary::TimelineEntry& e : tessary::StartupTimeline::Entries())
        if (e.kind == tessary::TimelineEntry::Kind::Step) steps.push_back({e.seconds, e.name});
    return steps;
}

std::string StartupTimeline::Format() {
    return tessary::StartupTimeline::Format();
}

}  // namespace ravelin
