// The SDL renderer's UI drawing, read back as pixel statistics of offscreen frames: canvas-group
// alpha, exact rectangles, button states, text inside its box, masks, sliders, fills, pictures,
// and hit tests that agree with what is drawn.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/render/TextureLibrary.h"
#include "engine/render/sdl/TtfFonts.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/FontMetrics.h"
#include "engine/ui/Screen.h"
#include "engine/ui/TextLayout.h"
#include "tests/engine/RenderFixture.h"

using namespace engine;
using render_testing::Near;
using render_testing::PixelSet;
using render_testing::RenderFixture;

namespace {

constexpr Color Red{1, 0, 0, 1};
constexpr Color Blue{0.2f, 0.4f, 0.8f, 1};
constexpr Color White = Color::White();

using RenderUiTest = RenderFixture;

// Pixel centres inside a rectangle given with the origin at the bottom left.
int CentresInside(const Rect& r, int width, int height) {
    int n = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            if (r.Contains({x + 0.5f, (height - y) - 0.5f})) ++n;
    return n;
}

struct AlphaCase {
    const char* name;
    std::vector<float> groups;  // nested canvas groups, outermost first
    float expected;
};

TEST_F(RenderUiTest, CanvasGroupAlphaBlendsTheSubtreeOverWhatIsBehind) {
    const AlphaCase cases[] = {
        {"opaque", {1.0f}, 1.0f},    {"half", {0.5f}, 0.5f},
        {"quarter", {0.25f}, 0.25f}, {"nested halves multiply", {0.5f, 0.5f}, 0.25f},
        {"invisible", {0.0f}, 0.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Canvas& canvas = PixelCanvas();
        GameObject* parent = &canvas.Owner();
        for (std::size_t i = 0; i < c.groups.size(); ++i) {
            RectTransform& group = UiFactory::CreateStretched(*parent, "Group" + std::to_string(i));
            group.Owner().AddComponent<CanvasGroup>().alpha = c.groups[i];
            parent = &group.Owner();
        }
        UiFactory::CreateImage(*parent, "Red", Red)
            .Owner()
            .GetComponent<RectTransform>()
            ->Stretch();
        Draw();
        // Black behind (no camera): the red channel is the blend factor everywhere.
        const PixelSet blended = Where([&](Color p) {
            return std::abs(p.r - c.expected) <= 2.5f / 255 && p.g == 0 && p.b == 0;
        });
        EXPECT_EQ(blended.count, Width * Height);
        E().DestroyImmediate(&canvas.Owner());
    }
}

TEST_F(RenderUiTest, AQuadColoursExactlyThePixelsWhoseCentresItCovers) {
    const Rect rects[] = {
        {30, 20, 50, 40},
        {30.4f, 20.6f, 50.2f, 39.7f},  // fractional edges
        {30.7f, 20.2f, 49.6f, 40.6f},  // edges past the pixel centres
        {-10, -10, 40, 30},            // partly off screen
        {0.5f, 0.5f, 1.0f, 1.0f},      // a single pixel
    };
    for (const Rect& r : rects) {
        SCOPED_TRACE(testing::Message() << r.x << "," << r.y << " " << r.width << "x" << r.height);
        Canvas& canvas = PixelCanvas();
        Button& button = UiFactory::CreateButton(canvas.Owner(), "Button");
        button.transition = Transition::None;
        static_cast<Image*>(button.TargetGraphic())->color = Blue;
        Place(button, r);
        Draw();
        const PixelSet drawn = WhereColor(Blue);
        EXPECT_EQ(drawn.count, CentresInside(r, Width, Height));
        // And nothing but a solid rectangle: the count fills its bounding box.
        EXPECT_EQ(drawn.count, drawn.Width() * drawn.Height());
        E().DestroyImmediate(&canvas.Owner());
    }
}

TEST_F(RenderUiTest, ButtonStatesShowTheirTintInTheDrawnPixels) {
    Canvas& canvas = PixelCanvas();
    Button& button = UiFactory::CreateButton(canvas.Owner(), "Button");
    Place(button, {40, 40, 80, 60});
    const glm::vec2 inside{80, 70}, outside{5, 5};
    auto centre = [&] { return At(80, Height - 70); };

    E().GetInput().InjectPointerMove(outside);
    Draw();
    EXPECT_TRUE(Near(centre(), button.colors.normalColor));

    E().GetInput().InjectPointerMove(inside);
    Draw();
    EXPECT_TRUE(Near(centre(), button.colors.highlightedColor));

    E().GetInput().InjectPointerDown(inside);
    Draw();
    EXPECT_TRUE(Near(centre(), button.colors.pressedColor));

    E().GetInput().InjectPointerUp();
    E().GetInput().InjectPointerMove(outside);
    button.interactable = false;
    Draw();
    // Disabled: grey at half alpha over black.
    const Color disabled = button.colors.disabledColor;
    EXPECT_TRUE(Near(centre(), disabled * disabled.a)) << centre().r;
}

TEST_F(RenderUiTest, TextDrawsInkInsideItsRectangleAndNothingOutside) {
    Canvas& canvas = PixelCanvas();
    Box(canvas.Owner(), "Paper", {0, 0, Width, Height}, White);
    const Rect box{20, 40, 160, 70};
    Text& text = UiFactory::CreateText(canvas.Owner(), "Label", "Giraffe quality jumps", 22.0f);
    text.color = Color::Black();
    Place(text, box);
    Draw();
    const PixelSet ink = Where([](Color p) { return p.r < 0.9f; });
    ASSERT_GT(ink.count, 100);
    const int top = Height - static_cast<int>(box.YMax());
    EXPECT_GE(ink.minX, static_cast<int>(box.x));
    EXPECT_LT(ink.maxX, static_cast<int>(box.XMax()));
    EXPECT_GE(ink.minY, top);
    EXPECT_LT(ink.maxY, top + static_cast<int>(box.height));
    // Text far too big for its box is cut at the box, never drawn past it.
    text.fontSize = 90.0f;
    text.wrap = false;
    Draw();
    const PixelSet big = Where([](Color p) { return p.r < 0.9f; });
    ASSERT_GT(big.count, 100);
    EXPECT_GE(big.minX, static_cast<int>(box.x));
    EXPECT_LT(big.maxX, static_cast<int>(box.XMax()));
    EXPECT_GE(big.minY, top);
    EXPECT_LT(big.maxY, top + static_cast<int>(box.height));
}

TEST_F(RenderUiTest, TextAlignmentPlacesTheInkInItsCorner) {
    struct Case {
        TextAnchor anchor;
        float fx, fy;  // expected ink centre as fractions of the box, from the top left
    };
    const Case cases[] = {
        {TextAnchor::UpperLeft, 0.0f, 0.0f},  {TextAnchor::MiddleCenter, 0.5f, 0.5f},
        {TextAnchor::LowerRight, 1.0f, 1.0f}, {TextAnchor::UpperRight, 1.0f, 0.0f},
        {TextAnchor::LowerLeft, 0.0f, 1.0f},  {TextAnchor::MiddleLeft, 0.0f, 0.5f},
    };
    const Rect box{10, 10, 180, 140};
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.anchor));
        Canvas& canvas = PixelCanvas();
        Text& text = UiFactory::CreateText(canvas.Owner(), "Label", "Owl", 30.0f);
        text.color = White;
        text.alignment = c.anchor;
        Place(text, box);
        Draw();
        const PixelSet ink = Where([](Color p) { return p.r > 0.5f; });
        ASSERT_GT(ink.count, 50);
        const double left = box.x, top = Height - box.YMax();
        // The ink's free room on each side tells where it sits.
        const double roomX = box.width - ink.Width(), roomY = box.height - ink.Height();
        EXPECT_NEAR(ink.minX - left, roomX * c.fx, 8.0);
        EXPECT_NEAR(ink.minY - top, roomY * c.fy, 12.0);
        E().DestroyImmediate(&canvas.Owner());
    }
}

