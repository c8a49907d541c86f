/*
 * Turns the engine's per-frame pointer and key input into handler calls on UI objects. Process
 * runs from the BeforeUpdate hook: it rebuilds dirty layouts, hit tests unless the pointer is
 * idle, updates hover, then handles press or drag, release, scroll and submit in that order. Press
 * picks the receivers, Drag and Release work from what it stored, and CancelPress clears it.
 * Pointer handlers share the one data_ record, so its fields must be current before a send.
 * Objects are held through handles between steps because a handler may destroy them.
 */
#include "engine/ui/EventSystem.h"

#include <algorithm>

#include "engine/ui/Canvas.h"
#include "engine/ui/LayoutRebuilder.h"
#include "engine/ui/UiTraversal.h"

namespace engine {

namespace {

// Calls `f` on each handler of type H on `object`, skipping ones an earlier handler disabled.
template <class H, class F>
void Send(GameObject* object, F&& f) {
    if (!object || !object->Exists()) return;
    for (H* h : EventSystem::HandlersOn<H>(*object)) {
        auto* c = dynamic_cast<Component*>(h);
        if (c && c->Exists() && c->IsActiveAndEnabled()) f(*h);
    }
}

bool Contains(const std::vector<Handle<GameObject>>& chain, const GameObject* o) {
    return std::any_of(chain.begin(), chain.end(), [o](const auto& h) { return h.Raw() == o; });
}

}  // namespace

EventSystem& EventSystem::Of(Engine& engine) {
    auto& es = engine.State<EventSystem>();
    // A null engine_ marks a system that is not attached yet, so the hook is added once however
    // often this is called.
    if (!es.engine_) es.Attach(engine);
    return es;
}

void EventSystem::Attach(Engine& engine) {
    engine_ = &engine;
    hook_ = engine.BeforeUpdate.Add([this] { Process(); });
}

EventSystem::~EventSystem() {
    // The hook's lambda captures this, so it must be gone before the object is.
    if (engine_) engine_->BeforeUpdate.Remove(hook_);
}

std::vector<RaycastResult> EventSystem::Raycast(glm::vec2 point) {
    std::vector<RaycastResult> hits;
    if (!engine_) return hits;
    const auto entries = CollectUi(*engine_);
    // Entries come in draw order, so walking backwards lists the topmost first. Testing before
    // decrementing keeps the unsigned index from wrapping, also when there are no entries.
    for (std::size_t i = entries.size(); i-- > 0;) {
        const UiEntry& e = entries[i];
        // A group faded to zero alpha lets the pointer through to what lies beneath it.
        if (!e.graphic->raycastTarget || !e.group.blocksRaycasts || e.group.alpha <= 0) continue;
        if (!e.rect.Contains(point)) continue;
        if (e.clipped && !e.clip.Contains(point)) continue;
        RaycastResult r;
        r.object = e.object;
        r.graphic = e.graphic;
        r.sortOrder = e.canvas->sortOrder;
        r.drawIndex = static_cast<int>(i);
        r.rect = e.rect;
        hits.push_back(r);
    }
    return hits;
}

std::vector<RaycastResult> EventSystem::RaycastAll(glm::vec2 point) {
    if (engine_) LayoutRebuilder::RebuildDirty(*engine_);
    return Raycast(point);
}

void EventSystem::ExecutePointerEnter(GameObject& object) {
    data_.position = engine_ ? engine_->GetInput().PointerPosition() : data_.position;
    Send<IPointerEnterHandler>(&object, [&](auto& h) { h.OnPointerEnter(data_); });
}

void EventSystem::ExecutePointerExit(GameObject& object) {
    Send<IPointerExitHandler>(&object, [&](auto& h) { h.OnPointerExit(data_); });
}

void EventSystem::ExecutePointerClick(GameObject& object) {
    Send<IPointerClickHandler>(&object, [&](auto& h) { h.OnPointerClick(data_); });
}

bool EventSystem::ExecuteSubmit(GameObject& object) {
    bool handled = false;
    Send<ISubmitHandler>(&object, [&](auto& h) {
        handled = true;
        h.OnSubmit();
    });
    return handled;
}

void EventSystem::SetSelected(GameObject* object) {
    if (selected_.Get() == object) return;
    GameObject* old = selected_.Get();
    // Stored before the handlers run, so Selected() already returns the new object inside
    // OnDeselect and OnSelect.
    selected_ = object;
    if (old) Send<IDeselectHandler>(old, [](auto& h) { h.OnDeselect(); });
    if (object) Send<ISelectHandler>(object, [](auto& h) { h.OnSelect(); });
}

// Compares the old and new ancestor chains. Moving between two buttons on one panel exits the
// first and enters the second, while the panel gets neither event. The members are replaced last,
// so Hovered() still gives the previous object inside these handlers.
void EventSystem::UpdateHover(GameObject* top) {
    std::vector<Handle<GameObject>> chain;
    for (GameObject* o = top; o; o = o->Parent()) chain.emplace_back(o);
    // Exits leaf first, then enters leaf first, each only for objects that changed side.
    for (const auto& h : hoverChain_)
        if (GameObject* o = h.Get(); o && !Contains(chain, o))
            Send<IPointerExitHandler>(o, [&](auto& x) { x.OnPointerExit(data_); });
    for (const auto& h : chain)
        if (GameObject* o = h.Get(); o && !Contains(hoverChain_, o))
            Send<IPointerEnterHandler>(o, [&](auto& x) { x.OnPointerEnter(data_); });
    hoverChain_ = std::move(chain);
    hovered_ = top;
}

void EventSystem::Press(GameObject* top) {
    data_.pressPosition = data_.position;
    data_.dragging = false;
    GameObject* down = FindHandlerUp<IPointerDownHandler>(top);
    GameObject* click = FindHandlerUp<IPointerClickHandler>(top);
    // The down handler takes precedence, but the click receiver is kept apart: a child may take
    // down and up while its parent gets the click.
    press_ = down ? down : click;
    clickCandidate_ = click;
    drag_ = FindHandlerUp<IDragHandler>(top);
    dragging_ = false;
    eligibleForClick_ = true;
    data_.pointerPress = press_.Get();
    data_.pointerDrag = drag_.Get();
    data_.eligibleForClick = true;

    lastPress_.hit = top;
    lastPress_.pressReceiver = press_;
    lastPress_.clickReceiver = clickCandidate_;
    lastPress_.position = data_.position;
    lastPress_.frame = engine_->GetTime().FrameCount();

    // Selection changes before the down event is sent, and pressing where nothing is selectable
    // clears it.
    SetSelected(FindHandlerUp<ISelectHandler>(top));
    if (down) Send<IPointerDownHandler>(down, [&](auto& h) { h.OnPointerDown(data_); });
}

void EventSystem::Drag() {
    GameObject* target = drag_.Get();
    if (!target) return;
    const bool moved = data_.delta.x != 0 || data_.delta.y != 0;
    if (!dragging_ && moved) {
        bool threshold = true;
        for (auto* h : HandlersOn<IDragHandler>(*target))
            threshold = threshold && h->UsesDragThreshold();
        const glm::vec2 d = data_.position - data_.pressPosition;
        // Compares squares to avoid a root. With the default threshold of 10, a move of (6, 8)
        // gives 36 + 64 = 100 and starts the drag.
        if (!threshold || d.x * d.x + d.y * d.y >= dragThreshold * dragThreshold) {
            dragging_ = true;
            data_.dragging = true;
            Send<IBeginDragHandler>(target, [&](auto& h) { h.OnBeginDrag(data_); });
            // A drag taken by another object than the press ends the press without a click.
            if (press_.Get() != target) {
                if (GameObject* p = press_.Get())
                    Send<IPointerUpHandler>(p, [&](auto& h) { h.OnPointerUp(data_); });
                press_.Reset();
                data_.pointerPress = nullptr;
                eligibleForClick_ = false;
                data_.eligibleForClick = false;
            }
        }
    }
    // Also runs in the frame the drag began, so OnBeginDrag is followed at once by OnDrag. The
    // handle is read again because OnBeginDrag may have destroyed the target.
    if (dragging_ && moved && drag_.Get())
        Send<IDragHandler>(drag_.Get(), [&](auto& h) { h.OnDrag(data_); });
}

// Sends up, then click, then end drag, and clears the press last so that handlers still see its
// receivers in data_. A drag by the press receiver itself keeps the click eligible, so releasing
// over the same click receiver still clicks after such a drag.
void EventSystem::Release(GameObject* top) {
    GameObject* pressed = press_.Get();
    if (pressed) Send<IPointerUpHandler>(pressed, [&](auto& h) { h.OnPointerUp(data_); });
    GameObject* clickNow = FindHandlerUp<IPointerClickHandler>(top);
    GameObject* candidate = clickCandidate_.Get();
    if (pressed && eligibleForClick_ && candidate && candidate == clickNow) {
        // Recorded before the send, since the click handler may destroy the object.
        lastClicked_ = candidate;
        lastClickFrame_ = engine_->GetTime().FrameCount();
        Send<IPointerClickHandler>(candidate, [&](auto& h) { h.OnPointerClick(data_); });
    }
    if (dragging_)
        if (GameObject* d = drag_.Get())
            Send<IEndDragHandler>(d, [&](auto& h) { h.OnEndDrag(data_); });
    CancelPress();
}

void EventSystem::CancelPress() {
    press_.Reset();
    clickCandidate_.Reset();
    drag_.Reset();
    dragging_ = false;
    eligibleForClick_ = false;
    data_.pointerPress = nullptr;
    data_.pointerDrag = nullptr;
    data_.dragging = false;
    data_.eligibleForClick = false;
}

void EventSystem::Process() {
    if (!enabled || !engine_) return;
    Input& input = engine_->GetInput();
    // An idle pointer (not moved, pressed, released or scrolled since the last hit test) needs
    // no new hit test: what it hovers changes when it moves. The renderer's walk is then the
    // frame's only walk of the UI.
    const bool idle = hitTested_ && !input.PointerPressedThisFrame() &&
                      !input.PointerReleasedThisFrame() && input.ScrollDelta() == 0 &&
                      input.PointerDelta() == glm::vec2(0.0f) &&
                      input.PointerPosition() == data_.position;
    // The deltas are refreshed on idle frames too; otherwise the last movement or scroll would be
    // seen again by the steps below.
    data_.delta = input.PointerDelta();
    data_.scrollDelta = input.ScrollDelta();
    // What changed in the layouts is laid out before every frame, so updates read laid-out
    // rectangles.
    LayoutRebuilder::RebuildDirty(*engine_);
    if (idle) {
        ++idleFrames_;
        data_.hit = hovered_.Get();
    } else {
        data_.position = input.PointerPosition();
        const auto hits = Raycast(data_.position);
        GameObject* top = hits.empty() ? nullptr : hits.front().object;
        data_.hit = top;
        UpdateHover(top);
        hitTested_ = true;
    }
    GameObject* top = data_.hit;
    if (input.PointerPressedThisFrame()) {
        // A press without a release in between: the earlier one ends without a click.
        if (pointerHeld_) {
            if (GameObject* p = press_.Get())
                Send<IPointerUpHandler>(p, [&](auto& h) { h.OnPointerUp(data_); });
            if (dragging_)
                if (GameObject* d = drag_.Get())
                    Send<IEndDragHandler>(d, [&](auto& h) { h.OnEndDrag(data_); });
            CancelPress();
        }
        pointerHeld_ = true;
        // Drag is skipped in the frame of the press, so dragging starts in a later frame at the
        // earliest.
        Press(top);
    } else if (pointerHeld_ && input.PointerHeld()) {
        Drag();
    }
    // Tested separately from the press, so a press and release within one frame still give a full
    // click. A release whose press was not processed, for instance while enabled was off, is
    // ignored.
    if (input.PointerReleasedThisFrame() && pointerHeld_) {
        pointerHeld_ = false;
        Release(top);
    }
    if (data_.scrollDelta != 0)
        if (GameObject* s = FindHandlerUp<IScrollHandler>(top))
            Send<IScrollHandler>(s, [&](auto& h) { h.OnScroll(data_); });
    // Read after the pointer steps, so a press that changed the selection in this frame decides
    // who gets the submit.
    if (GameObject* sel = selected_.Get())
        if (input.KeyPressedThisFrame("Return") || input.KeyPressedThisFrame("Enter"))
            ExecuteSubmit(*sel);
}

}  // namespace engine
