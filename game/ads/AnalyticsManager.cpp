/*
 * Writes an event to the log, passes it to the analytics services that are running, and appends it
 * to a list kept per engine. A service that is absent or not yet started is skipped, and the event
 * is not held back for it.
 */
#include "game/ads/AnalyticsManager.h"

#include "analytics/IFirebaseService.h"
#include "analytics/facebook/IFacebookService.h"
#include "engine/core/Engine.h"
#include "framework/services/Core.h"

namespace zoofold {

namespace {

struct AnalyticsState {
    std::vector<AnalyticsEvent> sent;
};

}  // namespace

void AnalyticsManager::TrackEvent(const std::string& evt,
                                  const std::optional<EventParameters>& data) {
    engine::Engine& e = engine::Engine::Get();
    AnalyticsEvent event{evt, data};
    e.Log().Info(Describe(event));
    // Through the Firebase analytics service once the framework has started it.
    auto* firebase = tessary::Core::GetService<tessary::IFirebaseService>();
    if (firebase != nullptr && firebase->IsInitialized()) {
        // Present but empty data still takes this branch, and also keeps the event from the social
        // SDK below.
        if (data) {
            tessary::EventParameters parameters;
            parameters.reserve(data->size());
            for (const auto& [name, value] : *data) parameters.emplace_back(name, value);
            firebase->LogEvent(evt, parameters);
        } else {
            firebase->LogEvent(evt);
        }
    }
    // Events without parameters also go to the social SDK once it has started.
    if (!data) {
        auto* facebook = tessary::Core::GetService<tessary::IFacebookService>();
        if (facebook != nullptr && facebook->IsSdkInitialized()) facebook->LogEvent(evt);
    }
    // Moved last, after the log line has been built from it.
    e.State<AnalyticsState>().sent.push_back(std::move(event));
}

// This is the live list: tracking another event can invalidate references to its elements.
const std::vector<AnalyticsEvent>& AnalyticsManager::SentEvents() {
    return engine::Engine::Get().State<AnalyticsState>().sent;
}

// Event "level_up" with level 3 gives "analytics: level_up {level: 3}"; without data the braces
// are left out.
std::string AnalyticsManager::Describe(const AnalyticsEvent& event) {
    std::string out = "analytics: " + event.name;
    if (!event.data) return out;
    out += " {";
    bool first = true;
    for (const auto& [name, value] : *event.data) {
        if (!first) out += ", ";
        first = false;
        out += name + ": " + value;
    }
    out += "}";
    return out;
}

}  // namespace zoofold