TEST_F(RenderUiTest, LayoutMeasuresWithTheFontTheRendererDraws) {
    // Attached: the measure is the real font's, not the fixed stand-in.
    EXPECT_NE(dynamic_cast<const TtfFontMetrics*>(&FontMetricsHost::Of(E()).Metrics()), nullptr);
    Canvas& canvas = PixelCanvas();
    Text& text = UiFactory::CreateText(canvas.Owner(), "Label", "Wide Walrus", 28.0f);
    text.color = White;
    text.wrap = false;
    Place(text, {4, 60, 192, 40});
    Draw();
    const PixelSet ink = Where([](Color p) { return p.r > 0.3f; });
    // Ink is a little narrower than the advance width (side bearings), never wider.
    EXPECT_LE(ink.Width(), text.PreferredWidth() + 1.0f);
    EXPECT_GE(ink.Width(), text.PreferredWidth() - 6.0f);

    // Wrapped into a narrow box: as many bands of ink as the layout has lines.
    text.text = "one two three four five";
    text.wrap = true;
    Place(text, {4, 4, 90, 150});
    Draw();
    const auto lines = text.Lines(90, text.fontSize);
    ASSERT_GE(lines.size(), 3u);
    int bands = 0;
    bool inBand = false;
    for (int y = 0; y < Height; ++y) {
        bool any = false;
        for (int x = 0; x < Width && !any; ++x) any = At(x, y).r > 0.3f;
        if (any && !inBand) ++bands;
        inBand = any;
    }
    EXPECT_EQ(bands, static_cast<int>(lines.size()));

    // Gone: the fixed measure is back.
    renderer.reset();
    EXPECT_NE(dynamic_cast<const FixedFontMetrics*>(&FontMetricsHost::Of(E()).Metrics()), nullptr);
}

