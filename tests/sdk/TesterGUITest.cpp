// The tester overlay: the corner-drag reveal sequence as a table of drags (pointer and touch),
// the sequence setting's parsing and its errors, corner regions after a rotation, the buttons'
// layout and actions, the logging handlers of the first showing; the frame-rate counter on the
// virtual clock.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "engine/script/ScriptRunner.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Screen.h"
#include "engine/ui/Text.h"
#include "platform/device/Device.h"
#include "sdk/tester/FPSCounter.h"
#include "sdk/tester/TesterGUI.h"
#include "tests/privacy/ServicesFixture.h"
#include "tests/support/EngineFixture.h"

namespace {

using ravelin::FPSCounter;
using ravelin::ScreenCorner;
using ravelin::TesterGUI;

// Points in each region of the default 540 x 960 screen (corner size 0.2: 108 x 192 pixels).
constexpr glm::vec2 TL{40, 920}, TR{500, 920}, BL{40, 40}, BR{500, 40}, Mid{270, 480};
// At 100 x 800 this is still inside the region: x is under 108 and y is over 960 - 192 = 768.
constexpr glm::vec2 TL2{100, 800};  // another point of the top-left region

// The overlay's hooks do no real work here: actions append a line to `done`, and subscriptions are
// kept in `lists`, so a test can compare exactly what a button or a showing caused.
class TesterGUITest : public testing_support::EngineFixture {
  protected:
    // Builds the overlay under a kept "Ravelin" parent. The sequence is set after Create and
    // before the single frame run here. Tests read SequenceArray() straight after Make, so the
    // setting has to be parsed by the end of that frame.
    TesterGUI& Make(std::string sequence = TesterGUI::DefaultSequence) {
        engine::GameObject& parent = E().CreateObject("Ravelin");
        parent.KeepAcrossLoads();
        TesterGUI::Actions actions;
        actions.showRewarded = [this](std::string_view p) { Did("rewarded:" + std::string(p)); };
        actions.showInterstitial = [this](std::string_view p) {
            Did("interstitial:" + std::string(p));
        };
        actions.showBanner = [this] { Did("showBanner"); };
        actions.hideBanner = [this] { Did("hideBanner"); };
        actions.showFPSCounter = [this](float x, float y) {
            // std::to_string prints six decimals, so the first four characters keep two of them:
            // 0.8 becomes "0.800000" and then "0.80". This holds for values from 0 up to 10.
            Did("showFPS:" + std::to_string(x).substr(0, 4) + "," + std::to_string(y).substr(0, 4));
        };
        actions.hideFPSCounter = [this] { Did("hideFPS"); };
        actions.subscribe = [this](std::string_view list, std::function<void()> handler) {
            // Handlers are stored and not called, so a test can count them per list and fire one
            // by hand.
            lists[std::string(list)].push_back(std::move(handler));
        };
        TesterGUI* gui = TesterGUI::Create(parent, std::move(actions));
        EXPECT_NE(gui, nullptr);
        gui->Sequence = std::move(sequence);
        Frames(1);
        return *gui;
    }
    void Did(std::string what) { done.push_back(std::move(what)); }
    // One finger down at the first point, moved through the others (a frame each), lifted.
    void Drag(const std::vector<glm::vec2>& points) {
        auto& input = E().GetInput();
        for (std::size_t i = 0; i < points.size(); ++i) {
            if (i == 0)
                input.InjectPointerDown(points[i]);
            else
                input.InjectPointerMove(points[i]);
            // Each point gets its own frame, so the overlay can see the pointer in every corner
            // instead of several moves within one frame.
            Frames(1);
        }
        // The lift gets a frame of its own as well, so it is processed before a following stroke
        // presses again.
        input.InjectPointerUp();
        Frames(1);
    }
    // The touch counterpart of Drag: finger 0 begins at the first point and moves through the
    // others, one frame each. The list must not be empty, because the final phase reuses its last
    // point.
    void TouchDrag(const std::vector<glm::vec2>& points) {
        auto& input = E().GetInput();
        for (std::size_t i = 0; i < points.size(); ++i) {
            input.InjectTouch(0, points[i],
                              i == 0 ? engine::TouchPhase::Began : engine::TouchPhase::Moved);
            Frames(1);
        }
        input.InjectTouch(0, points.back(), engine::TouchPhase::Ended);
        Frames(1);
    }
    // Runs a one-line script, stepping a frame for as long as the runner asks for more. A status
    // other than 0 gives false, which is how a test shows that a button could not be pressed.
    bool Tap(std::string_view path) {
        auto runner = engine::ScriptRunner::FromText("tap " + std::string(path) + "\n", "gui");
        while (runner.Step(E())) E().StepFrame();
        return runner.Result().status == 0;
    }
    // False in two different states: the canvas has not been built yet, or it exists but is
    // inactive, itself or through a parent.
    [[nodiscard]] bool Drawn() {
        auto* canvas = E().FindObject(TesterGUI::CanvasName);
        return canvas && canvas->ActiveInHierarchy();
    }

