/*
 * Builds the main screen in one pass: camera rig and stage, the main canvas with bars, info card,
 * tabs, panels and merge menu, an overlay canvas, and the progress and onboarding objects. Roots
 * start inactive, fields and click handlers are set while they are off, and the final call
 * switches them on in creation order. Handlers hold Handles, so a click whose target is gone does
 * nothing. An animal picked in the collection goes to the stage viewer, the info card, the preview
 * and the merge menu; a partner picked in that menu reaches the preview through the menu's own
 * event.
 */
#include "game/content/MainScreen.h"

#include "engine/scene/Animator.h"
#include "engine/scene/Camera.h"
#include "engine/scene/MeshRenderer.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/GridLayoutGroup.h"
#include "engine/ui/ScrollRect.h"
#include "engine/ui/UiFactory.h"
#include "game/ads/SDKManager.h"
#include "game/catalogue/AnimalDatabase.h"
#include "game/content/AnimalButtonTemplate.h"
#include "game/content/ContentKit.h"
#include "game/content/OnboardingContent.h"
#include "game/offline/SimpleOfflineEarningsManager.h"
#include "game/progress/AnimalProgression.h"
#include "game/progress/LevelUpCanvas.h"
#include "game/progress/ProgressLevel.h"
#include "game/progress/ProgressManager.h"
#include "game/ui/AnimalDataViewer.h"
#include "game/ui/AnimalSelectorButtonManager.h"
#include "game/ui/AnimationButtonManager.h"
#include "game/ui/BackKey.h"
#include "game/ui/GridLayoutGroupSizer.h"
#include "game/ui/MenuShowHide.h"
#include "game/ui/PrivacyPolicyViewer.h"
#include "game/ui/ScreenCoverInset.h"
#include "game/ui/UIButton.h"
#include "game/ui/UIButtonGroup.h"
#include "game/ui/UIPanel.h"
#include "game/ui/ZoofoldMenu.h"
#include "game/view/AnimalModelViewer.h"
#include "game/view/RotateAndZoomCamera.h"