TEST_F(RenderUiTest, TheRendererBreaksLinesWhereTheTextLaidThemOut) {
    // At canvas scale 0.5 the renderer breaks screen-pixel lines; they must be the layout's.
    Canvas& canvas = UiFactory::CreateCanvas(E());
    canvas.scaleMode = CanvasScaleMode::ConstantPixelSize;
    canvas.scaleFactor = 0.5f;
    Text& text = UiFactory::CreateText(canvas.Owner(), "Label", "", 40.0f);
    const IFontMetrics& metrics = FontMetricsHost::Of(E()).Metrics();
    const char* texts[] = {"A hippo and a rhino walk into the savannah",
                           "Supercalifragilistic elephant", "two  spaces\nand a newline", "",
                           "Ünïcödé wörds wrap tôo"};
    for (const char* t : texts) {
        for (const float width : {120.0f, 250.0f, 333.0f, 900.0f}) {
            SCOPED_TRACE(testing::Message() << t << " @ " << width);
            text.text = t;
            EXPECT_EQ(TextLayout::BreakLines(t, width * 0.5f, 40.0f * 0.5f, false, true, metrics),
                      text.Lines(width, 40.0f));
        }
    }
}

TEST_F(RenderUiTest, AMaskClipsWhatItsChildrenDraw) {
    Canvas& canvas = PixelCanvas();
    const Rect mask{50, 50, 60, 40};
    RectTransform& viewport = UiFactory::CreateRect(canvas.Owner(), "Viewport");
    Place(viewport, mask);
    viewport.Owner().AddComponent<RectMask>();
    Box(viewport.Owner(), "Big", {-50, -50, 400, 400}, Blue);
    Text& t = UiFactory::CreateText(viewport.Owner(), "Text", "Zebra crossing", 40.0f);
    t.color = Red;
    Place(t, {-40, 0, 300, 60});
    Draw();
    const PixelSet drawn = Where([](Color p) { return p.r + p.g + p.b > 0; });
    EXPECT_EQ(drawn.count, 60 * 40);
    EXPECT_EQ(drawn.minX, 50);
    EXPECT_EQ(drawn.minY, Height - 90);
    EXPECT_GT(WhereColor(Red, 0.1f).count, 0);
}