    std::vector<std::string> done;
    std::map<std::string, std::vector<std::function<void()>>> lists;
};

// Each case runs on a restarted engine with a new overlay. Every inner list is one stroke ending
// in a lift, and the result is checked both as the overlay's own state and as the canvas being
// active.
TEST_F(TesterGUITest, CornerDragsRevealAndHideTheOverlay) {
    using Strokes = std::vector<std::vector<glm::vec2>>;
    struct Case {
        const char* name;
        Strokes strokes;
        bool touch;
        bool shown;
    };
    // Mid lies outside all four regions, since 270 is between 108 and 432 and 480 is between 192
    // and 768. Passing through it leaves a corner without entering another.
    const std::vector<glm::vec2> full = {Mid, TL, Mid, TR, Mid, BR, Mid, BL, Mid, TL, Mid};
    // The lifted cases visit TL, TR, BR, BL, TL in total, the same corners that open the overlay
    // in one stroke, so only the lift makes them fail. With extra corners before, the last five of
    // the eight visited are the right ones, which is enough. TL, TL2, TL count as a single visit.
    const Case cases[] = {
        {"one drag through the five corners", {full}, false, true},
        {"the same drag again hides it", {full, full}, false, false},
        {"corner to corner without the middle", {{TL, TR, BR, BL, TL}}, false, true},
        {"starting in the first corner", {{TL, Mid, TR, BR, BL, TL}}, false, true},
        {"lifted halfway", {{Mid, TL, TR, BR}, {BL, Mid, TL}}, false, false},
        {"extra corners before", {{BR, BL, BR, TL, TR, BR, BL, TL}}, false, true},
        {"the same corner twice counts once", {{TL, TL2, TL, TR, BR, BL, TL}}, false, true},
        {"wrong order", {{TL, BR, TR, BL, TL}}, false, false},
        {"one corner short", {{TL, TR, BR, BL}}, false, false},
        {"touch: one drag", {full}, true, true},
        {"touch: lifted halfway", {{Mid, TL, TR, BR}, {Mid, BL, TL}}, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Restart();
        // Set after Restart and before Make, so the overlay already starts up on the touch
        // platform.
        if (c.touch) E().App().SetPlatform(engine::RuntimePlatform::Android);
        TesterGUI& gui = Make();
        // The overlay must start hidden, because a completed sequence toggles it: one full drag
        // shows it and a second hides it again.
        ASSERT_TRUE(gui.Hidden());
        for (const auto& stroke : c.strokes) c.touch ? TouchDrag(stroke) : Drag(stroke);
        EXPECT_EQ(!gui.Hidden(), c.shown);
        EXPECT_EQ(Drawn(), c.shown);
    }
}

TEST_F(TesterGUITest, TheSequenceSettingIsNormalisedOrRefused) {
    struct Case {
        const char* sequence;
        std::vector<std::string> parsed;
        const char* error;  // null: none
    };
    // Case is ignored, U and D stand for T and B, and a trailing semicolon adds no entry. One
    // unknown corner discards the whole setting, so "TL;XX;BR" leaves nothing parsed. An unknown
    // corner on its own gives the empty message, not the invalid one.
    const Case cases[] = {
        {"tl;dr", {"TL", "BR"}, nullptr},
        {"ul;ur;dl;dr;", {"TL", "TR", "BL", "BR"}, nullptr},
        {"TL;TR;BR;BL;TL", {"TL", "TR", "BR", "BL", "TL"}, nullptr},
        {"TL;XX;BR", {}, "Sequence is invalid. Not possible to unlock screen with this sequence."},
        {"XX;TL", {}, "Sequence is invalid. Not possible to unlock screen with this sequence."},
        {"XX", {}, "Sequence is empty! You must enter a sequence!"},
        {"", {}, "Sequence is empty! You must enter a sequence!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sequence);
        Restart();
        TesterGUI& gui = Make(c.sequence);
        EXPECT_EQ(gui.SequenceArray(), c.parsed);
        // Both error texts contain "Sequence is", so the single check in the other branch rules
        // out either of them for a valid setting.
        if (c.error)
            EXPECT_TRUE(LogHas(engine::LogLevel::Error, c.error));
        else
            EXPECT_FALSE(LogHas(engine::LogLevel::Error, "Sequence is"));
    }
    // Top left, bottom right: the short sequence opens it; a refused one never does.
    Restart();
    TesterGUI& gui = Make("tl;dr");
    Drag({Mid, TL, Mid, BR});
    EXPECT_FALSE(gui.Hidden());
    Restart();
    TesterGUI& refused = Make("TL;XX");
    // This stroke passes the five corners that open an overlay with the default sequence, so
    // staying hidden shows that a refused setting does not fall back to the default.
    Drag({TL, TR, BR, BL, TL, Mid});
    EXPECT_TRUE(refused.Hidden());
    // Drag has already lifted the pointer, so the tracked corners are still there after the lift.
    EXPECT_TRUE(refused.InputSequence().size() > 0) << "corners are still tracked";
}

TEST_F(TesterGUITest, CornerRegionsFollowARotationTwoFramesLater) {
    TesterGUI& gui = Make();
    // The top-right region starts at 80 percent of each side: 0.8 x 540 = 432 and 0.8 x 960 = 768.
    // After the rotation the two values swap, so the point 500, 800 drops out of the region
    // because 500 is below 768.
    EXPECT_EQ(gui.TopRightThreshold(), glm::vec2(432, 768));
    EXPECT_EQ(gui.Classify({500, 800}), ScreenCorner::TopRight);
    engine::Screen::Of(E()).SetSize(960, 540);
    Frames(1);
    EXPECT_EQ(gui.TopRightThreshold(), glm::vec2(432, 768)) << "not yet";
    Frames(1);
    EXPECT_EQ(gui.TopRightThreshold(), glm::vec2(768, 432));
    EXPECT_EQ(gui.Classify({500, 800}), ScreenCorner::None);
    EXPECT_EQ(gui.Classify({900, 500}), ScreenCorner::TopRight);
    // A drag in the new corners opens it.
    const glm::vec2 tl{40, 500}, tr{900, 500}, br{900, 40}, bl{40, 40};
    Drag({tl, tr, br, bl, tl});
    EXPECT_FALSE(gui.Hidden());

    // A resize without a rotation waits for the class-level recalculation.
    engine::Screen::Of(E()).SetSize(1200, 600);
    // One frame more than the rotation needed, so an unchanged threshold means that no
    // recalculation was started, not that it is late. Both sizes are wider than high, so the
    // orientation stays the same.
    Frames(3);
    EXPECT_EQ(gui.TopRightThreshold(), glm::vec2(768, 432));
    TesterGUI::RecalculateScreenSize();
    Frames(2);
    // 0.8 x 1200 = 960 and 0.8 x 600 = 480.
    EXPECT_EQ(gui.TopRightThreshold(), glm::vec2(960, 480));
}

TEST_F(TesterGUITest, ButtonsAreLaidOutInRowsOfFiveAndDoTheirActions) {
    TesterGUI& gui = Make();
    EXPECT_EQ(E().FindObject(TesterGUI::CanvasName, true), nullptr) << "not built while hidden";
    gui.ShowTesterGUI();
    Frames(1);
    ASSERT_TRUE(Drawn());
    // A missing button is reported and yields an empty rectangle instead of a null access, so the
    // loop can still check the other buttons.
    auto rect = [&](const char* name) {
        auto* object = E().FindObject(std::string(TesterGUI::CanvasName) + "/" + name);
        EXPECT_NE(object, nullptr) << name;
        return object ? object->GetComponent<engine::RectTransform>()->ScreenRect()
                      : engine::Rect{};
    };
    struct Place {
        const char* name;
        float x, y;  // bottom left, pixels
    };
    // A cell is a fifth of the width and a tenth of the height, 108 x 96 pixels, and rows fill
    // from the top. The first row's bottom is 960 - 96 = 864 and the third's is 960 - 3 x 96 =
    // 672. The fifth column starts at 4 x 108 = 432.
    for (const Place p : {Place{"Show Video", 0, 864}, Place{"Exit Tester Mode", 432, 864},
                          Place{"Firebase Log Event", 0, 768}, Place{"Hide FPS", 432, 768},
                          Place{"IronSource Testu Suite", 108, 672}}) {
        SCOPED_TRACE(p.name);
        const engine::Rect r = rect(p.name);
        EXPECT_NEAR(r.x, p.x, 0.5f);
        EXPECT_NEAR(r.y, p.y, 0.5f);
        EXPECT_NEAR(r.width, 108.0f, 0.5f);
        EXPECT_NEAR(r.height, 96.0f, 0.5f);
    }

    const std::string base = std::string("Ravelin/TesterGUI/") + TesterGUI::CanvasName + "/";
    struct Press {
        const char* button;
        const char* action;  // null: nothing the SDK hooks see
    };
    // The interstitial button passes the same placement name as the video button, and this table
    // pins that. For the entries without an action, the tap must still succeed while `done` stays
    // empty.
    for (const Press p : {Press{"Show Video", "rewarded:DefaultRewardedVideo"},
                          Press{"Show Interstitial", "interstitial:DefaultRewardedVideo"},
                          Press{"Show Banner", "showBanner"}, Press{"Hide Banner", "hideBanner"},
                          Press{"Show FPS", "showFPS:0.80,0.75"}, Press{"Hide FPS", "hideFPS"},
                          Press{"Firebase Log Event", nullptr},  // no analytics service
                          Press{"Firebase Fetch RemoteConfig", nullptr}}) {
        SCOPED_TRACE(p.button);
        // Cleared before each press, so the exact comparison also catches a button that triggers a
        // second action.
        done.clear();
        ASSERT_TRUE(Tap(base + p.button));
        EXPECT_EQ(done, p.action ? std::vector<std::string>{p.action} : std::vector<std::string>{});
    }
    ASSERT_TRUE(Tap(base + "Exit Tester Mode"));
    EXPECT_TRUE(gui.Hidden());
    EXPECT_FALSE(Drawn());
    EXPECT_FALSE(Tap(base + "Show Video")) << "a hidden overlay cannot be pressed";
}

TEST_F(TesterGUITest, CrashTestEndsTheApplicationThroughTheUncaughtExceptionHandler) {
    TesterGUI& gui = Make();
    gui.ShowTesterGUI();
    Frames(1);
    const std::string base = std::string("Ravelin/TesterGUI/") + TesterGUI::CanvasName + "/";
    // The test crash reaches the main thread's uncaught-exception handler: a fatal crash for
    // the crash reporter, and the application ends.
    EXPECT_FALSE(E().QuitRequested());
    ASSERT_TRUE(Tap(base + "CRASH TEST"));
    EXPECT_TRUE(E().QuitRequested());
    // The entries are held in a local copy because `crash` is an iterator into them and is used in
    // the checks below.
    const auto crashes = platform::Device::Of(E()).Record().Entries();
    const auto crash = std::find_if(crashes.begin(), crashes.end(), [](const auto& e) {
        return e.vendor == "firebase-crashlytics" && e.call == "crash";
    });
    ASSERT_NE(crash, crashes.end());
    EXPECT_EQ(crash->arguments["exception"], "java.lang.Exception: This is a test crash, ignore.");
    EXPECT_TRUE(LogHas(engine::LogLevel::Error, "FATAL EXCEPTION: main java.lang.Exception"));
}

TEST_F(TesterGUITest, FirstShowingSubscribesOneLoggingHandlerPerList) {
    TesterGUI& gui = Make();
    EXPECT_TRUE(lists.empty());
    // Showing, hiding and showing again must leave one handler per list. A second subscription
    // would log every event twice.
    gui.ShowTesterGUI();
    gui.HideTesterGUI();
    gui.ShowTesterGUI();
    ASSERT_EQ(lists.size(), 12u);
    for (const auto& [name, handlers] : lists) EXPECT_EQ(handlers.size(), 1u) << name;
    const std::map<std::string, std::string> lines = {
        {"VideoSuccessEvent", "TestRavelin :: VideoSuccessEvent"},
        {"VideoCancelEvent", "TestRavelin :: VideoCancelEvent"},
        {"InterstitialFailEvent", "TestRavelin :: InterstitialFailEvent"},
        {"BannerDisplayEvent", "TestRavelin :: BannerDisplayEvent"},
        {"LoginInGCFailEvent", "TestRavelin :: LoginInGCFailEvent event"},
    };
    for (const auto& [list, line] : lines) {
        ASSERT_TRUE(lists.contains(list)) << list;
        // The line must be absent first, so that finding it afterwards proves that this handler
        // wrote it.
        EXPECT_FALSE(LogHas(engine::LogLevel::Info, line));
        lists[list].front()();
        EXPECT_TRUE(LogHas(engine::LogLevel::Info, line));
    }
}

TEST_F(TesterGUITest, OneOverlayDisablingHidesAndTheSwitchStopsEverything) {
    TesterGUI& gui = Make();
    EXPECT_EQ(TesterGUI::Instance(), &gui);
    // While one overlay exists, Create refuses another and returns null.
    EXPECT_EQ(TesterGUI::Create(*E().FindObject("Ravelin"), {}), nullptr);
    // Adding the component directly bypasses Create, so the duplicate has to remove itself. Its
    // whole object is gone after one frame, and Instance() still names the first overlay.
    E().CreateObject("Second").AddComponent<TesterGUI>();  // made some other way: it goes
    Frames(1);
    EXPECT_EQ(E().FindObject("Second", true), nullptr);
    EXPECT_EQ(TesterGUI::Instance(), &gui);
    gui.ShowTesterGUI();
    Frames(1);
    gui.SetEnabled(false);
    EXPECT_TRUE(gui.Hidden());
    EXPECT_FALSE(Drawn());
    gui.SetEnabled(true);

    gui.ShowTesterGUI();
    // The switch stops drawing and gesture tracking but leaves the shown state alone. The full
    // corner drag below would otherwise hide the overlay, and switching back on draws it again
    // without a new showing.
    gui.EnableGUI = false;
    Frames(1);
    EXPECT_FALSE(Drawn()) << "nothing is drawn with the switch off";
    Drag({TL, TR, BR, BL, TL});
    EXPECT_TRUE(gui.InputSequence().empty()) << "no gesture tracking";
    EXPECT_FALSE(gui.Hidden());
    gui.EnableGUI = true;
    Frames(1);
    EXPECT_TRUE(Drawn());

    E().Destroy(E().FindObject("Ravelin"));
    Frames(1);
    EXPECT_EQ(TesterGUI::Instance(), nullptr);
}

using TesterGUIServicesTest = testing_support::ServicesFixture;

// The overlay is created without hooks, so whatever these two buttons cause has to reach the
// services directly. The privacy popup is accepted first.
TEST_F(TesterGUIServicesTest, AnalyticsAndRemoteButtonsReachTheirServices) {
    Start();
    Settle(0.5);
    D().Popup().Accept();
    Settle(0.5);
    engine::GameObject& parent = E().CreateObject("Ravelin");
    parent.KeepAcrossLoads();
    TesterGUI* gui = TesterGUI::Create(parent, {});
    ASSERT_NE(gui, nullptr);
    Frames(1);
    gui->ShowTesterGUI();
    Frames(1);
    // Start-up may already have recorded remote configuration calls, so the test looks for growth
    // and not for a fixed number.
    const auto fetchesBefore = Recorded("firebase-remote-config").size();
    for (const char* button : {"Firebase Log Event", "Firebase Fetch RemoteConfig"}) {
        auto runner = engine::ScriptRunner::FromText(
            std::string("tap ") + TesterGUI::CanvasName + "/" + button + "\n", "gui");
        while (runner.Step(E())) Settle(0.02);
        ASSERT_EQ(runner.Result().status, 0) << button;
    }
    Settle(0.5);
    std::vector<nlohmann::json> events;
    // Other analytics events can be in the record too, so only those named "testEvent" are kept.
    // Exactly one must remain, carrying a floating-point, a text and an integer parameter.
    for (const auto& e : Recorded("firebase-analytics", "logEvent"))
        if (e.arguments["name"] == "testEvent") events.push_back(e.arguments["parameters"]);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_DOUBLE_EQ(events[0]["keyA"].get<double>(), 1.0);
    EXPECT_EQ(events[0]["keyB"], "val2");
    EXPECT_EQ(events[0]["keyC"], 15);
    EXPECT_GT(Recorded("firebase-remote-config").size(), fetchesBefore);
}

class FPSCounterTest : public testing_support::EngineFixture {
  protected:
    // Runs frames of `seconds` each on the virtual clock.
    void RunFrames(int count, double seconds) {
        for (int i = 0; i < count; ++i) {
            // The clock moves before the frame runs, so that frame sees the elapsed time.
            E().GetVirtualClock()->Advance(seconds);
            E().RunFrame();
        }
    }
    [[nodiscard]] std::string Caption() {
        auto* label = E().FindObject("FPSCanvas/FPS/Label");
        return label ? label->GetComponent<engine::Text>()->text : std::string("<none>");
    }
};

TEST_F(FPSCounterTest, ShowsTheSmoothedRateEveryFourTenthsOfASecond) {
    struct Case {
        double frameSeconds;
        std::int32_t fps;
    };
    for (const Case c : {Case{1.0 / 60, 60}, Case{1.0 / 30, 30}, Case{0.025, 40}}) {
        SCOPED_TRACE(c.fps);
        Restart();
        engine::GameObject& object = FPSCounter::Create(E(), 0.8f, 0.75f);
        auto* counter = object.GetComponent<FPSCounter>();
        RunFrames(1, 0.0);  // a frame without elapsed time leaves the average alone
        EXPECT_EQ(counter->AverageFps(), 1.0f);
        // Three seconds of steady frames, about 180 at 60 per second, let the average climb from
        // its starting value of 1 to within 0.01 of the true rate.
        RunFrames(static_cast<int>(3.0 / c.frameSeconds), c.frameSeconds);
        EXPECT_NEAR(counter->AverageFps(), static_cast<float>(c.fps), 0.01f);
        // The displayed value changes only at a refresh.
        RunFrames(static_cast<int>(0.5 / c.frameSeconds), c.frameSeconds);
        // The extra half second is longer than the 0.4 second refresh interval, so at least one
        // refresh has happened since the average settled.
        EXPECT_EQ(counter->Fps(), c.fps);
        EXPECT_EQ(Caption(), std::to_string(c.fps));
    }
}

TEST_F(FPSCounterTest, RefreshWaitsForGameTimeAndThePositionIsFromTheTopLeft) {
    engine::GameObject& object = FPSCounter::Create(E(), 0.8f, 0.75f);
    auto* counter = object.GetComponent<FPSCounter>();
    RunFrames(120, 1.0 / 60);
    const std::int32_t shown = counter->Fps();
    EXPECT_EQ(shown, 60);
    // Frames at 30 per second with game time stopped: the average moves, the display does not.
    E().GetTime().SetTimeScale(0.0);
    // These 120 frames cover four seconds of unscaled time, enough for about ten refreshes if the
    // display did not depend on game time.
    RunFrames(120, 1.0 / 30);
    EXPECT_NEAR(counter->AverageFps(), 30.0f, 0.1f);
    EXPECT_EQ(counter->Fps(), shown);
    E().GetTime().SetTimeScale(1.0);
    // One second of running game time, enough for the display to refresh and catch up with the
    // average.
    RunFrames(30, 1.0 / 30);
    EXPECT_EQ(counter->Fps(), 30);

    auto* button = E().FindObject("FPSCanvas/FPS");
    ASSERT_NE(button, nullptr);
    const engine::Rect r = button->GetComponent<engine::RectTransform>()->ScreenRect();
    EXPECT_NEAR(r.x, 432.0f, 0.5f);             // 0.8 of 540
    EXPECT_NEAR(r.y + r.height, 240.0f, 0.5f);  // 0.75 of 960 from the top
    EXPECT_NEAR(r.width, 108.0f, 0.5f);
    EXPECT_NEAR(r.height, 96.0f, 0.5f);
    counter->SetPosition(0.0f, 0.0f);
    // Read without running a frame, so SetPosition has to take effect at once. Screen y grows
    // upwards, so a button at the very top has its upper edge at 960.
    const engine::Rect moved = button->GetComponent<engine::RectTransform>()->ScreenRect();
    EXPECT_NEAR(moved.x, 0.0f, 0.5f);
    EXPECT_NEAR(moved.y + moved.height, 960.0f, 0.5f);
}

}  // namespace
