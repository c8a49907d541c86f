/*
 * Assembles UI objects from components and returns a reference to the main one for further setup.
 * The small builders create an object with a RectTransform, and the larger ones add graphics and
 * controls on top, so a button is an image with a text child and a slider is a small tree of
 * images. Objects are created through the engine, under the given parent except for a canvas.
 */
#include "engine/ui/UiFactory.h"

namespace engine {

Canvas& UiFactory::CreateCanvas(Engine& engine, std::string name, int sortOrder) {
    GameObject& o = engine.CreateObject(std::move(name));
    o.AddComponent<RectTransform>();
    Canvas& canvas = o.AddComponent<Canvas>();
    canvas.sortOrder = sortOrder;
    return canvas;
}

RectTransform& UiFactory::CreateRect(GameObject& parent, std::string name) {
    GameObject& o = parent.GetEngine().CreateObject(std::move(name), &parent);
    return o.AddComponent<RectTransform>();
}

RectTransform& UiFactory::CreateRect(GameObject& parent, std::string name, glm::vec2 anchor,
                                     glm::vec2 position, glm::vec2 size) {
    RectTransform& rt = CreateRect(parent, std::move(name));
    rt.Place(anchor, position, size);
    return rt;
}

RectTransform& UiFactory::CreateStretched(GameObject& parent, std::string name) {
    RectTransform& rt = CreateRect(parent, std::move(name));
    rt.Stretch();
    return rt;
}

Image& UiFactory::CreateImage(GameObject& parent, std::string name, Color color) {
    RectTransform& rt = CreateRect(parent, std::move(name));
    Image& image = rt.Owner().AddComponent<Image>();
    image.color = color;
    return image;
}

Text& UiFactory::CreateText(GameObject& parent, std::string name, std::string text,
                            float fontSize) {
    RectTransform& rt = CreateRect(parent, std::move(name));
    Text& t = rt.Owner().AddComponent<Text>();
    t.text = std::move(text);
    t.fontSize = fontSize;
    return t;
}

Button& UiFactory::CreateButton(GameObject& parent, std::string name, std::string label) {
    Image& image = CreateImage(parent, std::move(name));
    Button& button = image.Owner().AddComponent<Button>();
    button.SetTargetGraphic(&image);
    // An empty label creates no child at all, leaving a button with only its image.
    if (!label.empty()) {
        Text& t = CreateText(image.Owner(), "Label", std::move(label));
        // The lookup can be dereferenced directly because CreateText builds on CreateRect, which
        // adds the RectTransform.
        t.Owner().GetComponent<RectTransform>()->Stretch();
        t.alignment = TextAnchor::MiddleCenter;
        // Keeps the label out of raycasts, so a pointer over the words hits the button's image.
        t.raycastTarget = false;
    }
    return button;
}

Slider& UiFactory::CreateSlider(GameObject& parent, std::string name) {
    RectTransform& root = CreateRect(parent, std::move(name));
    root.SetSizeDelta({400.0f, 40.0f});
    GameObject& o = root.Owner();
    CreateImage(o, "Background", Color{0.8f, 0.8f, 0.8f, 1.0f})
        .Owner()
        .GetComponent<RectTransform>()
        ->Stretch();
    // Fill and handle each get a stretched parent, since Slider sets their anchors as fractions of
    // it and measures the pointer within the handle's parent.
    RectTransform& fillArea = CreateStretched(o, "Fill Area");
    Image& fill = CreateImage(fillArea.Owner(), "Fill", Color{0.3f, 0.7f, 0.3f, 1.0f});
    RectTransform* fillRt = fill.Owner().GetComponent<RectTransform>();
    fillRt->Stretch();
    RectTransform& handleArea = CreateStretched(o, "Handle Slide Area");
    Image& handle = CreateImage(handleArea.Owner(), "Handle");
    RectTransform* handleRt = handle.Owner().GetComponent<RectTransform>();
    handleRt->SetAnchoredPosition({0.0f, 0.0f});
    // The handle is 20 wide; its height of 0 adds nothing to the vertical span of 0..1 that Slider
    // gives its anchors.
    handleRt->SetSizeDelta({20.0f, 0.0f});
    Slider& slider = o.AddComponent<Slider>();
    // The slider's own object has no Graphic, so without this the state transition would find
    // nothing to tint.
    slider.SetTargetGraphic(&handle);
    // This and the next call place the anchors at once: at the starting value 0 the fill has no
    // anchor width and the handle sits at the left end.
    slider.SetFillRect(fillRt);
    slider.SetHandleRect(handleRt);
    return slider;
}

}  // namespace engine