TEST_F(RenderUiTest, WhatTheUiNoLongerShowsIsGoneAfterAFrameThatEndedInAMask) {
    // A full-screen card, then a masked list drawn last; then the card goes.
    Canvas& canvas = PixelCanvas();
    Image& card = Box(canvas.Owner(), "Card", {0, 0, Width, Height}, White);
    RectTransform& viewport = UiFactory::CreateRect(canvas.Owner(), "Viewport");
    Place(viewport, {50, 50, 60, 40});
    viewport.Owner().AddComponent<RectMask>();
    Box(viewport.Owner(), "Item", {-50, -50, 400, 400}, Blue);
    Draw();
    ASSERT_TRUE(Near(At(10, 10), White));
    card.Owner().SetActive(false);
    Draw();
    EXPECT_TRUE(Near(At(10, 10), Color::Black())) << "outside the mask too";
    EXPECT_EQ(WhereColor(White).count, 0);
    EXPECT_EQ(WhereColor(Blue).count, 60 * 40);
}

TEST_F(RenderUiTest, ASliderFillCoversItsValueShareOfTheTrack) {
    for (const float value : {0.0f, 0.25f, 0.5f, 1.0f}) {
        SCOPED_TRACE(value);
        Canvas& canvas = PixelCanvas();
        Slider& slider = UiFactory::CreateSlider(canvas.Owner(), "Slider");
        Place(slider, {20, 60, 160, 20});
        slider.SetValue(value);
        slider.HandleRect()->Owner().SetActive(false);
        Draw();
        const PixelSet fill = WhereColor({0.3f, 0.7f, 0.3f, 1});
        EXPECT_EQ(fill.count, static_cast<int>(std::lround(160 * value)) * 20);
        if (fill.count) {
            EXPECT_EQ(fill.minX, 20);
        }
        E().DestroyImmediate(&canvas.Owner());
    }
}

TEST_F(RenderUiTest, ARadialFillCoversItsShareStartingFromTheBottom) {
    const Rect r{40, 20, 120, 120};
    for (const float amount : {0.25f, 0.5f, 0.8f}) {
        SCOPED_TRACE(amount);
        Canvas& canvas = PixelCanvas();
        Image& image = Box(canvas.Owner(), "Dial", r, Red);
        image.type = ImageType::Filled;
        image.fillMethod = FillMethod::Radial360;
        image.fillAmount = amount;
        Draw();
        const PixelSet red = WhereColor(Red, 0.02f);
        EXPECT_NEAR(red.count, amount * 120 * 120, 0.02 * 120 * 120);
        // Clockwise from the bottom: the first quarter is the lower left one.
        const int cx = 100, cy = Height - 80;
        EXPECT_TRUE(Near(At(cx - 30, cy + 10), Red));  // left of centre, a little below
        EXPECT_EQ(Near(At(cx + 30, cy - 30), Red), amount > 0.75f);  // upper right
        E().DestroyImmediate(&canvas.Owner());
    }
}

