// "Main" drawn offscreen at phone sizes from 4:3 to 21:9: measurable properties of the layout
// and of the drawn frame rather than a pixel-exact picture.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "engine/render/RenderHost.h"
#include "engine/render/sdl/SdlRenderer.h"
#include "engine/scene/Camera.h"
#include "engine/script/ScriptRunner.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/ScreenCover.h"
#include "engine/ui/Text.h"
#include "engine/ui/UiFactory.h"
#include "game/content/GameSetup.h"
#include "game/content/StageArea.h"
#include "tests/game/GameFixture.h"

namespace {

using engine::Color;
using engine::Rect;

struct Size {
    int width, height;
};
// Portrait phones and a tablet: 9:16, 9:20, 9:20 at a higher density, 9:16 small, 9:32, 3:4,
// 9:21.
constexpr Size Sizes[] = {{1080, 1920}, {1080, 2400}, {1440, 3200}, {720, 1280},
                          {360, 1280},  {1536, 2048}, {1080, 2520}};

// Labels the trace of each size, for example "1080x1920", so a failure inside a loop tells which
// screen it came from.
std::string Name(Size s) {
    return std::to_string(s.width) + "x" + std::to_string(s.height);
}

// The slack, half a pixel unless given, lets an edge stick out by a rounding error on any side
// without failing the check.
bool Inside(const Rect& inner, const Rect& outer, float slack = 0.5f) {
    return inner.x >= outer.x - slack && inner.y >= outer.y - slack &&
           inner.XMax() <= outer.XMax() + slack && inner.YMax() <= outer.YMax() + slack;
}

// Rectangles that merely touch do not overlap: the shared area must be more than half a pixel in
// both directions.
bool Overlap(const Rect& a, const Rect& b) {
    const Rect i = a.Intersect(b);
    return i.width > 0.5f && i.height > 0.5f;
}

// The weights add up to 1, so the result stays in the range of the channels: black gives 0 and
// full white gives 1.
float Luma(Color c) {
    return 0.3f * c.r + 0.59f * c.g + 0.11f * c.b;
}

class ScreenLayoutTest : public game_test::GameFixture {
  protected:
    void Configure(engine::Engine& e) override {
        GameFixture::Configure(e);
        zoofold::RegisterGame(e);
    }
    // The renderer was created from the engine, so it is released before the base class tears its
    // part down.
    void TearDown() override {
        renderer.reset();
        GameFixture::TearDown();
    }

    // A fresh engine drawing "Main" at `size`.
    void Open(Size size) {
        // The old renderer belongs to the engine that Restart replaces, so it goes first. E()
        // below is then the new engine.
        renderer.reset();
        Restart();
        std::string error;
        renderer = engine::SdlRenderer::Create(E(), size.width, size.height, error);
        ASSERT_NE(renderer, nullptr) << error;
        // Frames are drawn only where a test reads pixels.
        engine::RenderHost::Of(E()).SetRenderer(renderer.get(), engine::RenderMode::OnDemand);
        ASSERT_TRUE(E().LoadScreen("Main"));
        // Rectangles are measured only after these frames have run on the loaded screen.
        Frames(3);
    }
    // A script that ends with a status other than 0 fails the test with its message, so an expect
    // line inside a script works as an assertion.
    void Play(const std::string& script) {
        const auto r = engine::ScriptRunner::FromText(script, "play").Run(E());
        ASSERT_EQ(r.status, 0) << r.message;
    }
    // A missing object is recorded as a failure and gives an empty rectangle, so the caller goes
    // on without touching a null pointer. The name may include a parent, as in
    // "PartnerScroll/Viewport".
    [[nodiscard]] Rect ScreenRectOf(std::string_view name) {
        const engine::GameObject* o = E().FindObject(name);
        EXPECT_NE(o, nullptr) << name;
        return o ? engine::RectTransform::FrameOf(*o).ScreenRect() : Rect{};
    }
    [[nodiscard]] Rect ScreenRect() const {
        return {0, 0, static_cast<float>(renderer->Width()),
                static_cast<float>(renderer->Height())};
    }
    // Must run before PixelAt whenever the screen has changed: in the on-demand mode set by Open,
    // the pixels are those of the last requested draw.
    void Draw() { ASSERT_TRUE(engine::RenderHost::Of(E()).RenderNow()); }
    // The drawn pixel at the screen point `p` (origin bottom left).
    [[nodiscard]] Color PixelAt(glm::vec2 p) const {
        // Screen points count up from the bottom and pixel rows count down from the top, so y is
        // flipped. At a height of 1920, p.y = 0.5 reads row 1919 and p.y = 1919.5 reads row 0.
        // Points outside the frame are clamped to its edge.
        const int x = std::clamp(static_cast<int>(p.x), 0, renderer->Width() - 1);
        const int y =
            std::clamp(renderer->Height() - 1 - static_cast<int>(p.y), 0, renderer->Height() - 1);
        return renderer->PixelAt(x, y);
    }

