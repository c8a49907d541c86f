/*
 * Builds the merge screen in code: two runners, three cameras, an egg with its shell pieces, a
 * result panel, a skip control and the steps of the reveal. Control is wired as a chain:
 * ZoofoldScene holds the run-in, the run-in holds MergeAnimationScript, and the script holds a
 * pointer to each step object. The steps act on shared stage objects, above all the egg root, the
 * camera rig and the result canvas, so the starting states set here must match what the steps
 * expect. Objects are created first, then wired, and the roots are activated last.
 */
#include "game/content/MergeScreen.h"

#include <algorithm>
#include <cmath>

#include "engine/render/MeshLibrary.h"

#include <cmath>

#include "engine/scene/Animator.h"
#include "engine/scene/Camera.h"
#include "engine/scene/Collider.h"
#include "engine/scene/MeshRenderer.h"
#include "engine/scene/ParticleSystem.h"
#include "engine/scene/Rigidbody.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/UiFactory.h"
#include "game/content/AnimalButtonTemplate.h"
#include "game/content/ContentKit.h"
#include "game/content/OnboardingContent.h"
#include "game/merge/AnimalRunningIntoTheMiddle.h"
#include "game/merge/MergeAnimationScript.h"
#include "game/merge/ZoofoldScene.h"
#include "game/onboarding/SkipButton.h"
#include "game/ui/BackKey.h"
#include "game/ui/ScreenCoverInset.h"
#include "game/view/RevealFraming.h"