TEST_F(RenderUiTest, SpritesAndUvRectanglesShowTheRightPartOfAPicture) {
    // 40 x 20: the left half red, the right half green, drawn at its own size.
    auto picture = std::make_shared<Texture>();
    picture->name = "halves";
    picture->width = 40;
    picture->height = 20;
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 40; ++x)
            picture->pixels.insert(picture->pixels.end(),
                                   {static_cast<std::uint8_t>(x < 20 ? 255 : 0),
                                    static_cast<std::uint8_t>(x < 20 ? 0 : 255), 0, 255});
    TextureLibrary::Of(E()).Register("halves", picture);
    const Color green{0, 1, 0, 1};

    Canvas& canvas = PixelCanvas();
    Box(canvas.Owner(), "Sprite", {10, 100, 40, 20}, White).sprite = "halves";
    RawImage& raw = UiFactory::CreateRect(canvas.Owner(), "Raw").Owner().AddComponent<RawImage>();
    Place(raw, {100, 100, 20, 20});
    raw.texture = picture;
    raw.uvRect = {0.5f, 0, 0.5f, 1};  // the right half only
    Image& missing = Box(canvas.Owner(), "Missing", {0, 0, 50, 50}, Blue);
    missing.sprite = "no-such-sprite";
    Draw();

    const PixelSet red = WhereColor(Red), greens = WhereColor(green);
    EXPECT_EQ(red.count, 20 * 20);
    EXPECT_EQ(red.minX, 10);
    EXPECT_EQ(greens.count, 2 * 20 * 20);
    EXPECT_EQ(greens.minX, 30);
    EXPECT_EQ(greens.maxX, 119);
    // A sprite nobody registered draws as its plain colour, with one warning.
    EXPECT_EQ(WhereColor(Blue).count, 50 * 50);
    Draw();
    int warnings = 0;
    for (const auto& entry : Log().Entries())
        if (entry.message.find("no-such-sprite") != std::string::npos) ++warnings;
    EXPECT_EQ(warnings, 1);
}

TEST_F(RenderUiTest, APictureDrawnAtAnotherSizeShowsItsPartAndFollowsItsPixels) {
    // 4 x 2: the left half red, the right half green, drawn five and ten times its size.
    auto picture = std::make_shared<Texture>();
    picture->width = 4;
    picture->height = 2;
    auto paint = [&](Color left, Color right) {
        picture->pixels.clear();
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 4; ++x) {
                const Color c = x < 2 ? left : right;
                picture->pixels.insert(
                    picture->pixels.end(),
                    {static_cast<std::uint8_t>(c.r * 255), static_cast<std::uint8_t>(c.g * 255),
                     static_cast<std::uint8_t>(c.b * 255), 255});
            }
        ++picture->version;
    };
    const Color green{0, 1, 0, 1};
    paint(Red, green);
    Canvas& canvas = PixelCanvas();
    RawImage& whole =
        UiFactory::CreateRect(canvas.Owner(), "Whole").Owner().AddComponent<RawImage>();
    Place(whole, {10, 100, 40, 20});
    whole.texture = picture;
    RawImage& half = UiFactory::CreateRect(canvas.Owner(), "Half").Owner().AddComponent<RawImage>();
    Place(half, {100, 100, 20, 20});
    half.texture = picture;
    half.uvRect = {0.5f, 0, 0.5f, 1};  // the right half only
    Draw();
    // Linear filtering blends the two halves only around the middle of the whole picture.
    EXPECT_TRUE(Near(At(12, 50), Red));
    EXPECT_TRUE(Near(At(47, 50), green));
    for (int x = 100; x < 120; x += 4) EXPECT_TRUE(Near(At(x, 50), green)) << x;
    EXPECT_TRUE(Near(At(130, 50), Color::Black())) << "nothing outside";
    // New pixels show at once, at every size.
    paint(Blue, Blue);
    Draw();
    EXPECT_TRUE(Near(At(12, 50), Blue));
    EXPECT_TRUE(Near(At(110, 50), Blue));
}

TEST_F(RenderUiTest, AClearPictureWithoutPixelsDrawsNothingUntilItsPixelsArrive) {
    // Handed out before it is drawn: no pixels, only its size.
    auto picture = std::make_shared<Texture>();
    picture->name = "later";
    picture->width = picture->height = 8;
    picture->transparent = true;
    Canvas& canvas = PixelCanvas();
    Box(canvas.Owner(), "Under", {10, 10, 40, 40}, Blue);
    RawImage& raw = UiFactory::CreateRect(canvas.Owner(), "Over").Owner().AddComponent<RawImage>();
    Place(raw, {10, 10, 40, 40});
    raw.texture = picture;
    Draw();
    // Not a plain white quad, and no complaint about the missing pixels.
    EXPECT_EQ(WhereColor(Blue).count, 40 * 40);
    for (const auto& entry : Log().Entries())
        EXPECT_EQ(entry.message.find("later"), std::string::npos) << entry.message;

    // Filled in on the main thread between frames, as the icon workers do.
    Texture filled = Texture::Solid(8, 8, 255, 0, 0);
    filled.name = picture->name;
    filled.version = picture->version + 1;
    *picture = std::move(filled);
    Draw();
    EXPECT_EQ(WhereColor(Red).count, 40 * 40);
}

