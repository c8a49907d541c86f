#pragma once
// Where the game's analytics events go: the Firebase analytics service once the framework has
// started it, and events without parameters also to Facebook once its SDK has started; every
// event is also written to the engine log ("analytics: level_up {level: 3}") and kept for
// inspection.
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace zoofold {

using EventParameters = std::map<std::string, std::string>;

// One event as it was sent.
struct AnalyticsEvent {
    std::string name;
    std::optional<EventParameters> data;
    friend bool operator==(const AnalyticsEvent&, const AnalyticsEvent&) = default;
};

class AnalyticsManager {
  public:
    AnalyticsManager() = delete;

    // Sends `evt` with its parameters, or with none when `data` is empty.
    static void TrackEvent(const std::string& evt, const std::optional<EventParameters>& data);
    // Every event sent on the current engine, oldest first.
    [[nodiscard]] static const std::vector<AnalyticsEvent>& SentEvents();
    // The engine-log form of an event.
    [[nodiscard]] static std::string Describe(const AnalyticsEvent& event);
};

}  // namespace zoofold
