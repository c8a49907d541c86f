#pragma once
// Small helpers the screen builders share: roots built inactive and activated together once
// every field is set (so components are created with their authored values, as a loaded
// screen's are), anchored rectangles, labelled buttons with one click action, the shared
// palette, sprite ids and layer names.
#include <functional>
#include <string>
#include <vector>

#include <glm/vec2.hpp>

#include "engine/core/Engine.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Selectable.h"
#include "engine/ui/Text.h"

namespace zoofold::content {

// Layer of the animal models, seen by the viewers' cameras.
inline constexpr int AnimalLayer = 8;
inline constexpr const char* AnimalLayerName = "Animals";

namespace sprites {
inline constexpr const char* Panel = "ui/panel";
inline constexpr const char* Button = "ui/button";
inline constexpr const char* ButtonSelected = "ui/button_selected";
inline constexpr const char* AnimalBase = "ui/animal_bg_base";
inline constexpr const char* AnimalHybrid = "ui/animal_bg_hybrid";
inline constexpr const char* AnimalLocked = "ui/animal_bg_locked";
inline constexpr const char* AnimalVideo = "ui/animal_bg_video";
inline constexpr const char* VideoBadge = "ui/video_badge";
inline constexpr const char* Outline = "ui/outline";
inline constexpr const char* Finger = "ui/finger";
inline constexpr const char* Merge = "ui/merge_button";
inline constexpr const char* MergeAgain = "ui/merge_again_button";
inline constexpr const char* Run = "ui/icon_run";
inline constexpr const char* Fly = "ui/icon_fly";
inline constexpr const char* Show = "ui/icon_show";
inline constexpr const char* Hide = "ui/icon_hide";
}  // namespace sprites

namespace palette {
inline constexpr engine::Color Backdrop{0.98f, 0.95f, 0.88f, 1.0f};
// Cards and bars hide whatever is behind them completely.
inline constexpr engine::Color Sheet{1.0f, 1.0f, 1.0f, 1.0f};
inline constexpr engine::Color CoverSheet = Sheet;
inline constexpr engine::Color Accent{0.98f, 0.62f, 0.20f, 1.0f};
inline constexpr engine::Color Calm{0.36f, 0.66f, 0.84f, 1.0f};
inline constexpr engine::Color Ink{0.20f, 0.20f, 0.24f, 1.0f};
inline constexpr engine::Color Shade{0.0f, 0.0f, 0.0f, 0.55f};
}  // namespace palette

// Top-level objects of a screen under construction.
class ScreenRoots {
  public:
    explicit ScreenRoots(engine::Engine& engine) : engine_(engine) {}

    // A root built inactive; `activate` false leaves it inactive after ActivateAll (a part of
    // the screen that its own wiring shows later).
    engine::GameObject& Object(std::string name, bool activate = true);
    engine::Canvas& Canvas(std::string name, int sortOrder, bool activate = true);
    // Activates every root in creation order.
    void ActivateAll();

  private:
    engine::Engine& engine_;
    std::vector<engine::GameObject*> roots_;
};

// A rectangle with its anchor box from `anchorMin` to `anchorMax`, pivot `pivot`, offset and
// extra size in canvas units.
engine::RectTransform& Rect(engine::GameObject& parent, std::string name, glm::vec2 anchorMin,
                            glm::vec2 anchorMax, glm::vec2 pivot, glm::vec2 position,
                            glm::vec2 size);
// A rectangle of fixed `size` whose anchor and pivot are `point`.
engine::RectTransform& Fixed(engine::GameObject& parent, std::string name, glm::vec2 point,
                             glm::vec2 position, glm::vec2 size);
engine::Image& Panel(engine::GameObject& parent, std::string name, engine::Color color);
// A flat dimming layer over the whole of `parent`, corners included, that catches the pointer.
engine::Image& Shade(engine::GameObject& parent, std::string name);
engine::Text& Label(engine::GameObject& parent, std::string name, std::string text, float size,
                    engine::TextAnchor alignment = engine::TextAnchor::MiddleCenter);
// A sprite button with a label (when given) that calls `onClick`.
engine::Button& ActionButton(engine::GameObject& parent, std::string name, std::string label,
                             std::function<void()> onClick);

}  // namespace zoofold::content
