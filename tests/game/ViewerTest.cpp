/*
 * Checks how the model viewers turn a chosen animal into a model in the scene, with its height,
 * layer, clip and particles, and how they report the change. The fixture loads a small catalogue
 * and makes viewers whose change events go into one shared list, in order. Tests set a viewer's
 * options first and then run a frame so that it starts with them. Most then call SetAnimal or a
 * slot or index method and compare the model, the events and the log. The last tests exercise the
 * particle switch on its own.
 */
#include <gtest/gtest.h>

#include <glm/geometric.hpp>

#include "engine/scene/Animator.h"
#include "engine/scene/Layers.h"
#include "engine/scene/LodGroup.h"
#include "game/catalogue/ZoofoldManager.h"
#include "game/content/ContentKit.h"
#include "game/merge/ParticleManager.h"
#include "game/view/AnimalModelFactory.h"
#include "game/view/AnimalModelViewer.h"
#include "tests/game/MergeFixture.h"

using namespace zoofold;
using engine::GameObject;

namespace {

// A catalogue whose records carry the world settings the viewers act on.
constexpr const char* WorldCatalogue = R"({"records": [
    {"name": "Lion"},
    {"name": "Eagle", "worldSettings": {"DefaultAnimation": "Fly", "HeightAboveGround": 1.5, "particle": "Wind"},
     "animation": {"IsFlyingType": true}},
    {"name": "Frog", "worldSettings": {"HeightAboveGround": 0.4, "particle": "Water"}},
    {"name": "Ligle", "Craftable": true, "A": "Lion", "B": "Eagle"},
    {"name": "Zebra"}, {"name": "Panda"}],
    "animals": ["Lion", "Eagle", "Frog", "Ligle", "Zebra", "Panda"], "animalListOrder": []})";

// The change list is shared by all viewers of a test. A cleared viewer adds a null to it, so null
// entries are real events.
class ViewerTest : public game_test::MergeFixture {
  protected:
    void SetUp() override {
        MergeFixture::SetUp();
        UseCatalogue(WorldCatalogue);
    }
    // Returns before a frame has run, which leaves the caller time to set options that are read at
    // start. The viewer's own object serves as the anchor for the model.
    template <class V>
    V& Viewer(glm::vec3 at = {0, 0, 0}) {
        GameObject& o = E().CreateObject("Viewer");
        o.GetTransform().localPosition = at;
        auto& v = o.AddComponent<V>();
        v.animalModelTransformParent = &o;
        v.OnAnimalChanged.Add([this](Animal* a) { changes.push_back(a); });
        return v;
    }
    std::vector<Animal*> changes;
};

TEST_F(ViewerTest, ShowsTheModelRaisedOverTheAnchorWithItsClipLayerAndParticles) {
    // The layer name must be defined before the model is shown, because the viewer turns the name
    // into the number 9 at that moment.
    engine::Layers::Of(E()).Define(9, "Showcase");
    auto& viewer = Viewer<AnimalModelViewerBasic>({2, 0, 0});
    viewer.AnimalModelLayer = "Showcase";
    viewer.Owner().GetTransform().localRotation =
        glm::angleAxis(glm::radians(90.0f), glm::vec3(0, 1, 0));
    Frames(1);
    viewer.SetAnimal(Find("Eagle"));
    GameObject* model = viewer.currentAnimalModel.Get();
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(model->Parent(), &viewer.Owner());
    // The anchor's (2, 0, 0) plus the Eagle's HeightAboveGround of 1.5. The anchor's turn of 90
    // degrees does not carry over to the new model, which still faces +z.
    EXPECT_NEAR(glm::length(model->GetTransform().Position() - glm::vec3(2, 1.5f, 0)), 0, 1e-5);
    EXPECT_NEAR(glm::length(model->GetTransform().Forward() - glm::vec3(0, 0, 1)), 0, 1e-5)
        << "neutral rotation in the world";
    viewer.Reiorient();
    EXPECT_NEAR(glm::length(model->GetTransform().Forward() - glm::vec3(1, 0, 0)), 0, 1e-5)
        << "Reiorient turns it back to the anchor's facing";
    EXPECT_EQ(model->Layer(), 9);
    // The layer has to reach the children too, not just the model's root.
    EXPECT_EQ(model->Find("Pivot/Body")->Layer(), 9);
    EXPECT_EQ(model->GetComponent<engine::LodGroup>()->ShownLevel(), 0);
    auto* animator = model->GetComponent<engine::Animator>();
    EXPECT_EQ(animator->CurrentClip()->name, "Fly");
    EXPECT_FLOAT_EQ(animator->speed, 0.5f);
    ParticleManager* particles = ParticleManager::Instance();
    ASSERT_NE(particles, nullptr);
    EXPECT_TRUE(particles->WindParticle->ActiveSelf());
    EXPECT_FALSE(particles->WaterParticle->ActiveSelf());
    EXPECT_EQ(changes, (std::vector<Animal*>{Find("Eagle")}));
}