namespace zoofold::content {

namespace {

using engine::GameObject;
using engine::Handle;
using glm::vec2;

// One turn of the rotation hint around its vertical axis every four seconds.
std::shared_ptr<const engine::AnimationClip> RotationIconClip() {
    auto clip = std::make_shared<engine::AnimationClip>();
    clip->name = "RotateYAxis";
    clip->length = 4.0f;
    clip->loop = true;
    // The last key, 360 degrees, is the same pose as the first, so the loop restarts without a
    // visible jump.
    clip->tracks = {engine::TransformTrack{"",
                                           engine::TransformProperty::LocalEulerAngles,
                                           {{0, {0, 0, 0}}, {2, {0, 180, 0}}, {4, {0, 360, 0}}}}};
    return clip;
}

// Calls `f` on the component behind `h` when it still exists.
template <class T, class F>
auto With(Handle<T> h, F f) {
    // The handle is looked up at each call and not when the button is wired, so a component
    // destroyed later turns the click into a no-op. The result takes no arguments, which lets it
    // serve as a click action.
    return [h, f] {
        if (T* c = h.Get()) f(*c);
    };
}

// A vertical scroll list: viewport, and a content rectangle that grows with its grid; the list
// ends above a banner while one shows.
struct ScrollList {
    // The grid's own object, so the caller can add its list component beside the grid. Both
    // pointers refer to objects the engine holds.
    GameObject* content = nullptr;
    engine::GridLayoutGroup* grid = nullptr;
};

// Nests scroll area, viewport and content, then hooks the last two into the ScrollRect. Cell sizes
// are not set here: the caller sets them on the returned grid or adds a component that does.
ScrollList BuildScrollList(GameObject& parent, const std::string& scrollName,
                           const std::string& listName) {
    engine::RectTransform& scrollRect = engine::UiFactory::CreateStretched(parent, scrollName);
    auto& scroll = scrollRect.Owner().AddComponent<engine::ScrollRect>();
    scroll.horizontal = false;
    // Both lists reach down to the bottom of the screen, where the banner strip shows.
    scrollRect.Owner().AddComponent<ScreenCoverInset>();
    engine::RectTransform& viewport =
        engine::UiFactory::CreateStretched(scrollRect.Owner(), "Viewport");
    // Fully transparent, so it draws nothing, yet it gives the pointer something to hit between
    // the buttons and a drag can start there too.
    viewport.Owner().AddComponent<engine::Image>().color = engine::Color{1, 1, 1, 0};
    viewport.Owner().AddComponent<engine::RectMask>();
    // Anchors and pivot lie on the viewport's top edge, so the height set by the fitter grows
    // downwards and the first row stays at the top. With a zero size delta the width is exactly
    // the viewport's, which is why only the vertical fit is switched on below.
    engine::RectTransform& content =
        Rect(viewport.Owner(), listName, {0, 1}, {1, 1}, {0.5f, 1}, {0, 0}, {0, 0});
    auto& grid = content.Owner().AddComponent<engine::GridLayoutGroup>();
    auto& fitter = content.Owner().AddComponent<engine::ContentSizeFitter>();
    fitter.SetVerticalFit(engine::FitMode::PreferredSize);
    scroll.SetViewport(&viewport);
    scroll.SetContent(&content);
    return {&content.Owner(), &grid};
}

engine::Slider& DisplaySlider(GameObject& parent, std::string name, vec2 point, vec2 position,
                              vec2 size) {
    engine::Slider& slider = engine::UiFactory::CreateSlider(parent, std::move(name));
    slider.Owner().GetComponent<engine::RectTransform>()->Place(point, position, size);
    // These sliders only display a value, so the player must not be able to drag them.
    slider.interactable = false;
    return slider;
}

}  // namespace

void BuildMainScreen(engine::Engine& engine) {
    ScreenRoots roots(engine);
    // The SDK glue first: it starts Ravelin before anything asks for an ad.
    roots.Object("SDKManager").AddComponent<SDKManager>();

    // ---------------------------------------------------------------- stage and viewers
    // The orbit rig is the first root, so it is created and started before everything else
    // and hears the viewers' first change. Models face +z; the camera looks back at them from
    // the zoom reference's direction, aimed low so the animal sits above the panels.
    GameObject& rigObject = roots.Object("CameraRig");
    auto& rig = rigObject.AddComponent<RotateAndZoomCamera>();
    GameObject& zoomReference = engine.CreateObject("ZoomReference", &rigObject);
    zoomReference.GetTransform().localPosition = {0, 2.8f, 11};
    GameObject& cameraObject = engine.CreateObject("MainCamera", &rigObject);
    auto& camera = cameraObject.AddComponent<engine::Camera>();
    camera.isMainCamera = true;
    camera.backgroundColor = palette::Backdrop;
    // The starting distance is the length of the reference's offset: the square root of 2.8
    // squared plus 11 squared, about 11.35. Moving the reference therefore changes the distance
    // and the camera's start together.
    rig.distance = glm::length(zoomReference.GetTransform().localPosition);
    cameraObject.GetTransform().localPosition = zoomReference.GetTransform().localPosition;
    rig.lookTargetPosition = {0, RotateAndZoomCamera::AnimalLookOffset, 0};
    // This has to follow the camera's placing, because the direction is worked out from where the
    // camera stands.
    cameraObject.GetTransform().LookAt(rig.lookTargetPosition);

    GameObject& stage = roots.Object("Stage");
    GameObject& ground = engine.CreateObject("Ground", &stage);
    ground.GetTransform().localScale = {30, 1, 30};
    ground.AddComponent<engine::MeshRenderer>("plane", engine::Color{0.55f, 0.78f, 0.45f, 1});
    // The turn hint: a disc under the animal that spins and shows while the player drags.
    GameObject& turnHint = engine.CreateObject("RotationIcon", &stage);
    // Raised by 0.02 so that the flat disc does not lie in the same plane as the ground.
    turnHint.GetTransform().localPosition = {0, 0.02f, 0};
    turnHint.GetTransform().localScale = {3.2f, 0.02f, 3.2f};
    auto& hintDisc =
        turnHint.AddComponent<engine::MeshRenderer>("cylinder", engine::Color{1, 1, 1, 0.55f});
    turnHint.AddComponent<engine::Animator>().AddClip(RotationIconClip());

    GameObject& viewerObject = roots.Object("AnimalViewer");
    auto& standardViewer = viewerObject.AddComponent<AnimalModelViewerBasic>();
    // Set on the stage viewer only; the preview gets its animals from clicks, through SetA and
    // SetB.
    standardViewer.GetInitialAnimal = true;
    standardViewer.animalModelTransformParent = &viewerObject;
    standardViewer.AnimalModelLayer = AnimalLayerName;

    GameObject& previewObject = roots.Object("MergePreviewViewer");
    // Set to the side and further from the camera, so the preview does not stand inside the animal
    // on the stage.
    previewObject.GetTransform().localPosition = {3.5f, 0, -2};
    auto& mergeViewer = previewObject.AddComponent<ZoofoldModelViewer>();
    mergeViewer.animalModelTransformParent = &previewObject;
    mergeViewer.AnimalModelLayer = AnimalLayerName;

    // An object without components, left out of ActivateAll, which the rig receives as its
    // tempTransform.
    GameObject& between = roots.Object("PairMarker", false);
    // The rig must be created first but refers to objects made after it, so its references are
    // filled in here. That is in time, because the rig stays inactive until the end of the build.
    rig.zoomReference = &zoomReference;
    rig.cam = &camera;
    rig.rotationIconRenderer = &hintDisc;
    rig.standardViewer = &standardViewer;
    rig.mergeViewer = &mergeViewer;
    rig.tempTransform = &between;

    // The handlers below outlive this function and may outlive the viewers, so they capture these
    // handles by value instead of references.
    Handle<AnimalModelViewerBasic> viewer(&standardViewer);
    Handle<ZoofoldModelViewer> preview(&mergeViewer);

    // ---------------------------------------------------------------- main canvas
    engine::Canvas& canvas = roots.Canvas("Canvas", 0);
    GameObject& ui = canvas.Owner();

    // Top bar: collection count, level and its slider, privacy button.
    GameObject& top = Rect(ui, "TopBar", {0, 1}, {1, 1}, {0.5f, 1}, {0, 0}, {0, 220}).Owner();
    top.AddComponent<engine::Image>().color = palette::Sheet;
    // Three boxes on the reference width with gaps between them; a wider canvas spreads them.
    GameObject& count = Fixed(top, "CollectionProgress", {0, 1}, {20, -20}, {300, 180}).Owner();
    auto& progression = count.AddComponent<AnimalProgression>();
    progression.Suffix = " collected";
    // AnimalProgression gets no reference to this label or to the bar below, only the object they
    // are children of.
    Label(count, "CollectionCount", "", 36)
        .Owner()
        .GetComponent<engine::RectTransform>()
        ->Place({0.5f, 1}, {0, 0}, {300, 80});
    DisplaySlider(count, "CollectionBar", {0.5f, 0}, {0, 40}, {280, 36});

    GameObject& levelBox = Fixed(top, "LevelBox", {0.5f, 1}, {0, -20}, {400, 180}).Owner();
    engine::Text& currentLevel = Label(levelBox, "CurrentLevelText", "", 48);
    currentLevel.Owner().GetComponent<engine::RectTransform>()->Place({0, 1}, {0, 0}, {80, 90});
    engine::Text& nextLevel = Label(levelBox, "NextLevelText", "", 48);
    nextLevel.Owner().GetComponent<engine::RectTransform>()->Place({1, 1}, {0, 0}, {80, 90});
    // The box is 400 wide: the two level numbers take 80 at each edge, which leaves exactly these
    // 240 in the middle.
    engine::Slider& levelSlider =
        DisplaySlider(levelBox, "LevelSlider", {0.5f, 1}, {0, -25}, {240, 40});
    engine::Text& requirement = Label(levelBox, "NextLevelRequirement", "", 30);
    requirement.Owner().GetComponent<engine::RectTransform>()->Place({0.5f, 0}, {0, 10}, {400, 70});

    // Created without an action, since the privacy viewer it opens does not exist yet; the handler
    // is added once that viewer is built.
    engine::Button& privacyButton = ActionButton(top, "PrivacyButton", "Privacy", nullptr);
    privacyButton.Owner().GetComponent<engine::RectTransform>()->Place({1, 1}, {-20, -20},
                                                                       {160, 90});

    // Info panel: slides in from the right with its toggle.
    Fixed(ui, "InfoShown", {1, 1}, {-20, -240}, {420, 440});
    // The two marker rectangles draw nothing and only give the slide its end positions. Measured
    // from the right edge of the canvas, -20 keeps the card 20 units inside, while 420, the card's
    // own width, puts its left side on that edge and so the whole card outside.
    Fixed(ui, "InfoHidden", {1, 1}, {420, -240}, {420, 440});
    engine::Image& infoImage = Panel(ui, "InfoPanel", palette::Sheet);
    engine::RectTransform& infoRect = *infoImage.Owner().GetComponent<engine::RectTransform>();
    infoRect.Place({1, 1}, {-20, -240}, {420, 440});
    GameObject& info = infoImage.Owner();
    auto& dataViewer = info.AddComponent<AnimalDataViewer>();
    GameObject& nameRow = Fixed(info, "NameRow", {0.5f, 1}, {0, -20}, {380, 70}).Owner();
    engine::Text& animalName = Label(nameRow, "AnimalName", "", 44);
    animalName.bold = true;
    animalName.Owner().GetComponent<engine::RectTransform>()->Stretch();
    GameObject& recipe = Fixed(info, "RecipeGroup", {0.5f, 0}, {0, 20}, {380, 300}).Owner();
    auto& recipeGroup = recipe.AddComponent<engine::CanvasGroup>();
    // The recipe and the merge hint share one place on the card. Both start fully transparent, so
    // neither shows until its alpha is raised.
    recipeGroup.alpha = 0;
    Label(recipe, "RecipeTitle", "Made from", 30)
        .Owner()
        .GetComponent<engine::RectTransform>()
        ->Place({0.5f, 1}, {0, 0}, {380, 60});
    AnimalButtonLook pictureLook{{150, 150}, false, true};
    AnimalSelectorButton& recipeA = BuildAnimalButton(recipe, "RecipeA", pictureLook);
    recipeA.Owner().GetComponent<engine::RectTransform>()->Place({0, 0}, {10, 10}, {150, 150});
    Label(recipe, "Plus", "+", 60)
        .Owner()
        .GetComponent<engine::RectTransform>()
        ->Place({0.5f, 0}, {0, 50}, {60, 80});
    AnimalSelectorButton& recipeB = BuildAnimalButton(recipe, "RecipeB", pictureLook);
    recipeB.Owner().GetComponent<engine::RectTransform>()->Place({1, 0}, {-10, 10}, {150, 150});
    GameObject& hint = Fixed(info, "MergeHintGroup", {0.5f, 0}, {0, 20}, {380, 300}).Owner();
    auto& hintGroup = hint.AddComponent<engine::CanvasGroup>();
    hintGroup.alpha = 0;
    Label(hint, "MergeHint", "A base animal: merge it with a friend!", 30)
        .Owner()
        .GetComponent<engine::RectTransform>()
        ->Stretch();
    dataViewer.AnimalNameText = &animalName;
    dataViewer.selectorButtonA = &recipeA;
    dataViewer.selectorButtonB = &recipeB;
    dataViewer.recipieGroup = &recipeGroup;
    dataViewer.mergeGroup = &hintGroup;
    // Switches both pictures on themselves, so whether they are seen depends only on the group and
    // the card around them.
    recipeA.Owner().SetActive(true);
    recipeB.Owner().SetActive(true);
    Handle<AnimalDataViewer> infoPanel(&dataViewer);
    // The card always describes the animal on the stage, however it got there.
    standardViewer.OnAnimalChanged.Add([infoPanel](Animal* animal) {
        if (AnimalDataViewer* d = infoPanel.Get()) d->SetAnimal(animal);
    });

    auto& slide = info.AddComponent<MenuShowHide>();
    // Must agree with where the card was placed above, which is the same position as InfoShown.
    slide.Show = true;
    slide.mover = &infoRect;
    // The markers are found by name, so the names here and where they are created must stay the
    // same.
    slide.ShowPosition = ui.Find("InfoShown")->GetComponent<engine::RectTransform>();
    slide.HidePosition = ui.Find("InfoHidden")->GetComponent<engine::RectTransform>();
    slide.MoveSpeed = 2400;
    engine::Button& infoToggle = ActionButton(ui, "InfoToggle", "Info", nullptr);
    infoToggle.Owner().GetComponent<engine::RectTransform>()->Place({1, 1}, {-20, -700}, {150, 80});
    engine::Image& showIcon = engine::UiFactory::CreateImage(infoToggle.Owner(), "ShowIcon");
    showIcon.sprite = sprites::Hide;
    // The icon lies on top of the button and has to let the press through to it. The other icons
    // on buttons do the same.
    showIcon.raycastTarget = false;
    showIcon.Owner().GetComponent<engine::RectTransform>()->Place({0, 0.5f}, {6, 0}, {30, 30});
    engine::Image& hideIcon = engine::UiFactory::CreateImage(infoToggle.Owner(), "HideIcon");
    hideIcon.sprite = sprites::Show;
    hideIcon.raycastTarget = false;
    hideIcon.Owner().GetComponent<engine::RectTransform>()->Place({0, 0.5f}, {6, 0}, {30, 30});
    slide.showImage = &showIcon;
    slide.hideImage = &hideIcon;
    infoToggle.onClick.Add(With(Handle<MenuShowHide>(&slide), [](MenuShowHide& m) { m.Toggle(); }));

    // Tabs over the two panels.
    GameObject& tabs = Rect(ui, "Tabs", {0, 0}, {1, 0}, {0.5f, 0}, {0, 900}, {0, 100}).Owner();
    auto& tabGroup = tabs.AddComponent<UIButtonGroup>();
    tabGroup.SelectOnStart = true;
    tabGroup.InitialSelection = 0;
    const char* tabNames[] = {"CollectionTab", "AnimationsTab"};
    const char* tabLabels[] = {"Collection", "Animations"};
    for (int i = 0; i < 2; ++i) {
        engine::Button& tab = ActionButton(tabs, tabNames[i], tabLabels[i], nullptr);
        // Each tab spans half of the bar: tab 0 runs from 0 to 0.5 and tab 1 from 0.5 to 1. The
        // zero size delta below makes it fill that span exactly. A third tab would need another
        // fraction as well as a new loop bound.
        tab.Owner().GetComponent<engine::RectTransform>()->SetAnchors(
            {0.5f * static_cast<float>(i), 0}, {0.5f * static_cast<float>(i + 1), 1});
        tab.Owner().GetComponent<engine::RectTransform>()->SetSizeDelta({0, 0});
        tab.transition = engine::Transition::SpriteSwap;
        tab.spriteState.selectedSprite = sprites::ButtonSelected;
        auto& look = tab.Owner().AddComponent<UIButton>();
        look.canvasGroup = &tab.Owner().AddComponent<engine::CanvasGroup>();
        tabGroup.buttons.emplace_back(&tab);
    }

    // The strip is 900 high and the tab bar starts at 900, so the tabs sit directly on it. The two
    // numbers have to change together.
    GameObject& panels = Rect(ui, "Panels", {0, 0}, {1, 0}, {0.5f, 0}, {0, 0}, {0, 900}).Owner();
    auto& selector = panels.AddComponent<UIPanelSelector>();
    // The tab's index is used as the panel's index: 0 opens the collection and 1 the animations.
    // The order of tabNames must therefore match the order of selector.panels, which is filled
    // once both panels exist.
    tabGroup.OnButtonSelected.Add([h = Handle<UIPanelSelector>(&selector)](int index) {
        if (UIPanelSelector* s = h.Get()) s->Select(index);
    });

    // Panel 0: the collection, every animal in catalogue order.
    engine::Image& collectionPanel = Panel(panels, "CollectionPanel", palette::Backdrop);
    collectionPanel.Owner().GetComponent<engine::RectTransform>()->Stretch();
    collectionPanel.Owner().AddComponent<UIPanel>();
    ScrollList collection =
        BuildScrollList(collectionPanel.Owner(), "CollectionScroll", "Collection");
    // No cell size is set here for this grid, unlike the partner grid; that is left to the sizer,
    // which gets the canvas rectangle to work from.
    auto& sizer = collection.content->AddComponent<GridLayoutGroupSizer>();
    sizer.canvas = ui.GetComponent<engine::RectTransform>();
    auto& collectionList = collection.content->AddComponent<AnimalSelectorButtonManager>();
    collectionList.filter = AnimalDatabaseFilter::AllAnimals;
    collectionList.rebuildOrder = {collection.content->GetComponent<engine::RectTransform>()};

    // Panel 1: the clips of the animal shown.
    engine::Image& animationsPanel = Panel(panels, "AnimationsPanel", palette::Backdrop);
    animationsPanel.Owner().GetComponent<engine::RectTransform>()->Stretch();
    animationsPanel.Owner().AddComponent<UIPanel>();
    auto& clipGrid = animationsPanel.Owner().AddComponent<engine::GridLayoutGroup>();
    clipGrid.SetCellSize({300, 160});
    clipGrid.SetSpacing({40, 40});
    clipGrid.SetPadding({60, 60, 80, 40});
    clipGrid.SetConstraint(engine::GridConstraint::FixedColumnCount);
    // Six buttons in three columns make two rows. Three cells of 300 with two gaps of 40 take 980
    // units of width, before the padding.
    clipGrid.SetConstraintCount(3);
    // On the panels' parent, which is active from the start: the run button's label follows the
    // viewer while the panel is closed.
    auto& clips = panels.AddComponent<AnimationButtonManager>();
    clips.modelViewerReference = viewer;
    Handle<AnimationButtonManager> clipButtons(&clips);
    ActionButton(animationsPanel.Owner(), "IdleButton", "Idle",
                 With(clipButtons, [](AnimationButtonManager& m) { m.PlayIdleAnimation(); }));
    engine::Button& runButton =
        ActionButton(animationsPanel.Owner(), "RunButton", "Run",
                     With(clipButtons, [](AnimationButtonManager& m) { m.PlayRunAnimation(); }));
    engine::Image& runIcon = engine::UiFactory::CreateImage(runButton.Owner(), "RunIcon");
    runIcon.sprite = sprites::Run;
    runIcon.raycastTarget = false;
    runIcon.Owner().GetComponent<engine::RectTransform>()->Place({0, 0.5f}, {10, 0}, {60, 60});
    engine::Image& flyIcon = engine::UiFactory::CreateImage(runButton.Owner(), "FlyIcon");
    flyIcon.sprite = sprites::Fly;
    flyIcon.raycastTarget = false;
    // The run and fly icons share one spot on the button, so only one may be enabled at a time.
    // Run is the starting state, which matches the button's first label.
    flyIcon.SetEnabled(false);
    flyIcon.Owner().GetComponent<engine::RectTransform>()->Place({0, 0.5f}, {10, 0}, {60, 60});
    clips.RunImage = &runIcon;
    clips.FlyImage = &flyIcon;
    // The button's text is a child made by the factory and is looked up by its name, \"Label\".
    // The merge button's text is fetched in the same way.
    clips.runOrFlyText = runButton.Owner().Find("Label")->GetComponent<engine::Text>();
    ActionButton(animationsPanel.Owner(), "SitButton", "Sit",
                 With(clipButtons, [](AnimationButtonManager& m) { m.PlaySitAnimation(); }));
    ActionButton(animationsPanel.Owner(), "SpinButton", "Spin",
                 With(clipButtons, [](AnimationButtonManager& m) { m.PlaySpinAnimation(); }));
    ActionButton(animationsPanel.Owner(), "RollButton", "Roll",
                 With(clipButtons, [](AnimationButtonManager& m) { m.PlayRollAnimation(); }));
    ActionButton(animationsPanel.Owner(), "BounceButton", "Bounce",
                 With(clipButtons, [](AnimationButtonManager& m) { m.PlayBounceAnimation(); }));
    selector.panels = {&collectionPanel.Owner(), &animationsPanel.Owner()};

    // ---------------------------------------------------------------- merge menu
    engine::Image& menuImage = Panel(ui, "MergeMenu", palette::CoverSheet);
    // Square corners: the sheet spans the screen and hides the tabs under it completely.
    menuImage.sprite.clear();
    menuImage.Owner().GetComponent<engine::RectTransform>()->SetAnchors({0, 0}, {1, 0});
    menuImage.Owner().GetComponent<engine::RectTransform>()->SetPivot({0.5f, 0});
    menuImage.Owner().GetComponent<engine::RectTransform>()->SetAnchoredPosition({0, 0});
    // The height of 1000 is the panels' 900 plus the tabs' 100, so the sheet covers both. If
    // either height changes, this one must follow.
    menuImage.Owner().GetComponent<engine::RectTransform>()->SetSizeDelta({0, 1000});
    GameObject& menuObject = menuImage.Owner();
    auto& menu = menuObject.AddComponent<ZoofoldMenu>();
    Handle<ZoofoldMenu> mergeMenu(&menu);
    Label(menuObject, "MenuTitle", "Merge", 44)
        .Owner()
        .GetComponent<engine::RectTransform>()
        ->Place({0.5f, 1}, {0, -10}, {400, 70});
    // Makes one picture slot; `x` is the offset of its centre from the middle of the menu. The
    // slots are display only, so they do not catch the pointer.
    auto slot = [&](const char* name, float x) -> engine::RawImage& {
        engine::RectTransform& rt = Fixed(menuObject, name, {0.5f, 1}, {x, -90}, {200, 200});
        auto& image = rt.Owner().AddComponent<engine::RawImage>();
        image.raycastTarget = false;
        return image;
    };
    // Slot A reaches from -430 to -230 and slot B from -100 to 100. The gap between them has its
    // middle at -165, which is where the plus sign goes.
    menu.animalAImage = &slot("SlotA", -330);
    Label(menuObject, "SlotPlus", "+", 70)
        .Owner()
        .GetComponent<engine::RectTransform>()
        ->Place({0.5f, 1}, {-165, -150}, {80, 90});
    menu.animalBImage = &slot("SlotB", 0);
    engine::Text& noB = Label(menuObject, "NoBSelected", "Pick a partner below", 30);
    noB.Owner().GetComponent<engine::RectTransform>()->Place({0.5f, 1}, {0, -160}, {220, 80});
    menu.noBSelectedOverlay = &noB.Owner();
    engine::Text& noMerge = Label(menuObject, "NoMerge", "Hybrids do not merge again", 30);
    noMerge.Owner().GetComponent<engine::RectTransform>()->Place({0.5f, 1}, {-330, -300},
                                                                 {380, 90});
    // This text and the merge button start hidden while the pick-a-partner text is left on, which
    // together is the state before a partner is chosen.
    noMerge.Owner().SetActive(false);
    menu.noMergeOverlay = &noMerge.Owner();
    engine::Button& mergeButton = ActionButton(
        menuObject, "MergeButton", "Merge", With(mergeMenu, [](ZoofoldMenu& m) { m.TryMerge(); }));
    mergeButton.Owner().GetComponent<engine::RectTransform>()->Place({0.5f, 1}, {330, -140},
                                                                     {280, 120});
    mergeButton.Owner().SetActive(false);
    menu.MergeButton = &mergeButton.Owner();
    // Null if the button's graphic is not an Image.
    menu.mergeButtonImage = dynamic_cast<engine::Image*>(mergeButton.TargetGraphic());
    menu.mergeButtonText = mergeButton.Owner().Find("Label")->GetComponent<engine::Text>();
    // The menu gets both sprite ids along with the image they belong to. Until it applies one, the
    // button wears the common sprite that ActionButton gave it.
    menu.MergeButtonNormalSprite = sprites::Merge;
    menu.AlreadyMergedSprite = sprites::MergeAgain;
    // Shared by the close button and the back key, so both ways out also empty the preview. The
    // clearing is done here because the menu is given no reference to the preview viewer.
    auto closeMenu = [mergeMenu, preview] {
        if (ZoofoldMenu* m = mergeMenu.Get()) m->Hide();
        if (ZoofoldModelViewer* p = preview.Get()) {
            p->SetA(nullptr);
            p->SetB(nullptr);
        }
    };
    ActionButton(menuObject, "CloseMenuButton", "Close", closeMenu)
        .Owner()
        .GetComponent<engine::RectTransform>()
        ->Place({1, 1}, {-20, -20}, {140, 80});
    // The partner list's buttons call SetAnimalB on the menu and do not touch the preview. Slot B
    // of the preview is filled by this event, so it follows what the menu announces and not the
    // raw click.
    menu.OnAnimalBSelected.Add([preview](Animal* b) {
        if (ZoofoldModelViewer* p = preview.Get()) p->SetB(b);
    });

    // Partners: the unlocked base animals.
    GameObject& partnerArea =
        Rect(menuObject, "PartnerArea", {0, 0}, {1, 0}, {0.5f, 0}, {0, 20}, {0, 620}).Owner();
    // One group over the whole partner area lets the menu act on the list as a unit instead of
    // button by button.
    menu.partnerGroup = &partnerArea.AddComponent<engine::CanvasGroup>();
    ScrollList partners = BuildScrollList(partnerArea, "PartnerScroll", "PartnerList");
    // The cell matches the 150 by 150 look passed to the partner button template below; change
    // both together.
    partners.grid->SetCellSize({150, 150});
    partners.grid->SetSpacing({24, 24});
    partners.grid->SetPadding({30, 30, 20, 20});
    // As many columns as the width holds, centred.
    partners.grid->SetConstraint(engine::GridConstraint::Flexible);
    partners.grid->SetChildAlignment(engine::TextAnchor::UpperCenter);
    auto& partnerList = partners.content->AddComponent<AnimalSelectorButtonManager>();
    partnerList.filter = AnimalDatabaseFilter::BaseAnimals;
    partnerList.rebuildOrder = {partners.content->GetComponent<engine::RectTransform>()};
    partnerList.buttonTemplate =
        AnimalButtonTemplate({{150, 150}, false, false}, [mergeMenu](AnimalSelectorButton& b) {
            // The wiring is handed to the template as a function that receives the button, so no
            // button has to exist at this point.
            b.OnClicked.Add([mergeMenu](Animal* animal) {
                if (ZoofoldMenu* m = mergeMenu.Get()) m->SetAnimalB(animal);
            });
        });
    // ActivateAll switches on roots only, so this child stays closed until it is opened, as a
    // click in the collection does through Show.
    menuObject.SetActive(false);

    // The collection's wiring: show the animal, describe it, and put it into slot A.
    collectionList.buttonTemplate =
        AnimalButtonTemplate({}, [viewer, infoPanel, preview, mergeMenu](AnimalSelectorButton& b) {
            // One click feeds four places, and each handle is checked on its own, so a missing
            // target does not stop the others. The template is set this late because the handler
            // needs the menu and the info card, which are built after or beside the list.
            b.OnClicked.Add([viewer, infoPanel, preview, mergeMenu](Animal* animal) {
                if (AnimalModelViewerBasic* v = viewer.Get()) v->SetAnimal_TrackEvent(animal);
                // The viewer's change event also feeds the card. This direct call sets it without
                // relying on the viewer to raise that event.
                if (AnimalDataViewer* d = infoPanel.Get()) d->SetAnimal(animal);
                if (ZoofoldModelViewer* p = preview.Get()) p->SetA(animal);
                if (ZoofoldMenu* m = mergeMenu.Get()) m->Show(animal);
            });
        });
    // A click on a recipe picture shows that parent on the stage and on the card. Unlike a click
    // in the collection, it leaves the preview and the merge menu alone.
    auto showParent = [viewer, infoPanel](AnimalSelectorButton& picture) {
        picture.OnClicked.Add([viewer, infoPanel](Animal* animal) {
            if (AnimalModelViewerBasic* v = viewer.Get()) v->SetAnimal_TrackEvent(animal);
            if (AnimalDataViewer* d = infoPanel.Get()) d->SetAnimal(animal);
        });
    };
    showParent(recipeA);
    showParent(recipeB);

    // ---------------------------------------------------------------- overlays
    engine::Canvas& overlay = roots.Canvas("OverlayCanvas", 10);
    GameObject& overlayUi = overlay.Owner();

    engine::Image& levelUpShade = Shade(overlayUi, "LevelUpPanel");
    GameObject& levelUp = levelUpShade.Owner();
    auto& levelUpCanvas = levelUp.AddComponent<LevelUpCanvas>();
    Handle<LevelUpCanvas> levelUpPanel(&levelUpCanvas);
    GameObject& card = Panel(levelUp, "LevelUpCard", palette::Sheet).Owner();
    card.GetComponent<engine::RectTransform>()->Place({0.5f, 0.5f}, {0, 0}, {820, 980});
    Label(card, "LevelUpTitle", "Level up!", 64)
        .Owner()
        .GetComponent<engine::RectTransform>()
        ->Place({0.5f, 1}, {0, -30}, {700, 100});
    engine::Text& levelText = Label(card, "LevelText", "", 120);
    levelText.Owner().GetComponent<engine::RectTransform>()->Place({0.5f, 1}, {0, -140},
                                                                   {400, 150});
    AnimalSelectorButton& reward =
        BuildAnimalButton(card, "RewardPicture", {{320, 320}, false, true});
    reward.Owner().GetComponent<engine::RectTransform>()->Place({0.5f, 0.5f}, {0, -20}, {320, 320});
    reward.Owner().SetActive(true);
    engine::Text& rewardName = Label(card, "RewardName", "", 48);
    rewardName.Owner().GetComponent<engine::RectTransform>()->Place({0.5f, 0}, {0, 200}, {700, 80});
    engine::Button& claim = ActionButton(card, "ClaimButton", "Claim with a video",
                                         With(levelUpPanel, [](LevelUpCanvas& p) { p.Claim(); }));
    // Claim and Continue have the same position and size, so only one of them can be of use at a
    // time. LevelUpCanvas receives both objects to switch between them.
    claim.Owner().GetComponent<engine::RectTransform>()->Place({0.5f, 0}, {0, 50}, {460, 120});
    engine::Button& proceed =
        ActionButton(card, "ContinueButton", "Continue",
                     With(levelUpPanel, [](LevelUpCanvas& p) { p.Continue(); }));
    proceed.Owner().GetComponent<engine::RectTransform>()->Place({0.5f, 0}, {0, 50}, {460, 120});
    levelUpCanvas.levelText = &levelText;
    levelUpCanvas.claimButton = &claim.Owner();
    levelUpCanvas.continueButton = &proceed.Owner();
    levelUpCanvas.animalNameText = &rewardName;
    // Passing a function keeps LevelUpCanvas independent of the picture widget: the animal and
    // index go straight on to Setup, and nothing happens if the picture is gone.
    levelUpCanvas.animalDisplay = [picture = Handle<AnimalSelectorButton>(&reward)](Animal* animal,
                                                                                    int index) {
        if (AnimalSelectorButton* b = picture.Get()) b->Setup(animal, index);
    };
    // Hidden on its own flag, so switching on the overlay canvas at the end does not open the
    // panel.
    levelUp.SetActive(false);

    engine::Image& privacyShade = Shade(overlayUi, "PrivacyPanel");
    GameObject& privacyCard = Panel(privacyShade.Owner(), "PrivacyCard", palette::Sheet).Owner();
    privacyCard.GetComponent<engine::RectTransform>()->Place({0.5f, 0.5f}, {0, 0}, {760, 620});
    // The component sits on the overlay canvas and not on the panel it controls, so it stays
    // active while that panel is closed.
    auto& privacy = overlayUi.AddComponent<PrivacyPolicyViewer>();
    privacy.panel = &privacyShade.Owner();
    Handle<PrivacyPolicyViewer> links(&privacy);
    ActionButton(privacyCard, "PrivacyPolicyButton", "Privacy policy",
                 With(links, [](PrivacyPolicyViewer& p) { p.OpenPrivacyPolicy(); }))
        .Owner()
        .GetComponent<engine::RectTransform>()
        ->Place({0.5f, 1}, {0, -60}, {560, 120});
    ActionButton(privacyCard, "TermsButton", "Terms of service",
                 With(links, [](PrivacyPolicyViewer& p) { p.OpenTermsOfService(); }))
        .Owner()
        .GetComponent<engine::RectTransform>()
        ->Place({0.5f, 1}, {0, -220}, {560, 120});
    ActionButton(privacyCard, "ClosePrivacyButton", "Close",
                 With(links, [](PrivacyPolicyViewer& p) { p.Hide(); }))
        .Owner()
        .GetComponent<engine::RectTransform>()
        ->Place({0.5f, 0}, {0, 50}, {300, 110});
    privacyShade.Owner().SetActive(false);
    privacyButton.onClick.Add(With(links, [](PrivacyPolicyViewer& p) { p.Show(); }));

    // The back key closes what is on top: the overlays, then the merge menu. On the level-up
    // panel it takes the reward as the continue button does.
    auto isActive = [](GameObject& o) {
        // A destroyed object counts as closed, and so does one whose parent is inactive even if
        // its own flag is on.
        return [h = Handle<GameObject>(&o)] { return h && h->ActiveInHierarchy(); };
    };
    auto& back = overlayUi.AddComponent<BackKey>();
    // Each entry pairs a test for being open with the action that closes it. The entries stand in
    // order of precedence, topmost first, so a new overlay that can cover the merge menu belongs
    // before it.
    back.closers = {
        {isActive(levelUp), With(levelUpPanel, [](LevelUpCanvas& p) { p.Continue(); })},
        {isActive(privacyShade.Owner()), With(links, [](PrivacyPolicyViewer& p) { p.Hide(); })},
        {isActive(menuObject), closeMenu},
    };

    // ---------------------------------------------------------------- progress
    GameObject& progressObject = roots.Object("ProgressManager");
    auto& progress = progressObject.AddComponent<ProgressManager>();
    // The ladder names catalogue animals; without a catalogue the game cannot run anyway.
    if (AnimalDatabase::Instance()) {
        // The ladder is read anew each time the screen is built, since the start-up check keeps
        // only the error text. On failure the error is logged, the manager takes whatever levels
        // the load returned, and the build goes on.
        ProgressLadderLoad ladder = ProgressLadder::Load(engine.GetResources());
        if (!ladder.Ok()) engine.Log().Error(ladder.error);
        progress.levels = std::move(ladder.levels);
    }
    // The manager drives the level widgets of the top bar and the level-up panel, so all of them
    // have to be built before this point.
    progress.canvas = levelUpPanel;
    progress.slider = &levelSlider;
    progress.currentLevelText = &currentLevel;
    progress.nextLevelText = &nextLevel;
    progress.nextLevelRequirementDescription = &requirement;

    // ---------------------------------------------------------------- time away
    // Measured while "Main" is up; no handler grants anything yet.
    roots.Object("OfflineEarnings").AddComponent<SimpleOfflineEarningsManager>();

    // ---------------------------------------------------------------- onboarding
    BuildOnboarding(roots.Object("Onboarding"),
                    {&collectionList, &partnerList, &mergeButton, &tabGroup});

    // What covers the stage, for the orbit rig's framing.
    for (const char* name : {"TopBar", "InfoPanel", "InfoToggle", "Tabs", "Panels", "MergeMenu"})
        rig.uiCover.emplace_back(ui.Find(name)->GetComponent<engine::RectTransform>());

    // This must stay the last step. Everything above is wired while the roots are off, and a root
    // created after this call would remain inactive.
    roots.ActivateAll();
}

}  // namespace zoofold::content
