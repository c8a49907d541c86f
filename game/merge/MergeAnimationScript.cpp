/*
 * Builds the merge sequence when the component starts and runs it as a chain. Begin hooks each
 * entry to the completion of the one before and plays the first; each later step is then started
 * by its predecessor's OnComplete through a CInvoker delay. OnStart must have run before Begin,
 * which otherwise finds an empty list. The cancel flag lives in the engine's state, so timed steps
 * and the screen's exit reach it without a script instance.
 */
#include "game/merge/MergeAnimationScript.h"

#include "engine/core/Engine.h"
#include "game/scheduler/CInvoker.h"

namespace zoofold {

namespace {

struct MergeSequenceState {
    bool cancelAnimation = false;
};

}  // namespace

bool& MergeAnimationScript::cancelAnimation() {
    return engine::Engine::Get().State<MergeSequenceState>().cancelAnimation;
}

void MergeAnimationScript::SetAnimal(Animal* animal) {
    if (Animation_ViewAnimal* step = animalViewer.Get()) step->animal = animal;
}

void MergeAnimationScript::OnStart() {
    // Leaving the merge screen sets this flag; left set, it would end a timed step of the next
    // visit after its first frame, without completion.
    cancelAnimation() = false;
    auto together = [this](engine::Handle<ScriptedAnimation> first,
                           engine::Handle<ScriptedAnimation> second) {
        auto& group = Owner().AddComponent<Animation_RunSimultaneously>();
        group.animations = {std::move(first), std::move(second)};
        return engine::Handle<ScriptedAnimation>(&group);
    };
    animationSequence.clear();
    animationSequence.push_back({scaleUpAnimationA, 0});
    animationSequence.push_back({enableMagic, 0});
    animationSequence.push_back({together(scaleUpAnimationB, rotateCamera), 0});
    animationSequence.push_back({turnOffMagic, 0});
    animationSequence.push_back({together(playEggShake, rotateCamera2), 0});
    animationSequence.push_back({enableCrackedEgg, 0});
    animationSequence.push_back({eggCrack, 0});
    animationSequence.push_back({destroyShell, 0});
    animationSequence.push_back({animalViewer, 0});
    animationSequence.push_back({cameraBoom, 0});
    animationSequence.push_back({showCanvas, 0});
    // The delay belongs to the entry it precedes: the button step plays 2 seconds after showCanvas
    // completes.
    animationSequence.push_back({showContinueButton, ContinueButtonDelay});
}

void MergeAnimationScript::Begin() {
    for (std::size_t i = 1; i < animationSequence.size(); ++i) {
        ScriptedAnimation* previous = animationSequence[i - 1].animation.Get();
        // An empty handle has no completion to hook, so the entries after it are not reached.
        if (!previous) continue;
        previous->OnComplete.Add([next = animationSequence[i]] {
            CInvoker::InvokeDelayed(
                [step = next.animation] {
                    if (ScriptedAnimation* s = step.Get()) s->Play();
                },
                next.delay);
        });
    }
    if (!animationSequence.empty())
        if (ScriptedAnimation* first = animationSequence.front().animation.Get()) first->Play();
}

void MergeAnimationScript::OnUpdate() {
    engine::Engine& engine = GetEngine();
    if (!engine.App().IsMobilePlatform() && engine.GetInput().KeyPressedThisFrame("Space")) Begin();
}

}  // namespace zoofold
