/*
 * Runs whole scripts against a small screen and checks their effect, their exit status and their
 * exact message. Build lays out one control for each situation a script can meet, and the buttons
 * report clicks through counters in the fixture. A script text goes through RunScript, which
 * parses it and runs it to its end on the fixture's engine. The tables with many scripts restart
 * the engine and load the screen again before each row, so that one script cannot leave a panel or
 * popup open for the next.
 */
#include <gtest/gtest.h>

#include <numeric>
#include <string>
#include <vector>

#include "engine/script/ScriptRunner.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/ScrollRect.h"
#include "engine/ui/UiFactory.h"
#include "tests/support/EngineFixture.h"

using namespace engine;
using testing_support::EngineFixture;

namespace {

// Notes application events and key presses.
class AppProbe : public Component {
  public:
    // Keys and application events share one list, so a test can check their order relative to each
    // other.
    std::vector<std::string> events;

  protected:
    // Asks for the pressed keys in each update, so a key shows up here only if a frame runs while
    // it counts as pressed.
    void OnUpdate() override {
        for (const auto& k : GetEngine().GetInput().KeysPressed()) events.push_back("key " + k);
    }
    void OnApplicationPause(bool paused) override { events.push_back(paused ? "pause" : "resume"); }
    void OnApplicationFocus(bool focused) override { events.push_back(focused ? "focus" : "blur"); }
};

// Shows a popup over itself when pressed, so its release lands on the popup.
class PopupOnPress : public Component, public IPointerDownHandler {
  public:
    // Has to be set before the first press, because OnPointerDown uses it without a check. Build
    // sets it as soon as the component is added.
    GameObject* popup = nullptr;
    void OnPointerDown(const PointerEventData&) override { popup->SetActive(true); }
};

// A tiny screen: a score with plus and minus buttons, two lists with a same-named button,
// a button under an overlay, an inactive panel, a locked button, a slider and a quit button.
class ScriptRunnerTest : public EngineFixture {
  protected:
    void Configure(Engine& engine) override {
        // Only registers the builder; the screen comes into being when SetUp or a test loads it by
        // this name.
        engine.RegisterScreen("Test", [this](Engine& e) { Build(e); });
    }

    void SetUp() override {
        // Has to come first: the next line already uses the engine.
        EngineFixture::SetUp();
        ASSERT_TRUE(E().LoadScreen("Test"));
    }

    // The position is measured from the parent's centre in canvas units. At scale 0.5 a button
    // covers 100 x 60 pixels, and its centre lies at (270 + x / 2, 480 + y / 2) on the screen, y
    // pointing up: 'Covered' at (0,-400) is tapped at (270, 280).
    Button& ButtonAt(GameObject& parent, const std::string& name, glm::vec2 pos,
                     const std::string& label = {}) {
        Button& b = UiFactory::CreateButton(parent, name, label);
        b.Owner().GetComponent<RectTransform>()->Place({0.5f, 0.5f}, pos, {200, 120});
        return b;
    }

