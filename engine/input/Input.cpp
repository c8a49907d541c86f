/*
 * Turns injected events into state that stays fixed between two BeginFrame calls. The Inject
 * functions only append to a queue; BeginFrame clears the one-frame results, applies the queued
 * events in order and rebuilds the touch list. Held keys, the held pointer and real touches carry
 * over from call to call, and the key queries read whatever the last BeginFrame left.
 */
#include "engine/input/Input.h"

#include <algorithm>

namespace engine {

Input::Event Input::MakeEvent(Kind kind, glm::vec2 position) {
    Event e;
    e.kind = kind;
    e.position = position;
    return e;
}

void Input::InjectPointerDown(glm::vec2 p) { queue_.push_back(MakeEvent(Kind::PointerDown, p)); }
void Input::InjectPointerMove(glm::vec2 p) { queue_.push_back(MakeEvent(Kind::PointerMove, p)); }
// Carries no position of its own: the release happens wherever the pointer was last put.
void Input::InjectPointerUp() { queue_.push_back(MakeEvent(Kind::PointerUp)); }
void Input::InjectTouch(int finger, glm::vec2 p, TouchPhase phase) {
    Event e = MakeEvent(Kind::Touch, p);
    e.finger = finger;
    e.phase = phase;
    queue_.push_back(std::move(e));
}
void Input::InjectKeyDown(std::string key) {
    Event e = MakeEvent(Kind::KeyDown);
    e.key = std::move(key);
    queue_.push_back(std::move(e));
}
void Input::InjectKeyUp(std::string key) {
    Event e = MakeEvent(Kind::KeyUp);
    e.key = std::move(key);
    queue_.push_back(std::move(e));
}
void Input::InjectScroll(float amount) {
    Event e = MakeEvent(Kind::Scroll);
    e.amount = amount;
    queue_.push_back(std::move(e));
}

void Input::BeginFrame() {
    // Taken before the queue is applied, so the delta spans all moves of the frame.
    const glm::vec2 before = pointer_;
    pointerPressed_ = pointerReleased_ = false;
    scroll_ = 0;
    keysPressed_.clear();
    keysReleased_.clear();
    // Touches that ended last frame go; the rest become stationary until moved.
    std::erase_if(realTouches_, [](const Touch& t) {
        return t.phase == TouchPhase::Ended || t.phase == TouchPhase::Canceled;
    });
    for (auto& t : realTouches_) {
        t.phase = TouchPhase::Stationary;
        t.deltaPosition = {0, 0};
    }

    // A press and its release in one frame are both seen: the release waits a frame.
    bool sawPress = false;
    while (!queue_.empty()) {
        Event& e = queue_.front();
        // Everything behind the release waits too, which keeps the order. Down, Up, Down, Up takes
        // three frames: Down; then Up and Down; then the last Up.
        if (e.kind == Kind::PointerUp && sawPress) break;
        switch (e.kind) {
            case Kind::PointerDown:
                pointer_ = e.position;
                pointerHeld_ = pointerPressed_ = true;
                sawPress = true;
                break;
            case Kind::PointerMove: pointer_ = e.position; break;
            case Kind::PointerUp:
                // An Up without a held pointer reports no release.
                if (pointerHeld_) pointerReleased_ = true;
                pointerHeld_ = false;
                break;
            case Kind::Touch: {
                auto it = std::find_if(realTouches_.begin(), realTouches_.end(),
                                       [&](const Touch& t) { return t.fingerId == e.finger; });
                if (it == realTouches_.end()) {
                    Touch t;
                    t.fingerId = e.finger;
                    t.position = e.position;
                    t.phase = e.phase;
                    realTouches_.push_back(t);
                } else {
                    // Sums several moves in one frame: x going 10, 14, 20 gives 4 + 6 = 10.
                    it->deltaPosition += e.position - it->position;
                    it->position = e.position;
                    it->phase = e.phase;
                }
                break;
            }
            case Kind::KeyDown:
                // A repeated KeyDown for a key already held inserts nothing, so it doesn't count
                // as a new press.
                if (keysHeld_.insert(e.key).second) keysPressed_.push_back(e.key);
                break;
            case Kind::KeyUp:
                // Only a held key can be released. Down and Up in one frame put the key in both
                // lists and leave it not held.
                if (keysHeld_.erase(e.key)) keysReleased_.push_back(e.key);
                break;
            case Kind::Scroll: scroll_ += e.amount; break;
        }
        // Popped last, since `e` refers to the front element.
        queue_.pop_front();
    }
    pointerDelta_ = pointer_ - before;

    // Readers get a copy, so the touch made up below never enters realTouches_ and can't be
    // carried into the next frame.
    touches_ = realTouches_;
    // With no real touch, the pointer stands in as finger 0. The release frame is included, as
    // pointerHeld_ is already false by then and Ended would be lost.
    if (touches_.empty() && (pointerHeld_ || pointerReleased_)) {
        Touch t;
        t.fingerId = 0;
        t.position = pointer_;
        t.deltaPosition = pointerDelta_;
        // A press outranks a release: a frame that applied Up and then Down reports Began.
        t.phase = pointerPressed_    ? TouchPhase::Began
                  : pointerReleased_ ? TouchPhase::Ended
                  : (pointerDelta_.x != 0 || pointerDelta_.y != 0) ? TouchPhase::Moved
                                                                   : TouchPhase::Stationary;
        touches_.push_back(t);
    }
}

bool Input::KeyHeld(std::string_view key) const { return keysHeld_.find(key) != keysHeld_.end(); }
bool Input::KeyPressedThisFrame(std::string_view key) const {
    return std::find(keysPressed_.begin(), keysPressed_.end(), key) != keysPressed_.end();
}
bool Input::KeyReleasedThisFrame(std::string_view key) const {
    return std::find(keysReleased_.begin(), keysReleased_.end(), key) != keysReleased_.end();
}

}  // namespace engine