namespace zoofold::content {

namespace {

using engine::GameObject;
using engine::Handle;

// Stage layout and timings of the sequence.
constexpr float RunnerStart = 6.0f;
// Must stay longer than the last camera cut of the run-in, which is at 1.4 s. With 2.0 s the close
// camera is already on for the final 0.6 s and is in place when the egg sequence follows.
constexpr float RunInTime = 2.0f;
// Tied to the width of the shell mesh. A piece spans 0.8 rad, so eight span 6.4 rad, just over the
// full turn of 6.28. With fewer pieces the ring shows gaps unless the mesh is widened too.
constexpr int ShellPieces = 8;
// The two mesh names are keys in the mesh library, used both to register the shapes and to refer
// to them from the renderers.
constexpr const char* EggMesh = "art/egg";
constexpr const char* ShellMesh = "art/shell";
constexpr engine::Color EggColour{0.99f, 0.95f, 0.82f, 1};
constexpr engine::Color SpotColour{0.55f, 0.78f, 0.92f, 1};
constexpr engine::Color SpotColourB{0.98f, 0.66f, 0.62f, 1};

// Egg shape: a sphere of diameter 1 narrowed towards the top.
glm::vec3 EggPoint(float lat, float lon) {
    // Latitude and longitude are in radians; latitude runs from -pi/2 at the bottom to pi/2 at the
    // top, and longitude 0 faces +z. The taper acts above the equator alone: at latitude pi/6, y
    // is 0.25, the taper 0.86 and the radius about 0.37 instead of 0.43. At the very top it
    // reaches 0.72, but the radius is zero there anyway.
    const float y = 0.5f * std::sin(lat);
    const float taper = 1.0f - 0.28f * std::max(0.0f, y * 2.0f);
    const float r = 0.5f * std::cos(lat) * taper;
    return {r * std::sin(lon), y, r * std::cos(lon)};
}

// Samples a patch of the egg as a grid of (rings + 1) by (segments + 1) points and joins
// neighbours with two triangles per cell. Both counts must be at least 1, as they are divisors.
// The ranges must run upwards: reversing one of them would flip the winding and turn the surface
// inside out.
engine::Mesh EggSurface(float lat0, float lat1, float lon0, float lon1, int rings, int segments) {
    engine::Mesh m;
    for (int i = 0; i <= rings; ++i)
        for (int j = 0; j <= segments; ++j)
            m.positions.push_back(EggPoint(
                lat0 + (lat1 - lat0) * static_cast<float>(i) / static_cast<float>(rings),
                lon0 + (lon1 - lon0) * static_cast<float>(j) / static_cast<float>(segments)));
    // Points are stored row by row, so a row is segments + 1 long, not segments. For the whole egg
    // with 18 segments, point (1, 0) has index 19. The first and last columns of a full turn
    // coincide in space but keep separate indices.
    const auto at = [segments](int i, int j) {
        return static_cast<std::uint32_t>(i * (segments + 1) + j);
    };
    // Stops one short of the last row and column because each cell reaches to i + 1 and j + 1. The
    // whole egg gives 12 * 18 cells, hence 1296 indices; those touching a pole include triangles
    // of zero area, since a full row meets in one point there.
    for (int i = 0; i < rings; ++i)
        for (int j = 0; j < segments; ++j) {
            // Clockwise seen from outside.
            m.indices.insert(m.indices.end(), {at(i, j), at(i + 1, j), at(i + 1, j + 1)});
            m.indices.insert(m.indices.end(), {at(i, j), at(i + 1, j + 1), at(i, j + 1)});
        }
    // Needs both the positions and the finished index list, so it comes after the two loops.
    m.RecalculateNormals();
    return m;
}

// The whole egg, and a curved shell piece (an eighth of the egg's side, seen from both faces).
void RegisterEggMeshes(engine::Engine& engine) {
    // The library outlives one build of the screen, so each shape is looked up first and a mesh
    // already registered under the name is kept. A replacement shell must also be centred on its
    // origin and face +z, because the pieces are placed and turned on that assumption.
    auto& library = engine::MeshLibrary::Of(engine);
    const float pi = glm::pi<float>();
    if (!library.Find(EggMesh))
        library.Register(EggMesh, std::make_shared<engine::Mesh>(
                                      EggSurface(-pi / 2, pi / 2, 0, 2 * pi, 12, 18)));
    if (!library.Find(ShellMesh)) {
        // The patch spans latitudes -0.5 to 0.6, whose middle is 0.05, and longitudes -0.4 to 0.4,
        // whose middle is 0. Subtracting that middle point from each position lets a piece tumble
        // about itself rather than about the egg's axis. A pure shift leaves the computed normals
        // valid.
        engine::Mesh shell = EggSurface(-0.5f, 0.6f, -0.4f, 0.4f, 3, 3);
        // Centred on its own origin, facing +z.
        for (auto& p : shell.positions) p -= EggPoint(0.05f, 0);
        // A flying piece turns its hollow side to the camera, which would vanish if back faces
        // were culled.
        shell.doubleSided = true;
        library.Register(ShellMesh, std::make_shared<engine::Mesh>(std::move(shell)));
    }
}

engine::Camera& StageCamera(GameObject& parent, std::string name, glm::vec3 position,
                            glm::vec3 lookAt, bool enabled) {
    GameObject& o = parent.GetEngine().CreateObject(std::move(name), &parent);
    // The position has to be set before LookAt, since the viewing direction is worked out from
    // where the camera stands.
    o.GetTransform().SetPosition(position);
    o.GetTransform().LookAt(lookAt);
    auto& cam = o.AddComponent<engine::Camera>();
    cam.backgroundColor = palette::Backdrop;
    cam.isMainCamera = true;  // the one enabled by the cuts is the main camera
    cam.SetEnabled(enabled);
    return cam;
}

template <class Step>
Step& AddStep(GameObject& steps, std::string name) {
    // Each step gets a child object of its own under the sequence, so several steps of the same
    // type can coexist and be told apart by name. The object owns the component; the returned
    // reference is for wiring.
    GameObject& o = steps.GetEngine().CreateObject(std::move(name), &steps);
    return o.AddComponent<Step>();
}

std::shared_ptr<engine::AnimationClip> ShakeClip() {
    auto clip = std::make_shared<engine::AnimationClip>();
    clip->name = "Shake";
    clip->length = 1.2f;
    std::vector<engine::Vector3Key> keys;
    // Thirteen keys 0.1 s apart fill the clip's 1.2 s exactly. The roll swaps sides at each key
    // while its size grows by one degree: -5 at key 1, 6 at key 2, up to -15 at key 11. Keys 0 and
    // 12 are zero, so the egg starts and ends upright.
    for (int i = 0; i <= 12; ++i) {
        const float angle =
            (i % 2 == 0 ? 1.0f : -1.0f) * (i == 0 || i == 12 ? 0.0f : 4.0f + static_cast<float>(i));
        keys.push_back({0.1f * static_cast<float>(i), {0, 0, angle}});
    }
    // The track addresses its target by name below the object with the animator, so it must match
    // the child "EggWhole" of "Egg". It turns that child alone and leaves the scale of the egg
    // root to the growing steps.
    clip->tracks.push_back({"EggWhole", engine::TransformProperty::LocalEulerAngles, keys});
    return clip;
}

std::shared_ptr<engine::AnimationClip> BoomClip() {
    auto clip = std::make_shared<engine::AnimationClip>();
    clip->name = "Boom";
    clip->length = 1.0f;
    // The first key equals the position at which StageCamera is created, so the clip starts
    // without a jump; change both together. The camera pulls back to z 11 by 0.4 s and settles at
    // 10.5. The keys are local to the boom, so the move follows whatever angle the rig has
    // reached.
    clip->tracks.push_back({"StageCamera",
                            engine::TransformProperty::LocalPosition,
                            {{0, {0, 2.5f, 9}}, {0.4f, {0, 3.6f, 11}}, {1.0f, {0, 3.2f, 10.5f}}}});
    return clip;
}

}  // namespace

void BuildMergeScreen(engine::Engine& engine) {
    ScreenRoots roots(engine);

    GameObject& stage = roots.Object("Stage");
    GameObject& ground = engine.CreateObject("Ground", &stage);
    ground.GetTransform().localScale = {40, 1, 40};
    ground.AddComponent<engine::MeshRenderer>("plane", engine::Color{0.55f, 0.78f, 0.45f, 1});

    // ---------------------------------------------------------------- runners and cameras
    auto runner = [&](const char* name, float x, float yaw) -> AnimalModelViewerBasic& {
        GameObject& o = roots.Object(name);
        o.GetTransform().localPosition = {x, 0, 0};
        o.GetTransform().localRotation = glm::quat(glm::radians(glm::vec3(0, yaw, 0)));
        auto& v = o.AddComponent<AnimalModelViewerBasic>();
        v.animalModelTransformParent = &o;
        v.AnimalModelLayer = AnimalLayerName;
        return v;
    };
    // The yaw of 90 degrees turns +z towards +x and -90 turns it towards -x, so from either side
    // the runners face the middle.
    AnimalModelViewerBasic& runnerA = runner("RunnerA", -RunnerStart, 90);
    AnimalModelViewerBasic& runnerB = runner("RunnerB", RunnerStart, -90);

    GameObject& cameras = roots.Object("Cameras");
    // Just the wide camera starts enabled; the other two wait for the cuts listed in the run-in's
    // cameraTimings.
    engine::Camera& wide = StageCamera(cameras, "WideCamera", {0, 4, 14}, {0, 1, 0}, true);
    engine::Camera& follow = StageCamera(cameras, "FollowCamera", {-9, 2, 4}, {0, 1, 0}, false);
    // The rig sits on the vertical axis through the egg and carries the boom, which carries the
    // camera. Turning the rig therefore orbits the camera around its target, while the boom's clip
    // moves it in and out, and neither overwrites the other's transform.
    GameObject& rig = engine.CreateObject("CameraRig", &cameras);
    GameObject& boom = engine.CreateObject("CameraBoom", &rig);
    auto& boomAnimator = boom.AddComponent<engine::Animator>();
    boomAnimator.AddClip(BoomClip());
    engine::Camera& close = StageCamera(boom, "StageCamera", {0, 2.5f, 9}, {0, 1, 0}, false);

    GameObject& burstObject = roots.Object("MergeBurst");
    burstObject.GetTransform().localPosition = {0, 1, 0};
    auto& burst = burstObject.AddComponent<engine::ParticleSystem>();
    // Neither plays by itself nor repeats: the run-in receives this system. With a rate of zero,
    // the 80 particles of the single burst at time 0 are the whole effect.
    burst.playOnAwake = false;
    burst.looping = false;
    burst.duration = 0.5f;
    burst.emission.rateOverTime = 0;
    burst.emission.bursts = {{0.0f, 80}};
    burst.startSpeed = 6;
    burst.startLifetime = 0.8f;
    burst.startSize = 0.25f;
    burst.startColor = palette::Accent;
    burst.gravityModifier = 0.5f;

    // ---------------------------------------------------------------- egg and shell
    RegisterEggMeshes(engine);
    GameObject& egg = roots.Object("Egg");
    // Zero scale hides the egg while the animals run in; ScaleUpA starts from this same value.
    egg.GetTransform().localScale = glm::vec3(0.0f);
    auto& eggAnimator = egg.AddComponent<engine::Animator>();
    eggAnimator.AddClip(ShakeClip());
    GameObject& whole = engine.CreateObject("EggWhole", &egg);
    // The half height is 0.5 * 1.8 = 0.9, so with the centre at 1 the egg's lowest point is at
    // 0.1. The root below it is what grows, so at scale 1.3 that point rises only to 0.13 and the
    // egg appears to swell upwards.
    whole.GetTransform().localPosition = {0, 1, 0};
    whole.GetTransform().localScale = {1.5f, 1.8f, 1.5f};
    whole.AddComponent<engine::MeshRenderer>(EggMesh, EggColour);
    // Spots on the shell, on the side the cameras see.
    for (int i = 0; i < 7; ++i) {
        // Each spot is turned about 2.4 rad further than the one before while climbing by 0.1,
        // from -0.3 to 0.3, which scatters them around the egg instead of stacking them in a line.
        const float a = static_cast<float>(i) * 2.39996f;
        const float y = -0.3f + 0.1f * static_cast<float>(i);
        // Gives the egg's radius at height y in the unscaled shape, slightly generous above the
        // middle: at y 0.3 it is 0.364 where EggPoint gives about 0.333, so the spots there stand
        // out a little. The max guards the root against a negative argument.
        const float r = 0.5f * std::sqrt(std::max(0.0f, 1.0f - 4.0f * y * y)) *
                        (1.0f - 0.3f * std::max(0.0f, y));
        GameObject& spot = engine.CreateObject("Spot_" + std::to_string(i), &whole);
        const glm::vec3 out{std::sin(a) * r, y, std::cos(a) * r};
        spot.GetTransform().localPosition = out;
        // Dividing by the parent's scale cancels its stretch, so the spots stay round: 0.1 becomes
        // 0.15 along each axis once the parent's scale is applied, and 0.14 becomes 0.21. These
        // factors must follow the scale of EggWhole.
        spot.GetTransform().localScale =
            glm::vec3(i % 2 ? 0.14f : 0.1f) / glm::vec3(1.5f, 1.8f, 1.5f) * 1.5f;
        spot.AddComponent<engine::MeshRenderer>("sphere", i % 3 ? SpotColour : SpotColourB);
    }
    // The crack's centre is a separate object beside EggWhole, because EggWhole is already
    // switched off when the pieces take its place.
    GameObject& centre = engine.CreateObject("EggCentre", &egg);
    centre.GetTransform().localPosition = {0, 1, 0};
    GameObject& cracked = engine.CreateObject("EggCracked", &egg);
    std::vector<Handle<engine::Rigidbody>> shellBodies;
    std::vector<Handle<GameObject>> shellObjects;
    for (int i = 0; i < ShellPieces; ++i) {
        const float angle = glm::two_pi<float>() * static_cast<float>(i) / ShellPieces;
        GameObject& piece = engine.CreateObject("Shell_" + std::to_string(i), &cracked);
        // The pieces form a ring of radius 0.7, alternately at heights 0.6 and 1.5. Piece 0 stands
        // at +x with a yaw of 90 degrees and piece 2 at +z with a yaw of 0, so the mesh's +z side
        // points outwards in both cases.
        piece.GetTransform().localPosition = {0.7f * std::cos(angle), 1.0f + (i % 2 ? 0.5f : -0.4f),
                                              0.7f * std::sin(angle)};
        // Each piece faces out from the egg's axis, sized like the egg.
        piece.GetTransform().localRotation =
            glm::quat(glm::vec3(0, glm::half_pi<float>() - angle, 0));
        piece.GetTransform().localScale = {1.5f, 1.8f, 1.5f};
        piece.AddComponent<engine::MeshRenderer>(ShellMesh, EggColour);
        auto& body = piece.AddComponent<engine::Rigidbody>();
        // A kinematic body ignores gravity and forces, which holds the ring in shape. The bodies
        // go to the EggCrack step and the objects to DestroyShell, both as handles because the
        // pieces are destroyed during the sequence.
        body.isKinematic = true;
        body.mass = 0.2f;
        piece.AddComponent<engine::BoxCollider>().size = {0.6f, 0.6f, 0.15f};
        shellBodies.emplace_back(&body);
        shellObjects.emplace_back(&piece);
    }
    cracked.SetActive(false);

    GameObject& magic = roots.Object("MagicFX");
    magic.GetTransform().localPosition = {0, 1, 0};
    auto& sparkles = magic.AddComponent<engine::ParticleSystem>();
    sparkles.emission.rateOverTime = 40;
    sparkles.shapeRadius = 1.5f;
    sparkles.startSpeed = 0.8f;
    sparkles.startLifetime = 1.0f;
    sparkles.startSize = 0.12f;
    sparkles.startColor = palette::Calm;
    // Starts off; EnableMagic and TurnOffMagic switch the whole object.
    magic.SetActive(false);

    GameObject& hybridObject = roots.Object("HybridViewer");
    auto& hybridViewer = hybridObject.AddComponent<AnimalModelViewerBasic>();
    hybridViewer.animalModelTransformParent = &hybridObject;
    hybridViewer.AnimalModelLayer = AnimalLayerName;

    // ---------------------------------------------------------------- result panel
    engine::Canvas& resultCanvas = roots.Canvas("ResultCanvas", 5, false);
    GameObject& resultUi = resultCanvas.Owner();
    // The panel and the continue button stand above a banner shown at the bottom of the screen.
    GameObject& resultArea = engine::UiFactory::CreateStretched(resultUi, "ResultArea").Owner();
    resultArea.AddComponent<ScreenCoverInset>();
    GameObject& result = Panel(resultArea, "ResultPanel", palette::Sheet).Owner();
    result.GetComponent<engine::RectTransform>()->Place({0.5f, 0}, {0, 300}, {900, 560});
    auto& dataViewer = result.AddComponent<AnimalDataViewer>();
    GameObject& nameRow = Fixed(result, "NameRow", {0.5f, 1}, {0, -30}, {800, 90}).Owner();
    engine::Text& hybridName = Label(nameRow, "HybridName", "", 64);
    hybridName.bold = true;
    hybridName.Owner().GetComponent<engine::RectTransform>()->Stretch();
    GameObject& recipe = Fixed(result, "RecipeGroup", {0.5f, 0}, {0, 30}, {700, 340}).Owner();
    auto& recipeGroup = recipe.AddComponent<engine::CanvasGroup>();
    // RecipeGroup and MergeHintGroup occupy the same rectangle, so both start transparent and are
    // handed to the data viewer. Showing them together would print the hint across the parents'
    // pictures.
    recipeGroup.alpha = 0;
    AnimalButtonLook pictureLook{{200, 200}, false, true};
    AnimalSelectorButton& parentA = BuildAnimalButton(recipe, "ParentA", pictureLook);
    parentA.Owner().GetComponent<engine::RectTransform>()->Place({0, 0}, {40, 40}, {200, 200});
    parentA.Owner().SetActive(true);
    Label(recipe, "Plus", "+", 90)
        .Owner()
        .GetComponent<engine::RectTransform>()
        ->Place({0.5f, 0}, {0, 90}, {100, 110});
    AnimalSelectorButton& parentB = BuildAnimalButton(recipe, "ParentB", pictureLook);
    parentB.Owner().GetComponent<engine::RectTransform>()->Place({1, 0}, {-40, 40}, {200, 200});
    parentB.Owner().SetActive(true);
    GameObject& again = Fixed(result, "MergeHintGroup", {0.5f, 0}, {0, 30}, {700, 340}).Owner();
    auto& againGroup = again.AddComponent<engine::CanvasGroup>();
    againGroup.alpha = 0;
    Label(again, "AlreadyOwned", "Already in your collection", 44)
        .Owner()
        .GetComponent<engine::RectTransform>()
        ->Stretch();
    dataViewer.AnimalNameText = &hybridName;
    dataViewer.selectorButtonA = &parentA;
    dataViewer.selectorButtonB = &parentB;
    dataViewer.recipieGroup = &recipeGroup;
    dataViewer.mergeGroup = &againGroup;

    // ---------------------------------------------------------------- sequence
    GameObject& sequence = roots.Object("MergeSequence");
    auto& script = sequence.AddComponent<MergeAnimationScript>();

    // The egg grows in two eased steps, with the magic burst between them.
    auto scaleEgg = [&](const char* name, float seconds, float from, float to) {
        auto& step = AddStep<Animation_UniformScale>(sequence, name);
        step.totalTime = seconds;
        step.startScale = from;
        step.endScale = to;
        step.scaledObject = &egg;
        step.scaleCurve = engine::AnimationCurve::EaseInOut(0, 0, 1, 1);
        return &step;
    };
    // The second growth must start where this one ends, at scale 1, or the egg would jump in size
    // between the two.
    auto* scaleA = scaleEgg("ScaleUpA", 0.6f, 0, 1);
    auto& enableMagic = AddStep<Animation_SwapObjectsOut>(sequence, "EnableMagic");
    enableMagic.toEnable = {&magic};
    auto* scaleB = scaleEgg("ScaleUpB", 1.0f, 1, 1.3f);
    auto& turnOffMagic = AddStep<Animation_SwapObjectsOut>(sequence, "TurnOffMagic");
    turnOffMagic.toDisable = {&magic};
    auto& shake = AddStep<Animation_PlayClip>(sequence, "PlayEggShake");
    shake.anim = &eggAnimator;
    shake.ClipName = "Shake";
    auto& rotate = AddStep<Animation_RotateAxis>(sequence, "RotateCamera");
    rotate.rotator = &rig;
    rotate.totalTime = 1.0f;
    // The two turns share one rig and add up: 60 degrees forward, then 30 back, leaving the camera
    // 30 degrees from its start.
    rotate.totalEulerRotation = {0, 60, 0};
    auto& rotate2 = AddStep<Animation_RotateAxis>(sequence, "RotateCamera2");
    rotate2.rotator = &rig;
    rotate2.totalTime = 1.2f;
    rotate2.totalEulerRotation = {0, -30, 0};
    auto& crackedOn = AddStep<Animation_SwapObjectsOut>(sequence, "EnableCrackedEgg");
    // Both halves of the exchange belong to one step, so the egg is neither missing nor shown
    // twice.
    crackedOn.toEnable = {&cracked};
    crackedOn.toDisable = {&whole};
    auto& crack = AddStep<Animation_EggCrack>(sequence, "EggCrack");
    crack.rbs = shellBodies;
    crack.centrePoint = &centre;
    crack.force = 6;
    auto& destroyShell = AddStep<Animation_DestroyOverTime>(sequence, "DestroyShell");
    destroyShell.toDestroy = shellObjects;
    destroyShell.minTime = 1.5f;
    destroyShell.maxTime = 3.0f;
    auto& reveal = AddStep<Animation_ViewAnimal>(sequence, "AnimalViewer");
    reveal.modelViewer = &hybridViewer;
    reveal.Animation = "Spin";
    auto& cameraBoom = AddStep<Animation_PlayClip>(sequence, "CameraBoom");
    cameraBoom.anim = &boomAnimator;
    cameraBoom.ClipName = "Boom";
    auto& showCanvas = AddStep<Animation_SwapObjectsOut>(sequence, "ShowCanvas");
    showCanvas.toEnable = {&resultUi};

    // The continue button returns to "Main"; it may show the "scene_load" interstitial.
    GameObject& sceneObject = roots.Object("ZoofoldScene");
    auto& scene = sceneObject.AddComponent<ZoofoldScene>();
    engine::Button& proceed =
        ActionButton(resultArea, "ContinueButton", "Continue", [h = Handle<ZoofoldScene>(&scene)] {
            if (ZoofoldScene* s = h.Get()) s->LoadMainScene(false);
        });
    proceed.Owner().GetComponent<engine::RectTransform>()->Place({0.5f, 0}, {0, 120}, {480, 140});
    // Hidden until the ShowContinueButton step enables it; the back key works before that, since
    // its condition is constantly true.
    proceed.Owner().SetActive(false);
    // The back key leaves the screen as the continue button does, at any point of the sequence:
    // the merge is already stored.
    sceneObject.AddComponent<BackKey>().closers = {{[] { return true; },
                                                    [h = Handle<ZoofoldScene>(&scene)] {
                                                        if (ZoofoldScene* s = h.Get())
                                                            s->LoadMainScene(false);
                                                    }}};
    GuideContinue(sceneObject, proceed);
    auto& showContinue = AddStep<Animation_SwapObjectsOut>(sequence, "ShowContinueButton");
    showContinue.toEnable = {&proceed.Owner()};

    // The skip control leaves the sequence at once for a stored point, or earns points.
    engine::Canvas& skipCanvas = roots.Canvas("SkipCanvas", 6, true);
    GameObject& skipButtonHolder = skipCanvas.Owner();
    // Created with an empty handler because the SkipButton component can be added only once the
    // button's object exists; the real handler follows below.
    engine::Button& skipControl = ActionButton(skipButtonHolder, "SkipButton", "Skip", [] {});
    auto& skip = skipControl.Owner().AddComponent<SkipButton>();
    skipControl.onClick.Add([h = Handle<SkipButton>(&skip)] {
        if (SkipButton* b = h.Get()) b->OnSkipButtonPressed();
    });
    skipControl.Owner().GetComponent<engine::RectTransform>()->Place({1, 1}, {-150, -110},
                                                                     {240, 110});
    skip.SkipText = &Label(skipControl.Owner(), "SkipText", "(3)", 34);
    skip.SkipText->Owner().GetComponent<engine::RectTransform>()->Place({0.5f, 0}, {0, -30},
                                                                        {240, 50});
    engine::Image& addSkips = Panel(skipControl.Owner(), "AddSkips", palette::Accent);
    addSkips.Owner().GetComponent<engine::RectTransform>()->Place({0, 0.5f}, {-70, 0}, {90, 90});
    Label(addSkips.Owner(), "AddSkipsLabel", "+5", 36);
    addSkips.Owner().SetActive(false);
    skip.AddSkipsObject = &addSkips.Owner();
    engine::Image& finger = Panel(skipButtonHolder, "SkipFinger", palette::Sheet);
    finger.Owner().GetComponent<engine::RectTransform>()->Place({1, 1}, {-150, -230}, {120, 80});
    Label(finger.Owner(), "SkipFingerLabel", "Tap to skip", 26);
    finger.Owner().SetActive(false);
    skip.FingerPointer = &finger.Owner();

    // Creating a step does not put it into the sequence; the script reaches it through these
    // pointers. A new step needs its own field here as well as its AddStep call.
    script.scaleUpAnimationA = scaleA;
    script.enableMagic = &enableMagic;
    script.scaleUpAnimationB = scaleB;
    script.turnOffMagic = &turnOffMagic;
    script.playEggShake = &shake;
    script.rotateCamera = &rotate;
    script.rotateCamera2 = &rotate2;
    script.enableCrackedEgg = &crackedOn;
    script.eggCrack = &crack;
    script.destroyShell = &destroyShell;
    script.animalViewer = &reveal;
    script.showCanvas = &showCanvas;
    script.showContinueButton = &showContinue;
    script.cameraBoom = &cameraBoom;

    // ---------------------------------------------------------------- run-in and start-up
    GameObject& runInObject = engine.CreateObject("RunIn", &sceneObject);
    auto& runIn = runInObject.AddComponent<AnimalRunningIntoTheMiddle>();
    // Disabled so that the run does not begin with the screen; ZoofoldScene gets the pointer
    // below.
    runIn.SetEnabled(false);
    runIn.a = &runnerA;
    runIn.b = &runnerB;
    runIn.totalTime = RunInTime;
    runIn.system = &burst;
    runIn.mergeAnimations = &script;
    // Seconds from the start of the run: wide at 0, follow at 0.7, close at 1.4. The close camera
    // comes last because the rig, the boom and the framing of the reveal all work on it.
    runIn.cameraTimings = {{&wide, 0.0f}, {&follow, 0.7f}, {&close, 1.4f}};
    scene.runningAnim = &runIn;
    scene.mergeAnimation = &script;
    scene.dataViewer = &dataViewer;

    // At the reveal the close camera stands the hybrid above the result panel.
    auto& framing = close.Owner().AddComponent<RevealFraming>();
    framing.camera = &close;
    framing.viewer = &hybridViewer;
    // Both rectangles count as covered, as the continue button is placed separately from the panel
    // and not inside it.
    framing.uiCover = {result.GetComponent<engine::RectTransform>(),
                       proceed.Owner().GetComponent<engine::RectTransform>()};
    framing.lowestHeight = 0.5f;

    // Comes after the last pointer is set, so that components woken by the activation find their
    // wiring complete.
    roots.ActivateAll();
}

}  // namespace zoofold::content
