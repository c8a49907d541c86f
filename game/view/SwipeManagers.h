#pragma once
// Swipe gestures of the pointer along one screen axis, measured in fractions of the screen
// size. A press that starts over UI is ignored. SimpleSwipeManager reports one swipe once the
// threshold is passed; DeltaSwipeManager reports the progress towards it every frame.
#include <functional>

#include <glm/vec2.hpp>

#include "engine/core/Component.h"

namespace zoofold {

class SwipeGesture : public engine::Component {
  public:
    static constexpr int Vertical = 0;
    static constexpr int Horizontal = 1;

    int swipeType = Horizontal;
    float swipeThreshhold = 0.05f;
    std::function<void(float)> onSwipe = [](float) {};

    // A gesture is in progress.
    [[nodiscard]] bool isSwiping() const noexcept { return holding_; }

  protected:
    void OnUpdate() override;
    // Called every frame of a gesture with the movement `d` so far; returns true to end it.
    virtual bool Step(float d) = 0;

  private:
    bool holding_ = false;
    glm::vec2 start_{0.0f};
};

class SimpleSwipeManager : public SwipeGesture {
  protected:
    bool Step(float d) override;
};

class DeltaSwipeManager : public SwipeGesture {
  protected:
    bool Step(float d) override;
};

}  // namespace zoofold
