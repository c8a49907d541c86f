#pragma once
// Measures how long the player was away: the local time is stored under "offlineTime-<id>" in
// the device culture's general date-and-time form, and each check hands the hours since then,
// capped, to a handler.
#include <chrono>
#include <functional>
#include <string>

namespace engine {
class Engine;
}

namespace zoofold {

class SimpleOfflineEarnings {
  public:
    using Handler = std::function<void(double hours)>;
    using Clock = std::function<std::chrono::system_clock::time_point()>;

    static constexpr const char* KeyPrefix = "offlineTime-";

    SimpleOfflineEarnings(engine::Engine& engine, std::string storeId);
    SimpleOfflineEarnings(engine::Engine& engine, std::string storeId, float minHours,
                          float maxHours);

    // Stores the current local time.
    void SaveOfflineTime();
    // Hours since the stored time (none stored: none away), stores the current time, and reports
    // the hours, at most maxOfflineTime, unless they are below minOfflineTime.
    void CheckOfflineTime();

    [[nodiscard]] std::string Key() const { return KeyPrefix + id; }

    Handler onOfflineEarnings = [](double) {};
    float minOfflineTime = 0.01f;
    float maxOfflineTime = 12.0f;
    std::string id;
    // The local time; replaceable so that tests can move it.
    Clock clock = [] { return std::chrono::system_clock::now(); };

  private:
    engine::Engine& engine_;
};

}  // namespace zoofold
