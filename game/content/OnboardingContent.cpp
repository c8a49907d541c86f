#include "game/content/OnboardingContent.h"

#include "engine/ui/UiFactory.h"
#include "game/catalogue/AnimalDatabase.h"
#include "game/content/ContentKit.h"
#include "game/onboarding/OnboardingManager.h"
#include "game/onboarding/OnboardingStep.h"
#include "game/storage/DatabasedVariable.h"
#include "game/ui/Pulse.h"

namespace zoofold::content {

namespace {

using engine::GameObject;
using engine::Handle;

// The first animal the collection offers a new player, and a partner that makes a hybrid the
// player does not have yet; null when the catalogue has no such pair.
struct FirstMerge {
    Animal* a = nullptr;
    Animal* b = nullptr;
};

bool UsableBase(Animal* animal) {
    return animal && !animal->Craftable && animal->Unlocked() && !animal->IsLockedRV();
}

FirstMerge ChooseFirstMerge() {
    for (Animal* a : AnimalDatabase::GetFiltered(AnimalDatabaseFilter::AllAnimals)) {
        if (!UsableBase(a)) continue;
        // The collection shows `a` first: the guide starts there or not at all. A partner for
        // a hybrid not made yet is best; one made already still teaches the merge.
        FirstMerge made;
        for (Animal* hybrid : AnimalDatabase::MergableWith(a)) {
            Animal* partner = hybrid->A == a ? hybrid->B : hybrid->A;
            if (partner == a || !UsableBase(partner)) continue;
            if (!hybrid->Unlocked()) return {a, partner};
            if (!made.a) made = {a, partner};
        }
        return made;
    }
    return {};
}

bool AnyHybridUnlocked() {
    for (Animal* animal : AnimalDatabase::CraftableAnimals())
        if (animal->Unlocked()) return true;
    return false;
}

// Step `step` of `stage` starts the control behind `control`.
template <class Control>
void WireStep(OnboardingStage& stage, std::string data, Handle<Control> control) {
    OnboardingStep& step = stage.steps.emplace_back(std::move(data));
    step.OnStepStart.Add([control](IOnboardingStep& started) {
        if (Control* c = control.Get()) c->OnOnboardingStepStarted(started);
    });
}

// Highlights the continue button of the merge screen while the guide waits for the player to
// come back from the first merge.
class ContinueGuide final : public engine::Component {
  public:
    Handle<UIButton> button;

  protected:
    void OnStart() override {
        if (stage_.Value() != AnimationsStage) return;
        if (UIButton* b = button.Get()) b->OnOnboardingStepStarted(step_);
    }

  private:
    DatabasedVariable<int> stage_{"StageIndex", 0};
    OnboardingStep step_;
};

}  // namespace

HighlightParts AddHighlightParts(GameObject& control, glm::vec2 fingerPosition,
                                 glm::vec2 fingerSize) {
    engine::Image& outline = engine::UiFactory::CreateImage(control, "Outline", palette::Accent);
    outline.sprite = sprites::Outline;
    outline.raycastTarget = false;
    outline.Owner().GetComponent<engine::RectTransform>()->Stretch();
    outline.Owner().SetActive(false);
    auto& swell = outline.Owner().AddComponent<Pulse>();
    swell.period = 0.9f;
    swell.scaleAmplitude = 0.08f;

    engine::Image& finger = engine::UiFactory::CreateImage(control, "FingerPointer");
    finger.sprite = sprites::Finger;
    finger.raycastTarget = false;
    finger.Owner().GetComponent<engine::RectTransform>()->Place({0.5f, 0}, fingerPosition,
                                                                fingerSize);
    finger.Owner().SetActive(false);
    auto& bob = finger.Owner().AddComponent<Pulse>();
    bob.period = 0.9f;
    bob.bob = {0.0f, 18.0f};
    return {&outline.Owner(), &finger.Owner()};
}

UIButton& DecorateForOnboarding(engine::Button& button) {
    GameObject& o = button.Owner();
    UIButton* look = o.GetComponent<UIButton>();
    if (!look) look = &o.AddComponent<UIButton>();
    if (!look->canvasGroup) look->canvasGroup = &o.AddComponent<engine::CanvasGroup>();
    if (look->highlight && look->fingerPointer) return *look;
    // The finger below the button, pointing up at it.
    const HighlightParts parts = AddHighlightParts(o, {0, -40}, {72, 72});
    look->highlight = parts.outline;
    look->fingerPointer = parts.finger;
    return *look;
}

void BuildOnboarding(GameObject& holder, const OnboardingControls& controls) {
    auto& manager = holder.AddComponent<OnboardingManager>();
    // Each stage starts from its first step on every load: the steps follow the screen's state
    // (the partner list only shows once an animal is picked), so a step stored by a run that
    // ended without leaving the screen cannot be resumed half-way.
    manager.StepIndex = 0;
    const FirstMerge pair = ChooseFirstMerge();
    if (!pair.a) return;  // nothing to teach: no stages, the guide is over

    OnboardingStage& merge = manager.stages.emplace_back();
    merge.DebugName = "First merge";
    WireStep(merge, pair.a->name, controls.collection);
    WireStep(merge, pair.b->name, controls.partners);
    if (engine::Button* button = controls.mergeButton.Get())
        WireStep(merge, "", Handle<UIButton>(&DecorateForOnboarding(*button)));

    if (UIButtonGroup* tabs = controls.tabs.Get())
        for (const Handle<engine::Button>& tab : tabs->buttons)
            if (engine::Button* button = tab.Get()) DecorateForOnboarding(*button);
    OnboardingStage& animations = manager.stages.emplace_back();
    animations.DebugName = "Animations";
    WireStep(animations, AnimationsTabData, controls.tabs);

    // A player with merges from before the guide existed knows the game already.
    if (manager.StageIndex.Value() == FirstMergeStage && AnyHybridUnlocked())
        manager.StageIndex = static_cast<int>(manager.stages.size());
}

void GuideContinue(GameObject& holder, engine::Button& proceed) {
    holder.AddComponent<ContinueGuide>().button = &DecorateForOnboarding(proceed);
}

}  // namespace zoofold::content
