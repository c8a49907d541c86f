#include <gtest/gtest.h>

#include "engine/input/Input.h"

using engine::Input;
using engine::TouchPhase;

namespace {

TEST(InputTest, PressAndReleaseQueuedTogetherAreSeenInTwoFrames) {
    Input in;
    in.InjectPointerDown({10, 20});
    in.InjectPointerUp();
    in.BeginFrame();
    EXPECT_TRUE(in.PointerPressedThisFrame());
    EXPECT_TRUE(in.PointerHeld());
    EXPECT_FALSE(in.PointerReleasedThisFrame());
    ASSERT_EQ(in.TouchCount(), 1);
    EXPECT_EQ(in.Touches()[0].phase, TouchPhase::Began);
    in.BeginFrame();
    EXPECT_TRUE(in.PointerReleasedThisFrame());
    EXPECT_FALSE(in.PointerHeld());
    EXPECT_EQ(in.Touches()[0].phase, TouchPhase::Ended);
    in.BeginFrame();
    EXPECT_EQ(in.TouchCount(), 0);
    EXPECT_FALSE(in.PointerReleasedThisFrame());
}

TEST(InputTest, TouchPhasesAndDeltas) {
    Input in;
    in.InjectTouch(3, {0, 0}, TouchPhase::Began);
    in.BeginFrame();
    in.InjectTouch(3, {5, 7}, TouchPhase::Moved);
    in.BeginFrame();
    ASSERT_EQ(in.TouchCount(), 1);
    EXPECT_EQ(in.Touches()[0].phase, TouchPhase::Moved);
    EXPECT_EQ(in.Touches()[0].deltaPosition, glm::vec2(5, 7));
    in.BeginFrame();
    EXPECT_EQ(in.Touches()[0].phase, TouchPhase::Stationary);
    EXPECT_EQ(in.Touches()[0].deltaPosition, glm::vec2(0, 0));
    in.InjectTouch(3, {5, 7}, TouchPhase::Ended);
    in.BeginFrame();
    EXPECT_EQ(in.Touches()[0].phase, TouchPhase::Ended);
    in.BeginFrame();
    EXPECT_EQ(in.TouchCount(), 0);
}

TEST(InputTest, KeysPressedHeldReleased) {
    Input in;
    in.InjectKeyDown("Escape");
    in.InjectKeyDown("Escape");  // a repeat is not a new press
    in.BeginFrame();
    EXPECT_TRUE(in.KeyPressedThisFrame("Escape"));
    EXPECT_EQ(in.KeysPressed().size(), 1u);
    in.BeginFrame();
    EXPECT_TRUE(in.KeyHeld("Escape"));
    EXPECT_FALSE(in.KeyPressedThisFrame("Escape"));
    in.InjectKeyUp("Escape");
    in.BeginFrame();
    EXPECT_TRUE(in.KeyReleasedThisFrame("Escape"));
    EXPECT_FALSE(in.KeyHeld("Escape"));
}

}  // namespace
