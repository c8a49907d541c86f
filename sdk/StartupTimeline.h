#pragma once
// The SDK's start-up steps on the framework's start-up timeline: each step with the real time
// since the engine started, in the order reached. Every step is also logged; `zoofold
// --log-startup` prints the whole timeline, the services' starts included.
#include <string>
#include <string_view>
#include <vector>

namespace ravelin {

struct StartupStep {
    double seconds = 0;  // real time since the engine started
    std::string step;
};

class StartupTimeline {
  public:
    StartupTimeline() = delete;

    // Records a step on the running engine; does nothing without one.
    static void Mark(std::string_view step);
    // The steps of the SDK so far (the services' starts left out).
    [[nodiscard]] static std::vector<StartupStep> Steps();
    // The whole timeline; see tessary::StartupTimeline::Format.
    [[nodiscard]] static std::string Format();
};

}  // namespace ravelin
