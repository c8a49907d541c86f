/*
 * Drives the controls around the animal selection: tabs, panels, the grid, the sliding menu, the
 * info panel, privacy links and clip buttons. Tests wire a control while it is inactive or before
 * a frame runs, since set-up happens on activation or in the first frame. FakeStep stands for an
 * onboarding step: a control receives it, waits for a press and completes it, and the step's end
 * notice then makes the control drop its highlight and listeners. Where the order of events
 * matters, listeners write a journal that is compared as a whole.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/scene/Animator.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/GridLayoutGroup.h"
#include "engine/ui/Screen.h"
#include "engine/ui/UiFactory.h"
#include "game/content/AnimalButtonTemplate.h"
#include "game/content/ContentKit.h"
#include "game/ui/AnimalDataViewer.h"
#include "game/ui/AnimalSelectorButtonManager.h"
#include "game/ui/AnimationButtonManager.h"
#include "game/ui/GridLayoutGroupSizer.h"
#include "game/ui/MenuShowHide.h"
#include "game/ui/PrivacyPolicyViewer.h"
#include "game/ui/UIButton.h"
#include "game/ui/UIButtonGroup.h"
#include "game/ui/UIPanel.h"
#include "tests/game/MergeFixture.h"

using namespace zoofold;
using engine::GameObject;

namespace {

// An onboarding step as the onboarding records will hand it to the controls.
class FakeStep : public IOnboardingStep {
  public:
    explicit FakeStep(std::string data) : data_(std::move(data)) {}
    const std::string& StepData() const override { return data_; }
    // A second call does nothing, so listeners hear of the end at most once. The flag is set
    // before the raise, so a listener that calls Complete again returns at once instead of
    // looping.
    void Complete() override {
        if (completed) return;
        completed = true;
        ended.Raise(*this);
    }
    engine::CallbackList<IOnboardingStep&>& StepEnded() override { return ended; }
    bool completed = false;

  private:
    std::string data_;
    engine::CallbackList<IOnboardingStep&> ended;
};

class SelectionPanelsTest : public game_test::MergeFixture {
  protected:
    // The canvas is made at the first use and then shared, so a test can call this for each
    // control it builds.
    GameObject& Ui() {
        if (!canvas) canvas = &engine::UiFactory::CreateCanvas(E()).Owner();
        return *canvas;
    }
    // Tabs with UIButton looks, built inactive so the group sets up with them.
    UIButtonGroup& Tabs(int count) {
        GameObject& o = E().CreateObject("Tabs", &Ui());
        // Returned inactive: a test can still change fields or add listeners, and then starts the
        // set-up with SetActive(true).
        o.SetActive(false);
        auto& group = o.AddComponent<UIButtonGroup>();
        for (int i = 0; i < count; ++i) {
            engine::Button& tab = engine::UiFactory::CreateButton(o, "Tab" + std::to_string(i));
            tab.Owner().AddComponent<UIButton>().canvasGroup =
                &tab.Owner().AddComponent<engine::CanvasGroup>();
            group.buttons.emplace_back(&tab);
        }
        return group;
    }
    // Works for groups made by Tabs, whose buttons all carry a UIButton. On another button the
    // lookup could give null.
    static UIButton& Look(UIButtonGroup& g, int i) {
        return *g.buttons[static_cast<std::size_t>(i)]->Owner().GetComponent<UIButton>();
    }
    GameObject* canvas = nullptr;
};

TEST_F(SelectionPanelsTest, TabClicksTellTheChangeThenTheSelectionOnlyWhenItChanges) {
    UIButtonGroup& group = Tabs(3);
    std::vector<std::string> journal;
    // Either side may be null: the first selection has no previous tab, and DeselectAll has no
    // next one.
    group.OnButtonChanged.Add([&](engine::Button* from, engine::Button* to) {
        journal.push_back(std::string("changed ") + (from ? from->Owner().Name() : "none") + "->" +
                          (to ? to->Owner().Name() : "none"));
    });
    group.OnButtonSelected.Add([&](int i) { journal.push_back("selected " + std::to_string(i)); });
    group.Owner().SetActive(true);
    EXPECT_TRUE(group._isSetup);
    group.buttons[1]->onClick.Raise();
    group.buttons[1]->onClick.Raise();  // already selected: nothing
    group.buttons[2]->onClick.Raise();
    group.DeselectAll();
    // Each change is told before its selection. The repeated press on Tab1 leaves no entry, and
    // DeselectAll reports a change but no selection, since there is no tab number to give.
    EXPECT_EQ(journal,
              (std::vector<std::string>{"changed none->Tab1", "selected 1", "changed Tab1->Tab2",
                                        "selected 2", "changed Tab2->none"}));
    EXPECT_EQ(group._selectedIndex, -1);
    EXPECT_EQ(group.buttons[0]->transition, engine::Transition::None) << "set-up turns it off";
}

TEST_F(SelectionPanelsTest, TabsThatSwapSpritesShowTheSelectedSpriteOnlyOnTheSelectedTab) {
    UIButtonGroup& group = Tabs(3);
    auto image = [&](int i) {
        return dynamic_cast<engine::Image*>(
            group.buttons[static_cast<std::size_t>(i)]->TargetGraphic());
    };
    // Sprites are given before the group is activated, so its set-up finds the normal ones on the
    // images and can return to them later.
    for (int i = 0; i < 3; ++i) {
        image(i)->sprite = "normal" + std::to_string(i);
        group.buttons[static_cast<std::size_t>(i)]->spriteState.selectedSprite =
            "selected" + std::to_string(i);
    }
    // The last tab keeps its own colour tint: the group leaves its sprite alone.
    for (int i = 0; i < 2; ++i)
        group.buttons[static_cast<std::size_t>(i)]->transition = engine::Transition::SpriteSwap;
    group.Owner().SetActive(true);
    auto sprites = [&] {
        return std::vector<std::string>{image(0)->sprite, image(1)->sprite, image(2)->sprite};
    };
    group.buttons[1]->onClick.Raise();
    EXPECT_EQ(sprites(), (std::vector<std::string>{"normal0", "selected1", "normal2"}));
    // The third tab is now selected but keeps "normal2", as it does not swap sprites. Tab1 must
    // still fall back to its normal sprite.
    group.buttons[2]->onClick.Raise();
    EXPECT_EQ(sprites(), (std::vector<std::string>{"normal0", "normal1", "normal2"}));
    group.buttons[0]->onClick.Raise();
    EXPECT_EQ(sprites(), (std::vector<std::string>{"selected0", "normal1", "normal2"}));
    group.DeselectAll();
    EXPECT_EQ(sprites(), (std::vector<std::string>{"normal0", "normal1", "normal2"}));
}

TEST_F(SelectionPanelsTest, SelectOnStartClampsTheInitialSelectionAndClicksIt) {
    UIButtonGroup& group = Tabs(3);
    group.SelectOnStart = true;
    // 9 is past the end of three tabs and is clamped to the last index, 2. The field itself is
    // corrected as well.
    group.InitialSelection = 9;
    std::vector<int> selected;
    group.OnButtonSelected.Add([&](int i) { selected.push_back(i); });
    group.Owner().SetActive(true);
    // The initial selection comes in the first frame and not on activation, so the frame has to
    // run before the checks. The listener was added earlier and hears it.
    Frames(1);
    EXPECT_EQ(group.InitialSelection, 2);
    EXPECT_EQ(selected, (std::vector<int>{2}));
}

TEST_F(SelectionPanelsTest, TabHighlightsIgnoreTheFirstTabAndPositionsOutOfRange) {
    UIButtonGroup& group = Tabs(3);
    group.Owner().SetActive(true);
    // 0 is the first tab, while 3 and -1 lie just outside the three. None of the calls may change
    // the fade of any tab.
    for (int index : {0, 3, -1}) group.HighlightButton(index);
    for (int i = 0; i < 3; ++i) EXPECT_FLOAT_EQ(Look(group, i).canvasGroup->alpha, 1);
    group.DisableButton(2);
    EXPECT_FLOAT_EQ(Look(group, 2).canvasGroup->alpha, 0.3f);
    EXPECT_FALSE(group.buttons[2]->interactable);
    // The first tab stays usable whatever is asked, so there is always one tab to go to.
    group.DisableButton(0);
    EXPECT_TRUE(group.buttons[0]->interactable);
    group.EnableAllButtons();
    EXPECT_TRUE(group.buttons[2]->interactable);
    EXPECT_FLOAT_EQ(Look(group, 2).canvasGroup->alpha, 1);
}

TEST_F(SelectionPanelsTest, TabGroupOnboardingParsesTheTabNumber) {
    // With three tabs the valid numbers are below 3. A step that names no usable tab is completed
    // at once, so the onboarding does not wait for a press that cannot come.
    struct Case {
        const char* data;
        bool completesAtOnce;
        const char* log;
    } cases[] = {{"2", false, "Tab Parsed as 2"},
                 {"7", true, "Couldnt Setup Step Properly for UI Button Group with Data: 7"},
                 {"tab", true, "Couldnt Setup Step Properly for UI Button Group with Data: tab"},
                 {"", true, "Couldnt Setup Step Properly for UI Button Group with Data: "}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.data);
        UIButtonGroup& group = Tabs(3);
        group.Owner().SetActive(true);
        FakeStep step(c.data);
        group.OnOnboardingStepStarted(step);
        EXPECT_EQ(step.completed, c.completesAtOnce);
        EXPECT_TRUE(LogHas(engine::LogLevel::Info, c.log));
        if (c.completesAtOnce) continue;
        // One other tab is disabled by hand, so the check after the press shows that the end of
        // the step enables tabs again and does not just drop the highlight.
        group.DisableButton(1);
        group.buttons[2]->onClick.Raise();
        EXPECT_TRUE(step.completed);
        EXPECT_TRUE(group.buttons[1]->interactable) << "the end of the step enables every tab";
        group.Owner().SetActive(false);
    }
}

TEST_F(SelectionPanelsTest, UIButtonWaitsForItsStepAndCompletesItWhenPressed) {
    engine::Button& button = engine::UiFactory::CreateButton(Ui(), "Shop");
    auto& look = button.Owner().AddComponent<UIButton>();
    look.highlight = &E().CreateObject("Glow", &button.Owner());
    look.fingerPointer = &E().CreateObject("Finger", &button.Owner());
    look.canvasGroup = &button.Owner().AddComponent<engine::CanvasGroup>();
    // Starts from a disabled and faded button, so the step has to make it usable before anyone can
    // press it.
    look.Disable();
    EXPECT_FALSE(button.interactable);
    EXPECT_FLOAT_EQ(look.canvasGroup->alpha, 0.3f);
    FakeStep step("");
    look.OnOnboardingStepStarted(step);
    EXPECT_TRUE(button.interactable);
    EXPECT_TRUE(look.highlight->ActiveSelf());
    EXPECT_TRUE(look.fingerPointer->ActiveSelf());
    EXPECT_EQ(look._step.Get(), &step);
    // Counted while the step is waiting, so the listener added for it is included. After the press
    // exactly that one must be gone.
    const auto listeners = button.onClick.Size();
    button.onClick.Raise();
    EXPECT_TRUE(step.completed);
    EXPECT_FALSE(look.highlight->ActiveSelf()) << "the step's end enables it plainly";
    EXPECT_EQ(button.onClick.Size(), listeners - 1) << "the listener removes itself";
}

TEST_F(SelectionPanelsTest, AnimalListOnboardingHighlightsTheNamedAnimal) {
    GameObject& o = E().CreateObject("List", &Ui());
    auto& list = o.AddComponent<AnimalSelectorButtonManager>();
    list.filter = AnimalDatabaseFilter::BaseAnimals;
    list.buttonTemplate = content::AnimalButtonTemplate({}, nullptr);
    Frames(1);
    // A name missing from the catalogue leaves the step open, unlike the tab group, which
    // completes a step it cannot use.
    FakeStep unknown("Unicorn");
    list.OnOnboardingStepStarted(unknown);
    EXPECT_FALSE(unknown.completed) << "no such animal: the step stays open";
    EXPECT_TRUE(LogHas(engine::LogLevel::Info, "Made it here in button manager"));

    FakeStep step("Zebra");
    list.OnOnboardingStepStarted(step);
    EXPECT_TRUE(LogHas(engine::LogLevel::Info, "Found Animal : Zebra"));
    EXPECT_TRUE(LogHas(engine::LogLevel::Info, "After Highlight"));
    // The pointer stays valid through the press, because highlighting changes the state of
    // existing buttons and does not rebuild the list.
    AnimalSelectorButton* zebra = list.ButtonFor(Find("Zebra"));
    EXPECT_EQ(zebra->state, SelectorButtonState::Highlighted);
    EXPECT_EQ(list.ButtonFor(Find("Lion"))->state, SelectorButtonState::Disabled);
    zebra->ButtonPart()->onClick.Raise();
    EXPECT_TRUE(step.completed);
    EXPECT_EQ(list.ButtonFor(Find("Lion"))->state, SelectorButtonState::Enabled);

    GameObject& other = E().CreateObject("Plain", &Ui());
    // Overrides nothing but the creation of buttons, so it gets the base class's handling of
    // steps. That logs a message and completes the step, which keeps an unprepared list from
    // blocking the onboarding.
    struct PlainList : ButtonManager<AnimalSelectorButton, Animal> {
        void CreateButtons() override {}
    };
    auto& plain = other.AddComponent<PlainList>();
    FakeStep ignored("Lion");
    plain.OnOnboardingStepStarted(ignored);
    EXPECT_TRUE(ignored.completed);
    EXPECT_TRUE(LogHas(engine::LogLevel::Info,
                       "Onbooarding Not Implemented Properly, Completing Immediately"));
}

// Each control that waits for a step: a press after the step is destroyed does nothing (it
// would reach freed memory through a raw reference), and a step that ended leaves no listener.
TEST_F(SelectionPanelsTest, ControlsDropTheirStepListenersAndOutliveTheStep) {
    // Wraps three different controls in the same actions: start a step, press the awaited button,
    // count the listeners. One loop can then check the same rules for all of them.
    struct Control {
        const char* what;
        std::function<void(IOnboardingStep&)> start;
        std::function<void()> press;
        std::function<std::size_t()> listeners;
    };
    engine::Button& plain = engine::UiFactory::CreateButton(Ui(), "Shop");
    auto& look = plain.Owner().AddComponent<UIButton>();
    UIButtonGroup& group = Tabs(3);
    group.Owner().SetActive(true);
    auto& list = E().CreateObject("List", &Ui()).AddComponent<AnimalSelectorButtonManager>();
    list.filter = AnimalDatabaseFilter::BaseAnimals;
    list.buttonTemplate = content::AnimalButtonTemplate({}, nullptr);
    Frames(1);
    // Sums over all buttons of the list, so a listener left on a button other than Zebra's is
    // noticed too.
    auto animalListeners = [&] {
        std::size_t n = 0;
        for (const auto& h : list.instances) n += h->OnClicked.Size();
        return n;
    };
    const Control controls[] = {
        {"UIButton", [&](IOnboardingStep& s) { look.OnOnboardingStepStarted(s); },
         [&] { plain.onClick.Raise(); }, [&] { return plain.onClick.Size(); }},
        {"UIButtonGroup", [&](IOnboardingStep& s) { group.OnOnboardingStepStarted(s); },
         [&] { group.buttons[1]->onClick.Raise(); },
         [&] { return group.buttons[1]->onClick.Size(); }},
        {"AnimalSelectorButtonManager",
         [&](IOnboardingStep& s) { list.OnOnboardingStepStarted(s); },
         [&] { list.ButtonFor(Find("Zebra"))->ButtonPart()->onClick.Raise(); }, animalListeners},
    };
    for (const auto& c : controls) {
        SCOPED_TRACE(c.what);
        // The tab group wants a tab number and the list an animal's name. The plain button does
        // not depend on the text.
        const std::string data = std::string(c.what) == "UIButtonGroup" ? "1" : "Zebra";
        const std::size_t before = c.listeners();

        auto gone = std::make_unique<FakeStep>(data);
        c.start(*gone);
        EXPECT_GT(c.listeners(), before);
        // Destroyed without Complete, so no end notice reaches the control, and its listener is
        // still there at the press.
        gone.reset();
        c.press();  // the step no longer exists: nothing to complete

        FakeStep step(data);
        // The count is taken again here, since the press above may have removed the listener of
        // the destroyed step. The earlier number is no longer a sure baseline.
        const std::size_t waiting = c.listeners();
        c.start(step);
        EXPECT_GT(c.listeners(), waiting);
        c.press();
        EXPECT_TRUE(step.completed);
        EXPECT_EQ(c.listeners(), waiting) << "the ended step's listeners are gone";
    }
    EXPECT_EQ(look._step.Get(), nullptr);

    // A step that ends elsewhere while the button already waits for the next one.
    FakeStep first("");
    FakeStep second("");
    // The second step replaces the first one on the same button. When the first one ends, it must
    // not take away the listener that now serves the second.
    look.OnOnboardingStepStarted(first);
    look.OnOnboardingStepStarted(second);
    first.Complete();
    plain.onClick.Raise();
    EXPECT_TRUE(second.completed) << "the button still waited for the second step";
}

TEST_F(SelectionPanelsTest, PanelSelectorClampsAndTellsShownAndHiddenPanels) {
    GameObject& o = E().CreateObject("Panels", &Ui());
    o.SetActive(false);
    auto& selector = o.AddComponent<UIPanelSelector>();
    std::vector<std::string> journal;
    for (int i = 0; i < 3; ++i) {
        GameObject& panel = E().CreateObject("Panel" + std::to_string(i), &o);
        auto& events = panel.AddComponent<UIPanel>();
        // The index is captured by value, since the loop variable is gone by the time the events
        // come. The journal is captured by reference and outlives the calls.
        events.OnShown.Add([&journal, i] { journal.push_back("shown " + std::to_string(i)); });
        events.OnHidden.Add([&journal, i] { journal.push_back("hidden " + std::to_string(i)); });
        selector.panels.emplace_back(&panel);
    }
    o.SetActive(true);  // created: Select(0)
    // Panels were active when they were created, so the first panel was already visible and tells
    // nothing. Just the two that are switched off report it.
    EXPECT_EQ(journal, (std::vector<std::string>{"hidden 1", "hidden 2"}));
    journal.clear();
    // 7 is clamped to the last panel, 2. Panel 1 was hidden already and stays silent, and the
    // hiding is told before the showing.
    selector.Select(7);
    EXPECT_EQ(journal, (std::vector<std::string>{"hidden 0", "shown 2"}));
    EXPECT_TRUE(selector.panels[2]->ActiveSelf());
    // A negative position is clamped to 0 in the same way.
    selector.Toggle(-3);
    EXPECT_TRUE(selector.panels[0]->ActiveSelf());
    auto& empty = E().CreateObject("NoPanels").AddComponent<UIPanelSelector>();
    empty.Select(1);  // no panels: nothing
    EXPECT_TRUE(empty.panels.empty());
}

TEST_F(SelectionPanelsTest, GridSizerPicksColumnsByAspectAndSquareCells) {
    // 1080 by 1920 has an aspect of about 0.56 and gets five columns; 900 by 1920, about 0.47,
    // gets four. The cell takes columns plus two gaps of 50 off the frame's width: (1080 - 350) /
    // 5 = 146 and (1080 - 300) / 4 = 195.
    struct Case {
        int width;
        int height;
        int columns;
        float cell;
    } cases[] = {{1080, 1920, 5, (1080.0f - 7 * 50) / 5}, {900, 1920, 4, (1080.0f - 6 * 50) / 4}};
    GameObject& area = Ui();
    GameObject& o = E().CreateObject("Grid", &area);
    o.AddComponent<engine::RectTransform>();
    auto& grid = o.AddComponent<engine::GridLayoutGroup>();
    auto& sizer = o.AddComponent<GridLayoutGroupSizer>();
    auto& canvasRect = E().CreateObject("Frame", &area).AddComponent<engine::RectTransform>();
    // The frame keeps its width of 1080 in both rows. The screen's size picks the number of
    // columns, while this width gives the size of the cells.
    canvasRect.SetSizeDelta({1080, 1920});
    sizer.canvas = &canvasRect;
    for (const auto& c : cases) {
        engine::Screen::Of(E()).SetSize(c.width, c.height);
        Frames(1);
        EXPECT_EQ(grid.constraint(), engine::GridConstraint::FixedColumnCount);
        EXPECT_EQ(grid.constraintCount(), c.columns);
        EXPECT_FLOAT_EQ(grid.cellSize().x, c.cell);
        EXPECT_FLOAT_EQ(grid.cellSize().y, c.cell);
        EXPECT_FLOAT_EQ(grid.padding().left, 50);
        EXPECT_FLOAT_EQ(grid.padding().top, 50);
        EXPECT_EQ(grid.spacing(), glm::vec2(50, 50));
    }
    // Pins the first cell size as a plain number, the same that the button tests use for their
    // look.
    EXPECT_FLOAT_EQ((1080.0f - 7 * 50) / 5, 146);
}

TEST_F(SelectionPanelsTest, ShowHideSlidesFastFirstAndNeverBelowATenthOfFullSpeed) {
    GameObject& ui = Ui();
    auto& shown = E().CreateObject("Shown", &ui).AddComponent<engine::RectTransform>();
    auto& hidden = E().CreateObject("Hidden", &ui).AddComponent<engine::RectTransform>();
    auto& mover = E().CreateObject("Mover", &ui).AddComponent<engine::RectTransform>();
    shown.SetAnchoredPosition({0, 0});
    hidden.SetAnchoredPosition({600, 0});
    mover.SetAnchoredPosition({600, 0});
    auto& slide = mover.Owner().AddComponent<MenuShowHide>();
    slide.ShowPosition = &shown;
    slide.HidePosition = &hidden;
    slide.mover = &mover;
    slide.MoveSpeed = 600;
    auto& showIcon = engine::UiFactory::CreateImage(ui, "ShowIcon");
    auto& hideIcon = engine::UiFactory::CreateImage(ui, "HideIcon");
    slide.showImage = &showIcon;
    slide.hideImage = &hideIcon;
    Frames(1);
    // The mover starts at the hide position. After Toggle the two icons are expected the other way
    // round.
    EXPECT_FALSE(showIcon.Owner().ActiveSelf());
    EXPECT_TRUE(hideIcon.Owner().ActiveSelf());
    slide.Toggle();
    Frames(1);  // full distance: full speed, 600 / 60 = 10 units
    EXPECT_NEAR(mover.anchoredPosition().x, 590, 1e-3);
    EXPECT_TRUE(showIcon.Owner().ActiveSelf());
    // 5 % of the way left: the step floors at 10 %
    mover.SetAnchoredPosition({30, mover.anchoredPosition().y});
    // 30 of 600 units are left, which is 5 %, so the floor applies: 10 % of 600 is 60 units per
    // second, or one unit in a frame of 1/60 s. Without the floor the slide would slow down
    // endlessly near its end.
    Frames(1);
    EXPECT_NEAR(mover.anchoredPosition().x, 29, 1e-3);
    // At the floor speed the last 29 units take about half a second, so two seconds are plenty.
    // The exact comparison with 0 means that the last step lands on the target.
    Seconds(2);
    EXPECT_EQ(mover.anchoredPosition().x, 0) << "arrives without overshooting";
}

TEST_F(SelectionPanelsTest, InfoPanelShowsNameAndRecipeOrTheMergeHint) {
    GameObject& panel = E().CreateObject("Info", &Ui());
    auto& info = panel.AddComponent<AnimalDataViewer>();
    GameObject& row = E().CreateObject("NameRow", &panel);
    row.AddComponent<engine::RectTransform>();
    info.AnimalNameText = &engine::UiFactory::CreateText(row, "Name", "");
    info.recipieGroup = &E().CreateObject("Recipe", &panel).AddComponent<engine::CanvasGroup>();
    info.mergeGroup = &E().CreateObject("Hint", &panel).AddComponent<engine::CanvasGroup>();
    // Half opacity is a value the panel does not set in this test, so any change by it can be
    // seen.
    info.recipieGroup->alpha = info.mergeGroup->alpha = 0.5f;
    AnimalSelectorButton& parentA =
        content::BuildAnimalButton(panel, "ParentA", {{100, 100}, false, true});
    AnimalSelectorButton& parentB =
        content::BuildAnimalButton(panel, "ParentB", {{100, 100}, false, true});
    // The two parent buttons ignore locks, so Towl's recipe shows Tiger with its normal background
    // although the animal is locked.
    info.selectorButtonA = &parentA;
    info.selectorButtonB = &parentB;
    Frames(1);
    EXPECT_FLOAT_EQ(info.recipieGroup->alpha, 0.5f) << "nothing shown yet: nothing changes";

    info.SetAnimal(Find("Towl"));
    EXPECT_EQ(info.AnimalNameText->text, "Towl");
    EXPECT_FLOAT_EQ(info.recipieGroup->alpha, 1);
    EXPECT_FLOAT_EQ(info.mergeGroup->alpha, 0);
    EXPECT_EQ(parentA.currentAnimal, Find("Tiger"));
    EXPECT_EQ(parentB.currentAnimal, Find("Owl"));
    EXPECT_EQ(parentA.index, -1);
    EXPECT_EQ(parentA.background->sprite, content::sprites::AnimalBase) << "shown unlocked";

    // Lion has no recipe, so the two groups change places: the recipe goes and the merge hint
    // appears.
    info.SetAnimal(Find("Lion"));
    EXPECT_FLOAT_EQ(info.recipieGroup->alpha, 0);
    EXPECT_FLOAT_EQ(info.mergeGroup->alpha, 1);
    info.AnimalNameText->text = "edited";
    info.SetAnimal(Find("Lion"));
    EXPECT_EQ(info.AnimalNameText->text, "edited") << "the same animal again does nothing";
    // With no animal neither group is shown, which differs from an animal without a recipe.
    info.SetAnimal(nullptr);
    EXPECT_FLOAT_EQ(info.recipieGroup->alpha, 0);
    EXPECT_FLOAT_EQ(info.mergeGroup->alpha, 0);
}

TEST_F(SelectionPanelsTest, PrivacyLinksOpenOnlyWithAddressesFromTheMetadata) {
    GameObject& o = E().CreateObject("Privacy", &Ui());
    auto& viewer = o.AddComponent<PrivacyPolicyViewer>();
    viewer.panel = &E().CreateObject("Panel", &o);
    viewer.Hide();
    EXPECT_FALSE(viewer.panel->ActiveSelf());
    viewer.Show();
    EXPECT_TRUE(viewer.panel->ActiveSelf());
    Frames(1);
    // No source has been set, so both presses fail with an error in the log and open nothing.
    viewer.OpenPrivacyPolicy();
    viewer.OpenTermsOfService();
    EXPECT_TRUE(E().App().OpenedUrls().empty());
    EXPECT_TRUE(LogHas(engine::LogLevel::Error, "Was not able to get Privacy Policy URL"));
    EXPECT_TRUE(LogHas(engine::LogLevel::Error, "Was not able to get ToS URL"));

    PrivacyPolicyViewer::SetMetadataSource([] {
        return std::optional<PrivacyLinks>(
            {"https://example.org/privacy", "https://example.org/terms"});
    });
    viewer.OpenPrivacyPolicy();  // fetched again after the failure: the next press succeeds
    EXPECT_TRUE(E().App().OpenedUrls().empty());
    // The press before this one fetched the links but opened nothing. Both come in one answer, so
    // the terms open at their first press afterwards.
    viewer.OpenPrivacyPolicy();
    viewer.OpenTermsOfService();
    EXPECT_EQ(E().App().OpenedUrls(), (std::vector<std::string>{"https://example.org/privacy",
                                                                "https://example.org/terms"}));
}

TEST_F(SelectionPanelsTest, AnimationButtonsFollowTheShownAnimalAndPlayItsClips) {
    // Lion has no animation record, which covers the defaults: not flying and labelled "Run".
    // Eagle flies and names its own clip for the shared run or fly button.
    UseCatalogue(R"({"records": [
        {"name": "Lion"},
        {"name": "Eagle", "animation": {"IsFlyingType": true, "RunorFlyAnimation": "Fly"}}],
        "animals": ["Lion", "Eagle"], "animalListOrder": []})");
    auto& viewer = E().CreateObject("Viewer").AddComponent<AnimalModelViewerBasic>();
    GameObject& o = E().CreateObject("Clips", &Ui());
    auto& clips = o.AddComponent<AnimationButtonManager>();
    clips.modelViewerReference = &viewer;
    clips.RunImage = &engine::UiFactory::CreateImage(o, "Run");
    clips.FlyImage = &engine::UiFactory::CreateImage(o, "Fly");
    clips.runOrFlyText = &engine::UiFactory::CreateText(o, "Label", "");
    // The frame lets the clip buttons set themselves up before the first animal is shown, so they
    // are ready to follow the change.
    Frames(1);
    viewer.SetAnimal(Find("Eagle"));
    EXPECT_EQ(clips.runOrFlyText->text, "Fly");
    EXPECT_FALSE(clips.RunImage->Enabled());
    EXPECT_TRUE(clips.FlyImage->Enabled());
    clips.PlayRunAnimation();
    // The animator belongs to the model shown now, so the pointer is used here before the viewer
    // switches to Lion.
    auto* animator = viewer.currentAnimalModel->GetComponentInChildren<engine::Animator>();
    EXPECT_EQ(animator->CurrentClip()->name, "Fly");
    // An inactive animator does not have to play the clip, so the test asks for the last requested
    // name instead of the current clip.
    animator->Owner().SetActive(false);
    clips.PlaySpinAnimation();
    EXPECT_EQ(animator->LastRequested(), "Spin") << "inactive animators are included";
    viewer.SetAnimal(Find("Lion"));
    EXPECT_EQ(clips.runOrFlyText->text, "Run");
    EXPECT_TRUE(clips.RunImage->Enabled());
}

}  // namespace