TEST_F(ViewerTest, ShowingTheSameAnimalAgainDoesNothingAndNoneClearsTheModel) {
    auto& viewer = Viewer<AnimalModelViewerBasic>();
    viewer.IgnoreHeightAboveGround = true;
    Frames(1);
    viewer.SetAnimal(Find("Frog"));
    // A handle, not a plain pointer, so the test can still ask whether the object exists after it
    // has been destroyed.
    engine::Handle<GameObject> first = viewer.currentAnimalModel;
    // The Frog's catalogue height of 0.4 would show up here if the option did not suppress it.
    EXPECT_EQ(first->GetTransform().Position().y, 0) << "height ignored";
    viewer.SetAnimal(Find("Frog"));
    EXPECT_EQ(viewer.currentAnimalModel.Raw(), first.Raw()) << "no new model";
    EXPECT_EQ(changes.size(), 1u) << "no event";
    viewer.SetAnimal(nullptr);
    // Destruction is complete only after a frame, so the old model is checked after this step.
    Frames(1);
    EXPECT_FALSE(first.Exists());
    EXPECT_EQ(viewer.currentAnimalModel.Raw(), nullptr);
    EXPECT_EQ(changes, (std::vector<Animal*>{Find("Frog"), nullptr}));
}

TEST_F(ViewerTest, BasicViewerStartsWithTheRememberedAnimalElseTheFirstUnlockedOnlyWhenAsked) {
    auto& none = Viewer<AnimalModelViewerBasic>();
    none.GetInitialAnimal = true;
    Frames(1);
    EXPECT_EQ(none.currentAnimal, nullptr) << "nothing stored, nothing unlocked";
    EXPECT_TRUE(changes.empty());

    // Panda is unlocked before Frog, yet Frog is expected below: "first" means catalogue order,
    // not the order of unlocking.
    Find("Panda")->Unlock();
    Find("Frog")->Unlock();
    auto& plain = Viewer<AnimalModelViewerBasic>();
    auto& initial = Viewer<AnimalModelViewerBasic>();
    initial.GetInitialAnimal = true;
    Frames(1);
    EXPECT_EQ(initial.currentAnimal, Find("Frog")) << "nothing stored: the first unlocked";

    // Zebra is still locked, while Frog and Panda are not. A remembered animal therefore wins over
    // the unlocked ones without having to be unlocked itself.
    ZoofoldManager::SetInitialAnimal(Find("Zebra"));
    auto& later = Viewer<AnimalModelViewerBasic>();
    later.GetInitialAnimal = true;
    auto& ignoring = Viewer<AnimalModelViewerBasic>();
    Frames(1);
    EXPECT_EQ(later.currentAnimal, Find("Zebra"));
    EXPECT_EQ(ignoring.currentAnimal, nullptr);
    EXPECT_EQ(plain.currentAnimal, nullptr);
    later.UpdateInitialAnimal(Find("Panda"));
    EXPECT_EQ(ZoofoldManager::InitialAnimal(), Find("Panda"));
}

TEST_F(ViewerTest, TrackedSelectionSendsViewAnimal) {
    auto& viewer = Viewer<AnimalModelViewerBasic>();
    Frames(1);
    // The event carries the name in lower case: Lion becomes lion.
    viewer.SetAnimal_TrackEvent(Find("Lion"));
    EXPECT_EQ(SentEvents(), (std::vector<std::string>{"view_animal animal=lion"}));
}

TEST_F(ViewerTest, MergePreviewShowsOnlyAHybridAlreadyMadeAndUnlocksNothing) {
    auto& preview = Viewer<ZoofoldModelViewer>();
    Frames(1);
    // The recipe lists Lion as A and Eagle as B, but the slots are filled the other way round. The
    // pair still makes Ligle once it is unlocked, so the order does not matter.
    preview.SetA(Find("Eagle"));
    EXPECT_EQ(preview.currentAnimal, nullptr) << "one slot: no preview";
    preview.SetB(Find("Lion"));
    EXPECT_EQ(preview.currentAnimal, nullptr) << "a new hybrid waits for its reveal";
    EXPECT_FALSE(Find("Ligle")->Unlocked());
    EXPECT_FALSE(ZoofoldManager::ShouldAddPoint().Value());
    EXPECT_TRUE(SentEvents().empty());

    Find("Ligle")->Unlock();
    // Unlocking does not refresh the preview, and setting the animal a slot already holds is
    // ignored. Slot B has to change to another animal and back to force a new look-up.
    preview.SetB(Find("Frog"));
    preview.SetB(Find("Lion"));
    EXPECT_EQ(preview.currentAnimal, Find("Ligle"));
    preview.SetB(Find("Lion"));
    // One entry also shows that the earlier slot changes raised no event, as the preview was empty
    // before and after them.
    EXPECT_EQ(changes, (std::vector<Animal*>{Find("Ligle")}))
        << "the same slot again refreshes nothing";
    preview.SetB(Find("Frog"));
    EXPECT_EQ(preview.currentAnimal, nullptr) << "no recipe";
    preview.SetB(Find("Eagle"));
    EXPECT_EQ(preview.currentAnimal, nullptr) << "the same animal twice is no hybrid";
}