    // Owned by the test. The render host gets only the raw pointer.
    std::unique_ptr<engine::SdlRenderer> renderer;
};

// Where a label's letters go: its measured width, placed by its alignment, inside its rectangle.
Rect InkBox(const engine::Text& text) {
    const engine::RectFrame f = engine::RectTransform::FrameOf(text.Owner());
    const Rect r = f.ScreenRect();
    // The preferred width is in the label's own units, so the scale turns it into pixels, capped
    // at the box. With a box at x = 100, 200 wide, ink of 80 and a fraction of 0.5, the left edge
    // is 100 + 120 * 0.5 = 160.
    const float ink = std::min(text.PreferredWidth() * f.scale.x, r.width);
    const float left = r.x + (r.width - ink) * engine::AnchorFractionX(text.alignment);
    return {left, r.y, ink, r.height};
}

TEST_F(ScreenLayoutTest, TopBarTextsKeepApartAndInsideTheScreen) {
    for (const Size size : Sizes) {
        SCOPED_TRACE(Name(size));
        Open(size);
        std::vector<const engine::Text*> texts;
        for (const engine::Text* t : E().FindObjectsOfType<engine::Text>())
            if (t->Owner().Path().starts_with("Canvas/TopBar/") && !t->text.empty())
                texts.push_back(t);
        // Without this minimum, a renamed top bar would leave the list empty and the loops below
        // would pass without checking a label.
        ASSERT_GE(texts.size(), 5u) << "count, both levels, requirement and the privacy label";
        for (std::size_t i = 0; i < texts.size(); ++i) {
            const Rect a = InkBox(*texts[i]);
            EXPECT_TRUE(Inside(a, ScreenRect())) << texts[i]->Owner().Path();
            // InkBox caps the ink at the box width and so hides a text that is too long. The
            // uncapped width is compared here instead.
            EXPECT_LE(texts[i]->PreferredWidth() *
                          engine::RectTransform::FrameOf(texts[i]->Owner()).scale.x,
                      engine::RectTransform::FrameOf(texts[i]->Owner()).ScreenRect().width + 0.5f)
                << texts[i]->Owner().Path() << " '" << texts[i]->text << "' is wider than its box";
            // Starting at i + 1 compares each pair once and never a label with itself; five labels
            // make ten pairs.
            for (std::size_t j = i + 1; j < texts.size(); ++j)
                EXPECT_FALSE(Overlap(a, InkBox(*texts[j])))
                    << "'" << texts[i]->text << "' and '" << texts[j]->text << "'";
        }
    }
}

TEST_F(ScreenLayoutTest, MergeMenuSlotsAndEveryPartnerColumnAreOnScreen) {
    for (const Size size : Sizes) {
        SCOPED_TRACE(Name(size));
        Open(size);
        // Choosing an animal in the collection brings up the merge menu, whose parts are measured
        // next.
        Play("tap Animal:Lion\nframes 2\n");
        for (const char* name : {"SlotA", "SlotB", "NoBSelected", "CloseMenuButton", "MenuTitle"})
            EXPECT_TRUE(Inside(ScreenRectOf(name), ScreenRect())) << name;
        const Rect view = ScreenRectOf("PartnerScroll/Viewport");
        const engine::GameObject* list = E().FindObject("PartnerList");
        ASSERT_NE(list, nullptr);
        int buttons = 0;
        for (const engine::GameObject* b : list->Children()) {
            if (!b->ActiveInHierarchy()) continue;
            ++buttons;
            const Rect r = engine::RectTransform::FrameOf(*b).ScreenRect();
            // Only the left and right edges are checked, against the narrower of screen and
            // viewport. A row further down the list may lie outside the view, but no column may be
            // cut off.
            EXPECT_GE(r.x, std::max(0.0f, view.x) - 0.5f) << b->Path();
            EXPECT_LE(r.XMax(), std::min(ScreenRect().XMax(), view.XMax()) + 0.5f) << b->Path();
        }
        // Hidden buttons were skipped above, so this makes sure the loop really measured a filled
        // list.
        EXPECT_GE(buttons, 6);
        // Slot A and the merge button once a partner is chosen.
        Play("tap PartnerList/Animal:Eagle\nframes 2\n");
        EXPECT_TRUE(Inside(ScreenRectOf("MergeButton"), ScreenRect()));
        // The stage between the top bar and the menu is left free.
        const Rect stage = zoofold::content::FreeStageRect(E());
        EXPECT_GT(stage.height, 0.0f);
        EXPECT_FALSE(Overlap(stage, ScreenRectOf("MergeMenu")));
        EXPECT_FALSE(Overlap(stage, ScreenRectOf("TopBar")));
    }
}

TEST_F(ScreenLayoutTest, FreeStageRectFollowsTheBandsShown) {
    Open({1080, 2400});
    // Checks that the free stage spans the full 1080 pixels of width and runs from bottom to top,
    // both given as heights above the lower screen edge.
    const auto expectBand = [&](float bottom, float top) {
        const Rect stage = zoofold::content::FreeStageRect(E());
        EXPECT_FLOAT_EQ(stage.x, 0);
        EXPECT_FLOAT_EQ(stage.width, 1080);
        EXPECT_NEAR(stage.y, bottom, 0.5f);
        EXPECT_NEAR(stage.YMax(), top, 0.5f);
    };
    {
        SCOPED_TRACE("collection");
        expectBand(ScreenRectOf("Tabs").YMax(), ScreenRectOf("TopBar").y);
    }
    Play("tap Animal:Lion\nframes 2\ntap PartnerList/Animal:Eagle\nframes 2\n");
    {
        SCOPED_TRACE("merge menu");
        expectBand(ScreenRectOf("MergeMenu").YMax(), ScreenRectOf("TopBar").y);
    }
    Play("tap MergeButton\nframes 2\n");
    {
        SCOPED_TRACE("merge sequence: nothing covers the stage");
        expectBand(0, 2400);
    }
    // The wait lets the merge sequence finish; the script itself fails if the result panel is not
    // up by then.
    Play("wait 10\nexpect-active ResultPanel\n");
    {
        SCOPED_TRACE("reveal");
        // During the reveal the top bar takes nothing away, so the free stage reaches the upper
        // screen edge at 2400.
        expectBand(ScreenRectOf("ResultPanel").YMax(), 2400);
    }
}

TEST_F(ScreenLayoutTest, CardsHideTheStageShadeCoversCornersSelectedTabStandsOut) {
    for (const Size size : {Size{1080, 1920}, Size{720, 1280}, Size{1080, 2400}}) {
        SCOPED_TRACE(Name(size));
        Open(size);
        // Nothing but black behind the UI: a card that lets any of it through is darker.
        E().FindObject("MainCamera")->GetComponent<engine::Camera>()->backgroundColor = {0, 0, 0,
                                                                                         1};
        // With the stage and the viewer off, only the black camera background is left behind the
        // UI. Both objects are restored by the next Open, which starts a fresh engine.
        E().FindObject("Stage")->SetActive(false);
        E().FindObject("AnimalViewer")->SetActive(false);
        Frames(2);
        Draw();
        const Rect info = ScreenRectOf("InfoPanel");
        // Pixels per layout unit. It keeps the sample column 14 units inside the card at each
        // size: at a scale of 2 that is 28 pixels.
        const float unit = engine::RectTransform::FrameOf(*E().FindObject("InfoPanel")).scale.x;
        for (const float up : {0.3f, 0.5f, 0.7f}) {
            // A see-through card would mix with the black behind it: white at 90 percent opacity
            // gives a blue of 0.9, below the limit of about 0.953.
            const Color c = PixelAt({info.x + 14 * unit, info.y + info.height * up});
            EXPECT_GE(c.b, 243.0f / 255.0f)
                << "info card at " << up << ": " << c.r << " " << c.g << " " << c.b;
        }

        // The selected tab against the other, at the same place in each.
        const Rect selected = ScreenRectOf("CollectionTab");
        const Rect other = ScreenRectOf("AnimationsTab");
        const Color s = PixelAt({selected.x + selected.width * 0.1f, selected.Center().y});
        const Color o = PixelAt({other.x + other.width * 0.1f, other.Center().y});
        // The sum of the three channel differences can reach 3, so the tabs may differ in hue or
        // in brightness, but clearly.
        EXPECT_GT(std::abs(s.r - o.r) + std::abs(s.g - o.g) + std::abs(s.b - o.b), 0.5f);

        const std::vector<glm::vec2> corners = {{0.5f, 0.5f},
                                                {size.width - 0.5f, 0.5f},
                                                {0.5f, size.height - 0.5f},
                                                {size.width - 0.5f, size.height - 0.5f}};
        // Read from the frame drawn above, before the tap opens the shade; the later values are
        // compared with these, corner by corner.
        std::vector<float> before;
        for (const auto p : corners) before.push_back(Luma(PixelAt(p)));
        Play("tap PrivacyButton\nframes 2\n");
        Draw();
        // A corner of brightness 0.5 has to fall below 0.31. The added 0.01 lets a corner that was
        // already black pass the strict comparison.
        for (std::size_t i = 0; i < corners.size(); ++i)
            EXPECT_LT(Luma(PixelAt(corners[i])), before[i] * 0.6f + 0.01f)
                << "corner " << i << " stays bright under the shade";
    }
}

// A strip over the bottom of the screen, on top of every screen's UI and catching the taps that
// land on it, as an ad banner is: 150 units of the reference height.
engine::GameObject& ShowBannerStrip(engine::Engine& e) {
    engine::Canvas& canvas = engine::UiFactory::CreateCanvas(e, "TestBanner", 28999);
    engine::Button& strip = engine::UiFactory::CreateButton(canvas.Owner(), "TestBannerStrip");
    auto& rt = *strip.Owner().GetComponent<engine::RectTransform>();
    // Stretched along the bottom edge with the pivot on that edge: a width delta of 0 means the
    // full canvas width, and the height of 150 grows upward.
    rt.SetAnchors({0, 0}, {1, 0});
    rt.SetPivot({0.5f, 0});
    rt.SetAnchoredPosition({0, 0});
    rt.SetSizeDelta({0, 150});
    strip.Owner().AddComponent<engine::ScreenCover>();
    // The canvas object is returned rather than the strip, so one SetActive call hides or shows
    // the whole banner.
    return canvas.Owner();
}

TEST_F(ScreenLayoutTest, ListsEndAboveABannerAndComeBackWhenItHides) {
    for (const Size size : {Size{1080, 1920}, Size{540, 960}, Size{1080, 2400}, Size{1536, 2048}}) {
        SCOPED_TRACE(Name(size));
        Open(size);
        // Taken before the banner exists, as the reference for the top edge now and for the full
        // rectangle once the banner is hidden.
        const Rect fullView = ScreenRectOf("CollectionScroll/Viewport");
        engine::GameObject& banner = ShowBannerStrip(E());
        Frames(2);
        // The strip is 150 layout units high, which is a different number of pixels at each size,
        // so its top is measured.
        const float stripTop = ScreenRectOf("TestBannerStrip").YMax();
        ASSERT_GT(stripTop, 0.0f);
        const Rect view = ScreenRectOf("CollectionScroll/Viewport");
        EXPECT_NEAR(view.y, stripTop, 0.5f) << "the collection ends at the strip's top";
        EXPECT_NEAR(view.YMax(), fullView.YMax(), 0.5f) << "and starts where it did";
        // Frog's button is reached through the tap (the script fails when the strip takes it),
        // and stays above the strip.
        Play("tap Collection/Animal:Frog\nframes 2\nexpect-active MergeMenu\n");
        EXPECT_GE(ScreenRectOf("Collection/Animal:Frog").y, stripTop - 0.5f);
        EXPECT_GE(ScreenRectOf("PartnerScroll/Viewport").y, stripTop - 0.5f);
        Play("tap PartnerList/Animal:Lion\nframes 2\nexpect-active MergeButton\n");
        Play("tap CloseMenuButton\nframes 2\n");

        // Hiding is enough to give the space back; the banner object itself still exists.
        banner.SetActive(false);
        Frames(2);
        const Rect restored = ScreenRectOf("CollectionScroll/Viewport");
        EXPECT_NEAR(restored.y, fullView.y, 0.5f) << "the inset goes with the banner";
        EXPECT_NEAR(restored.height, fullView.height, 0.5f);
    }
}

TEST_F(ScreenLayoutTest, MergeResultAndContinueStandAboveABanner) {
    for (const Size size : {Size{1080, 1920}, Size{540, 960}, Size{1080, 2400}}) {
        SCOPED_TRACE(Name(size));
        Open(size);
        engine::GameObject& banner = ShowBannerStrip(E());
        // The banner has to outlive screen loads, because the reference is still used after the
        // merge and after the continue tap.
        banner.KeepAcrossLoads();
        // Lebra, a tall hybrid: framed above the raised panel, the camera came down to the ground.
        Play(
            "tap Animal:Lion\nframes 2\ntap PartnerList/Animal:Zebra\nframes 2\n"
            "tap MergeButton\nwait 10\nexpect-text HybridName Lebra\n"
            "expect-active ContinueButton\n");
        const float stripTop = ScreenRectOf("TestBannerStrip").YMax();
        ASSERT_GT(stripTop, 0.0f);
        const Rect raised = ScreenRectOf("ContinueButton");
        EXPECT_GE(raised.y, stripTop - 0.5f) << "the continue button clears the strip";
        EXPECT_GE(ScreenRectOf("ResultPanel").y, raised.YMax() - 0.5f);
        // The stage has to start at the top of the moved panel. Starting at the panel's old place
        // would put part of the hybrid behind it.
        EXPECT_NEAR(zoofold::content::FreeStageRect(E()).y, ScreenRectOf("ResultPanel").YMax(),
                    0.5f)
            << "the reveal is framed above the raised panel";
        Draw();
        // The sample point is near the left edge, just over the strip, and scales with the button:
        // a button 280 pixels high puts it 8 pixels up.
        const Color ground = PixelAt({2, stripTop + 4 * raised.height / 140});
        // Green must clearly exceed blue, so black, white or any grey under the button fails as
        // well as a blue background.
        EXPECT_GT(ground.g, ground.b + 0.15f) << "ground under the continue button: " << ground.r
                                              << " " << ground.g << " " << ground.b;

        banner.SetActive(false);
        Frames(2);
        const Rect lowered = ScreenRectOf("ContinueButton");
        // The button moves by exactly the strip's height and keeps its own: with a strip 300
        // pixels high it drops by 300 pixels when the banner hides.
        EXPECT_NEAR(raised.y - lowered.y, stripTop, 0.5f) << "the inset goes with the banner";
        EXPECT_NEAR(lowered.height, raised.height, 0.5f);
        banner.SetActive(true);
        Frames(2);
        // Reached through the tap: the script fails when the strip takes it.
        Play("tap ContinueButton\nframes 5\n");
        EXPECT_EQ(E().ActiveScreen(), "Main");
        // A kept object does not go with a screen load, so the test removes it itself.
        E().DestroyImmediate(&banner);
    }
}

}  // namespace