    // Creation order matters, because later siblings lie on top and take the pointer first.
    // Overlay therefore follows Covered, and Popup follows Trap. The stretched Menu and lists span
    // the whole canvas but have no image, so they do not block the buttons beneath them. The
    // score, probe and slider pointers are set anew on each load, since those of an earlier load
    // refer to objects that are gone after a restart.
    void Build(Engine& e) {
        GameObject& canvas = UiFactory::CreateCanvas(e).Owner();  // 540 x 960 screen: scale 0.5
        probe = &canvas.AddComponent<AppProbe>();
        score = &UiFactory::CreateText(canvas, "Score", "0");
        score->Owner().GetComponent<RectTransform>()->Place({0.5f, 1}, {0, -100}, {400, 100});
        GameObject& menu = UiFactory::CreateStretched(canvas, "Menu").Owner();
        ButtonAt(menu, "Plus", {-250, 0}, "+").onClick.Add([this] { Add(1); });
        ButtonAt(menu, "Minus", {250, 0}, "-").onClick.Add([this] { Add(-1); });
        GameObject& listA = UiFactory::CreateStretched(canvas, "ListA").Owner();
        GameObject& listB = UiFactory::CreateStretched(canvas, "ListB").Owner();
        ButtonAt(listA, "Animal:Lion", {-250, 300}).onClick.Add([this] { ++lionA; });
        ButtonAt(listB, "Animal:Lion", {250, 300}).onClick.Add([this] { ++lionB; });
        // The counter should stay at zero: the overlay has the same centre and is larger, 300 x
        // 300 against 200 x 120.
        ButtonAt(canvas, "Covered", {0, -400}).onClick.Add([this] { ++covered; });
        UiFactory::CreateImage(canvas, "Overlay")
            .Owner()
            .GetComponent<RectTransform>()
            ->Place({0.5f, 0.5f}, {0, -400}, {300, 300});
        GameObject& panel = UiFactory::CreateStretched(canvas, "Panel").Owner();
        ButtonAt(panel, "PanelButton", {0, 600});
        // Hidden from the start, so PanelButton exists but cannot be tapped until Open shows the
        // panel.
        panel.SetActive(false);
        ButtonAt(canvas, "Open", {0, -200}).onClick.Add([&panel] { panel.SetActive(true); });
        ButtonAt(canvas, "Locked", {-250, -600}).interactable = false;
        ButtonAt(canvas, "Exit", {250, -600}).onClick.Add([&e] { e.RequestQuit(); });
        // Its centre works out at y = 480 + 600 = 1080, above the top edge of the 960 pixel high
        // screen.
        ButtonAt(canvas, "Offscreen", {0, 1200});
        Button& trap = ButtonAt(canvas, "Trap", {-250, -800});
        trap.onClick.Add([this] { ++trapped; });
        Image& popup = UiFactory::CreateImage(canvas, "Popup");
        // Fills the canvas, so once shown it catches the release wherever the press was.
        popup.Owner().GetComponent<RectTransform>()->Stretch();
        popup.Owner().SetActive(false);
        trap.Owner().AddComponent<PopupOnPress>().popup = &popup.Owner();
        slider = &UiFactory::CreateSlider(canvas, "Volume");  // 400 x 40 at the centre
        slider->Owner().GetComponent<RectTransform>()->SetAnchoredPosition({0, 400});
    }

    // Keeps the number and the label in step; the label is what expect-text reads.
    void Add(int d) {
        value += d;
        score->text = std::to_string(value);
    }

    ScriptResult RunScript(const std::string& text) {
        return ScriptRunner::FromText(text, "test.txt").Run(E());
    }

