#include "engine/ui/RectTransform.h"

#include <vector>

#include "engine/core/GameObject.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Screen.h"

namespace engine {

glm::vec2 RectFrame::ToLocal(glm::vec2 screen) const noexcept {
    const glm::vec2 d = screen - origin;
    return {scale.x != 0 ? d.x / scale.x : 0.0f, scale.y != 0 ? d.y / scale.y : 0.0f};
}

void RectTransform::Stretch() noexcept {
    anchorMin = {0, 0};
    anchorMax = {1, 1};
    anchoredPosition = {0, 0};
    sizeDelta = {0, 0};
}

void RectTransform::Place(glm::vec2 point, glm::vec2 position, glm::vec2 size) noexcept {
    anchorMin = anchorMax = pivot = point;
    anchoredPosition = position;
    sizeDelta = size;
}

RectFrame RectTransform::ChildFrame(const RectFrame& parent, const RectTransform& child) {
    const glm::vec2 size = parent.size * (child.anchorMax - child.anchorMin) + child.sizeDelta;
    const glm::vec2 boxMin = parent.size * child.anchorMin;
    const glm::vec2 boxMax = parent.size * child.anchorMax;
    const glm::vec2 pivotAt = boxMin + (boxMax - boxMin) * child.pivot + child.anchoredPosition;
    const glm::vec3 s3 = child.GetTransform().localScale;
    const glm::vec2 s{s3.x, s3.y};
    RectFrame f;
    f.size = size;
    f.scale = parent.scale * s;
    f.origin = parent.ToScreen(pivotAt - s * child.pivot * size);
    return f;
}

RectTransform* RectTransform::Of(const GameObject& object) {
    return object.GetComponent<RectTransform>();
}

RectFrame RectTransform::FrameOf(const GameObject& object) {
    std::vector<const GameObject*> chain;
    for (const GameObject* o = &object; o; o = o->Parent()) chain.push_back(o);
    RectFrame frame = ScreenFrame(object.GetEngine());
    bool inCanvas = false;
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        if (!inCanvas)
            if (const auto* canvas = (*it)->GetComponent<Canvas>()) {
                frame = canvas->RootFrame();
                inCanvas = true;
                continue;
            }
        if (const auto* rt = (*it)->GetComponent<RectTransform>()) frame = ChildFrame(frame, *rt);
    }
    return frame;
}

RectFrame RectTransform::ScreenFrame(Engine& engine) {
    const Screen& screen = Screen::Of(engine);
    RectFrame frame;
    frame.size = {static_cast<float>(screen.Width()), static_cast<float>(screen.Height())};
    return frame;
}

RectFrame RectTransform::Frame() const {
    return FrameOf(Owner());
}

}  // namespace engine
