#pragma once
// The SDK's start-up as it happened: each step with the real time since the engine started, in
// the order reached. Every step is also logged; `zoofold --log-startup` prints the list.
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
    [[nodiscard]] static const std::vector<StartupStep>& Steps();
    // One "  12.345 s  step" line per step.
    [[nodiscard]] static std::string Format();
};

}  // namespace ravelin
