#include "sdk/tester/FPSCounter.h"

#include <cmath>
#include <string>

#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/UiFactory.h"

namespace ravelin {

engine::GameObject& FPSCounter::Create(engine::Engine& engine, float x, float y) {
    engine::GameObject& object = engine.CreateObject(ObjectName);
    object.KeepAcrossLoads();
    object.AddComponent<FPSCounter>().SetPosition(x, y);
    return object;
}

void FPSCounter::SetPosition(float newX, float newY) {
    x = newX;
    y = newY;
    Place();
}

void FPSCounter::OnStart() {
    (void)engine::EventSystem::Of(GetEngine());
    engine::Canvas& canvas = engine::UiFactory::CreateCanvas(GetEngine(), "FPSCanvas", SortOrder);
    canvas.Owner().SetParent(&Owner());
    engine::Button& button = engine::UiFactory::CreateButton(canvas.Owner(), "FPS", "0");
    button.Owner().GetComponent<engine::Image>()->color = {0.0f, 0.0f, 0.0f, 0.6f};
    button_ = &button.Owner();
    Place();
}

void FPSCounter::Place() {
    if (!button_.Exists()) return;
    // One fifth of the screen wide, one tenth high, its top left corner at (x, y) from the top.
    auto& rt = *button_->GetComponent<engine::RectTransform>();
    rt.SetAnchors({x, 1.0f - y - 0.1f}, {x + 0.2f, 1.0f - y});
    rt.SetSizeDelta({0.0f, 0.0f});
    rt.SetAnchoredPosition({0.0f, 0.0f});
}

void FPSCounter::OnUpdate() {
    const engine::Time& time = GetEngine().GetTime();
    const double frame = time.UnscaledDeltaTime();
    // A frame without elapsed time (the first one) has no rate: it would make the average
    // infinite for good.
    if (frame > 0)
        _averageFps = _expSmoothingFactor * _averageFps +
                      (1.0f - _expSmoothingFactor) / static_cast<float>(frame);
    if (_timeSinceUpdate < _refreshFrequency) {
        _timeSinceUpdate += static_cast<float>(time.DeltaTime());
    } else {
        fps = static_cast<std::int32_t>(std::nearbyint(_averageFps));  // halves to even
        _timeSinceUpdate = 0.0f;
        if (button_.Exists())
            if (auto* label = button_->Find("Label"))
                if (auto* text = label->GetComponent<engine::Text>())
                    text->text = std::to_string(fps);
    }
}

}  // namespace ravelin
