#pragma once
// Saves the local time when the player leaves (pause, focus lost, quit) and checks the time away
// when the player comes back (resume, focus gained). Focus changes count only once the first
// second after start has passed.
#include <memory>
#include <optional>

#include "engine/core/Component.h"
#include "game/offline/SimpleOfflineEarnings.h"

namespace zoofold {

class SimpleOfflineEarningsManager final : public engine::Component {
  public:
    SimpleOfflineEarnings::Handler onOfflineEarnings = [](double) {};
    float minOfflineTime = 0.01f;
    float maxOfflineTime = 12.0f;

    // Made when the component is created, named after its object.
    [[nodiscard]] SimpleOfflineEarnings& OfflineEarnings() { return *offlineEarnings_; }
    [[nodiscard]] bool CompletedFirstLaunch() const noexcept { return completedFirstLaunch_; }

  protected:
    void OnCreate() override;
    void OnStart() override;
    void OnApplicationPause(bool paused) override;
    void OnApplicationFocus(bool focused) override;
    void OnApplicationQuit() override;

  private:
    std::optional<SimpleOfflineEarnings> offlineEarnings_;
    bool completedFirstLaunch_ = false;
};

}  // namespace zoofold
