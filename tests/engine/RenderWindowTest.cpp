// Window events into the engine (pointer and touches with y flipped, keys, resize, focus, pause,
// close) and the window itself on SDL's dummy video driver, which needs no display.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "engine/render/RenderHost.h"
#include "engine/render/sdl/SdlEventTranslator.h"
#include "engine/render/sdl/SdlWindow.h"
#include "engine/ui/Screen.h"
#include "engine/ui/UiFactory.h"
#include "tests/support/EngineFixture.h"

using namespace engine;
using testing_support::EngineFixture;

namespace {

// Width and height differ on purpose of the sums below: swapping them would change the expected
// positions.
constexpr int W = 200;
constexpr int H = 160;

// SDL_Event is a union, so the coordinates must go into the member that matches the type: motion
// for moves, button for presses and releases. The button argument is ignored for a move.
SDL_Event Mouse(Uint32 type, int x, int y, Uint8 button = SDL_BUTTON_LEFT) {
    SDL_Event e{};
    e.type = type;
    if (type == SDL_MOUSEMOTION) {
        e.motion.x = x;
        e.motion.y = y;
    } else {
        e.button.button = button;
        e.button.x = x;
        e.button.y = y;
    }
    return e;
}

// Finger coordinates are fractions of the window, with y growing downwards. A y of 0.25 in a
// window 160 high therefore lands at 0.75 * 160 = 120 from the bottom.
SDL_Event Finger(Uint32 type, SDL_FingerID id, float x, float y) {
    SDL_Event e{};
    e.type = type;
    e.tfinger.fingerId = id;
    e.tfinger.x = x;
    e.tfinger.y = y;
    return e;
}

// Fills in the key symbol and the repeat flag; the scancode and modifiers stay zero.
SDL_Event Key(Uint32 type, SDL_Keycode key, bool repeat = false) {
    SDL_Event e{};
    e.type = type;
    e.key.keysym.sym = key;
    e.key.repeat = repeat ? 1 : 0;
    return e;
}

// For a size change, a and b carry the new width and height. The other window events sent here
// leave both at 0.
SDL_Event Window(Uint8 what, int a = 0, int b = 0) {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = what;
    e.window.data1 = a;
    e.window.data2 = b;
    return e;
}

class RenderWindowTest : public EngineFixture {
  public:
    // The result tells whether the event asks the program to close, so most tests can ignore it.
    bool Send(const SDL_Event& e) { return translator.Translate(e, E(), W, H); }
    // One translator serves a whole test, because the numbers given to fingers must carry over
    // from one event to the next.
    SdlEventTranslator translator;
};

TEST_F(RenderWindowTest, MouseButtonsMoveAndPressThePointerAtPixelCentresFromTheBottom) {
    Send(Mouse(SDL_MOUSEMOTION, 10, 20));
    Frames(1);
    // Pixel (10, 20) has its centre at 10.5 across and 160 - 20 - 0.5 = 139.5 up from the bottom.
    EXPECT_EQ(E().GetInput().PointerPosition(), glm::vec2(10.5f, H - 20 - 0.5f));
    EXPECT_FALSE(E().GetInput().PointerHeld());

    Send(Mouse(SDL_MOUSEBUTTONDOWN, 0, 0));  // the top-left pixel
    Frames(1);
    EXPECT_TRUE(E().GetInput().PointerPressedThisFrame());
    EXPECT_EQ(E().GetInput().PointerPosition(), glm::vec2(0.5f, H - 0.5f));

    Send(Mouse(SDL_MOUSEBUTTONUP, 0, 0, SDL_BUTTON_RIGHT));  // other buttons do nothing
    Frames(1);
    EXPECT_TRUE(E().GetInput().PointerHeld());
    // The last pixel, (199, 159), has its centre at 199.5 across and 160 - 159 - 0.5 = 0.5 up, so
    // flipped rows stay inside the window at both ends.
    Send(Mouse(SDL_MOUSEBUTTONUP, W - 1, H - 1));
    Frames(1);
    EXPECT_TRUE(E().GetInput().PointerReleasedThisFrame());
    EXPECT_EQ(E().GetInput().PointerPosition(), glm::vec2(W - 0.5f, 0.5f));
}

TEST_F(RenderWindowTest, AWindowClickReachesTheButtonUnderIt) {
    // The screen must have the size that Send passes to the translator, or pointer positions and
    // the canvas layout would not agree.
    Screen::Of(E()).SetSize(W, H);
    Canvas& canvas = UiFactory::CreateCanvas(E());
    // One canvas unit is one pixel in this mode, so the button's 40 units cover exactly 40 pixels.
    canvas.scaleMode = CanvasScaleMode::ConstantPixelSize;
    Button& button = UiFactory::CreateButton(canvas.Owner(), "Button");
    // 40 pixels square in the window's top-left corner (rows 0..39 from the top).
    button.Owner().GetComponent<RectTransform>()->Place({0, 0}, {0, H - 40}, {40, 40});
    int clicks = 0;
    button.onClick.Add([&] { ++clicks; });
    // The button spans x 0 to 40 and y 120 to 160 from the bottom. Pixel (39, 39) maps to (39.5,
    // 120.5), just inside; (40, 5) has x 40.5 and (5, 40) has y 119.5, both just outside.
    for (const auto& [x, y, hit] :
         {std::tuple{5, 5, true}, {39, 39, true}, {40, 5, false}, {5, 40, false}}) {
        Send(Mouse(SDL_MOUSEBUTTONDOWN, x, y));
        Frames(1);
        Send(Mouse(SDL_MOUSEBUTTONUP, x, y));
        Frames(1);
        EXPECT_EQ(clicks > 0, hit) << x << "," << y;
        // Without this reset, a hit in one case would still count in the next and hide a miss.
        clicks = 0;
    }
}

TEST_F(RenderWindowTest, FingersBecomeTouchesNumberedFromZero) {
    Send(Finger(SDL_FINGERDOWN, 7001, 0.25f, 0.25f));
    Send(Finger(SDL_FINGERDOWN, 9002, 0.5f, 1.0f));
    Frames(1);
    const auto& touches = E().GetInput().Touches();
    ASSERT_EQ(touches.size(), 2u);
    EXPECT_EQ(touches[0].fingerId, 0);
    // Works out as (50, 120): x is 0.25 * 200 and y is flipped to 0.75 * 160.
    EXPECT_EQ(touches[0].position, glm::vec2(0.25f * W, 0.75f * H));
    EXPECT_EQ(touches[0].phase, TouchPhase::Began);
    EXPECT_EQ(touches[1].fingerId, 1);
    EXPECT_EQ(touches[1].position, glm::vec2(0.5f * W, 0.0f));

    Send(Finger(SDL_FINGERMOTION, 7001, 0.3f, 0.25f));
    Send(Finger(SDL_FINGERUP, 9002, 0.5f, 1.0f));
    Frames(1);
    // A lifted finger stays in the list for the frame that reports it as Ended, so there are still
    // two touches.
    ASSERT_EQ(E().GetInput().Touches().size(), 2u);
    EXPECT_EQ(E().GetInput().Touches()[0].phase, TouchPhase::Moved);
    EXPECT_EQ(E().GetInput().Touches()[1].phase, TouchPhase::Ended);
    // A new finger takes the number the lifted one gave back.
    Send(Finger(SDL_FINGERDOWN, 1234, 0.9f, 0.9f));
    Frames(1);
    // The touch that ended is gone by now, so the two are the finger still down, which keeps
    // number 0, and the new one.
    ASSERT_EQ(E().GetInput().Touches().size(), 2u);
    EXPECT_EQ(E().GetInput().Touches()[1].fingerId, 1);
}

TEST_F(RenderWindowTest, KeysArriveByNameWithoutRepeats) {
    Send(Key(SDL_KEYDOWN, SDLK_SPACE));
    Send(Key(SDL_KEYDOWN, SDLK_RETURN));
    Frames(1);
    EXPECT_TRUE(E().GetInput().KeyPressedThisFrame("Space"));
    EXPECT_TRUE(E().GetInput().KeyPressedThisFrame("Return"));
    Send(Key(SDL_KEYDOWN, SDLK_SPACE, true));
    Send(Key(SDL_KEYUP, SDLK_RETURN));
    Frames(1);
    // A repeat must not count as a fresh press, though the key still reads as held.
    EXPECT_FALSE(E().GetInput().KeyPressedThisFrame("Space"));
    EXPECT_TRUE(E().GetInput().KeyHeld("Space"));
    EXPECT_TRUE(E().GetInput().KeyReleasedThisFrame("Return"));
    // The symbol is a lower-case a, but the engine knows the key by its upper-case name.
    Send(Key(SDL_KEYDOWN, SDLK_a));
    Frames(1);
    EXPECT_TRUE(E().GetInput().KeyPressedThisFrame("A"));
}

TEST_F(RenderWindowTest, WindowEventsResizeFocusPauseAndClose) {
    // A resize returns false because it does not ask to close, and the screen takes the new size
    // without a frame being run.
    EXPECT_FALSE(Send(Window(SDL_WINDOWEVENT_SIZE_CHANGED, 300, 500)));
    EXPECT_EQ(Screen::Of(E()).Width(), 300);
    EXPECT_EQ(Screen::Of(E()).Height(), 500);
    Send(Window(SDL_WINDOWEVENT_FOCUS_LOST));
    EXPECT_FALSE(E().Focused());
    Send(Window(SDL_WINDOWEVENT_FOCUS_GAINED));
    EXPECT_TRUE(E().Focused());
    Send(Window(SDL_WINDOWEVENT_MINIMIZED));
    EXPECT_TRUE(E().Paused());
    Send(Window(SDL_WINDOWEVENT_RESTORED));
    EXPECT_FALSE(E().Paused());
    // Restoring does not lift a pause the game asked for itself.
    E().SetPaused(true);
    // The game's pause is already on when the window is minimised, so restoring must leave it in
    // place.
    Send(Window(SDL_WINDOWEVENT_MINIMIZED));
    Send(Window(SDL_WINDOWEVENT_RESTORED));
    EXPECT_TRUE(E().Paused());
    // Closing the window and SDL's own quit event give the same answer, so a caller needs to check
    // just the one result.
    EXPECT_TRUE(Send(Window(SDL_WINDOWEVENT_CLOSE)));
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    EXPECT_TRUE(Send(quit));
}

TEST_F(RenderWindowTest, WithoutADisplayTheWindowExplainsWhy) {
    for (const char* v : {"SDL_VIDEODRIVER", "DISPLAY", "WAYLAND_DISPLAY"}) unsetenv(v);
    EXPECT_NE(SdlWindow::DisplayProblem().find("DISPLAY"), std::string::npos);
    std::string error;
    // A failed open returns null and puts the reason in error, which the caller can then show.
    EXPECT_EQ(SdlWindow::Open(E(), {}, error), nullptr);
    EXPECT_NE(error.find("no display"), std::string::npos);
}

TEST_F(RenderWindowTest, AWindowShowsFramesAndClosesCleanly) {
    // This must come before Open, since SDL picks its video driver when video starts. The last
    // argument makes it replace a value already set.
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    std::string error;
    auto window = SdlWindow::Open(E(), {"test", W, H}, error);
    ASSERT_NE(window, nullptr) << error;
    EXPECT_EQ(Screen::Of(E()).Width(), W);
    // The host gets a plain pointer, while the window variable remains the owner.
    RenderHost::Of(E()).SetRenderer(window.get());
    Canvas& canvas = UiFactory::CreateCanvas(E());
    UiFactory::CreateImage(canvas.Owner(), "Red", {1, 0, 0, 1})
        .Owner()
        .GetComponent<RectTransform>()
        ->Stretch();
    EXPECT_TRUE(window->PumpEvents());
    Frames(2);
    EXPECT_EQ(window->Renderer().FramesDrawn(), 2);
    // The stretched image fills the canvas, so the centre pixel (100, 80) has to be pure red.
    EXPECT_EQ(window->Renderer().PixelAt(W / 2, H / 2), (Color{1, 0, 0, 1}));
    const auto shot = DataDir() / "window.png";
    EXPECT_TRUE(RenderHost::Of(E()).Screenshot(shot));
    EXPECT_TRUE(std::filesystem::exists(shot));

    SDL_Event quit{};
    quit.type = SDL_QUIT;
    // SDL copies the event into its queue, where the next PumpEvents finds it and returns false.
    SDL_PushEvent(&quit);
    EXPECT_FALSE(window->PumpEvents());
    EXPECT_TRUE(window->CloseRequested());
    // Destroying the window must also detach it from the host; otherwise the host would keep a
    // pointer to a dead renderer.
    window.reset();
    EXPECT_TRUE(RenderHost::Of(E()).Headless());
}

}  // namespace
