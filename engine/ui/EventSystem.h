#pragma once
// Routes the pointer to the UI, once per frame before components update: hit test at the
// pointer, enter/exit, down, up, click, drag and scroll, plus submit on the selected object.
// Virtual events (enter, submit, click, selection) can be sent directly.
#include <cstdint>
#include <vector>

#include <glm/vec2.hpp>

#include "engine/core/Engine.h"
#include "engine/ui/EventHandlers.h"
#include "engine/ui/UiTypes.h"

namespace engine {

class Graphic;

// One graphic under a point; RaycastAll lists the topmost first.
struct RaycastResult {
    GameObject* object = nullptr;
    Graphic* graphic = nullptr;
    int sortOrder = 0;  // of the graphic's root canvas
    int drawIndex = 0;  // position in the overall draw order
    Rect rect;
};

// What the latest press hit, and who received it.
struct PressRecord {
    Handle<GameObject> hit;            // topmost raycast target, or null for nothing
    Handle<GameObject> pressReceiver;  // receives up (and click when eligible)
    Handle<GameObject> clickReceiver;  // the object whose click handler the press is for
    glm::vec2 position{0.0f};
    std::int64_t frame = -1;
};

class EventSystem {
  public:
    // The engine's event system, attached to its frame on first use.
    [[nodiscard]] static EventSystem& Of(Engine& engine);

    EventSystem() = default;
    ~EventSystem();
    EventSystem(const EventSystem&) = delete;
    EventSystem& operator=(const EventSystem&) = delete;

    // Off: no pointer or key is processed.
    bool enabled = true;
    // Pixels the pointer moves from the press before a drag begins.
    float dragThreshold = 10.0f;

    // Raycast targets under `point`, topmost first (layouts are rebuilt first).
    [[nodiscard]] std::vector<RaycastResult> RaycastAll(glm::vec2 point);

    // ---- virtual events (to the handlers on `object` itself)
    void ExecutePointerEnter(GameObject& object);
    void ExecutePointerExit(GameObject& object);
    void ExecutePointerClick(GameObject& object);
    // True when some handler took it: submit on a button clicks it.
    bool ExecuteSubmit(GameObject& object);
    // Deselects the current object and selects `object` (null: nothing).
    void SetSelected(GameObject* object);
    [[nodiscard]] GameObject* Selected() const noexcept { return selected_.Get(); }

    // ---- the pointer's state
    [[nodiscard]] GameObject* Hovered() const noexcept { return hovered_.Get(); }
    [[nodiscard]] GameObject* PressReceiver() const noexcept { return press_.Get(); }
    [[nodiscard]] bool Dragging() const noexcept { return dragging_; }
    [[nodiscard]] const PressRecord& LastPress() const noexcept { return lastPress_; }
    // The object that received the latest click (even if its click destroyed it), and when.
    [[nodiscard]] const Handle<GameObject>& LastClicked() const noexcept { return lastClicked_; }
    [[nodiscard]] std::int64_t LastClickFrame() const noexcept { return lastClickFrame_; }

    // One frame of pointer and key processing (the engine's BeforeUpdate hook).
    void Process();
    // Frames whose hit test was left out because the pointer was idle.
    [[nodiscard]] std::int64_t IdleFrames() const noexcept { return idleFrames_; }

    // Handlers of type H on `object`'s active, enabled components.
    template <class H>
    [[nodiscard]] static std::vector<H*> HandlersOn(const GameObject& object) {
        std::vector<H*> out;
        for (const auto& c : object.Components())
            if (c->Exists() && c->IsActiveAndEnabled())
                if (auto* h = dynamic_cast<H*>(c.get())) out.push_back(h);
        return out;
    }
    // `object` or its nearest ancestor with a handler of type H.
    template <class H>
    [[nodiscard]] static GameObject* FindHandlerUp(GameObject* object) {
        for (GameObject* o = object; o; o = o->Parent())
            if (!HandlersOn<H>(*o).empty()) return o;
        return nullptr;
    }

  private:
    void Attach(Engine& engine);
    std::vector<RaycastResult> Raycast(glm::vec2 point);
    void UpdateHover(GameObject* top);
    void Press(GameObject* top);
    void Drag();
    void Release(GameObject* top);
    void CancelPress();

    Engine* engine_ = nullptr;
    CallbackToken hook_;
    PointerEventData data_;
    Handle<GameObject> hovered_;
    std::vector<Handle<GameObject>> hoverChain_;  // the hovered object and its ancestors
    Handle<GameObject> press_;
    Handle<GameObject> clickCandidate_;
    Handle<GameObject> drag_;
    bool dragging_ = false;
    bool eligibleForClick_ = false;
    bool pointerHeld_ = false;
    Handle<GameObject> selected_;
    PressRecord lastPress_;
    Handle<GameObject> lastClicked_;
    std::int64_t lastClickFrame_ = -1;
    bool hitTested_ = false;
    std::int64_t idleFrames_ = 0;
};

}  // namespace engine
