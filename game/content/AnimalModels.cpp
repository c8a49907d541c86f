/*
 * Turns an animal's look into a posed tree of simple coloured shapes, and makes the clips that
 * move it. FrameOf first settles body height and head position, then BuildPivot hangs body, head,
 * legs, wings and tail under one pivot node. Those builders work through Node, so the same code
 * fills either live engine objects (BuildAnimalModel) or a plain tree that Flatten turns into
 * world matrices (AnimalModelPieces). AnimalClip finds the parts by path, so the group names used
 * here and the track paths must stay in step. The art meshes have to be registered with an engine
 * before their ids are drawn there.
 */
#include "game/content/AnimalModels.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <string>

#include <glm/geometric.hpp>
#include <glm/gtc/constants.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>

#include "engine/render/MeshLibrary.h"
#include "engine/render/MeshPrimitives.h"
#include "engine/scene/Animator.h"
#include "engine/scene/Layers.h"
#include "engine/scene/LodGroup.h"
#include "engine/scene/MeshRenderer.h"
#include "game/content/AnimalLook.h"
#include "game/content/ContentKit.h"

namespace zoofold::content {

namespace {

using engine::TransformProperty;

// Where the builders put a part: an engine object, or a node of a plain tree (the pieces an
// icon draws, made without the engine so that any thread can make them).
struct Node {
    // One of the two pointers is set and the other is null. Child and Part test `object` first and
    // otherwise use `piece` unchecked, so a Node with both null must not be passed on.
    engine::GameObject* object = nullptr;
    ModelPieceTree* piece = nullptr;
};

// Adds an empty node in the same world as its parent: an engine parent gives an engine child, a
// tree parent a tree child. Only the position is written, so rotation and scale keep their
// defaults.
Node Child(Node parent, std::string name, glm::vec3 position) {
    if (parent.object) {
        engine::GameObject& o =
            parent.object->GetEngine().CreateObject(std::move(name), parent.object);
        o.GetTransform().localPosition = position;
        return {&o, nullptr};
    }
    // The child lives on the heap behind a smart pointer, so the raw pointer handed back stays
    // good when later siblings make the vector grow.
    auto& made = parent.piece->children.emplace_back(std::make_unique<ModelPieceTree>());
    made->position = position;
    return {nullptr, made.get()};
}

// A child node that also draws a mesh. The scale sits on the node itself and anything below would
// inherit it, so the builders hang parts under unscaled groups and never under another part.
Node Part(Node parent, std::string name, std::string mesh, engine::Color colour, glm::vec3 position,
          glm::vec3 scale) {
    Node n = Child(parent, std::move(name), position);
    if (n.object) {
        n.object->GetTransform().localScale = scale;
        n.object->AddComponent<engine::MeshRenderer>(std::move(mesh), colour);
    } else {
        n.piece->scale = scale;
        n.piece->mesh = std::move(mesh);
        n.piece->colour = colour;
    }
    return n;
}

// The path is read from the object that holds the Animator, which is the model's root; hence paths
// begin with "Pivot" and not with the root's own name.
engine::TransformTrack Track(std::string path, TransformProperty property,
                             std::initializer_list<engine::Vector3Key> keys) {
    return engine::TransformTrack{std::move(path), property, keys};
}

enum class Motion { Idle, Run, Fly, Sit, Spin, Bounce, Roll };

// Picks the motion by a case-sensitive search for a word inside the name. The first match in this
// order wins, so a name holding both "Run" and "Fly" runs. An empty or unknown name falls back to
// Idle.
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

// Makes a new clip on each call. It keeps the full name it was given, so two names with the same
// motion, such as two that contain "Sit", give two clips with equal movement but their own names.
std::shared_ptr<const engine::AnimationClip> AnimalClip(std::string_view name) {
    auto clip = std::make_shared<engine::AnimationClip>();
    clip->name = std::string(name);
    const auto P = TransformProperty::LocalPosition;
    const auto R = TransformProperty::LocalEulerAngles;
    const auto S = TransformProperty::LocalScale;
    switch (MotionOf(name)) {
        // The Body and Head groups sit at the pivot's origin and their parts carry the real
        // offsets, so keys that start at zero leave the pose as built. If a group were given an
        // offset, these keys would pull it back to the origin.
        case Motion::Idle:
            clip->length = 2.0f;
            clip->loop = true;
            clip->tracks = {
                Track("Pivot/Body", P, {{0, {0, 0, 0}}, {1, {0, 0.06f, 0}}, {2, {0, 0, 0}}}),
                Track("Pivot/Head", P, {{0, {0, 0, 0}}, {1, {0, 0.1f, 0}}, {2, {0, 0, 0}}})};
            break;
        // Diagonal legs swing together: front left with back right, and the other pair half a
        // cycle behind. The pivot rises twice in the 0.6 seconds, once for each swing. The first
        // and last keys match, so the loop has no jump.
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
        // The wings turn by opposite signs because they point opposite ways: -50 degrees lifts a
        // wing along -x and +50 lifts one along +x. The pivot stays between 0.3 and 0.5 up, so the
        // animal hovers for the whole loop.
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
        // Ends in a different pose from its start: front tilted up, back legs folded, pivot 0.3
        // lower. The Body group turns about the pivot's origin at ground level, not about the
        // body's centre. The clip does not turn looping on.
        case Motion::Sit:
            clip->length = 1.0f;
            clip->tracks = {Track("Pivot/Body", R, {{0, {0, 0, 0}}, {1, {-20, 0, 0}}}),
                            Track("Pivot", P, {{0, {0, 0, 0}}, {1, {0, -0.3f, 0}}}),
                            Track("Pivot/Legs/Leg_BL", R, {{0, {0, 0, 0}}, {1, {80, 0, 0}}}),
                            Track("Pivot/Legs/Leg_BR", R, {{0, {0, 0, 0}}, {1, {80, 0, 0}}})};
            break;
        // 0 and 360 degrees are the same facing, so the animal ends as it began; the key at 180
        // marks the half turn between them.
        case Motion::Spin:
            clip->length = 1.0f;
            clip->tracks = {
                Track("Pivot", R, {{0, {0, 0, 0}}, {0.5f, {0, 180, 0}}, {1, {0, 360, 0}}})};
            break;
        // The scale keys roughly keep the volume, which makes it look like squash and stretch: 1.1
        // x 0.85 x 1.1 is about 1.03 at the squash and 0.95 x 1.1 x 0.95 about 0.99 at the top.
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

namespace {

using engine::Color;
using glm::vec3;

// These ids tie the parts to the meshes: RegisterArtMeshes stores under them, the builders draw
// with them and AnimalArtMeshIds lists them. A new art shape has to be added in all of these
// places.
constexpr const char* ArtSphere = "art/sphere";
constexpr const char* ArtCapsule = "art/capsule";
constexpr const char* ArtCylinder = "art/cylinder";

// Kept as state of the engine rather than as a global, so a second engine registers its own
// meshes.
struct ArtMeshes {
    bool registered = false;
};

// Low-poly versions of the built-in shapes: the models' facets show, and a scene of several
// animals stays cheap for the software renderer.
void RegisterArtMeshes(engine::Engine& engine) {
    // Later calls on the same engine return early, which lets BuildAnimalModel call this for every
    // model it makes.
    auto& state = engine.State<ArtMeshes>();
    if (state.registered) return;
    state.registered = true;
    auto& library = engine::MeshLibrary::Of(engine);
    library.Register(ArtSphere,
                     std::make_shared<engine::Mesh>(engine::MeshPrimitives::Sphere(12, 8)));
    library.Register(ArtCapsule,
                     std::make_shared<engine::Mesh>(engine::MeshPrimitives::Capsule(12, 3)));
    library.Register(ArtCylinder,
                     std::make_shared<engine::Mesh>(engine::MeshPrimitives::Cylinder(10)));
}

constexpr Color Black{0.08f, 0.08f, 0.09f, 1};
constexpr Color White{0.98f, 0.98f, 0.98f, 1};
constexpr Color Ivory{0.97f, 0.95f, 0.88f, 1};
constexpr Color HeadStripe{0.12f, 0.10f, 0.08f, 1};

// Takes degrees, as the clips do, while glm wants radians. The turns apply about x first, then y,
// then z, which matters for parts that use two angles, such as the flippers.
glm::quat Euler(vec3 degrees) {
    return glm::quat(glm::radians(degrees));
}

// The rotation taking +y to `direction`.
glm::quat FromUp(vec3 direction) {
    // The direction may have any length but must not be zero, since normalising divides by the
    // length. For example (0, 0, 1) gives a dot product of 0, so a quarter turn about +x.
    const vec3 up{0, 1, 0};
    direction = glm::normalize(direction);
    const float d = glm::dot(up, direction);
    // Close to straight up or straight down the cross product shrinks to nothing and gives no
    // usable axis. Up needs no turn; for down any level axis will do, and x is taken.
    if (d > 0.9999f) return {1, 0, 0, 0};
    if (d < -0.9999f) return glm::angleAxis(glm::pi<float>(), vec3(1, 0, 0));
    return glm::angleAxis(std::acos(d), glm::normalize(glm::cross(up, direction)));
}

// A node without a mesh, used as a joint: a clip can move or turn it and the parts below follow.
Node Group(Node parent, std::string name, vec3 position = {}) {
    return Child(parent, std::move(name), position);
}

// The rotation turns the part about its own centre, after scaling. The scale is therefore given
// along the mesh's own axes, not along the animal's width, height and length.
Node Shape(Node parent, std::string name, const char* mesh, Color colour, vec3 position, vec3 scale,
           glm::quat rotation = {1, 0, 0, 0}) {
    Node n = Part(parent, std::move(name), mesh, colour, position, scale);
    if (n.object)
        n.object->GetTransform().localRotation = rotation;
    else
        n.piece->rotation = rotation;
    return n;
}

// A capsule or cylinder from `from` to `to` with the given thickness.
Node Limb(Node parent, std::string name, const char* mesh, Color colour, vec3 from, vec3 to,
          float thickness) {
    // The y scale is half the length because the capsule and cylinder span two units along y. The
    // thin tail, from the origin to (0, 0.35, -0.75), is about 0.83 long, so it gets a y scale of
    // 0.41 and a centre at (0, 0.175, -0.375).
    const vec3 span = to - from;
    return Shape(parent, std::move(name), mesh, colour, (from + to) * 0.5f,
                 {thickness, glm::length(span) * 0.5f, thickness}, FromUp(span));
}

// Placement shared by the builders. Legs, neck, head and tail are all measured from it, so they
// meet only if the frame was made from the same look.
struct Frame {
    float cy;      // body centre height
    vec3 headPos;  // head centre
    bool upright;
    bool ellipsoid;
};

// Works in pivot space, with the ground at y = 0, x to the side, y up and +z forward.
Frame FrameOf(const AnimalLook& look) {
    const BodyLook& b = look.body;
    const float hs = look.head.size;
    Frame f{};
    // Upright means about as tall as long, or taller. The default body, 0.9 high and 1.8 long, is
    // not: the limit is 1.8 x 0.95 = 1.71.
    f.upright = b.size.y > b.size.z * 0.95f;
    // Short bodies become a stretched sphere, long ones a capsule. The default length 1.8 is not
    // below 0.9 x 1.6 = 1.44, so that body is a capsule.
    f.ellipsoid = f.upright || b.size.z < b.size.y * 1.6f;
    // With legs, the centre is the leg length plus a bit less than or just half the height, so the
    // leg tops sink into the body. With the default four legs it is 0.8 + 0.36 = 1.16. A legless
    // body floats with its underside 0.35 above the ground.
    switch (b.legs) {
        case LegStyle::Four:
            f.cy = b.legLength + b.size.y * 0.4f;
            break;
        case LegStyle::Two:
            f.cy = b.legLength + b.size.y * 0.5f;
            break;
        case LegStyle::None:
            f.cy = b.size.y * 0.5f + 0.35f;
            break;
        case LegStyle::Tentacles:
            f.cy = b.legLength + b.size.y * 0.45f;
            break;
    }
    // An upright animal carries its head on top, a legless one in front at body height, others up
    // and forward. The default look gives y = 1.16 + 0.315 + 0.2 = 1.675 and z = 0.756 + 0.24 =
    // 0.996. The legless case ignores the neck length.
    if (f.upright)
        f.headPos = {0, f.cy + b.size.y * 0.5f + hs * 0.3f + b.neck, b.size.z * 0.1f};
    else if (b.legs == LegStyle::None)
        f.headPos = {0, f.cy + b.size.y * 0.05f, b.size.z * 0.5f + hs * 0.1f};
    else
        f.headPos = {0, f.cy + b.size.y * 0.35f + hs * 0.25f + b.neck,
                     b.size.z * 0.42f + hs * 0.3f};
    return f;
}

// Half-extent scale of the body's cross-section at length position z (1 in the middle).
float CrossSection(const BodyLook& b, const Frame& f, float z) {
    // Keeps markings on the hide where the body narrows. The clamps to zero stop a negative square
    // root for a z beyond the body's end.
    const float half = b.size.z * 0.5f;
    if (f.ellipsoid) return std::sqrt(std::max(0.0f, 1.0f - (z / half) * (z / half)));
    // A capsule is full width up to `flat` and then rounds off. With the default size, half is 0.9
    // and flat 0.4; at z = 0.558 t is 0.316, so the result is about 0.95.
    const float flat = half - b.size.x * 0.5f;
    if (std::abs(z) <= flat) return 1.0f;
    const float t = (std::abs(z) - flat) / (half - flat);
    return std::sqrt(std::max(0.0f, 1.0f - t * t));
}

// Everything that should breathe and tilt with the body goes under this group, markings and neck
// included.
void BuildBody(Node pivot, const AnimalLook& look, const Frame& f) {
    const BodyLook& b = look.body;
    Node body = Group(pivot, "Body");
    const vec3 centre{0, f.cy, 0};
    // The capsule mesh stands along y, so it is laid down by 90 degrees about x. Its scale is thus
    // width, half length, height, with the last two swapped from what one would expect.
    if (f.ellipsoid)
        Shape(body, "Shape", ArtSphere, b.colour, centre, b.size);
    else
        Shape(body, "Shape", ArtCapsule, b.colour, centre, {b.size.x, b.size.z * 0.5f, b.size.y},
              Euler({90, 0, 0}));
    // The belly: lighter underside, or the front of an upright animal.
    if (f.upright)
        Shape(body, "Belly", ArtSphere, b.belly,
              centre + vec3(0, -b.size.y * 0.05f, b.size.z * 0.16f),
              {b.size.x * 0.78f, b.size.y * 0.82f, b.size.z * 0.75f});
    else
        Shape(body, "Belly", ArtSphere, b.belly, centre + vec3(0, -b.size.y * 0.2f, 0),
              {b.size.x * 0.86f, b.size.y * 0.66f, b.size.z * 0.8f});

    Node marks = Group(body, "Markings");
    switch (b.markings) {
        case Marking::None:
            break;
        case Marking::Stripes: {
            constexpr int Count = 5;
            for (int i = 0; i < Count; ++i) {
                // Spreads the stripes evenly over the middle 62% of the length. For a length of
                // 1.8 they stand at -0.558, -0.279, 0, 0.279 and 0.558.
                const float z = (static_cast<float>(i) / (Count - 1) - 0.5f) * b.size.z * 0.62f;
                // The extra 4% makes each thin disc slightly larger than the body there, so its
                // rim shows as a band round it instead of vanishing inside.
                const float s = CrossSection(b, f, z) * 1.04f;
                Shape(marks, "Stripe" + std::to_string(i), ArtSphere, b.marking,
                      centre + vec3(0, 0.02f, z), {b.size.x * s, b.size.y * s, 0.13f});
            }
            break;
        }
        case Marking::Spots:
        case Marking::Patches: {
            const bool big = b.markings == Marking::Patches;
            constexpr int Count = 8;
            for (int i = 0; i < Count; ++i) {
                // Spread over the upper sides by a fixed golden-angle walk.
                const float a = static_cast<float>(i) * 2.39996f;
                // Spots step along the length as they turn, from back to front. t stops at 7/8, so
                // with a length of 1.8 z runs from -0.63 to about 0.47.
                const float t = static_cast<float>(i) / Count;
                const float z = (t - 0.5f) * b.size.z * 0.7f;
                const float s = CrossSection(b, f, z);
                // Stays between 0.25 and 0.85: above the middle, so the belly keeps clear, and
                // below 1, so the square root on the next line is real.
                const float up = 0.25f + 0.6f * std::abs(std::sin(a * 1.3f));
                const vec3 dir{std::cos(a) * std::sqrt(1 - up * up), up, 0};
                const vec3 p =
                    centre + vec3(dir.x * b.size.x * 0.5f * s, dir.y * b.size.y * 0.5f * s, z);
                // The spot is flattened along its own y, and FromUp turns that thin axis outward,
                // so it lies against the hide. FromUp also normalises `dir`, which need not have
                // length 1.
                const float r = big ? 0.34f : 0.2f;
                Shape(marks, "Spot" + std::to_string(i), ArtSphere, b.marking, p, {r, r * 0.55f, r},
                      FromUp(dir));
            }
            break;
        }
    }

    // The neck ends below and behind the head's centre, but still inside the skull, which hides
    // the join. That overlap also covers the Idle clip, where the head rises 0.1 and the neck, as
    // part of the body, only 0.06.
    if (b.neck > 0.01f) {
        const vec3 from = centre + vec3(0, b.size.y * 0.15f, b.size.z * 0.36f);
        const vec3 to = f.headPos + vec3(0, -look.head.size * 0.25f, -look.head.size * 0.15f);
        Limb(body, "Neck", ArtCylinder, b.colour, from, to, 0.34f);
        if (b.markings == Marking::Patches || b.markings == Marking::Spots)
            for (int i = 1; i <= 3; ++i) {
                // At a quarter, half and three quarters of the neck, so both ends stay bare. Odd
                // spots go to +x and even ones to -x.
                const vec3 p = glm::mix(from, to, static_cast<float>(i) / 4.0f);
                Shape(marks, "NeckSpot" + std::to_string(i), ArtSphere, b.marking,
                      p + vec3(i % 2 ? 0.14f : -0.14f, 0, 0.06f), {0.2f, 0.2f, 0.2f});
            }
    }
}

// Each leg is a group placed at the hip with its parts hanging below, so turning the group swings
// the leg from the hip. The names must match the leg tracks in AnimalClip.
void BuildLegs(Node pivot, const AnimalLook& look, const Frame& f) {
    const BodyLook& b = look.body;
    Node legs = Group(pivot, "Legs");
    switch (b.legs) {
        case LegStyle::None:
            break;
        case LegStyle::Four: {
            // The hip lies inside the body, which hides the top of the leg. For the default look
            // it is 1.16 - 0.135 = 1.025 high; the cylinder reaches down by the same amount, so it
            // ends at the ground whatever the sizes.
            const float hipY = f.cy - b.size.y * 0.15f;
            const float x = b.size.x * 0.3f;
            const float z = b.size.z * 0.3f;
            const std::pair<const char*, vec3> hips[] = {{"Leg_FL", {-x, hipY, z}},
                                                         {"Leg_FR", {x, hipY, z}},
                                                         {"Leg_BL", {-x, hipY, -z}},
                                                         {"Leg_BR", {x, hipY, -z}}};
            for (const auto& [name, hip] : hips) {
                Node leg = Group(legs, name, hip);
                Shape(leg, "Shape", ArtCylinder, b.limbColour, {0, -hipY * 0.5f, 0},
                      {b.legThickness, hipY * 0.5f, b.legThickness});
                Shape(leg, "Foot", ArtSphere, b.limbColour, {0, -hipY + 0.05f, 0.04f},
                      {b.legThickness * 1.25f, 0.14f, b.legThickness * 1.4f});
            }
            break;
        }
        case LegStyle::Two: {
            const float hipY = f.cy - b.size.y * 0.3f;
            // Two legs take the front names because the Run clip swings those two in opposite
            // phase, which gives a proper stride.
            for (const auto& [name, x] : {std::pair{"Leg_FL", -1.0f}, std::pair{"Leg_FR", 1.0f}}) {
                Node leg = Group(legs, name, {x * b.size.x * 0.22f, hipY, 0});
                Shape(leg, "Shape", ArtCylinder, b.limbColour, {0, -hipY * 0.5f, 0},
                      {b.legThickness, hipY * 0.5f, b.legThickness});
                Shape(leg, "Foot", ArtSphere, b.limbColour, {0, -hipY + 0.04f, 0.14f},
                      {0.3f, 0.09f, 0.42f});
            }
            break;
        }
        case LegStyle::Tentacles: {
            constexpr int Count = 8;
            // The first four arms borrow the leg names so that the Run and Sit clips have
            // something to move. The other four have names no clip mentions and just follow the
            // pivot.
            const char* named[] = {"Leg_FL", "Leg_FR", "Leg_BL", "Leg_BR"};
            const float baseY = f.cy - b.size.y * 0.3f;
            for (int i = 0; i < Count; ++i) {
                // The half step puts the arms at 22.5, 67.5 degrees and so on, so none points
                // straight ahead or straight back.
                const float a = (static_cast<float>(i) + 0.5f) / Count * glm::two_pi<float>();
                const vec3 out{std::sin(a), 0, std::cos(a)};
                const std::string name = i < 4 ? named[i] : "Tentacle_" + std::to_string(i);
                Node arm = Group(legs, name, out * (b.size.x * 0.3f) + vec3(0, baseY, 0));
                // Coordinates are local to the arm's group at baseY, so an end at -baseY + 0.1
                // lies 0.1 above the ground.
                Limb(arm, "Shape", ArtCapsule, b.colour, {0, 0, 0},
                     out * 0.9f + vec3(0, -baseY + 0.1f, 0), 0.2f);
                Shape(arm, "Tip", ArtSphere, b.belly, out * 0.95f + vec3(0, -baseY + 0.08f, 0),
                      {0.16f, 0.1f, 0.16f});
            }
            break;
        }
    }
}

void BuildWings(Node pivot, const AnimalLook& look, const Frame& f, bool flying) {
    const BodyLook& b = look.body;
    // A flying animal gets wings even if its look has none, because the Fly clip beats these
    // groups. Such added wings take the belly colour, the look's own wings the body colour.
    if (b.wings || flying) {
        Node wings = Group(pivot, "Wings");
        const float span = 1.0f + b.size.x * 0.4f;
        for (const auto& [name, side] : {std::pair{"Wing_L", -1.0f}, std::pair{"Wing_R", 1.0f}}) {
            Node wing = Group(wings, name, {side * b.size.x * 0.42f, f.cy + b.size.y * 0.15f, 0});
            const Color feathers = b.wings ? b.colour : b.belly;
            // The centre lies half a span out, so the feathers start at the shoulder and the wing
            // beats from there. The 8 degree droop is on this part, not on the group, because the
            // Fly clip writes the group's rotation.
            Shape(wing, "Feathers", ArtSphere, feathers, {side * span * 0.5f, 0, -0.05f},
                  {span, 0.1f, b.size.z * 0.55f}, Euler({0, 0, side * -8.0f}));
            const Color tip{feathers.r * 0.6f, feathers.g * 0.6f, feathers.b * 0.6f, 1};
            Shape(wing, "Tip", ArtSphere, tip, {side * span * 0.92f, -0.03f, -0.12f},
                  {span * 0.3f, 0.08f, b.size.z * 0.3f});
        }
    }
    // On an upright animal the flippers hang steeply at the sides; otherwise they spread flatter
    // and sit a little further forward.
    if (b.flippers) {
        Node flippers = Group(pivot, "Flippers");
        for (const auto& [name, side] :
             {std::pair{"Flipper_L", -1.0f}, std::pair{"Flipper_R", 1.0f}})
            Shape(flippers, name, ArtSphere, b.colour,
                  {side * b.size.x * 0.55f, f.cy - b.size.y * 0.15f,
                   b.size.z * (f.upright ? 0.0f : 0.15f)},
                  {0.5f, 0.09f, 0.3f},
                  Euler({0, side * 20.0f, side * (f.upright ? -60.0f : -25.0f)}));
    }
    // Hangs straight from the pivot, so it moves with runs and spins but not with the body's idle
    // breathing. Its lower part is sunk into the back so that no gap shows.
    if (b.dorsalFin)
        Shape(pivot, "Fin", ArtSphere, b.colour, {0, f.cy + b.size.y * 0.55f, -0.1f},
              {0.09f, 0.7f, 0.55f}, Euler({-30, 0, 0}));
}

void BuildTail(Node pivot, const AnimalLook& look, const Frame& f) {
    const BodyLook& b = look.body;
    // Leaves before the group is made, so an animal without a tail has no "Tail" node at all.
    if (b.tail == TailStyle::None) return;
    // The root is at 47% of the length, just short of the body's end at 50%. An upright animal has
    // it low on the back, others a little above the middle.
    const vec3 root{0, f.cy + (f.upright ? -b.size.y * 0.3f : b.size.y * 0.1f), -b.size.z * 0.47f};
    Node tail = Group(pivot, "Tail", root);
    switch (b.tail) {
        case TailStyle::None:
            break;
        case TailStyle::Thin:
        case TailStyle::Tuft: {
            // The tip is centred on the end of the limb and wider than it, so it covers the open
            // end of the cylinder.
            const vec3 end{0, 0.35f, -0.75f};
            Limb(tail, "Shape", ArtCylinder, b.colour, {0, 0, 0}, end, 0.1f);
            const float tip = b.tail == TailStyle::Tuft ? 0.26f : 0.14f;
            Shape(tail, "Tip", ArtSphere, b.tailTip, end, {tip, tip, tip * 1.2f});
            break;
        }
        case TailStyle::Bushy:
            Shape(tail, "Shape", ArtSphere, b.colour, {0, 0.25f, -0.55f}, {0.45f, 0.45f, 1.2f},
                  Euler({-25, 0, 0}));
            Shape(tail, "Tip", ArtSphere, b.tailTip, {0, 0.5f, -1.1f}, {0.32f, 0.32f, 0.36f});
            break;
        // The two blades tilt by opposite angles, so both sweep backward from the stalk and form a
        // fork, the upper one larger.
        case TailStyle::Fin:
            Limb(tail, "Stalk", ArtCapsule, b.colour, {0, 0, 0}, {0, 0.05f, -0.5f}, 0.3f);
            Shape(tail, "Upper", ArtSphere, b.colour, {0, 0.3f, -0.62f}, {0.08f, 0.7f, 0.3f},
                  Euler({-40, 0, 0}));
            Shape(tail, "Lower", ArtSphere, b.colour, {0, -0.22f, -0.6f}, {0.08f, 0.55f, 0.26f},
                  Euler({40, 0, 0}));
            break;
        case TailStyle::Stub:
            Shape(tail, "Shape", ArtSphere, b.tailTip, {0, 0, -0.05f}, {0.3f, 0.3f, 0.3f});
            break;
        case TailStyle::Fan:
            Shape(tail, "Shape", ArtSphere, b.tailTip, {0, -0.05f, -0.3f}, {0.7f, 0.08f, 0.7f},
                  Euler({-15, 0, 0}));
            break;
    }
}

// Every offset and thickness here is a multiple of the head size, so a larger head grows as a
// whole and its parts stay joined. The group stays at the origin for the Idle clip, and the parts
// carry headPos themselves.
void BuildHead(Node pivot, const AnimalLook& look, const Frame& f) {
    const HeadLook& h = look.head;
    const float s = h.size;
    Node head = Group(pivot, "Head");
    const vec3 c = f.headPos;
    if (h.mane) {
        // The ear shape decides the kind of mane. The other kind is a ball 1.55 times the skull's
        // width, set back so that its front stops at about 0.3 of the head size while the skull
        // reaches 0.5, which leaves the face free.
        if (h.ears == EarShape::Pointed)  // a ridge down the back of the head and neck
            Shape(head, "Mane", ArtSphere, h.maneColour, c + vec3(0, s * 0.35f, -s * 0.45f),
                  {s * 0.16f, s * 0.5f, s * 1.1f}, Euler({-35, 0, 0}));
        else
            Shape(head, "Mane", ArtSphere, h.maneColour, c + vec3(0, 0, -s * 0.18f),
                  {s * 1.55f, s * 1.55f, s * 0.95f});
    }
    Shape(head, "Skull", ArtSphere, h.colour, c, {s, s * 0.95f, s});

    // Eyes look forward and a little out; big eyes for night and water animals.
    const float eye = h.bigEyes ? s * 0.34f : s * 0.2f;
    // A wide mouth needs the eyes a little further back.
    const float eyeForward = h.snout == SnoutShape::Wide ? 0.3f : 0.38f;
    for (const auto& [name, side] : {std::pair{"Eye_L", -1.0f}, std::pair{"Eye_R", 1.0f}}) {
        // With a head size of 0.8 and ordinary eyes, the left eye sits at (-0.192, 0.112, 0.304)
        // from the head's centre.
        const vec3 at = c + vec3(side * s * 0.24f, s * (h.bigEyes ? 0.2f : 0.14f), s * eyeForward);
        // The patch lies slightly behind the eye and, for ordinary eyes, is wider than it, so a
        // dark rim shows round the white.
        if (h.mask)
            Shape(head, std::string(name) + "Patch", ArtSphere, Black,
                  at + vec3(side * s * 0.02f, -s * 0.04f, -s * 0.04f),
                  {s * 0.32f, s * 0.38f, s * 0.2f}, Euler({0, 0, side * 25.0f}));
        Shape(head, name, ArtSphere, White, at, {eye, eye, eye * 0.7f});
        // The pupil's front reaches 0.5 of the eye size forward while the white ends at 0.35, so
        // it stands out instead of being swallowed.
        Shape(head, std::string(name) + "Pupil", ArtSphere, Black, at + vec3(0, 0, eye * 0.3f),
              {eye * 0.55f, eye * 0.55f, eye * 0.4f});
    }

    switch (h.snout) {
        case SnoutShape::None:
            break;
        case SnoutShape::Short:
            Shape(head, "Snout", ArtSphere, h.snoutColour, c + vec3(0, -s * 0.16f, s * 0.42f),
                  {s * 0.5f, s * 0.38f, s * 0.36f});
            Shape(head, "Nose", ArtSphere, Black, c + vec3(0, -s * 0.06f, s * 0.6f),
                  {s * 0.2f, s * 0.13f, s * 0.12f});
            break;
        case SnoutShape::Long:
            Shape(head, "Snout", ArtSphere, h.snoutColour, c + vec3(0, -s * 0.14f, s * 0.6f),
                  {s * 0.46f, s * 0.42f, s * 0.9f});
            Shape(head, "Nose", ArtSphere, Black, c + vec3(0, -s * 0.06f, s * 1.02f),
                  {s * 0.2f, s * 0.14f, s * 0.12f});
            break;
        case SnoutShape::Beak:
            Shape(head, "Beak", ArtSphere, h.snoutColour, c + vec3(0, -s * 0.1f, s * 0.58f),
                  {s * 0.28f, s * 0.24f, s * 0.62f}, Euler({12, 0, 0}));
            break;
        case SnoutShape::Trunk: {
            // `from` moves along: each piece starts where the last one ended, so the bends add up
            // and no gap opens. Thickness falls by a fifth each time: 0.36, 0.288 and 0.23 of the
            // head size.
            vec3 from = c + vec3(0, -s * 0.1f, s * 0.42f);
            const vec3 bends[] = {
                {0, -s * 0.3f, s * 0.3f}, {0, -s * 0.45f, s * 0.12f}, {0, -s * 0.4f, s * 0.1f}};
            float thick = s * 0.36f;
            for (int i = 0; i < 3; ++i) {
                const vec3 to = from + bends[i];
                Limb(head, "Trunk" + std::to_string(i), ArtCylinder, h.snoutColour, from, to,
                     thick);
                from = to;
                thick *= 0.8f;
            }
            break;
        }
        case SnoutShape::Wide:
            Shape(head, "Mouth", ArtSphere, h.snoutColour, c + vec3(0, -s * 0.2f, s * 0.3f),
                  {s * 0.95f, s * 0.3f, s * 0.5f});
            break;
    }
    // The tusks are separate from the snout, so they can go with any snout shape. They run
    // forward, down and slightly apart.
    if (h.tusks)
        for (const auto& [name, side] : {std::pair{"Tusk_L", -1.0f}, std::pair{"Tusk_R", 1.0f}})
            Limb(head, name, ArtCapsule, Ivory, c + vec3(side * s * 0.18f, -s * 0.28f, s * 0.4f),
                 c + vec3(side * s * 0.24f, -s * 0.42f, s * 0.85f), s * 0.11f);

    switch (h.ears) {
        case EarShape::None:
            break;
        case EarShape::Round:
            for (const auto& [name, side] : {std::pair{"Ear_L", -1.0f}, std::pair{"Ear_R", 1.0f}})
                Shape(head, name, ArtSphere, h.earColour,
                      c + vec3(side * s * 0.36f, s * 0.4f, -s * 0.05f),
                      {s * 0.36f, s * 0.36f, s * 0.16f});
            break;
        case EarShape::Pointed:
        case EarShape::Long:
        case EarShape::Tuft: {
            // This is half the ear's height, since the capsule is two units tall: a long ear
            // stands 0.6 of the head size high.
            const float length = h.ears == EarShape::Long   ? 0.3f
                                 : h.ears == EarShape::Tuft ? 0.16f
                                                            : 0.2f;
            const float width = h.ears == EarShape::Tuft ? 0.08f : 0.15f;
            for (const auto& [name, side] : {std::pair{"Ear_L", -1.0f}, std::pair{"Ear_R", 1.0f}}) {
                const vec3 base = c + vec3(side * s * 0.26f, s * 0.36f, -s * 0.05f);
                // The centre is raised by only 0.8 of the half height, so the ear's foot reaches
                // below its base point and stays rooted in the skull. The tilt leans both tops
                // outward.
                Shape(head, name, ArtCapsule, h.earColour,
                      base + vec3(side * s * length * 0.3f, s * length * 0.8f, 0),
                      {s * width, s * length, s * 0.07f}, Euler({0, 0, side * -18.0f}));
            }
            break;
        }
        case EarShape::Flap:
            for (const auto& [name, side] : {std::pair{"Ear_L", -1.0f}, std::pair{"Ear_R", 1.0f}})
                Shape(head, name, ArtSphere, h.earColour,
                      c + vec3(side * s * 0.62f, s * 0.02f, -s * 0.12f),
                      {s * 0.14f, s * 1.0f, s * 0.8f}, Euler({0, side * 20.0f, 0}));
            break;
    }
    if (h.horns)
        for (const auto& [name, side] : {std::pair{"Horn_L", -1.0f}, std::pair{"Horn_R", 1.0f}}) {
            // The knob sits just past the horn's end and is wider than the horn, so it caps it.
            const vec3 base = c + vec3(side * s * 0.16f, s * 0.4f, -s * 0.1f);
            Limb(head, name, ArtCylinder, h.snoutColour, base,
                 base + vec3(0, s * 0.42f, -s * 0.05f), s * 0.12f);
            Shape(head, std::string(name) + "Knob", ArtSphere, h.snoutColour,
                  base + vec3(0, s * 0.45f, -s * 0.05f), {s * 0.2f, s * 0.2f, s * 0.2f});
        }
    // Three short bars over the brow, numbered 0 to 2 from -x to +x, the outer two turned so that
    // they fan.
    if (h.headStripes)
        for (int i = -1; i <= 1; ++i)
            Shape(head, "HeadStripe" + std::to_string(i + 1), ArtCapsule, HeadStripe,
                  c + vec3(static_cast<float>(i) * s * 0.13f, s * 0.38f, s * 0.25f),
                  {s * 0.06f, s * 0.12f, s * 0.06f},
                  Euler({-50, 0, static_cast<float>(i) * 15.0f}));
}

// The parts under "Pivot", in the order the model makes them.
void BuildPivot(Node pivot, const AnimalLook& look, const Frame& frame, bool flying) {
    // Both the engine model and the icon pieces come through here, so a change to a builder shows
    // in both. `frame` must come from the same `look`.
    BuildBody(pivot, look, frame);
    BuildHead(pivot, look, frame);
    BuildLegs(pivot, look, frame);
    BuildWings(pivot, look, frame, flying);
    BuildTail(pivot, look, frame);
}

// Walks depth first and adds a node's piece before those of its children, so the pieces keep the
// order in which the builders made them.
void Flatten(const ModelPieceTree& node, const glm::mat4& parentWorld,
             std::vector<ModelPiece>& out) {
    // As an engine transform composes: the parent's world, then translate, rotate, scale.
    const glm::mat4 world =
        parentWorld * (glm::translate(glm::mat4(1.0f), node.position) *
                       glm::mat4_cast(node.rotation) * glm::scale(glm::mat4(1.0f), node.scale));
    // Groups have no mesh and give no piece, but their transform still reaches the parts below.
    if (!node.mesh.empty()) out.push_back({node.mesh, node.colour, world});
    for (const auto& child : node.children) Flatten(*child, world, out);
}

}  // namespace

void RegisterAnimalArtMeshes(engine::Engine& engine) {
    RegisterArtMeshes(engine);
}

// Covers every mesh id that AnimalModelPieces can return, so whoever draws the pieces knows which
// meshes to have ready.
std::vector<std::string> AnimalArtMeshIds() {
    return {ArtSphere, ArtCapsule, ArtCylinder};
}

std::vector<ModelPiece> AnimalModelPieces(const AnimalLook& look, bool flying) {
    ModelPieceTree pivot;
    BuildPivot({nullptr, &pivot}, look, FrameOf(look), flying);
    std::vector<ModelPiece> out;
    // Starts at the pivot's children with an identity matrix, so the results are in pivot space,
    // with the ground at y = 0. The tree is local and freed on return; the pieces keep what they
    // need.
    for (const auto& child : pivot.children) Flatten(*child, glm::mat4(1.0f), out);
    return out;
}

// Builds the full engine model and returns its root, which is never null. The root holds two
// versions side by side: the detailed Pivot and one plain capsule.
engine::GameObject* BuildAnimalModel(engine::Engine& engine, const Animal& animal) {
    RegisterArtMeshes(engine);
    const AnimalLook look = LookOf(animal);
    const Frame frame = FrameOf(look);

    engine::GameObject& root = engine.CreateObject("Model:" + animal.name);
    // Stays inactive until the levels, clips and layer are set, so it does not appear half built.
    root.SetActive(false);
    engine::GameObject& pivot = engine.CreateObject("Pivot", &root);
    BuildPivot({&pivot, nullptr}, look, frame, animal.animation.IsFlyingType);
    // One capsule with the body's size, height and colour, laid along z like the body's own. It is
    // a sibling of Pivot, so the clips, whose paths start at Pivot, do not move it.
    engine::GameObject& lowpoly =
        *Part({&root, nullptr}, "Lowpoly", "capsule", look.body.colour, {0, frame.cy, 0},
              {look.body.size.x, look.body.size.z * 0.5f, look.body.size.y})
             .object;
    lowpoly.GetTransform().localRotation = Euler({90, 0, 0});

    auto& lod = root.AddComponent<engine::LodGroup>();
    // The detailed model is the first level and the single capsule the second.
    lod.levels = {{&pivot}, {&lowpoly}};

    auto& animator = root.AddComponent<engine::Animator>();
    // A set, since several fields may name the same animation and one clip for each name is
    // enough. "Run" is added outright, so the model has that clip even when the record does not
    // name it.
    std::set<std::string> names{
        animal.worldSettings.DefaultAnimation, animal.animation.IdleAnimation,
        animal.animation.RunorFlyAnimation,    animal.animation.SitAnimation,
        animal.animation.SpinAnimation,        animal.animation.BounceAnimation,
        animal.animation.RollAnimation,        "Run"};
    for (const auto& name : names)
        if (!name.empty()) animator.AddClip(AnimalClip(name));

    // Must follow the last CreateObject call, because it can reach only the children that exist by
    // then.
    engine::Layers::SetLayerRecursively(root, AnimalLayer);
    root.SetActive(true);
    return &root;
}

}  // namespace zoofold::content