TEST_F(ViewerTest, IndexViewerWrapsAroundItsList) {
    auto& viewer = Viewer<AnimalViewerByIndex>();
    viewer.Filter = AnimalDatabaseFilter::AllAnimals;
    viewer.AnimalIndex = 5;
    Frames(1);
    EXPECT_EQ(viewer.currentAnimal, Find("Panda"));
    // The base list leaves out Ligle, so it has five entries and Panda moves from index 5 to 4.
    // Next from 4 wraps to 0, and Previous from 0 wraps to 4.
    viewer.Filter = AnimalDatabaseFilter::AllBaseAnimals;  // Lion Eagle Frog Zebra Panda
    viewer.AnimalIndex = 4;
    viewer.Next();
    EXPECT_EQ(viewer.AnimalIndex, 0);
    EXPECT_EQ(viewer.currentAnimal, Find("Lion"));
    viewer.Previous();
    EXPECT_EQ(viewer.AnimalIndex, 4);
    EXPECT_EQ(viewer.currentAnimal, Find("Panda"));
}

TEST_F(ViewerTest, SetAnimationPlaysOnEveryActiveAnimatorAtHalfSpeedAndLogsIt) {
    auto& viewer = Viewer<AnimalModelViewerBasic>();
    Frames(1);
    // Called before any animal is set. It must pass quietly, since there is no animator to play
    // on.
    viewer.SetAnimation("Sit");  // no model: nothing
    viewer.SetAnimal(Find("Lion"));
    viewer.SetAnimation("Sit");
    auto* animator = viewer.currentAnimalModel->GetComponent<engine::Animator>();
    EXPECT_EQ(animator->CurrentClip()->name, "Sit");
    EXPECT_FLOAT_EQ(animator->speed, 0.5f);
    EXPECT_TRUE(LogHas(engine::LogLevel::Info, "Setting Animation of Model:Lion to Sit"));
}

TEST_F(ViewerTest, AMissingModelIsLoggedAndTheChangeStillTold) {
    // Without the builder there is no fallback for an animal that has no registered template, so
    // no model can be made.
    AnimalModelFactory::SetProceduralBuilder(E(), nullptr);
    auto& viewer = Viewer<AnimalModelViewerBasic>();
    Frames(1);
    viewer.SetAnimal(Find("Lion"));
    EXPECT_EQ(viewer.currentAnimalModel.Raw(), nullptr);
    EXPECT_TRUE(LogHas(engine::LogLevel::Error, "No model template 'Models/Lion' for Lion"));
    EXPECT_EQ(changes, (std::vector<Animal*>{Find("Lion")}));

    E().GetResources().RegisterTemplate(
        "Models/Lion", [](engine::Engine& e) { return &e.CreateObject("AuthoredLion"); });
    // The viewer counts Lion as shown even though no model was made, and setting the same animal
    // again does nothing. It is cleared first so that the new template gets used.
    viewer.SetAnimal(nullptr);
    viewer.SetAnimal(Find("Lion"));
    EXPECT_EQ(viewer.currentAnimalModel->Name(), "AuthoredLion") << "a template wins";
}

TEST_F(ViewerTest, ParticleSwitchUsesOneInstanceAndFollowsTheType) {
    struct Case {
        ParticleType type;
        bool water;
        bool wind;
    } cases[] = {{ParticleType::Water, true, false},
                 {ParticleType::Wind, false, true},
                 {ParticleType::None, false, false}};
    // The state carries over between the cases, so every switch must also turn off what the one
    // before turned on.
    for (const auto& c : cases) {
        ParticleManager::SetParticle(c.type);
        ParticleManager* m = ParticleManager::Instance();
        EXPECT_EQ(m->WaterParticle->ActiveSelf(), c.water);
        EXPECT_EQ(m->WindParticle->ActiveSelf(), c.wind);
    }
    EXPECT_EQ(E().FindObjectsOfType<ParticleManager>(true).size(), 1u);
}

TEST_F(ViewerTest, ParticleSwitchAdoptsAnInactiveInstanceOfTheScreen) {
    // The placed manager is inactive and must still be found, or a second one would be made. The
    // drops' own flag is on at first, and ActiveSelf ignores the inactive parent, so the last
    // check passes only if the switch itself turned them off.
    GameObject& placed = E().CreateObject("PlacedParticles");
    auto& manager = placed.AddComponent<ParticleManager>();
    manager.WaterParticle = &E().CreateObject("Drops", &placed);
    placed.SetActive(false);
    ParticleManager::SetParticle(ParticleType::None);
    EXPECT_EQ(ParticleManager::Instance(), &manager);
    EXPECT_FALSE(manager.WaterParticle->ActiveSelf());
}

}  // namespace
