#pragma once
// The frame-rate overlay: an exponentially smoothed frame rate, shown as a button caption at a
// position given as fractions of the screen (from the top left), refreshed every 0.4 seconds.
#include <cstdint>

#include "engine/core/Component.h"
#include "engine/core/Handle.h"

namespace engine {
class Engine;
class GameObject;
}  // namespace engine

namespace ravelin {

class FPSCounter final : public engine::Component {
  public:
    static constexpr const char* ObjectName = "fpsCounter";
    static constexpr int SortOrder = 28600;  // over the tester overlay

    // A root object "fpsCounter" with the counter drawn at (x, y), kept across screen loads.
    static engine::GameObject& Create(engine::Engine& engine, float x, float y);

    void SetPosition(float x, float y);
    // The displayed value.
    [[nodiscard]] std::int32_t Fps() const noexcept { return fps; }
    [[nodiscard]] float AverageFps() const noexcept { return _averageFps; }

  protected:
    void OnStart() override;
    void OnUpdate() override;

  private:
    void Place();
    std::int32_t fps = 0;
    float _expSmoothingFactor = 0.9f;
    float _refreshFrequency = 0.4f;
    float _timeSinceUpdate = 0.0f;
    float _averageFps = 1.0f;
    float x = 0.0f;
    float y = 0.0f;
    engine::Handle<engine::GameObject> button_;
};

}  // namespace ravelin
