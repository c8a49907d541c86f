/*
 * Checks the animal selection buttons, the lists that hold them and the menu that pairs two
 * animals. Setup binds a button to an animal; the tests then read its looks or raise its click to
 * see whether it selects the animal or asks for a rewarded video. Lists fill from a catalogue
 * filter, so their tests run a frame before reading the instances. The menu previews a recipe as
 * its slots fill and commits it in TryMerge. All of them work on the same catalogue animals, so a
 * test sets the locks before the Setup or preview that should show them.
 */
#include <gtest/gtest.h>

#include "engine/script/ScriptRunner.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/UiFactory.h"
#include "game/ads/ZoofoldManagerAds.h"
#include "game/catalogue/ZoofoldManager.h"
#include "game/content/AnimalButtonTemplate.h"
#include "game/content/ContentKit.h"
#include "game/ui/AnimalSelectorButtonManager.h"
#include "game/ui/ZoofoldMenu.h"
#include "game/view/AnimalModelFactory.h"
#include "tests/game/MergeFixture.h"

using namespace zoofold;
using engine::GameObject;

namespace {

// Answers every rewarded video as watched.
class WatchingBackend : public IGameAdsBackend {
  public:
    // The callback may be empty, and calling an empty std::function would throw.
    void ShowInterstitial(const std::string&, std::function<void()> done) override {
        if (done) done();
    }
    // Answers within the call itself, so whatever follows a watched video has been started by the
    // time the click returns.
    void ShowRewarded(const std::string&, std::function<void(bool)> outcome) override {
        if (outcome) outcome(true);
    }
};

class SelectionButtonTest : public game_test::MergeFixture {
  protected:
    // Builds another button on the shared canvas at every call, under the same name
    // "AnimalButton". A test that taps by name has to rename its button first.
    AnimalSelectorButton& Button(content::AnimalButtonLook look = {}) {
        if (!canvas) canvas = &engine::UiFactory::CreateCanvas(E()).Owner();
        AnimalSelectorButton& b = content::BuildAnimalButton(*canvas, "AnimalButton", look);
        // Switching it on here keeps the tests independent of the state in which the builder
        // leaves the button.
        b.Owner().SetActive(true);
        return b;
    }
    // Presses through the script runner by object name, unlike onClick.Raise(), which calls the
    // listeners directly. A failed ASSERT leaves this helper but not the calling test, which goes
    // on to its own checks.
    void Tap(const std::string& name) {
        const auto result = engine::ScriptRunner::FromText("tap " + name, "tap").Run(E());
        ASSERT_EQ(result.status, 0) << result.message;
    }
    GameObject* canvas = nullptr;
};

TEST_F(SelectionButtonTest, NumbersArePaddedToThreeDigits) {
    // Three is a minimum width and not a limit: 7 becomes "007", while 1234 keeps its four digits.
    const std::pair<int, const char*> cases[] = {
        {1, "001"}, {7, "007"}, {12, "012"}, {123, "123"}, {1234, "1234"}};
    for (const auto& [n, text] : cases) EXPECT_EQ(AnimalSelectorButton::FormatIndex(n), text);
    AnimalSelectorButton& b = Button();
    b.Setup(Find("Lion"), 12);
    EXPECT_EQ(b.indexText->text, "012");
    AnimalSelectorButton& unnumbered = Button();
    // A marker text, so the check can tell a label left alone from one that was cleared.
    unnumbered.indexText->text = "keep";
    unnumbered.Setup(Find("Lion"), -1);
    EXPECT_EQ(unnumbered.indexText->text, "keep") << "-1 shows no number";
}

TEST_F(SelectionButtonTest, LooksTellLockedVideoLockedBaseAndHybridAnimalsApart) {
    // The two locks are separate. Zeagle is unlocked as a hybrid and then locked behind a video,
    // while Frog needs the video lock alone.
    Find("Ligle")->Unlock();
    Find("Zeagle")->Unlock();
    Find("Zeagle")->LockRV();
    Find("Frog")->LockRV();
    struct Case {
        const char* animal;
        bool ignoreLocked;
        const char* background;
        float iconAlpha;
        float iconRed;
        bool interactable;
        bool badge;
        const char* number;
    } cases[] = {
        {"Lion", false, content::sprites::AnimalBase, 1, 1, true, false, "005"},
        {"Ligle", false, content::sprites::AnimalHybrid, 1, 1, true, false, "005"},
        {"Tiger", false, content::sprites::AnimalLocked, 0.25f, 0, false, false, "???"},
        {"Towl", false, content::sprites::AnimalLocked, 0.25f, 0, false, false, "???"},
        {"Tiger", true, content::sprites::AnimalBase, 1, 1, true, false, "005"},
        {"Frog", false, content::sprites::AnimalVideo, 1, 1, true, true, "005"},
        // A video-locked hybrid: the hybrid background, with the video badge on top.
        {"Zeagle", false, content::sprites::AnimalHybrid, 1, 1, true, true, "005"},
    };
    for (const auto& c : cases) {
        // The third field of the look makes the button ignore locks: Tiger then appears as an
        // ordinary base animal with its number, though the catalogue still has it locked.
        AnimalSelectorButton& b = Button({{146, 146}, true, c.ignoreLocked});
        b.Setup(Find(c.animal), 5);
        SCOPED_TRACE(std::string(c.animal) + (c.ignoreLocked ? " (ignoring locks)" : ""));
        EXPECT_EQ(b.background->sprite, c.background);
        EXPECT_FLOAT_EQ(b.Icon()->color.a, c.iconAlpha);
        EXPECT_FLOAT_EQ(b.Icon()->color.r, c.iconRed);
        EXPECT_EQ(b.ButtonPart()->interactable, c.interactable);
        EXPECT_EQ(b.lockedRVImageOverlay->ActiveSelf(), c.badge);
        EXPECT_EQ(b.indexText->text, c.number);
        // Even a locked button carries the animal's own icon texture. Its hidden look comes from
        // the colour alone.
        EXPECT_EQ(b.Icon()->texture, AnimalModelFactory::Icon(E(), Find(c.animal)->Icon));
    }
}

TEST_F(SelectionButtonTest, ClickRaisesTheAnimalButAVideoLockedOneAsksForTheVideo) {
    AnimalSelectorButton& lion = Button();
    lion.Setup(Find("Lion"), 1);
    std::vector<Animal*> clicked;
    lion.OnClicked.Add([&](Animal* a) { clicked.push_back(a); });
    lion.ButtonPart()->onClick.Raise();
    EXPECT_EQ(clicked, (std::vector<Animal*>{Find("Lion")}));

    Find("Frog")->LockRV();
    AnimalSelectorButton& frog = Button();
    frog.Setup(Find("Frog"), 2);
    frog.OnClicked.Add([&](Animal* a) { clicked.push_back(a); });
    // No backend answers at this point, so the request is recorded but the lock stays and the
    // animal is not reported as clicked.
    frog.ButtonPart()->onClick.Raise();  // nobody watches: nothing happens
    EXPECT_EQ(clicked.size(), 1u);
    ASSERT_EQ(ZoofoldManager::Ads::Requests().size(), 1u);
    EXPECT_EQ(ZoofoldManager::Ads::Requests()[0].variant, "menu_unlock");
    EXPECT_TRUE(Find("Frog")->IsLockedRV());

    // An empty "Main" is enough here: the reload after the video needs a registered screen, and
    // the test just counts the load.
    E().RegisterScreen("Main", [](engine::Engine&) {});
    ZoofoldManager::Ads::SetBackend(std::make_shared<WatchingBackend>());
    // The lion button leaves the scene and the frog button gets a name of its own, so the tap can
    // reach just one button. Both were built with the same name and look, and the test gives them
    // no positions.
    lion.Owner().SetActive(false);
    frog.Owner().SetName("FrogButton");
    Tap("FrogButton");
    EXPECT_FALSE(Find("Frog")->IsLockedRV());
    EXPECT_EQ(ZoofoldManager::InitialAnimal(), Find("Frog")) << "Main reloads showing it first";
    EXPECT_EQ(E().ScreensLoaded(), 1);
    // The last event is compared, so events sent before it during the unlock do not matter here.
    EXPECT_EQ(SentEvents().back(), "animal_rv animal=frog");
}

// What a button shows and does for its animal.
struct ButtonLook {
    std::string background;
    bool badge = false;
    bool interactable = false;
    float iconAlpha = 0;
    std::string number;
    bool clickSelects = false;    // a click raises OnClicked with the animal
    bool clickAsksVideo = false;  // a click requests the "menu_unlock" video
    friend bool operator==(const ButtonLook&, const ButtonLook&) = default;
};

// Reads the visible parts first and then clicks the button once, so the click cannot alter the
// looks that were read. The click has real effects: for a video-locked animal it adds an entry to
// the recorded ad requests.
ButtonLook LookOf(AnimalSelectorButton& b) {
    ButtonLook look{b.background->sprite, b.lockedRVImageOverlay->ActiveSelf(),
                    b.ButtonPart()->interactable, b.Icon()->color.a, b.indexText->text};
    std::vector<Animal*> clicked;
    // The listener writes to a local vector, so it has to be removed before this function returns.
    // Otherwise a later click would reach a vector that no longer exists.
    const auto token = b.OnClicked.Add([&](Animal* a) { clicked.push_back(a); });
    const auto requests = ZoofoldManager::Ads::Requests().size();
    b.ButtonPart()->onClick.Raise();
    b.OnClicked.Remove(token);
    // True for exactly one report of the current animal. A listener left over from an earlier
    // Setup would report twice and make this false.
    look.clickSelects = clicked == std::vector<Animal*>{b.currentAnimal};
    // Compared with the count before the click, since requests from earlier buttons stay in the
    // list.
    look.clickAsksVideo = ZoofoldManager::Ads::Requests().size() == requests + 1;
    return look;
}

// Lets a failed comparison print both looks in words instead of raw bytes.
std::ostream& operator<<(std::ostream& out, const ButtonLook& l) {
    return out << l.background << (l.badge ? " badge" : "")
               << (l.interactable ? " interactable" : " inert") << " alpha " << l.iconAlpha << " \""
               << l.number << "\"" << (l.clickSelects ? " selects" : "")
               << (l.clickAsksVideo ? " asks-video" : "");
}

TEST_F(SelectionButtonTest, AReusedButtonShowsTheNewAnimalAsAFreshButtonWould) {
    Find("Zeagle")->Unlock();
    Find("Zeagle")->LockRV();
    Find("Frog")->LockRV();
    // The pairs cross between plain, hybrid, locked and video-locked animals, several of them in
    // both directions, so whatever the first look switches on or off has to be undone by the
    // second Setup.
    const std::pair<const char*, const char*> cases[] = {
        {"Zeagle", "Lion"}, {"Frog", "Ligle"}, {"Frog", "Tiger"}, {"Tiger", "Lion"},
        {"Lion", "Tiger"},  {"Tiger", "Frog"}, {"Ligle", "Lion"}, {"Lion", "Zeagle"}};
    for (const auto& [before, after] : cases) {
        SCOPED_TRACE(std::string(before) + " then " + after);
        AnimalSelectorButton& fresh = Button();
        fresh.Setup(Find(after), 4);
        AnimalSelectorButton& reused = Button();
        // Both setups use the number 4, so a difference from the fresh button can come from the
        // animal alone.
        reused.Setup(Find(before), 4);
        reused.Setup(Find(after), 4);
        EXPECT_EQ(LookOf(reused), LookOf(fresh));
    }
    AnimalSelectorButton& b = Button();
    b.Setup(Find("Frog"), 4);
    b.Setup(Find("Lion"), 4);
    // Fresh and reused buttons could be wrong in the same way, so one look is also written out: no
    // badge or video request is left from Frog, and a click selects Lion.
    EXPECT_EQ(LookOf(b),
              (ButtonLook{content::sprites::AnimalBase, false, true, 1, "004", true, false}));
}

// Two things can hold a button back, the animal's lock and the button's state. It may be pressed
// when neither does, whichever was set last.
TEST_F(SelectionButtonTest, RefreshNeverMakesALockedOrDisabledButtonInteractable) {
    struct Case {
        const char* animal;
        SelectorButtonState state;
        bool interactable;
    } cases[] = {{"Tiger", SelectorButtonState::Enabled, false},
                 {"Tiger", SelectorButtonState::Highlighted, false},
                 {"Lion", SelectorButtonState::Disabled, false},
                 {"Lion", SelectorButtonState::Highlighted, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.animal);
        AnimalSelectorButton& b = Button();
        b.Setup(Find("Lion"), 1);
        // The state is set while the button shows Lion and has to survive the Setup for the row's
        // animal. Refresh then works out the interaction again from the state and the lock
        // together.
        b.SetButtonState(c.state);
        b.Setup(Find(c.animal), 1);
        b.Refresh();
        EXPECT_EQ(b.ButtonPart()->interactable, c.interactable);
    }
}

TEST_F(SelectionButtonTest, StatesSetInteractionFadeAndDecorations) {
    struct Case {
        SelectorButtonState state;
        bool interactable;
        float alpha;
        bool decorated;
    } cases[] = {{SelectorButtonState::Highlighted, true, 1, true},
                 {SelectorButtonState::Disabled, false, 0.3f, false},
                 {SelectorButtonState::Enabled, true, 1, false}};
    // One button goes through all three states in turn, so each state also has to undo what the
    // one before it set: the decorations after Highlighted, the fade after Disabled.
    AnimalSelectorButton& b = Button();
    b.Setup(Find("Lion"), 1);
    for (const auto& c : cases) {
        b.SetButtonState(c.state);
        EXPECT_EQ(b.state, c.state);
        EXPECT_EQ(b.ButtonPart()->interactable, c.interactable);
        EXPECT_FLOAT_EQ(b.Owner().GetComponent<engine::CanvasGroup>()->alpha, c.alpha);
        EXPECT_EQ(b.FingerPointer->ActiveSelf(), c.decorated);
        EXPECT_EQ(b.Outline->ActiveSelf(), c.decorated);
    }
    // The last row left the button enabled, and a value outside the handled states must leave it
    // that way.
    b.SetButtonState(static_cast<SelectorButtonState>(7));
    EXPECT_TRUE(b.ButtonPart()->interactable) << "an unknown state changes nothing";
}

// ---------------------------------------------------------------- lists

class ButtonListTest : public SelectionButtonTest {
  protected:
    // The filter and the template are set after the component is added, and the list makes its
    // buttons later. Tests therefore run a frame before they read the instances. Lists made in one
    // test share the canvas.
    AnimalSelectorButtonManager& List(AnimalDatabaseFilter filter) {
        if (!canvas) canvas = &engine::UiFactory::CreateCanvas(E()).Owner();
        GameObject& o = E().CreateObject("List", canvas);
        auto& list = o.AddComponent<AnimalSelectorButtonManager>();
        list.filter = filter;
        list.buttonTemplate = content::AnimalButtonTemplate({}, nullptr);
        return list;
    }
    // Joins name and number, so one comparison covers the order, the naming and the numbering: the
    // first base animal reads "Animal:Lion#1".
    static std::vector<std::string> Shown(const AnimalSelectorButtonManager& list) {
        std::vector<std::string> out;
        for (const auto& h : list.instances)
            out.push_back(h->Owner().Name() + "#" + std::to_string(h->index));
        return out;
    }
};

TEST_F(ButtonListTest, ListsTheFilteredAnimalsInOrderNumberedAndNamedForScripts) {
    auto& all = List(AnimalDatabaseFilter::AllAnimals);
    auto& bases = List(AnimalDatabaseFilter::BaseAnimals);
    Frames(1);
    EXPECT_EQ(all.instances.size(), 9u);
    EXPECT_EQ(Shown(bases), (std::vector<std::string>{"Animal:Lion#1", "Animal:Eagle#2",
                                                      "Animal:Zebra#3", "Animal:Frog#4"}));
    // Buttons have to be direct children of their own list. The two lists here show some of the
    // same animals, and a button under the wrong one would be noticed.
    for (const auto& h : all.instances) EXPECT_EQ(h->Owner().Parent(), &all.Owner());
}

TEST_F(ButtonListTest, AMergeAppendsExactlyOneButtonToTheUnlockedList) {
    auto& unlocked = List(AnimalDatabaseFilter::UnlockedAnimals);
    Frames(1);
    const auto before = Shown(unlocked);
    ASSERT_EQ(before.size(), 4u);
    // No frame runs between the merge and the next reading, so the list has to add its button
    // while the merge is reported.
    AnimalDatabase::Merge(Find("Zebra"), Find("Eagle"), true, true);
    auto after = Shown(unlocked);
    ASSERT_EQ(after.size(), 5u);
    // The first four entries are compared with their numbers. Sorting the new animal in among them
    // would shift a number and fail here.
    EXPECT_EQ(std::vector<std::string>(after.begin(), after.begin() + 4), before)
        << "existing buttons keep their numbers";
    EXPECT_EQ(after.back(), "Animal:Zeagle#5") << "appended at the end, not in catalogue order";
}

TEST_F(ButtonListTest, HighlightDisablesOthersAndAddsThePressAction) {
    auto& bases = List(AnimalDatabaseFilter::BaseAnimals);
    Frames(1);
    int pressed = 0;
    bases.Highlight(
        Find("Zebra"), [&] { ++pressed; }, true);
    // The last argument, true, disables the buttons that are not highlighted. The later call
    // passes false, and Eagle stays enabled.
    for (const auto& h : bases.instances)
        EXPECT_EQ(h->state, h->currentAnimal == Find("Zebra") ? SelectorButtonState::Highlighted
                                                              : SelectorButtonState::Disabled);
    // The third base animal is Zebra, so this presses the highlighted button.
    bases.instances[2]->ButtonPart()->onClick.Raise();
    EXPECT_EQ(pressed, 1);
    bases.ClearHighlight(false);
    for (const auto& h : bases.instances) EXPECT_EQ(h->state, SelectorButtonState::Enabled);
    // An empty action is allowed: the highlight then just has nothing extra to run on a press.
    bases.Highlight(Find("Lion"), nullptr, false);
    EXPECT_EQ(bases.instances[1]->state, SelectorButtonState::Enabled);
}

// ---------------------------------------------------------------- merge menu

class MenuTest : public SelectionButtonTest {
  protected:
    // Builds a menu by hand with the parts it changes, and leaves it closed so that Show has to
    // open it. "Merge" is registered because a successful merge loads that screen.
    void SetUp() override {
        SelectionButtonTest::SetUp();
        E().RegisterScreen("Merge", [](engine::Engine&) {});
        GameObject& ui = engine::UiFactory::CreateCanvas(E()).Owner();
        GameObject& o = E().CreateObject("Menu", &ui);
        menu = &o.AddComponent<ZoofoldMenu>();
        auto image = [&](const char* name) {
            return &E().CreateObject(name, &o).AddComponent<engine::RawImage>();
        };
        menu->animalAImage = image("SlotA");
        menu->animalBImage = image("SlotB");
        engine::Button& merge = engine::UiFactory::CreateButton(o, "MergeButton", "Merge");
        menu->MergeButton = &merge.Owner();
        menu->mergeButtonImage = dynamic_cast<engine::Image*>(merge.TargetGraphic());
        // A sprite that is neither of the menu's two, so a test sees whether the menu has really
        // set one.
        menu->mergeButtonImage->sprite = "untouched";
        menu->mergeButtonText = merge.Owner().Find("Label")->GetComponent<engine::Text>();
        menu->noBSelectedOverlay = &E().CreateObject("NoB", &o);
        menu->noMergeOverlay = &E().CreateObject("NoMerge", &o);
        menu->partnerGroup = &E().CreateObject("Partners", &o).AddComponent<engine::CanvasGroup>();
        menu->MergeButtonNormalSprite = "normal";
        menu->AlreadyMergedSprite = "again";
        o.SetActive(false);
    }
    ZoofoldMenu* menu = nullptr;
};

TEST_F(MenuTest, ShowsTheSlotsAndLabelsTheMergeButtonByThePreview) {
    std::vector<Animal*> picked;
    menu->OnAnimalBSelected.Add([&](Animal* b) { picked.push_back(b); });
    // With one slot filled the menu asks for a partner: that overlay is on, the one for hybrids is
    // off, and there is no merge button yet.
    menu->Show(Find("Lion"));
    EXPECT_TRUE(menu->Owner().ActiveSelf());
    EXPECT_EQ(menu->animalAImage->texture, AnimalModelFactory::Icon(E(), "Lion"));
    EXPECT_TRUE(menu->noBSelectedOverlay->ActiveSelf());
    EXPECT_FALSE(menu->noMergeOverlay->ActiveSelf());
    EXPECT_FALSE(menu->MergeButton->ActiveSelf()) << "only with both slots filled";

    // The pair makes Ligle, which is still locked, so the button offers a first merge. The preview
    // must neither unlock it nor send an event.
    menu->SetAnimalB(Find("Eagle"));
    EXPECT_EQ(picked, (std::vector<Animal*>{Find("Eagle")}));
    EXPECT_TRUE(menu->MergeButton->ActiveSelf());
    EXPECT_FALSE(menu->noBSelectedOverlay->ActiveSelf());
    EXPECT_EQ(menu->mergeButtonText->text, "Merge");
    EXPECT_EQ(menu->mergeButtonImage->sprite, "normal");
    EXPECT_FALSE(Find("Ligle")->Unlocked()) << "the preview changes nothing";
    EXPECT_TRUE(SentEvents().empty());

    // The unlock happens outside the menu, so the partner is set again to have the label worked
    // out anew.
    Find("Ligle")->Unlock();
    menu->SetAnimalB(Find("Eagle"));
    EXPECT_EQ(menu->mergeButtonText->text, "Merge Again");
    EXPECT_EQ(menu->mergeButtonImage->sprite, "again");

    menu->SetAnimalB(Find("Frog"));
    EXPECT_FALSE(menu->MergeButton->ActiveSelf()) << "no recipe: no button that only closes";

    // This also follows a "Merge Again", so it shows that both the label and the sprite return to
    // the normal ones.
    menu->SetAnimalB(Find("Lion"));
    EXPECT_EQ(menu->mergeButtonText->text, "Merge") << "the same animal twice is no hybrid";
    EXPECT_EQ(menu->mergeButtonImage->sprite, "normal");
    EXPECT_TRUE(menu->MergeButton->ActiveSelf());

    menu->SetAnimalA(Find("Ligle"));
    EXPECT_TRUE(menu->noMergeOverlay->ActiveSelf()) << "a hybrid in slot A";
    EXPECT_FALSE(menu->MergeButton->ActiveSelf());
}

// A hybrid cannot be merged further, so putting one in slot A clears slot B and closes the partner
// list. A base animal opens the list again.
TEST_F(MenuTest, AHybridInSlotAAsksForNoPartnerAndTakesNone) {
    std::vector<Animal*> picked;
    menu->OnAnimalBSelected.Add([&](Animal* b) { picked.push_back(b); });
    // A closed list has to fail at least one of these: accepting presses, catching touches, or
    // being fully opaque.
    auto partnersOpen = [this] {
        return menu->partnerGroup->interactable && menu->partnerGroup->blocksRaycasts &&
               menu->partnerGroup->alpha == 1.0f;
    };
    // Each row: slot A, slot B picked before it, then what the menu shows.
    struct Case {
        const char* name;
        const char* a;
        const char* earlierB;
        bool hybrid;
    };
    const Case cases[] = {
        {"a base animal alone asks for a partner", "Lion", nullptr, false},
        {"a hybrid alone asks for none", "Ligle", nullptr, true},
        {"a hybrid drops the partner picked before it", "Ligle", "Eagle", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        picked.clear();
        // Every row starts from Lion in slot A, so the hybrid rows show a change from an open
        // partner list to a closed one.
        menu->Show(Find("Lion"));
        if (c.earlierB) menu->SetAnimalB(Find(c.earlierB));
        menu->Show(Find(c.a));
        EXPECT_EQ(menu->noMergeOverlay->ActiveSelf(), c.hybrid);
        EXPECT_EQ(menu->noBSelectedOverlay->ActiveSelf(), !c.hybrid);
        EXPECT_EQ(partnersOpen(), !c.hybrid);
        EXPECT_FALSE(menu->MergeButton->ActiveSelf());
        // Rows without an earlier partner pass trivially. In the last row Eagle was in the slot
        // and must have been dropped by Show.
        EXPECT_EQ(menu->b, nullptr);
        if (c.earlierB) {
            // The earlier partner's preview is told to go.
            EXPECT_EQ(picked, (std::vector<Animal*>{Find(c.earlierB), nullptr}));
        }
        // A pick that reaches the menu anyway changes nothing.
        menu->SetAnimalB(Find("Frog"));
        // The base row takes Frog as its partner. In the hybrid rows slot B stays empty, although
        // the call skips the closed list.
        EXPECT_EQ(menu->b, c.hybrid ? nullptr : Find("Frog"));
        menu->Hide();
    }
    // Back to a base animal: the list opens again.
    menu->Show(Find("Ligle"));
    // Changing slot A directly has to open the list just as a new Show would.
    menu->SetAnimalA(Find("Lion"));
    EXPECT_TRUE(partnersOpen());
    EXPECT_TRUE(menu->noBSelectedOverlay->ActiveSelf());
}

// Eagle comes first here and Lion second, yet the result is still Ligle, so the order does not
// matter to the recipe. The merge scene keeps the order in which the two were picked.
TEST_F(MenuTest, MergeButtonCommitsTheRecipeOpensTheMergeScreenAndCloses) {
    menu->Show(Find("Eagle"));
    menu->SetAnimalB(Find("Lion"));
    menu->TryMerge();
    EXPECT_TRUE(Find("Ligle")->Unlocked());
    EXPECT_EQ(ZoofoldManager::mergeScene_a(), Find("Eagle"));
    EXPECT_EQ(ZoofoldManager::mergeScene_b(), Find("Lion"));
    EXPECT_EQ(ZoofoldManager::mergeScene_merged(), Find("Ligle"));
    EXPECT_EQ(E().ActiveScreen(), "Merge");
    EXPECT_TRUE(ZoofoldManager::ShouldAddPoint().Value());
    // The list is compared whole: the unlock is reported before the merge, and neither event is
    // sent twice.
    EXPECT_EQ(SentEvents(), (std::vector<std::string>{"animal_unlocked animal=ligle",
                                                      "animal_merged animal=ligle"}));
}

TEST_F(MenuTest, APairWithoutRecipeOnlyClosesTheMenu) {
    menu->Show(Find("Lion"));
    menu->SetAnimalB(Find("Frog"));
    // Called directly, because the menu shows no merge button for this pair. The call must clear
    // both slots, load no screen and leave no point to add.
    menu->TryMerge();
    EXPECT_FALSE(menu->Owner().ActiveSelf());
    EXPECT_EQ(menu->a, nullptr);
    EXPECT_EQ(menu->b, nullptr);
    EXPECT_EQ(E().ScreensLoaded(), 0);
    EXPECT_FALSE(ZoofoldManager::ShouldAddPoint().Value());
}

}  // namespace
