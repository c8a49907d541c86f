#include "sdk/StartupTimeline.h"

#include <cstdio>

#include "engine/core/Engine.h"
#include "framework/config/EngineState.h"
#include "framework/logging/Log.h"

namespace ravelin {

namespace {
struct TimelineState {
    std::vector<StartupStep> steps;
};
}  // namespace

void StartupTimeline::Mark(std::string_view step) {
    engine::Engine* running = engine::Engine::Current();
    if (!running) return;
    const double seconds = running->GetTime().RealtimeSinceStartup();
    tessary::EngineState<TimelineState>().steps.push_back({seconds, std::string(step)});
    running->Log().Info("Ravelin :: startup :: " + std::string(step));
}

const std::vector<StartupStep>& StartupTimeline::Steps() {
    return tessary::EngineState<TimelineState>().steps;
}

std::string StartupTimeline::Format() {
    std::string out;
    for (const StartupStep& s : Steps()) {
        char time[32];
        std::snprintf(time, sizeof time, "%8.3f s  ", s.seconds);
        out += time + s.step + "\n";
    }
    return out;
}

}  // namespace ravelin
