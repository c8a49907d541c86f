#include "game/ads/AnalyticsManager.h"

#include "engine/core/Engine.h"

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
    e.State<AnalyticsState>().sent.push_back(std::move(event));
}

const std::vector<AnalyticsEvent>& AnalyticsManager::SentEvents() {
    return engine::Engine::Get().State<AnalyticsState>().sent;
}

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
