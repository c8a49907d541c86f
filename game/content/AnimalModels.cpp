#include "game/content/AnimalModels.h"

#include <set>
#include <string>

#include "engine/scene/Animator.h"
#include "engine/scene/Layers.h"
#include "engine/scene/LodGroup.h"
#include "engine/scene/MeshRenderer.h"
#include "game/content/ContentKit.h"

namespace zoofold::content {

namespace {

using engine::TransformProperty;

std::uint32_t Hash(std::string_view text) {
    std::uint32_t h = 2166136261u;
    for (unsigned char c : text) h = (h ^ c) * 16777619u;
    return h;
}

engine::Color ColourOf(std::string_view name) {
    const std::uint32_t h = Hash(name);
    auto channel = [h](int shift) {
        return 0.35f + static_cast<float>((h >> shift) & 0xff) / 255.0f * 0.6f;
    };
    return {channel(0), channel(8), channel(16), 1.0f};
}

engine::Color Mix(engine::Color p, engine::Color q) {
    return {(p.r + q.r) * 0.5f, (p.g + q.g) * 0.5f, (p.b + q.b) * 0.5f, 1.0f};
}

engine::GameObject& Part(engine::GameObject& parent, std::string name, std::string mesh,
                         engine::Color colour, glm::vec3 position, glm::vec3 scale) {
    engine::GameObject& o = parent.GetEngine().CreateObject(std::move(name), &parent);
    o.GetTransform().localPosition = position;
    o.GetTransform().localScale = scale;
    o.AddComponent<engine::MeshRenderer>(std::move(mesh), colour);
    return o;
}

engine::TransformTrack Track(std::string path, TransformProperty property,
                             std::initializer_list<engine::Vector3Key> keys) {
    return engine::TransformTrack{std::move(path), property, keys};
}

enum class Motion { Idle, Run, Fly, Sit, Spin, Bounce, Roll };

Motion MotionOf(std::string_view name) {
    auto has = [name](std::string_view word) { return name.find(word) != std::string_view::npos; };
    if (has("Run")) return Motion::Run;
    if (has("Fly")) return Motion::Fly;
    if (has("Sit")) return Motion::Sit;
    if (has("Spin")) return Motion::Spin;
    if (has("Bounce")) return Motion::Bounce;
    if (has("Roll")) return Motion::Roll;
    return Motion::Idle;
}

}  // namespace

std::shared_ptr<const engine::AnimationClip> AnimalClip(std::string_view name) {
    auto clip = std::make_shared<engine::AnimationClip>();
    clip->name = std::string(name);
    const auto P = TransformProperty::LocalPosition;
    const auto R = TransformProperty::LocalEulerAngles;
    const auto S = TransformProperty::LocalScale;
    switch (MotionOf(name)) {
        case Motion::Idle:
            clip->length = 2.0f;
            clip->loop = true;
            clip->tracks = {
                Track("Pivot/Body", P, {{0, {0, 1.0f, 0}}, {1, {0, 1.06f, 0}}, {2, {0, 1.0f, 0}}}),
                Track("Pivot/Head", P,
                      {{0, {0, 1.6f, 1.0f}}, {1, {0, 1.68f, 1.0f}}, {2, {0, 1.6f, 1.0f}}})};
            break;
        case Motion::Run: {
            clip->length = 0.6f;
            clip->loop = true;
            const glm::vec3 fwd{35, 0, 0};
            const glm::vec3 back{-35, 0, 0};
            clip->tracks = {Track("Pivot/Legs/Leg_FL", R, {{0, fwd}, {0.3f, back}, {0.6f, fwd}}),
                            Track("Pivot/Legs/Leg_BR", R, {{0, fwd}, {0.3f, back}, {0.6f, fwd}}),
                            Track("Pivot/Legs/Leg_FR", R, {{0, back}, {0.3f, fwd}, {0.6f, back}}),
                            Track("Pivot/Legs/Leg_BL", R, {{0, back}, {0.3f, fwd}, {0.6f, back}}),
                            Track("Pivot", P,
                                  {{0, {0, 0, 0}},
                                   {0.15f, {0, 0.15f, 0}},
                                   {0.3f, {0, 0, 0}},
                                   {0.45f, {0, 0.15f, 0}},
                                   {0.6f, {0, 0, 0}}})};
            break;
        }
        case Motion::Fly:
            clip->length = 0.5f;
            clip->loop = true;
            clip->tracks = {
                Track("Pivot/Wings/Wing_L", R,
                      {{0, {0, 0, 0}}, {0.25f, {0, 0, -50}}, {0.5f, {0, 0, 0}}}),
                Track("Pivot/Wings/Wing_R", R,
                      {{0, {0, 0, 0}}, {0.25f, {0, 0, 50}}, {0.5f, {0, 0, 0}}}),
                Track("Pivot", P,
                      {{0, {0, 0.3f, 0}}, {0.25f, {0, 0.5f, 0}}, {0.5f, {0, 0.3f, 0}}})};
            break;
        case Motion::Sit:
            clip->length = 1.0f;
            clip->tracks = {Track("Pivot/Body", R, {{0, {0, 0, 0}}, {1, {-20, 0, 0}}}),
                            Track("Pivot", P, {{0, {0, 0, 0}}, {1, {0, -0.3f, 0}}}),
                            Track("Pivot/Legs/Leg_BL", R, {{0, {0, 0, 0}}, {1, {80, 0, 0}}}),
                            Track("Pivot/Legs/Leg_BR", R, {{0, {0, 0, 0}}, {1, {80, 0, 0}}})};
            break;
        case Motion::Spin:
            clip->length = 1.0f;
            clip->tracks = {
                Track("Pivot", R, {{0, {0, 0, 0}}, {0.5f, {0, 180, 0}}, {1, {0, 360, 0}}})};
            break;
        case Motion::Bounce:
            clip->length = 0.8f;
            clip->tracks = {
                Track("Pivot", P, {{0, {0, 0, 0}}, {0.4f, {0, 1.0f, 0}}, {0.8f, {0, 0, 0}}}),
                Track("Pivot", S,
                      {{0, {1, 1, 1}},
                       {0.1f, {1.1f, 0.85f, 1.1f}},
                       {0.4f, {0.95f, 1.1f, 0.95f}},
                       {0.8f, {1, 1, 1}}})};
            break;
        case Motion::Roll:
            clip->length = 1.0f;
            clip->tracks = {
                Track("Pivot", R, {{0, {0, 0, 0}}, {0.5f, {0, 0, 180}}, {1, {0, 0, 360}}}),
                Track("Pivot", P, {{0, {0, 0, 0}}, {0.5f, {0, 0.6f, 0}}, {1, {0, 0, 0}}})};
            break;
    }
    return clip;
}

engine::GameObject* BuildAnimalModel(engine::Engine& engine, const Animal& animal) {
    const engine::Color own = ColourOf(animal.name);
    const engine::Color headColour = animal.A ? ColourOf(animal.A->name) : own;
    const engine::Color bodyColour = animal.B ? ColourOf(animal.B->name) : own;
    const engine::Color limbColour = Mix(headColour, bodyColour);

    engine::GameObject& root = engine.CreateObject("Model:" + animal.name);
    root.SetActive(false);
    engine::GameObject& pivot = engine.CreateObject("Pivot", &root);
    // The capsule lies along the animal: its shape turns, the "Body" group stays for the clips.
    engine::GameObject& body = engine.CreateObject("Body", &pivot);
    body.GetTransform().localPosition = {0, 1.0f, 0};
    Part(body, "Shape", "capsule", bodyColour, {0, 0, 0}, {1.1f, 0.95f, 0.9f})
        .GetTransform()
        .localRotation = glm::quat(glm::radians(glm::vec3(90, 0, 0)));
    Part(pivot, "Head", "sphere", headColour, {0, 1.6f, 1.0f}, {0.8f, 0.8f, 0.8f});
    engine::GameObject& legs = engine.CreateObject("Legs", &pivot);
    Part(legs, "Leg_FL", "cylinder", limbColour, {-0.4f, 0.4f, 0.6f}, {0.2f, 0.8f, 0.2f});
    Part(legs, "Leg_FR", "cylinder", limbColour, {0.4f, 0.4f, 0.6f}, {0.2f, 0.8f, 0.2f});
    Part(legs, "Leg_BL", "cylinder", limbColour, {-0.4f, 0.4f, -0.6f}, {0.2f, 0.8f, 0.2f});
    Part(legs, "Leg_BR", "cylinder", limbColour, {0.4f, 0.4f, -0.6f}, {0.2f, 0.8f, 0.2f});
    Part(pivot, "Tail", "cube", bodyColour, {0, 1.1f, -1.0f}, {0.15f, 0.15f, 0.6f});
    if (animal.animation.IsFlyingType) {
        engine::GameObject& wings = engine.CreateObject("Wings", &pivot);
        Part(wings, "Wing_L", "cube", headColour, {-0.9f, 1.2f, 0}, {1.2f, 0.08f, 0.7f});
        Part(wings, "Wing_R", "cube", headColour, {0.9f, 1.2f, 0}, {1.2f, 0.08f, 0.7f});
    }
    if (animal.worldSettings.particle == ParticleType::Water)
        Part(pivot, "Fin", "cube", limbColour, {0, 1.55f, -0.2f}, {0.08f, 0.5f, 0.6f});
    engine::GameObject& lowpoly =
        Part(root, "Lowpoly", "capsule", bodyColour, {0, 1.0f, 0}, {1.2f, 1.2f, 2.0f});

    auto& lod = root.AddComponent<engine::LodGroup>();
    lod.levels = {{&pivot}, {&lowpoly}};

    auto& animator = root.AddComponent<engine::Animator>();
    std::set<std::string> names{
        animal.worldSettings.DefaultAnimation, animal.animation.IdleAnimation,
        animal.animation.RunorFlyAnimation,    animal.animation.SitAnimation,
        animal.animation.SpinAnimation,        animal.animation.BounceAnimation,
        animal.animation.RollAnimation,        "Run"};
    for (const auto& name : names)
        if (!name.empty()) animator.AddClip(AnimalClip(name));

    engine::Layers::SetLayerRecursively(root, AnimalLayer);
    root.SetActive(true);
    return &root;
}

}  // namespace zoofold::content
