/*
 * Building blocks for screens made in code: ScreenRoots collects top-level objects that start
 * inactive, and the free functions make rectangles, panels, labels and buttons under a given
 * parent. A builder creates its roots through one ScreenRoots, fills in their components, and
 * calls ActivateAll last, so no listed root runs half wired. The widget helpers keep no state and
 * return references, so the caller can go on placing and adjusting what they made.
 */
#include "game/content/ContentKit.h"

#include "engine/ui/UiFactory.h"

namespace zoofold::content {

engine::GameObject& ScreenRoots::Object(std::string name, bool activate) {
    engine::GameObject& o = engine_.CreateObject(std::move(name));
    o.SetActive(false);
    if (activate) roots_.push_back(&o);
    return o;
}

engine::Canvas& ScreenRoots::Canvas(std::string name, int sortOrder, bool activate) {
    engine::Canvas& canvas = engine::UiFactory::CreateCanvas(engine_, std::move(name), sortOrder);
    // The screens are authored for the reference size: keep all of it on screen at any aspect
    // ratio and give the extra length to the stage.
    canvas.scaleMode = engine::CanvasScaleMode::Expand;
    canvas.Owner().SetActive(false);
    if (activate) roots_.push_back(&canvas.Owner());
    return canvas;
}

void ScreenRoots::ActivateAll() {
    // The Exists test skips a root that was destroyed before its turn came.
    for (auto* o : roots_)
        if (o->Exists()) o->SetActive(true);
}

engine::RectTransform& Rect(engine::GameObject& parent, std::string name, glm::vec2 anchorMin,
                            glm::vec2 anchorMax, glm::vec2 pivot, glm::vec2 position,
                            glm::vec2 size) {
    engine::RectTransform& rt = engine::UiFactory::CreateRect(parent, std::move(name));
    rt.SetAnchors(anchorMin, anchorMax);
    rt.SetPivot(pivot);
    rt.SetAnchoredPosition(position);
    rt.SetSizeDelta(size);
    return rt;
}

engine::RectTransform& Fixed(engine::GameObject& parent, std::string name, glm::vec2 point,
                             glm::vec2 position, glm::vec2 size) {
    return engine::UiFactory::CreateRect(parent, std::move(name), point, position, size);
}

engine::Image& Panel(engine::GameObject& parent, std::string name, engine::Color color) {
    engine::Image& image = engine::UiFactory::CreateImage(parent, std::move(name), color);
    image.sprite = sprites::Panel;
    return image;
}

engine::Image& Shade(engine::GameObject& parent, std::string name) {
    engine::Image& image = engine::UiFactory::CreateImage(parent, std::move(name), palette::Shade);
    image.Owner().GetComponent<engine::RectTransform>()->Stretch();
    return image;
}

engine::Text& Label(engine::GameObject& parent, std::string name, std::string text, float size,
                    engine::TextAnchor alignment) {
    engine::Text& t = engine::UiFactory::CreateText(parent, std::move(name), std::move(text), size);
    t.alignment = alignment;
    // A label often lies over something clickable, so it lets the pointer through.
    t.raycastTarget = false;
    t.color = palette::Ink;
    return t;
}

engine::Button& ActionButton(engine::GameObject& parent, std::string name, std::string label,
                             std::function<void()> onClick) {
    engine::Button& button =
        engine::UiFactory::CreateButton(parent, std::move(name), std::move(label));
    // A target graphic that is not an Image makes the cast null and keeps its own look.
    if (auto* image = dynamic_cast<engine::Image*>(button.TargetGraphic()))
        image->sprite = sprites::Button;
    // An empty function is not added, so a caller may pass nullptr and wire the click later.
    if (onClick) button.onClick.Add(std::move(onClick));
    return button;
}

}  // namespace zoofold::content