TEST_F(RenderUiTest, AClickOnTheDrawnPixelsOfAButtonClicksThatButton) {
    Canvas& canvas = PixelCanvas();
    const Color colours[3] = {Red, Blue, {0, 1, 0, 1}};
    const Rect rects[3] = {{10, 10, 50, 30}, {70.7f, 10.6f, 60.4f, 30.2f}, {20, 60, 150, 70}};
    int clicks[3] = {0, 0, 0};
    for (int i = 0; i < 3; ++i) {
        Button& b = UiFactory::CreateButton(canvas.Owner(), "Button" + std::to_string(i), "Go");
        b.transition = Transition::None;
        static_cast<Image*>(b.TargetGraphic())->color = colours[i];
        Place(b, rects[i]);
        b.onClick.Add([&clicks, i] { ++clicks[i]; });
    }
    Draw();
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const PixelSet drawn = WhereColor(colours[i]);
        ASSERT_GT(drawn.count, 0);
        const int before = clicks[i];
        const glm::vec2 centre = PointOf(drawn.CentreX(), drawn.CentreY());
        Click(centre.x, centre.y);
        EXPECT_EQ(clicks[i], before + 1);
        // The outermost drawn pixel still hits; the one beside it does not.
        const glm::vec2 edge = PointOf(drawn.minX, drawn.CentreY());
        Click(edge.x, edge.y);
        EXPECT_EQ(clicks[i], before + 2);
        const glm::vec2 beside = PointOf(drawn.minX - 1, drawn.CentreY());
        Click(beside.x, beside.y);
        EXPECT_EQ(clicks[i], before + 2);
    }
}

TEST_F(RenderUiTest, TheFrameFollowsTheScreenSize) {
    Canvas& canvas = PixelCanvas();
    UiFactory::CreateImage(canvas.Owner(), "Red", Red)
        .Owner()
        .GetComponent<RectTransform>()
        ->Stretch();
    Screen::Of(E()).SetSize(96, 64);
    Draw();
    EXPECT_EQ(renderer->Width(), 96);
    EXPECT_EQ(renderer->Height(), 64);
    EXPECT_EQ(WhereColor(Red).count, 96 * 64);
}

}  // namespace

namespace {

TEST(RenderFontsTest, FacesAreFoundByPathWithTheOwnChoiceFirstAndFallbacksAfter) {
    const std::filesystem::path serif = "/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf";
    std::string error;
    setenv("ZOOFOLD_FONT", "/nowhere/missing.ttf", 1);
    auto fonts = TtfFonts::Load(error);
    ASSERT_NE(fonts, nullptr) << error;
    // A missing file of one's own is passed over for the usual places.
    EXPECT_NE(fonts->RegularPath(), "/nowhere/missing.ttf");
    EXPECT_EQ(TtfFonts::CandidatePaths(false).front(), "/nowhere/missing.ttf");
    if (std::filesystem::exists(serif)) {
        setenv("ZOOFOLD_FONT", serif.c_str(), 1);
        fonts = TtfFonts::Load(error);
        ASSERT_NE(fonts, nullptr) << error;
        EXPECT_EQ(fonts->RegularPath(), serif);
    }
    unsetenv("ZOOFOLD_FONT");
    // Wider at a larger size, bold wider than regular, nothing for nothing.
    EXPECT_GT(fonts->LineWidth("Meerkat", 40, false), fonts->LineWidth("Meerkat", 20, false));
    EXPECT_GT(fonts->LineWidth("Meerkat", 40, true), fonts->LineWidth("Meerkat", 40, false));
    EXPECT_EQ(fonts->LineWidth("", 40, false), 0);
}

}  // namespace
