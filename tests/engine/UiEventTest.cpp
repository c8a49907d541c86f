/*
 * Feeds injected pointer, scroll and key input to the UI event system and checks which objects
 * react, in what order and with what state. The fixture provides one canvas on a screen where
 * units equal pixels, and its helpers inject input and then run a frame so that the input is
 * handled. Raycast tests query the event system directly, without a frame. Probe journals the raw
 * events, while counted buttons, toggles, sliders and scroll rects show the effect on real
 * controls. Table-driven tests reuse the one canvas, so each case has to undo what it changed
 * before the next one starts.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "engine/ui/CanvasGroup.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Screen.h"
#include "engine/ui/ScrollRect.h"
#include "engine/ui/UiFactory.h"
#include "tests/support/EngineFixture.h"

using namespace engine;
using testing_support::EngineFixture;

namespace {

using Journal = std::vector<std::string>;

// Receives every pointer event and records it by name.
class Probe : public Component,
              public IPointerEnterHandler,
              public IPointerExitHandler,
              public IPointerDownHandler,
              public IPointerUpHandler,
              public IPointerClickHandler,
              public IBeginDragHandler,
              public IDragHandler,
              public IEndDragHandler,
              public IScrollHandler,
              public ISubmitHandler,
              public ISelectHandler,
              public IDeselectHandler {
  public:
    // The journal is kept by reference, so a test can read it and clear it between steps.
    explicit Probe(Journal& journal) : journal_(journal) {}
    // Sum of the deltas passed to OnDrag(); movement before the drag begins is not part of it.
    glm::vec2 dragged{0.0f};

    void OnPointerEnter(const PointerEventData&) override { journal_.push_back("enter"); }
    void OnPointerExit(const PointerEventData&) override { journal_.push_back("exit"); }
    void OnPointerDown(const PointerEventData&) override { journal_.push_back("down"); }
    void OnPointerUp(const PointerEventData&) override { journal_.push_back("up"); }
    void OnPointerClick(const PointerEventData&) override { journal_.push_back("click"); }
    void OnBeginDrag(const PointerEventData&) override { journal_.push_back("begin"); }
    void OnDrag(const PointerEventData& d) override {
        journal_.push_back("drag");
        dragged += d.delta;
    }
    void OnEndDrag(const PointerEventData&) override { journal_.push_back("end"); }
    void OnScroll(const PointerEventData&) override { journal_.push_back("scroll"); }
    void OnSubmit() override { journal_.push_back("submit"); }
    void OnSelect() override { journal_.push_back("select"); }
    void OnDeselect() override { journal_.push_back("deselect"); }

  private:
    Journal& journal_;
};

// Screen 1080 x 1920 so canvas units are pixels.
class UiEventTest : public EngineFixture {
  public:
    void SetUp() override {
        EngineFixture::SetUp();
        Screen::Of(E()).SetSize(1080, 1920);
        canvas = &UiFactory::CreateCanvas(E());
    }

    GameObject& Root() { return canvas->Owner(); }
    EventSystem& Events() { return EventSystem::Of(E()); }
    // Name of the topmost hit, or an empty string if nothing is hit. No frame runs here, so
    // changes to the scene must count for the raycast at once.
    std::string TopAt(glm::vec2 p) {
        const auto hits = Events().RaycastAll(p);
        return hits.empty() ? "" : hits.front().object->Name();
    }
    // Injected input takes effect when a frame runs, so this helper and the two below each end
    // with one. The handlers have been called by the time they return.
    void PointerTo(glm::vec2 p) {
        E().GetInput().InjectPointerMove(p);
        Frames(1);
    }
    // Move and press share one frame, so the press counts at p wherever the pointer was before.
    void Down(glm::vec2 p) {
        E().GetInput().InjectPointerMove(p);
        E().GetInput().InjectPointerDown(p);
        Frames(1);
    }
    // Releases where the pointer was last moved to; call PointerTo() first to release somewhere
    // else.
    void Up() {
        E().GetInput().InjectPointerUp();
        Frames(1);
    }
    // A button whose clicks are counted in `clicks`.
    Button& CountedButton(const std::string& name, glm::vec2 position, int& clicks,
                          GameObject* parent = nullptr) {
        // The position is an offset from the parent's centre: {-300, 0} on the canvas centres the
        // button at x 240, covering 140 to 340. The counter is captured by reference, so it must
        // be alive whenever the button can be clicked.
        Button& b = UiFactory::CreateButton(parent ? *parent : Root(), name);
        b.Owner().GetComponent<RectTransform>()->Place({0.5f, 0.5f}, position, {200, 200});
        b.onClick.Add([&clicks] { ++clicks; });
        return b;
    }

    // Public because the case lambdas reach it through a UiEventTest reference, which C++ would
    // not allow for a protected member.
    Canvas* canvas = nullptr;
};

constexpr glm::vec2 kCentre{540, 960};

// Each case starts from a full-screen Back under a 200 x 200 Front, makes one change and asks what
// is on top at one point. Front covers x 440 to 640 and y 860 to 1060, so {100, 100} can reach
// Back alone.
TEST_F(UiEventTest, RaycastFindsTopmostEligibleTarget) {
    struct Scene {
        Image* back;
        Image* front;
    };
    struct Case {
        const char* what;
        std::function<void(UiEventTest&, Scene&)> change;
        glm::vec2 point;
        const char* expected;  // "" for nothing
    };
    const Case cases[] = {
        {"later sibling on top", [](auto&, Scene&) {}, kCentre, "Front"},
        {"outside the front image", [](auto&, Scene&) {}, {100, 100}, "Back"},
        {"inactive object", [](auto&, Scene& s) { s.front->Owner().SetActive(false); }, kCentre,
         "Back"},
        {"disabled graphic", [](auto&, Scene& s) { s.front->SetEnabled(false); }, kCentre, "Back"},
        {"not a raycast target", [](auto&, Scene& s) { s.front->raycastTarget = false; }, kCentre,
         "Back"},
        {"invisible colour still hits", [](auto&, Scene& s) { s.front->color.a = 0; }, kCentre,
         "Front"},
        {"group that does not block",
         [](auto&, Scene& s) {
             s.front->Owner().AddComponent<CanvasGroup>().blocksRaycasts = false;
         },
         kCentre, "Back"},
        {"group at alpha 0",
         [](auto&, Scene& s) { s.front->Owner().AddComponent<CanvasGroup>().alpha = 0; }, kCentre,
         "Back"},
        {"non-blocking group on the canvas",
         [](UiEventTest& t, Scene&) {
             t.Root().AddComponent<CanvasGroup>().blocksRaycasts = false;
         },
         kCentre, ""},
        {"child group ignoring its non-blocking parent",
         [](UiEventTest& t, Scene& s) {
             t.Root().AddComponent<CanvasGroup>().blocksRaycasts = false;
             // Front's own group keeps the canvas setting from reaching it, so it is hit while
             // Back, still under that setting, is not.
             s.front->Owner().AddComponent<CanvasGroup>().ignoreParentGroups = true;
         },
         kCentre, "Front"},
        {"disabled canvas", [](UiEventTest& t, Scene&) { t.canvas->SetEnabled(false); }, kCentre,
         ""},
        {"higher sort order wins over creation order",
         [](UiEventTest& t, Scene&) {
             Canvas& top = UiFactory::CreateCanvas(t.E(), "Top", 1);
             UiFactory::CreateImage(top.Owner(), "TopImage")
                 .Owner()
                 .GetComponent<RectTransform>()
                 ->Stretch();
         },
         kCentre, "TopImage"},
        {"lower sort order stays below though created later",
         [](UiEventTest& t, Scene&) {
             Canvas& below = UiFactory::CreateCanvas(t.E(), "Below", -1);
             UiFactory::CreateImage(below.Owner(), "BelowImage")
                 .Owner()
                 .GetComponent<RectTransform>()
                 ->Stretch();
         },
         kCentre, "Front"},
        {"child outside its parent's mask",
         [](auto&, Scene& s) {
             // The child is centred at 540 + 300 = 840, beyond Front's right edge at 640. Masks
             // limit hits as well as drawing, so the point falls through to Back.
             s.front->Owner().AddComponent<RectMask>();
             UiFactory::CreateImage(s.front->Owner(), "Child")
                 .Owner()
                 .GetComponent<RectTransform>()
                 ->Place({0.5f, 0.5f}, {300, 0}, {100, 100});
         },
         {840, 960},
         "Back"},
        {"child inside its parent's mask",
         [](auto&, Scene& s) {
             // Counterpart to the case above: centred at 590, the child covers 540 to 640 and
             // stays inside the mask.
             s.front->Owner().AddComponent<RectMask>();
             UiFactory::CreateImage(s.front->Owner(), "Child")
                 .Owner()
                 .GetComponent<RectTransform>()
                 ->Place({0.5f, 0.5f}, {50, 0}, {100, 100});
         },
         {590, 960},
         "Child"},
    };
    for (const auto& c : cases) {
        Scene s;
        s.back = &UiFactory::CreateImage(Root(), "Back");
        s.back->Owner().GetComponent<RectTransform>()->Stretch();
        s.front = &UiFactory::CreateImage(Root(), "Front");
        s.front->Owner().GetComponent<RectTransform>()->SetSizeDelta({200, 200});
        c.change(*this, s);
        EXPECT_EQ(TopAt(c.point), c.expected) << c.what;
        // Some cases create a second canvas. It goes before the next case starts, or its
        // full-screen image would take part in that raycast too.
        for (auto* o : E().RootObjects())
            if (o != &Root()) E().DestroyImmediate(o);
        E().DestroyImmediate(&s.back->Owner());
        E().DestroyImmediate(&s.front->Owner());
        // The fixture's canvas outlives the case, so the groups added to it are destroyed and it
        // is enabled again. Left disabled, it would make later cases find nothing.
        for (auto* g : Root().GetComponents<CanvasGroup>()) E().Destroy(g);
        canvas->SetEnabled(true);
    }
}

// Hits are listed from front to back: the child Icon before its parent Panel, and the later
// sibling Panel before Back. Elsewhere covers just the 50 x 50 corner and is missed.
TEST_F(UiEventTest, RaycastAllListsEveryHitTopmostFirst) {
    UiFactory::CreateImage(Root(), "Back").Owner().GetComponent<RectTransform>()->Stretch();
    Image& panel = UiFactory::CreateImage(Root(), "Panel");
    panel.Owner().GetComponent<RectTransform>()->SetSizeDelta({400, 400});
    UiFactory::CreateImage(panel.Owner(), "Icon");
    UiFactory::CreateImage(Root(), "Elsewhere")
        .Owner()
        .GetComponent<RectTransform>()
        ->Place({0, 0}, {0, 0}, {50, 50});
    std::vector<std::string> names;
    for (const auto& hit : Events().RaycastAll(kCentre)) names.push_back(hit.object->Name());
    EXPECT_EQ(names, (std::vector<std::string>{"Icon", "Panel", "Back"}));
}

// Each case builds two fresh buttons, prepares A through setup, plays a gesture through act and
// compares both counters. A covers x 440 to 640 and B 140 to 340, so no point hits both, and {540,
// 100} hits neither.
TEST_F(UiEventTest, ClickNeedsPressAndReleaseOnTheSameInteractableButton) {
    struct Case {
        const char* what;
        std::function<void(UiEventTest&, Button& a)> setup;
        std::function<void(UiEventTest&)> act;
        int clicksA, clicksB;
    };
    const glm::vec2 a = kCentre;
    const glm::vec2 b{240, 960};
    const Case cases[] = {
        {"press and release on A", [](auto&, Button&) {},
         [a](UiEventTest& t) { t.Click(a.x, a.y); }, 1, 0},
        {"press on A, release on B", [](auto&, Button&) {},
         [a, b](UiEventTest& t) {
             t.Down(a);
             t.PointerTo(b);
             t.Up();
         },
         0, 0},
        {"press on A, release on empty space", [](auto&, Button&) {},
         [a](UiEventTest& t) {
             t.Down(a);
             t.PointerTo({540, 100});
             t.Up();
         },
         0, 0},
        {"press on empty space, release on A", [](auto&, Button&) {},
         [a](UiEventTest& t) {
             t.Down({540, 100});
             t.PointerTo(a);
             t.Up();
         },
         0, 0},
        {"small move inside A", [](auto&, Button&) {},
         [a](UiEventTest& t) {
             t.Down(a);
             // A move of 5 pixels that stays on A and under the drag threshold, so press and
             // release still make a click.
             t.PointerTo(a + glm::vec2(4, 3));
             t.Up();
         },
         1, 0},
        {"hit on a raycast-target label",
         [](auto&, Button& btn) {
             // The stretched label covers the whole button and takes the hit. The click has to
             // travel up from the child to the button that handles it.
             Text& label = UiFactory::CreateText(btn.Owner(), "Label", "Go");
             label.Owner().GetComponent<RectTransform>()->Stretch();
         },
         [a](UiEventTest& t) { t.Click(a.x, a.y); }, 1, 0},
        {"not interactable", [](auto&, Button& btn) { btn.interactable = false; },
         [a](UiEventTest& t) { t.Click(a.x, a.y); }, 0, 0},
        {"button component disabled", [](auto&, Button& btn) { btn.SetEnabled(false); },
         [a](UiEventTest& t) { t.Click(a.x, a.y); }, 0, 0},
        {"group not interactable",
         [](auto&, Button& btn) { btn.Owner().AddComponent<CanvasGroup>().interactable = false; },
         [a](UiEventTest& t) { t.Click(a.x, a.y); }, 0, 0},
        {"group on the canvas not interactable",
         [](UiEventTest& t, Button&) { t.Root().AddComponent<CanvasGroup>().interactable = false; },
         [a, b](UiEventTest& t) {
             // Both buttons are clicked, since a group on the canvas has to stop everything
             // beneath it and not just A.
             t.Click(a.x, a.y);
             t.Click(b.x, b.y);
         },
         0, 0},
        {"object deactivated while pressed", [](auto&, Button&) {},
         [a](UiEventTest& t) {
             t.Down(a);
             // Found by name, which is unambiguous because each case destroys its buttons before
             // the next one creates another A.
             t.E().FindObject("A")->SetActive(false);
             t.Up();
         },
         0, 0},
    };
    for (const auto& c : cases) {
        int clicksA = 0;
        int clicksB = 0;
        Button& buttonA = CountedButton("A", {0, 0}, clicksA);
        Button& buttonB = CountedButton("B", {-300, 0}, clicksB);
        c.setup(*this, buttonA);
        c.act(*this);
        EXPECT_EQ(clicksA, c.clicksA) << c.what;
        EXPECT_EQ(clicksB, c.clicksB) << c.what;
        // The click listeners refer to the two counters above, so the buttons are destroyed before
        // those go out of scope.
        E().DestroyImmediate(&buttonA.Owner());
        E().DestroyImmediate(&buttonB.Owner());
        for (auto* g : Root().GetComponents<CanvasGroup>()) E().Destroy(g);
        // Takes the pointer off the place where the next buttons will appear, so that no case
        // begins with a hover left over from the last.
        PointerTo({0, 0});
    }
}

// Follows one gesture over a 400 x 400 area. The selection changes before the press is delivered,
// and on release the order is up, click, end.
TEST_F(UiEventTest, HandlersReceiveEnterDownDragUpClickInOrder) {
    Journal journal;
    Image& area = UiFactory::CreateImage(Root(), "Area");
    area.Owner().GetComponent<RectTransform>()->SetSizeDelta({400, 400});
    Probe& probe = area.Owner().AddComponent<Probe>(journal);

    PointerTo({100, 100});
    EXPECT_TRUE(journal.empty());
    PointerTo(kCentre);
    Down(kCentre);
    PointerTo(kCentre + glm::vec2(6, 0));  // below the drag threshold
    EXPECT_EQ(journal, (Journal{"enter", "select", "down"}));
    // Passes the threshold, so begin and the first drag arrive together, with a delta of 30 - 6 =
    // 24. The next move adds 20, which gives the total of 44 checked below.
    PointerTo(kCentre + glm::vec2(30, 0));
    PointerTo(kCentre + glm::vec2(50, 0));
    Up();
    // The same object took press and drag, so the click stands.
    EXPECT_EQ(journal,
              (Journal{"enter", "select", "down", "begin", "drag", "drag", "up", "click", "end"}));
    EXPECT_EQ(probe.dragged, glm::vec2(44, 0));  // the moves after the drag began
    journal.clear();

    PointerTo({100, 100});
    EXPECT_EQ(journal, (Journal{"exit"}));
    journal.clear();

    // Clicking empty space deselects.
    Click(100, 100);
    EXPECT_EQ(journal, (Journal{"deselect"}));
    journal.clear();

    // Virtual events reach the object's handlers directly, wherever the pointer is.
    Events().ExecutePointerEnter(area.Owner());
    Events().ExecutePointerExit(area.Owner());
    EXPECT_TRUE(Events().ExecuteSubmit(area.Owner()));
    Events().SetSelected(&area.Owner());
    Events().SetSelected(&area.Owner());  // already selected: nothing
    Events().SetSelected(nullptr);
    EXPECT_EQ(journal, (Journal{"enter", "exit", "submit", "select", "deselect"}));
    // The result tells whether a handler was there to take the submit: Area has its Probe, the
    // canvas object has none.
    EXPECT_FALSE(Events().ExecuteSubmit(Root()));
    journal.clear();

    // Scroll goes to the handler under the pointer.
    PointerTo(kCentre);
    // Moving onto Area has just added an enter; it is dropped so that the scroll is checked alone.
    journal.clear();
    E().GetInput().InjectScroll(1);
    Frames(1);
    EXPECT_EQ(journal, (Journal{"scroll"}));
}

// While no input arrives the event system keeps its last hover result and counts the frame as
// idle. Anything that changes under a resting pointer is therefore noticed at the next input, not
// before.
TEST_F(UiEventTest, AnIdlePointerIsNotHitTestedAgainButItsNextPressIs) {
    int first = 0, second = 0;
    Button& a = CountedButton("A", {0, 0}, first);
    PointerTo(kCentre);
    ASSERT_EQ(Events().Hovered(), &a.Owner());
    const std::int64_t idleBefore = Events().IdleFrames();
    Frames(5);
    EXPECT_EQ(Events().IdleFrames(), idleBefore + 5) << "nothing moved: no hit test";
    // The UI changes under the resting pointer; the press tests it afresh.
    a.Owner().SetActive(false);
    CountedButton("B", {0, 0}, second);
    Frames(2);
    // The position is the same as before, so it is the press that forces a new hit test. A stale
    // result would have sent it to A, which is now inactive.
    Down(kCentre);
    Up();
    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, 1);
    EXPECT_EQ(Events().Hovered()->Name(), "B");
    // Moves, presses and scrolls are never idle.
    const std::int64_t idleAfter = Events().IdleFrames();
    PointerTo(kCentre + glm::vec2(1, 0));
    E().GetInput().InjectScroll(1);
    Frames(1);
    EXPECT_EQ(Events().IdleFrames(), idleAfter);
}

// Area has no graphic, so the pointer hits the button and each event looks upwards from there for
// a handler. The button takes the press itself, which is why no down appears in the journal, while
// the drag events reach the Probe above it.
TEST_F(UiEventTest, DragTakenByAnAncestorCancelsTheButtonsClick) {
    Journal journal;
    RectTransform& area = UiFactory::CreateRect(Root(), "Area", {0.5f, 0.5f}, {0, 0}, {600, 600});
    area.Owner().AddComponent<Probe>(journal);
    int clicks = 0;
    Button& button = CountedButton("Inner", {0, 0}, clicks, &area.Owner());

    Down(kCentre);
    EXPECT_TRUE(button.IsPressed());
    // 40 pixels pass the drag threshold but stay on the button, which reaches 100 pixels from its
    // centre. The press thus ends because of the drag, not because the pointer left.
    PointerTo(kCentre + glm::vec2(0, 40));
    EXPECT_FALSE(button.IsPressed());  // the drag ended the button's press
    Up();
    EXPECT_EQ(clicks, 0);
    EXPECT_EQ(journal, (Journal{"enter", "begin", "drag", "end"}));

    Click(kCentre.x, kCentre.y);  // without a drag the button clicks as usual
    EXPECT_EQ(clicks, 1);
}

// Submit ends in the same onClick event as a pointer click and respects interactable in the same
// way, so the counter stays at 1 while the button is switched off.
TEST_F(UiEventTest, SubmitClicksInteractableButtonsAndReturnSubmitsTheSelection) {
    int clicks = 0;
    Button& button = CountedButton("A", {0, 0}, clicks);
    EXPECT_TRUE(Events().ExecuteSubmit(button.Owner()));
    EXPECT_EQ(clicks, 1);
    button.interactable = false;
    Events().ExecuteSubmit(button.Owner());
    EXPECT_EQ(clicks, 1);
    button.interactable = true;

    Events().SetSelected(&button.Owner());
    EXPECT_EQ(button.CurrentState(), SelectionState::Selected);
    // A key has no position, so the selection made above decides which object gets the submit.
    E().GetInput().InjectKeyDown("Return");
    Frames(1);
    EXPECT_EQ(clicks, 2);
}

TEST_F(UiEventTest, ButtonShowsItsStateOnTheTargetGraphic) {
    int clicks = 0;
    Button& button = CountedButton("A", {0, 0}, clicks);
    Image& image = *button.Owner().GetComponent<Image>();
    // One frame lets the button apply its starting state before the tint is compared.
    Frames(1);
    EXPECT_EQ(image.tint, button.colors.normalColor);
    PointerTo(kCentre);
    EXPECT_EQ(image.tint, button.colors.highlightedColor);
    Down(kCentre);
    EXPECT_EQ(image.tint, button.colors.pressedColor);
    Up();
    button.interactable = false;
    Frames(1);
    EXPECT_EQ(image.tint, button.colors.disabledColor);

    button.interactable = true;
    button.transition = Transition::SpriteSwap;
    button.spriteState.pressedSprite = "button_down";
    image.sprite = "button_up";
    // The tint still holds the disabled colour from the first half, so it is reset by hand before
    // the sprite swap is tried.
    image.tint = Color::White();
    Down(kCentre);
    EXPECT_EQ(image.ActiveSprite(), "button_down");
    // The pointer still hovers after the release, but no highlighted sprite was assigned, so the
    // image falls back to its own sprite.
    Up();
    EXPECT_EQ(image.ActiveSprite(), "button_up");
}

// The toggle starts switched on, so the first click turns it off and the submit turns it on again.
// The check graphic is enabled and disabled along with the value.
TEST_F(UiEventTest, ToggleFlipsOnClickAndSubmitAndShowsItsCheck) {
    Image& box = UiFactory::CreateImage(Root(), "Box");
    box.Owner().GetComponent<RectTransform>()->SetSizeDelta({200, 200});
    Toggle& toggle = box.Owner().AddComponent<Toggle>();
    Image& check = UiFactory::CreateImage(box.Owner(), "Check");
    // The check sits over the middle of the box; without this it would be the topmost hit at the
    // point being clicked.
    check.raycastTarget = false;
    toggle.SetGraphic(&check);
    std::vector<bool> changes;
    toggle.onValueChanged.Add([&](bool on) { changes.push_back(on); });

    Click(kCentre.x, kCentre.y);
    EXPECT_FALSE(toggle.IsOn());
    EXPECT_FALSE(check.Enabled());
    Events().ExecuteSubmit(box.Owner());
    EXPECT_TRUE(toggle.IsOn());
    EXPECT_TRUE(check.Enabled());
    // Switches it off without an event, so the list keeps its two entries. The click that follows
    // would switch it on again if the toggle still reacted.
    toggle.SetIsOnWithoutNotify(false);
    toggle.interactable = false;
    Click(kCentre.x, kCentre.y);
    EXPECT_FALSE(toggle.IsOn());
    EXPECT_EQ(changes, (std::vector<bool>{false, true}));
}

// Values are held within the range, rounded when whole numbers are on, and NaN ends up at the
// minimum, here 0.
TEST_F(UiEventTest, SliderClampsAndRoundsItsValue) {
    struct Case {
        float min, max;
        bool whole;
        float set;
        float expected;
    };
    const Case cases[] = {
        {0, 1, false, 0.3f, 0.3f},  {0, 1, false, -2, 0},   {0, 1, false, 5, 1},
        {0, 10, true, 3.4f, 3},     {0, 10, true, 3.6f, 4}, {0, 10, true, 11, 10},
        {-5, 5, false, 2.5f, 2.5f}, {0, 1, false, NAN, 0},  {2, 4, true, 2.49f, 2},
    };
    Slider& slider = UiFactory::CreateSlider(Root(), "S");
    for (const auto& c : cases) {
        // Stepping from 0..1 to 2..4 briefly puts the minimum above the old maximum, so the value
        // is checked after all four setters have run.
        slider.SetMinValue(c.min);
        slider.SetMaxValue(c.max);
        slider.SetWholeNumbers(c.whole);
        slider.SetValue(c.set);
        EXPECT_FLOAT_EQ(slider.Value(), c.expected) << c.min << ".." << c.max << " set " << c.set;
        // For 2.5 in -5..5 this is 7.5 / 10 = 0.75. A case with equal limits would divide by zero
        // here.
        EXPECT_FLOAT_EQ(slider.NormalizedValue(), (c.expected - c.min) / (c.max - c.min));
    }

    std::vector<float> changes;
    slider.onValueChanged.Add([&](float v) { changes.push_back(v); });
    slider.SetMinValue(0);
    slider.SetMaxValue(10);
    slider.SetWholeNumbers(false);
    // Resetting the range may itself report a change, so recording starts from here.
    changes.clear();
    slider.SetValue(8);
    slider.SetValue(8);  // unchanged: no event
    slider.SetValueWithoutNotify(9);
    slider.SetMaxValue(5);  // re-clamps, and that is a change
    // The 8 comes from the first SetValue(); the 5 comes from the new maximum cutting down the 9
    // that was set silently.
    EXPECT_EQ(changes, (std::vector<float>{8, 5}));
    EXPECT_FLOAT_EQ(slider.FillRect()->anchorMax().x, 1.0f);
}

// The value follows the pointer's x along the track and ignores its y. Pressing at 440 gives (440
// - 340) / 400 = 0.25 at once, without any drag.
TEST_F(UiEventTest, SliderFollowsPressAndDragAlongItsTrack) {
    Slider& slider = UiFactory::CreateSlider(Root(), "S");  // 400 wide: x 340..740
    Frames(1);
    Down({440, 960});
    EXPECT_FLOAT_EQ(slider.Value(), 0.25f);
    PointerTo({640, 965});  // no threshold for sliders
    EXPECT_FLOAT_EQ(slider.Value(), 0.75f);
    EXPECT_FLOAT_EQ(slider.FillRect()->anchorMax().x, 0.75f);
    EXPECT_FLOAT_EQ(slider.HandleRect()->anchorMin().x, 0.75f);
    // Past the track's end at 740 the drag still belongs to the slider, and the value stops at the
    // maximum.
    PointerTo({1000, 960});
    EXPECT_FLOAT_EQ(slider.Value(), 1.0f);
    Up();

    slider.SetMaxValue(4);
    slider.SetWholeNumbers(true);
    Click(480, 960);  // 0.35 of 4 rounds to 1
    EXPECT_FLOAT_EQ(slider.Value(), 1.0f);

    // Now the value counts from the right: x 440 is 0.25 along the track, so the value is 0.75 and
    // the fill begins at anchor 0.25.
    slider.direction = SliderDirection::RightToLeft;
    slider.SetWholeNumbers(false);
    slider.SetMaxValue(1);
    Click(440, 960);
    EXPECT_FLOAT_EQ(slider.Value(), 0.75f);
    EXPECT_FLOAT_EQ(slider.FillRect()->anchorMin().x, 0.25f);

    slider.interactable = false;
    // At x 640 a reacting slider would change to 1 - 0.75 = 0.25, so an unchanged 0.75 shows that
    // the click was ignored.
    Click(640, 960);
    EXPECT_FLOAT_EQ(slider.Value(), 0.75f);
}

// The viewport covers x 340 to 740 and y 760 to 1160. Dragging upwards raises the content's y
// offset and brings its lower part into view.
TEST_F(UiEventTest, ScrollRectDragsContentWithinItsViewport) {
    RectTransform& scroll =
        UiFactory::CreateRect(Root(), "Scroll", {0.5f, 0.5f}, {0, 0}, {400, 400});
    ScrollRect& sr = scroll.Owner().AddComponent<ScrollRect>();
    sr.horizontal = false;
    scroll.Owner().AddComponent<RectMask>();
    scroll.Owner().AddComponent<Image>();  // catches the pointer between items
    RectTransform& content = UiFactory::CreateRect(scroll.Owner(), "Content");
    content.SetAnchors({0, 1}, {1, 1});
    content.SetPivot({0.5f, 1});
    // 1000 units of content in a 400 unit view leave 600 to scroll: offset 0 shows the top and 600
    // the end.
    content.SetSizeDelta({0, 1000});
    sr.SetContent(&content);
    int clicks = 0;
    Button& item = CountedButton("Item", {0, 0}, clicks, &content.Owner());
    // Placed 100 below the content's top edge at 1160, the item covers y 960 to 1060 until the
    // content is scrolled.
    item.Owner().GetComponent<RectTransform>()->Place({0.5f, 1}, {0, -100}, {200, 100});
    Frames(1);
    EXPECT_FLOAT_EQ(sr.NormalizedPosition().y, 1.0f);  // at the top

    Down({540, 1050});  // on the item
    // This move and the next add up to 100, and the content follows by the full distance. The
    // normalized position counts from the end, so it becomes (600 - 100) / 600.
    PointerTo({540, 1100});
    PointerTo({540, 1150});
    Up();
    EXPECT_FLOAT_EQ(content.anchoredPosition().y, 100.0f);
    EXPECT_NEAR(sr.NormalizedPosition().y, 500.0f / 600.0f, 1e-5);
    EXPECT_EQ(clicks, 0);  // the drag took the press

    // The item has moved up with the content to 1060..1160, so this press lands on the scroll
    // object's own Image and has to start a drag from there.
    Down({540, 900});
    PointerTo({540, 1900});  // far past the end: clamped
    Up();
    EXPECT_FLOAT_EQ(content.anchoredPosition().y, 600.0f);
    EXPECT_FLOAT_EQ(sr.NormalizedPosition().y, 0.0f);
    EXPECT_FLOAT_EQ(content.anchoredPosition().x, 0.0f);  // horizontal off

    E().GetInput().InjectPointerMove(kCentre);
    E().GetInput().InjectScroll(1);  // towards the top
    Frames(1);
    EXPECT_FLOAT_EQ(content.anchoredPosition().y, 600.0f - sr.scrollSensitivity);

    // A normalized y of 1 is the top, which brings the offset back to 0.
    sr.SetNormalizedPosition({0, 1});
    EXPECT_FLOAT_EQ(content.anchoredPosition().y, 0.0f);
    // A hit outside the viewport does not reach the masked content.
    item.Owner().GetComponent<RectTransform>()->SetAnchoredPosition({0, 100});
    EXPECT_NE(TopAt({540, 1190}), "Item");
}

TEST_F(UiEventTest, ScrollIntoViewMovesTheContentTheLeastDistance) {
    // A 400 x 400 view at the centre over a 2000 x 2000 content hung from its top-left corner.
    RectTransform& scroll =
        UiFactory::CreateRect(Root(), "Scroll", {0.5f, 0.5f}, {0, 0}, {400, 400});
    ScrollRect& sr = scroll.Owner().AddComponent<ScrollRect>();
    RectTransform& content = UiFactory::CreateRect(scroll.Owner(), "Content");
    content.Place({0, 1}, {0, 0}, {2000, 2000});
    sr.SetContent(&content);
    RectTransform& target = UiFactory::CreateRect(content.Owner(), "Target");
    struct Case {
        const char* what;
        glm::vec2 at, size;  // from the content's top left, y down
        bool horizontal;
        // Showing something further right moves the content left, giving a negative x; showing
        // something further down moves it up, giving a positive y.
        glm::vec2 expected;  // the content's offset afterwards
    };
    // In the first case the target ends at 600 + 100 = 700, so the content shifts by 700 - 400 =
    // 300. The last would need 1950 + 100 - 400 = 1650 but stops at 2000 - 400 = 1600. A target
    // too wide to fit is aligned by its left edge.
    const Case cases[] = {
        {"right of the view: its right edge meets the view's",
         {600, 100},
         {100, 100},
         true,
         {-300, 0}},
        {"below the view: its lower edge meets the view's", {100, 700}, {100, 100}, true, {0, 400}},
        {"wider than the view: its left end shows", {1000, 0}, {500, 100}, true, {-1000, 0}},
        {"already inside: nothing moves", {10, 10}, {100, 100}, true, {0, 0}},
        {"an axis that does not scroll stays", {600, 700}, {100, 100}, false, {0, 400}},
        {"past the end: clamped", {100, 1950}, {100, 100}, true, {0, 1600}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Has to happen before ScreenRect() is read: the target is a child of the content, so its
        // place on screen depends on the offset the previous case left.
        content.SetAnchoredPosition({0, 0});
        sr.horizontal = c.horizontal;
        // The cases measure y downwards from the top, while anchored positions grow upwards, hence
        // the minus sign.
        target.Place({0, 1}, {c.at.x, -c.at.y}, c.size);
        sr.ScrollIntoView(target.ScreenRect());
        EXPECT_NEAR(content.anchoredPosition().x, c.expected.x, 0.01f);
        EXPECT_NEAR(content.anchoredPosition().y, c.expected.y, 0.01f);
    }
}

}  // namespace
