#pragma once
// Pointer, touches and keys as seen during one frame. Events come from the window or are
// injected (tests, scripts) and take effect at the start of the next frame.
#include <cstdint>
#include <deque>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <glm/vec2.hpp>

namespace engine {

enum class TouchPhase { Began, Moved, Stationary, Ended, Canceled };

struct Touch {
    int fingerId = 0;
    glm::vec2 position{0.0f};       // screen pixels, origin at the bottom left
    glm::vec2 deltaPosition{0.0f};  // since the previous frame
    TouchPhase phase = TouchPhase::Began;
};

class Input {
public:
    // ---- injection (applied at the next BeginFrame, in order)
    void InjectPointerDown(glm::vec2 position);
    void InjectPointerMove(glm::vec2 position);
    void InjectPointerUp();
    void InjectTouch(int fingerId, glm::vec2 position, TouchPhase phase);
    void InjectKeyDown(std::string key);
    void InjectKeyUp(std::string key);
    void InjectScroll(float amount);

    // Called by the engine at the start of each frame.
    void BeginFrame();

    // ---- the current frame
    [[nodiscard]] glm::vec2 PointerPosition() const noexcept { return pointer_; }
    [[nodiscard]] glm::vec2 PointerDelta() const noexcept { return pointerDelta_; }
    [[nodiscard]] bool PointerHeld() const noexcept { return pointerHeld_; }
    [[nodiscard]] bool PointerPressedThisFrame() const noexcept { return pointerPressed_; }
    [[nodiscard]] bool PointerReleasedThisFrame() const noexcept { return pointerReleased_; }
    [[nodiscard]] float ScrollDelta() const noexcept { return scroll_; }
    // Touches, with the pointer reported as finger 0 when no real touch is down.
    [[nodiscard]] const std::vector<Touch>& Touches() const noexcept { return touches_; }
    [[nodiscard]] int TouchCount() const noexcept { return static_cast<int>(touches_.size()); }
    [[nodiscard]] bool KeyHeld(std::string_view key) const;
    [[nodiscard]] bool KeyPressedThisFrame(std::string_view key) const;
    [[nodiscard]] bool KeyReleasedThisFrame(std::string_view key) const;
    // Names of keys pressed this frame, in order.
    [[nodiscard]] const std::vector<std::string>& KeysPressed() const noexcept { return keysPressed_; }

private:
    enum class Kind { PointerDown, PointerMove, PointerUp, Touch, KeyDown, KeyUp, Scroll };
    struct Event {
        Kind kind = Kind::PointerMove;
        glm::vec2 position{0.0f};
        int finger = 0;
        TouchPhase phase = TouchPhase::Began;
        std::string key;
        float amount = 0;
    };
    static Event MakeEvent(Kind kind, glm::vec2 position = {0.0f, 0.0f});
    std::deque<Event> queue_;

    glm::vec2 pointer_{0.0f};
    glm::vec2 pointerDelta_{0.0f};
    bool pointerHeld_ = false;
    bool pointerPressed_ = false;
    bool pointerReleased_ = false;
    float scroll_ = 0;
    std::vector<Touch> realTouches_;
    std::vector<Touch> touches_;
    std::set<std::string, std::less<>> keysHeld_;
    std::vector<std::string> keysPressed_;
    std::vector<std::string> keysReleased_;
};

}  // namespace engine
