/*
 * Checks the draw list that RenderHost builds from the live canvases. The fixture sets a 540 x 960
 * screen, so canvas units are halved on their way to pixels, and each test then creates its
 * objects. Some tests call Build() and read the list at once; the others attach the recording
 * renderer, run frames and inspect the copies it kept. A change to the hierarchy has to come
 * before the Build() or Frames() call that should show it. The last two tests cover scene sources,
 * which add cameras and meshes to the same list, and texture requests that wait until their
 * picture is on screen.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "engine/render/RenderHost.h"
#include "engine/render/TextureRequests.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/Screen.h"
#include "engine/ui/UiFactory.h"
#include "tests/support/EngineFixture.h"

namespace engine {
// Has to live in the namespace of Rect, because GoogleTest finds PrintTo by argument-dependent
// lookup. A failed comparison then shows readable numbers.
void PrintTo(const Rect& r, std::ostream* os) {
    *os << "{" << r.x << ", " << r.y << ", " << r.width << ", " << r.height << "}";
}
void PrintTo(const Color& c, std::ostream* os) {
    *os << "rgba(" << c.r << ", " << c.g << ", " << c.b << ", " << c.a << ")";
}
}  // namespace engine

using namespace engine;
using testing_support::EngineFixture;

namespace {

// Keeps a copy of every list it is given.
class RecordingRenderer : public IRenderer {
  public:
    // One entry per Render() call, oldest first. Being copies, they can still be read after the
    // host has built later frames.
    std::vector<DrawList> frames;
    std::vector<std::filesystem::path> screenshots;
    // The result Screenshot() reports. The path is recorded whatever this is set to.
    bool screenshotWorks = true;

    void Render(const DrawList& list) override { frames.push_back(list); }
    bool Screenshot(const std::filesystem::path& path) override {
        screenshots.push_back(path);
        return screenshotWorks;
    }
};

// Reduces the UI items to names in list order, so one comparison covers both which items were kept
// and how they are sorted. Names are read through each item's source, so call it while those
// objects still exist.
std::vector<std::string> Sources(const DrawList& list) {
    std::vector<std::string> out;
    for (const auto& item : list.ui) out.push_back(item.source->Name());
    return out;
}

class UiDrawListTest : public EngineFixture {
  public:
    void SetUp() override {
        EngineFixture::SetUp();
        Screen::Of(E()).SetSize(540, 960);  // canvas scale 0.5
    }
    // The host was given a pointer to this fixture's renderer member, so it is detached before the
    // engine goes down and the member is destroyed.
    void TearDown() override {
        RenderHost::Of(E()).SetRenderer(nullptr);
        EngineFixture::TearDown();
    }
    RecordingRenderer renderer;
};

// Two frames without a renderer leave the counter at 0 and the last list empty. Two more with one
// attached give exactly two lists, and after detaching the number stays at 2.
TEST_F(UiDrawListTest, HeadlessBuildsNothingUntilARendererIsAttached) {
    Canvas& canvas = UiFactory::CreateCanvas(E());
    UiFactory::CreateImage(canvas.Owner(), "Image");
    Frames(2);
    RenderHost& host = RenderHost::Of(E());
    EXPECT_TRUE(host.Headless());
    EXPECT_EQ(host.FramesRendered(), 0);
    EXPECT_TRUE(host.LastDrawList().ui.empty());
    EXPECT_FALSE(host.Screenshot("shot.png"));

    host.SetRenderer(&renderer);
    Frames(2);
    // ASSERT rather than EXPECT, because back() on an empty vector would be undefined behaviour.
    ASSERT_EQ(renderer.frames.size(), 2u);
    EXPECT_EQ(renderer.frames.back().screenWidth, 540);
    EXPECT_EQ(renderer.frames.back().frame, E().GetTime().FrameCount());
    EXPECT_TRUE(host.Screenshot("shot.png"));
    EXPECT_EQ(renderer.screenshots.back(), "shot.png");

    host.SetRenderer(nullptr);
    Frames(1);
    EXPECT_EQ(renderer.frames.size(), 2u);
}

// Lower sort orders come first, so Main (0) precedes Top (2) although it was created later. Within
// a canvas the walk is depth first: Panel, its two children, then the sibling Later.
TEST_F(UiDrawListTest, ItemsComeInCanvasThenHierarchyOrder) {
    // Created first but sorted above the other canvas.
    Canvas& top = UiFactory::CreateCanvas(E(), "Top", 2);
    UiFactory::CreateImage(top.Owner(), "TopImage");
    Canvas& main = UiFactory::CreateCanvas(E(), "Main", 0);
    Image& panel = UiFactory::CreateImage(main.Owner(), "Panel");
    UiFactory::CreateImage(panel.Owner(), "PanelIcon");
    UiFactory::CreateText(panel.Owner(), "PanelText", "Hello");
    UiFactory::CreateImage(main.Owner(), "Later");
    Image& hidden = UiFactory::CreateImage(main.Owner(), "Hidden");
    // From here on, three ways to drop out of the list: an inactive object, a disabled component
    // and a text with no characters.
    hidden.Owner().SetActive(false);
    UiFactory::CreateImage(main.Owner(), "Disabled").SetEnabled(false);
    UiFactory::CreateText(main.Owner(), "EmptyText", "");

    RenderHost::Of(E()).SetRenderer(&renderer);
    Frames(1);
    ASSERT_EQ(renderer.frames.size(), 1u);
    EXPECT_EQ(Sources(renderer.frames[0]),
              (std::vector<std::string>{"Panel", "PanelIcon", "PanelText", "Later", "TopImage"}));
}

TEST_F(UiDrawListTest, RectsColoursAndFontSizesAreInScreenPixels) {
    Canvas& canvas = UiFactory::CreateCanvas(E());
    Image& image = UiFactory::CreateImage(canvas.Owner(), "Image", Color{1, 0, 0, 0.8f});
    // Position (100, 200) and size 300 x 100 are canvas units. At scale 0.5 the corner lands at
    // (50, 100) and the size becomes 150 x 50.
    image.Owner().GetComponent<RectTransform>()->Place({0, 0}, {100, 200}, {300, 100});
    image.sprite = "panel";
    Text& text = UiFactory::CreateText(canvas.Owner(), "Label", "Score", 40);
    text.alignment = TextAnchor::MiddleRight;
    text.bold = true;
    auto& rawObj = UiFactory::CreateRect(canvas.Owner(), "Raw").Owner();
    RawImage& raw = rawObj.AddComponent<RawImage>();
    raw.texture = std::make_shared<Texture>(Texture::Solid(2, 2, 255, 255, 255));
    // The right half of the texture. These are fractions of the picture, so unlike the rect they
    // reach the list unscaled.
    raw.uvRect = {0.5f, 0, 0.5f, 1};

    const DrawList list = RenderHost::Of(E()).Build();
    ASSERT_EQ(list.ui.size(), 3u);
    const UiItem& quad = list.ui[0];
    EXPECT_EQ(quad.kind, UiItemKind::Quad);
    EXPECT_EQ(quad.rect, (Rect{50, 100, 150, 50}));
    EXPECT_EQ(quad.color, (Color{1, 0, 0, 0.8f}));
    EXPECT_EQ(quad.sprite, "panel");
    const UiItem& label = list.ui[1];
    EXPECT_EQ(label.kind, UiItemKind::Text);
    EXPECT_EQ(label.text, "Score");
    EXPECT_FLOAT_EQ(label.fontSize, 20.0f);
    EXPECT_EQ(label.alignment, TextAnchor::MiddleRight);
    EXPECT_TRUE(label.bold);
    // The label keeps its default placement, 50 x 50 pixels around the screen centre (270, 480),
    // which puts the corner at 270 - 25 = 245 and 480 - 25 = 455.
    EXPECT_EQ(label.rect, (Rect{245, 455, 50, 50}));
    EXPECT_EQ(list.ui[2].texture, raw.texture);
    EXPECT_EQ(list.ui[2].uv, raw.uvRect);
}

// An item's alpha is its own times that of the groups above it, up to the first group that ignores
// its parents. Items that end up at alpha 0 are left out of the list.
TEST_F(UiDrawListTest, CanvasGroupsMultiplyAlphaAndTintsApply) {
    Canvas& canvas = UiFactory::CreateCanvas(E());
    canvas.Owner().AddComponent<CanvasGroup>().alpha = 0.5f;
    RectTransform& panel = UiFactory::CreateStretched(canvas.Owner(), "Panel");
    panel.Owner().AddComponent<CanvasGroup>().alpha = 0.5f;
    Image& inner = UiFactory::CreateImage(panel.Owner(), "Inner", Color{1, 1, 1, 0.8f});
    // The tint multiplies the colour channel by channel: red becomes 1 x 0.5, while the tint's
    // alpha of 1 changes nothing.
    inner.tint = Color{0.5f, 0.5f, 0.5f, 1};
    RectTransform& isolated = UiFactory::CreateStretched(panel.Owner(), "Isolated");
    auto& own = isolated.Owner().AddComponent<CanvasGroup>();
    own.alpha = 0.9f;
    // Without this the image would end up at 0.9 x 0.5 x 0.5 = 0.225 instead of 0.9.
    own.ignoreParentGroups = true;
    UiFactory::CreateImage(isolated.Owner(), "IsolatedImage");
    RectTransform& faded = UiFactory::CreateStretched(canvas.Owner(), "Faded");
    faded.Owner().AddComponent<CanvasGroup>().alpha = 0.0f;
    UiFactory::CreateImage(faded.Owner(), "Invisible");
    UiFactory::CreateImage(canvas.Owner(), "ClearColour", Color::Clear());

    const DrawList list = RenderHost::Of(E()).Build();
    ASSERT_EQ(Sources(list), (std::vector<std::string>{"Inner", "IsolatedImage"}));
    EXPECT_FLOAT_EQ(list.ui[0].color.a, 0.2f);  // 0.8 x 0.5 x 0.5
    EXPECT_FLOAT_EQ(list.ui[0].color.r, 0.5f);
    EXPECT_FLOAT_EQ(list.ui[1].color.a, 0.9f);
}

TEST_F(UiDrawListTest, MasksClipAndFillsCutQuads) {
    Canvas& canvas = UiFactory::CreateCanvas(E());
    Image& viewport = UiFactory::CreateImage(canvas.Owner(), "Viewport");
    viewport.Owner().GetComponent<RectTransform>()->Place({0, 0}, {0, 0}, {400, 400});
    viewport.Owner().AddComponent<RectMask>();
    Image& inner = UiFactory::CreateImage(viewport.Owner(), "Inner");
    // In pixels this is {50, 50, 100, 100}, wholly inside the viewport's {0, 0, 200, 200}, so the
    // two masks intersect in this image's own rect.
    inner.Owner().GetComponent<RectTransform>()->Place({0, 0}, {100, 100}, {200, 200});
    inner.Owner().AddComponent<RectMask>();
    Image& bar = UiFactory::CreateImage(inner.Owner(), "Bar");
    bar.Owner().GetComponent<RectTransform>()->Stretch();
    bar.type = ImageType::Filled;
    bar.fillMethod = FillMethod::Horizontal;
    // Origin 1 fills from the right. A quarter of the 100 pixel wide bar is 25, starting at 50 +
    // 75 = 125, and the UVs are cut by the same share so that the picture is cropped, not
    // squeezed.
    bar.fillOrigin = 1;
    bar.fillAmount = 0.25f;
    Image& icon = UiFactory::CreateImage(canvas.Owner(), "Icon");
    icon.Owner().GetComponent<RectTransform>()->Place({0, 0}, {0, 0}, {200, 100});
    icon.spriteSize = {50, 50};
    icon.preserveAspect = true;
    icon.Owner().GetComponent<RectTransform>()->SetPivot({0, 0});

    const DrawList list = RenderHost::Of(E()).Build();
    ASSERT_EQ(Sources(list), (std::vector<std::string>{"Viewport", "Inner", "Bar", "Icon"}));
    EXPECT_FALSE(list.ui[0].clipped);  // a mask clips its children, not itself
    EXPECT_TRUE(list.ui[1].clipped);
    EXPECT_EQ(list.ui[1].clip, (Rect{0, 0, 200, 200}));
    EXPECT_EQ(list.ui[2].clip, (Rect{50, 50, 100, 100}));  // both masks
    EXPECT_EQ(list.ui[2].rect, (Rect{125, 50, 25, 100}));  // right quarter
    EXPECT_EQ(list.ui[2].uv, (Rect{0.75f, 0, 0.25f, 1}));
    EXPECT_EQ(list.ui[3].rect, (Rect{0, 0, 50, 50}));  // square inside 100 x 50, at the pivot
}

// A scene source is a callback that adds to the list while it is built. The token identifies it
// for removal, and the empty vectors afterwards show that nothing carries over from the previous
// frame's list.
TEST_F(UiDrawListTest, SceneSourcesComeFirstAndCanBeRemoved) {
    RenderHost& host = RenderHost::Of(E());
    const auto token = host.AddSceneSource([](DrawList& list) {
        list.cameras.push_back(CameraView{});
        MeshItem mesh;
        mesh.mesh = "lion";
        list.meshes.push_back(mesh);
    });
    host.SetRenderer(&renderer);
    Frames(1);
    ASSERT_EQ(renderer.frames.back().meshes.size(), 1u);
    EXPECT_EQ(renderer.frames.back().meshes[0].mesh, "lion");
    EXPECT_TRUE(host.RemoveSceneSource(token));
    Frames(1);
    EXPECT_TRUE(renderer.frames.back().meshes.empty());
    EXPECT_TRUE(renderer.frames.back().cameras.empty());
}

// A callback given to WhenShown() runs in the first frame that shows its texture, and the request
// then stops waiting. Each case has its own texture, so the counts cannot mix.
TEST_F(UiDrawListTest, PutOffPicturesStartOnceTheFirstFrameTheyAreOnScreen) {
    RenderHost::Of(E()).SetRenderer(&renderer);
    Canvas& canvas = UiFactory::CreateCanvas(E());
    RectTransform& viewport = UiFactory::CreateStretched(canvas.Owner(), "Viewport");
    viewport.Owner().AddComponent<RectMask>();
    viewport.Place({0, 0}, {0, 0}, {400, 400});
    viewport.SetPivot({0, 0});
    struct Case {
        const char* name;
        glm::vec2 position;  // inside the 400 x 400 viewport, canvas units
        float alpha;
        bool startsAtOnce;
    };
    // The mask ends at 400 units. A 100 wide picture at 350 reaches 450 and still shows in part;
    // one at 600 is on the 1080 unit wide canvas but wholly outside the mask.
    const Case cases[] = {
        {"inside the mask", {100, 100}, 1, true},      {"partly inside", {350, 100}, 1, true},
        {"cut off by the mask", {600, 100}, 1, false}, {"off the screen", {-3000, 100}, 1, false},
        {"fully transparent", {100, 100}, 0, false},
    };
    std::vector<int> started(std::size(cases), 0);
    std::vector<RectTransform*> rects;
    std::vector<std::shared_ptr<const Texture>> pictures;
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        RectTransform& r = UiFactory::CreateRect(viewport.Owner(), cases[i].name);
        r.Place({0, 0}, cases[i].position, {100, 100});
        auto& image = r.Owner().AddComponent<RawImage>();
        image.color.a = cases[i].alpha;
        auto picture = std::make_shared<Texture>(Texture::Solid(2, 2, 0, 0, 0, 0));
        image.texture = picture;
        // The index is captured by value so that each callback counts in its own slot.
        TextureRequests::Of(E()).WhenShown(picture, [&started, i] { ++started[i]; });
        rects.push_back(&r);
        pictures.push_back(picture);
    }
    // More than one frame, so that a request started again each frame would show up as 2.
    Frames(2);
    for (std::size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(started[i], cases[i].startsAtOnce ? 1 : 0) << cases[i].name;
    EXPECT_EQ(TextureRequests::Of(E()).WaitingCount(), 3u);
    // Scrolled into view: started then, and only once however long it stays.
    rects[2]->SetAnchoredPosition({200, 200});
    Frames(3);
    EXPECT_EQ(started[2], 1);
    EXPECT_EQ(started[0], 1);
    EXPECT_EQ(TextureRequests::Of(E()).WaitingCount(), 2u);
}

}  // namespace