    Text* score = nullptr;
    AppProbe* probe = nullptr;
    Slider* slider = nullptr;
    // These counters belong to the fixture, not to the screen, so a restart does not clear them.
    // Tests that restart have to reset the ones they check.
    int value = 0;
    int lionA = 0;
    int lionB = 0;
    int covered = 0;
    int trapped = 0;
};

// Walks through most commands in one go. The tap after quit must not run: it would make the value
// 2.
TEST_F(ScriptRunnerTest, FullRunTapsChecksAndQuits) {
    const ScriptResult r = RunScript(
        "# a short session\n"
        "frames 2\n"
        "tap Plus\n"
        "tap Plus   # twice\n"
        "tap Menu/Minus\n"
        "expect-text Score 1\n"
        "expect-text Plus +\n"  // the label on the button's child
        "expect-active Menu\n"
        "tap Open\n"
        "expect-active Canvas/Panel\n"
        "wait 0.5\n"
        "key Space\n"
        "screenshot shot.png\n"
        "pause\n"
        "resume\n"
        "focus off\n"
        "focus on\n"
        "quit\n"
        "tap Plus\n");
    EXPECT_EQ(r.status, ScriptRunner::StatusOk) << r.message;
    EXPECT_EQ(r.message, "test.txt:18: quit");
    EXPECT_EQ(value, 1);
    EXPECT_EQ(score->text, "1");
    // The script's quit also asks the engine to quit, it does not merely end the script.
    EXPECT_TRUE(E().QuitRequested());
    // 2 frames, four taps of 2 frames, half a second at 60 fps, one frame for the key.
    EXPECT_EQ(E().GetTime().FrameCount(), 2 + 4 * 2 + 30 + 1);
    // Without a renderer a screenshot is only a warning; the status above stays OK.
    EXPECT_TRUE(LogHas(LogLevel::Warning, "screenshot shot.png: no renderer"));
    EXPECT_EQ(probe->events,
              (std::vector<std::string>{"key Space", "pause", "resume", "blur", "focus"}));
    // The key was down for one frame; its release is queued for the next.
    E().StepFrame();
    EXPECT_FALSE(E().GetInput().KeyHeld("Space"));
}

TEST_F(ScriptRunnerTest, TapNeedsExactlyOneReachableButton) {
    // In the status column 0 means finished, 2 an error in carrying out the line, and 3, used in
    // the table further down, an expectation that was not met.
    struct Case {
        const char* script;
        int status;
        std::string message;
        int lionA = 0;
        int lionB = 0;
    };
    // A name may be a path, and leading parts narrow the match: ListB/Animal:Lion is unique where
    // Animal:Lion alone fits two buttons. If a button of that name exists but is inactive or
    // locked, the message says so. Covered fails at the press, as something else lies at that
    // point. Trap fails at the release: the press reaches the button, but the popup it opens
    // receives the release, so no click follows.
    const Case cases[] = {
        {"tap Animal:Lion", 2,
         "test.txt:1: tap Animal:Lion: 2 buttons match: Canvas/ListA/Animal:Lion, "
         "Canvas/ListB/Animal:Lion"},
        {"tap Nothing", 2,
         "test.txt:1: tap Nothing: no active, interactable button named 'Nothing'"},
        {"tap Score", 2, "test.txt:1: tap Score: no active, interactable button named 'Score'"},
        {"frames 1\ntap PanelButton", 2,
         "test.txt:2: tap PanelButton: no active, interactable button named 'PanelButton' "
         "('Canvas/Panel/PanelButton' is inactive)"},
        {"tap Locked", 2,
         "test.txt:1: tap Locked: no active, interactable button named 'Locked' ('Canvas/Locked' "
         "is not "
         "interactable)"},
        {"tap Covered", 2,
         "test.txt:1: tap Covered: the tap at (270, 280) hit 'Canvas/Overlay' instead"},
        {"tap Trap", 2,
         "test.txt:1: tap Trap: the release at (145, 80) did not click it (it went to "
         "'Canvas/Popup')"},
        {"tap Offscreen", 2, "test.txt:1: tap Offscreen: its centre (270, 1080) is off the screen"},
        {"tap ListB/Animal:Lion", 0, "test.txt: finished", 0, 1},
        {"tap Canvas/ListA/Animal:Lion", 0, "test.txt: finished", 1, 0},
    };
    for (const auto& c : cases) {
        // A fresh screen for each row matters most after Trap, whose popup would otherwise stay
        // open over the whole canvas and catch the taps that follow.
        Restart();
        ASSERT_TRUE(E().LoadScreen("Test"));
        // The lambdas count in the fixture, which outlives the restart.
        lionA = lionB = covered = trapped = 0;
        const ScriptResult r = RunScript(c.script);
        EXPECT_EQ(r.status, c.status) << c.script;
        EXPECT_EQ(r.message, c.message) << c.script;
        EXPECT_EQ(covered, 0) << c.script;
        EXPECT_EQ(trapped, 0) << c.script;
        EXPECT_EQ(lionA, c.lionA) << c.script;
        EXPECT_EQ(lionB, c.lionB) << c.script;
    }
}

// Unlike a syntax error, a missing name is noticed only when its line is reached, because earlier
// lines may create or show the object. What ran before keeps its effect.
TEST_F(ScriptRunnerTest, MissingObjectsAreFoundWhenTheirLineRuns) {
    const ScriptResult r = RunScript("tap Plus\ntap Nothing\ntap Plus\n");
    EXPECT_EQ(r.status, ScriptRunner::StatusError);
    EXPECT_EQ(r.message, "test.txt:2: tap Nothing: no active, interactable button named 'Nothing'");
    EXPECT_EQ(value, 1);  // the first line ran, the third did not
}

TEST_F(ScriptRunnerTest, ExpectationsReportUnmetAndMissing) {
    struct Case {
        const char* script;
        int status;
        std::string message;
    };
    // Status 2 means that the check could not be made: the object is missing, ambiguous or has no
    // text. Status 3 means that it was made and failed, which includes an inactive object. Panel
    // has no text either, yet it is reported as inactive, so that is looked at first. The last row
    // shows that a path matches whole names only: 'anvas/Menu' is not taken as the end of
    // 'Canvas/Menu'.
    const Case cases[] = {
        {"expect-text Score 0", 0, "test.txt: finished"},
        {"expect-text Score    0   ", 0, "test.txt: finished"},
        {"expect-text Score 5", 3,
         "test.txt:1: expect-text Score: 'Canvas/Score' shows '0', expected '5'"},
        {"tap Plus\nexpect-text Score 0", 3,
         "test.txt:2: expect-text Score: 'Canvas/Score' shows '1', expected '0'"},
        {"expect-text Missing x", 2, "test.txt:1: expect-text Missing: no object named 'Missing'"},
        {"expect-text Panel x", 3, "test.txt:1: expect-text Panel: 'Canvas/Panel' is inactive"},
        {"expect-text Animal:Lion x", 2,
         "test.txt:1: expect-text Animal:Lion: 2 objects match: Canvas/ListA/Animal:Lion, "
         "Canvas/ListB/Animal:Lion"},
        {"expect-text Overlay x", 2,
         "test.txt:1: expect-text Overlay: 'Canvas/Overlay' has no text"},
        {"expect-active Panel", 3, "test.txt:1: expect-active Panel: 'Canvas/Panel' is inactive"},
        {"expect-active Nope", 2, "test.txt:1: expect-active Nope: no object named 'Nope'"},
        {"expect-active Canvas/Menu/Plus", 0, "test.txt: finished"},
        {"expect-active anvas/Menu", 2,
         "test.txt:1: expect-active anvas/Menu: no object named 'anvas/Menu'"},
    };
    for (const auto& c : cases) {
        Restart();
        ASSERT_TRUE(E().LoadScreen("Test"));
        // The new screen's label starts at 0 again, so the number behind it has to as well, or the
        // next tap would show a wrong sum.
        value = 0;
        const ScriptResult r = RunScript(c.script);
        EXPECT_EQ(r.status, c.status) << c.script;
        EXPECT_EQ(r.message, c.message) << c.script;
    }
}

TEST_F(ScriptRunnerTest, PointerCommandsDragASliderOneFrameEach) {
    // The slider spans x 170..370 on screen, at y 680.
    const ScriptResult r =
        RunScript("pointer down 220 680\npointer move 320 680\npointer move 400 680\npointer up\n");
    EXPECT_EQ(r.status, 0) << r.message;
    // x = 400 lies 30 pixels beyond the slider's end, so the value is held at 1.
    EXPECT_FLOAT_EQ(slider->Value(), 1.0f);
    EXPECT_EQ(E().GetTime().FrameCount(), 4);

    // The same drag stopped earlier: (320 - 170) / 200 = 0.75. The check in the middle takes no
    // frame and does not disturb the press.
    const ScriptResult again =
        RunScript("pointer down 220 680\nexpect-active Volume\npointer move 320 680\n");
    EXPECT_EQ(again.status, 0) << again.message;
    EXPECT_FLOAT_EQ(slider->Value(), 0.75f);
    // A script that ends without 'pointer up' leaves the pointer down; nothing releases it on the
    // script's behalf.
    EXPECT_TRUE(E().GetInput().PointerHeld());
}

TEST_F(ScriptRunnerTest, StepLetsTheCallerRunTheFrames) {
    ScriptRunner runner =
        ScriptRunner::FromText("frames 3\ntap Plus\nexpect-text Score 1\n", "step.txt");
    int frames = 0;
    // Step carries out commands until one needs a frame and then returns true, and the caller has
    // to run that frame before calling again. It returns false once the script is over.
    while (runner.Step(E())) {
        E().StepFrame();
        ++frames;
    }
    // Three frames for the first line and two for the tap; the check adds none.
    EXPECT_EQ(frames, 5);
    EXPECT_TRUE(runner.Finished());
    EXPECT_EQ(runner.Result().status, 0) << runner.Result().message;
    // Calling it again after the end is allowed and stays false.
    EXPECT_FALSE(runner.Step(E()));
}

TEST_F(ScriptRunnerTest, TapScrollsAButtonOutOfItsListIntoViewFirst) {
    // A masked list of 20 rows, 200 units apart, over the screen's middle: rows 0..2 show,
    // rows 3..6 are masked but on screen, the rest are off the screen below.
    Canvas& top = UiFactory::CreateCanvas(E(), "ListCanvas", 5);
    RectTransform& area =
        UiFactory::CreateRect(top.Owner(), "Rows", {0.5f, 0.5f}, {0, 0}, {400, 600});
    auto& scroll = area.Owner().AddComponent<ScrollRect>();
    scroll.horizontal = false;
    RectTransform& viewport = UiFactory::CreateStretched(area.Owner(), "Viewport");
    viewport.Owner().AddComponent<Image>().color = Color{1, 1, 1, 0};
    viewport.Owner().AddComponent<RectMask>();
    RectTransform& content = UiFactory::CreateRect(viewport.Owner(), "Content");
    // Anchored and pivoted at the top edge, the content has an offset of 0 when row 0 is at the
    // top, and a larger y moves the rows up. Its height of 4000 holds 20 rows of 200.
    content.SetAnchors({0, 1}, {1, 1});
    content.SetPivot({0.5f, 1});
    content.SetAnchoredPosition({0, 0});
    content.SetSizeDelta({0, 4000});
    scroll.SetViewport(&viewport);
    scroll.SetContent(&content);
    std::vector<int> clicks(20, 0);
    for (int i = 0; i < 20; ++i) {
        Button& row = UiFactory::CreateButton(content.Owner(), "Row" + std::to_string(i));
        row.Owner().GetComponent<RectTransform>()->Place(
            {0.5f, 1}, {0, -10 - 200 * static_cast<float>(i)}, {300, 180});
        // The index is captured by value because the loop variable changes, the vector by
        // reference so that the test sees the counts.
        row.onClick.Add([&clicks, i] { ++clicks[static_cast<std::size_t>(i)]; });
    }
    // Compares only the vertical extent, in screen pixels; the small tolerance absorbs float
    // rounding.
    auto fullyShown = [&](int i) {
        const Rect r =
            RectTransform::FrameOf(*E().FindObject("Row" + std::to_string(i))).ScreenRect();
        const Rect view = viewport.ScreenRect();
        return r.y >= view.y - 0.01f && r.YMax() <= view.YMax() + 0.01f;
    };
    struct Case {
        int row;
        float contentY;  // the content's offset afterwards, units
    };
    // The order of the rows matters, as each tap starts from the offset the one before it left.
    // Row i spans 10 + 200i to 190 + 200i below the content's top, and the view is 600 high. Row
    // 19 ends at 3990, so the offset becomes 3990 - 600 = 3390. Row 5 starts at 1010, which
    // becomes the offset, and row 6, from 1210 to 1390, then lies within 1010 to 1610. Row 0 stops
    // at 10, not 0: the list moves no further than needed.
    const Case cases[] = {
        {19, 3390},  // off the screen: its lower edge meets the view's
        {5, 1010},   // above the view now: its top edge meets the view's top
        {6, 1010},   // already shown: nothing moves
        {1, 210},   {0, 10},
    };
    for (const auto& c : cases) {
        const ScriptResult r = RunScript("tap Row" + std::to_string(c.row) + "\n");
        ASSERT_EQ(r.status, 0) << c.row << ": " << r.message;
        EXPECT_EQ(clicks[static_cast<std::size_t>(c.row)], 1) << c.row;
        EXPECT_TRUE(fullyShown(c.row)) << c.row;
        EXPECT_NEAR(content.anchoredPosition().y, c.contentY, 0.5f) << c.row;
    }
    // With one click on each of the five rows, a total of five means that no other row was hit on
    // the way.
    EXPECT_EQ(std::accumulate(clicks.begin(), clicks.end(), 0), 5);
}

TEST_F(ScriptRunnerTest, AGameThatQuitsEndsTheScript) {
    // The last line would fail with status 3 if it were reached. The click asks the engine to
    // quit, and the script ends there as a success, with a message that differs from the one for
    // its own quit command.
    const ScriptResult r = RunScript("tap Exit\nframes 10\nexpect-text Score 99\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.message, "test.txt:1: the game quit");
}

}  // namespace
