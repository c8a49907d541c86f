#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/ui/FontMetrics.h"
#include "engine/ui/GridLayoutGroup.h"
#include "engine/ui/LayoutRebuilder.h"
#include "engine/ui/Screen.h"
#include "engine/ui/UiFactory.h"
#include "tests/support/EngineFixture.h"

using namespace engine;
using testing_support::EngineFixture;

namespace {

void ExpectRect(const Rect& actual, const Rect& expected, const std::string& what) {
    EXPECT_NEAR(actual.x, expected.x, 1e-3) << what;
    EXPECT_NEAR(actual.y, expected.y, 1e-3) << what;
    EXPECT_NEAR(actual.width, expected.width, 1e-3) << what;
    EXPECT_NEAR(actual.height, expected.height, 1e-3) << what;
}

Rect Scaled(const Rect& r, float s) {
    return {r.x * s, r.y * s, r.width * s, r.height * s};
}

class UiLayoutTest : public EngineFixture {};

TEST_F(UiLayoutTest, CanvasScaleFollowsScreenAndMatch) {
    struct Case {
        int width, height;
        CanvasScaleMode mode;
        float match;
        float expected;
    };
    const Case cases[] = {
        {540, 960, CanvasScaleMode::ScaleWithScreenSize, 0.5f, 0.5f},
        {1080, 1920, CanvasScaleMode::ScaleWithScreenSize, 0.5f, 1.0f},
        {1080, 1080, CanvasScaleMode::ScaleWithScreenSize, 0.5f, 0.75f},    // sqrt(1 * 0.5625)
        {1080, 1080, CanvasScaleMode::ScaleWithScreenSize, 0.0f, 1.0f},     // width only
        {1080, 1080, CanvasScaleMode::ScaleWithScreenSize, 1.0f, 0.5625f},  // height only
        {540, 960, CanvasScaleMode::ConstantPixelSize, 0.5f, 2.0f},
        // Expand: the reference fits inside, whatever the match.
        {1080, 2400, CanvasScaleMode::Expand, 0.5f, 1.0f},
        {360, 1280, CanvasScaleMode::Expand, 0.5f, 1.0f / 3.0f},
        {1440, 1920, CanvasScaleMode::Expand, 1.0f, 1.0f},
        {1920, 1080, CanvasScaleMode::Expand, 0.0f, 0.5625f},
    };
    Canvas& canvas = UiFactory::CreateCanvas(E());
    canvas.scaleFactor = 2.0f;
    for (const auto& c : cases) {
        Screen::Of(E()).SetSize(c.width, c.height);
        canvas.scaleMode = c.mode;
        canvas.matchWidthOrHeight = c.match;
        const std::string what = std::to_string(c.width) + "x" + std::to_string(c.height) +
                                 " match " + std::to_string(c.match);
        EXPECT_NEAR(canvas.ScaleFactor(), c.expected, 1e-5) << what;
        // The canvas always covers the whole screen.
        ExpectRect(canvas.Owner().GetComponent<RectTransform>()->ScreenRect(),
                   Rect{0, 0, static_cast<float>(c.width), static_cast<float>(c.height)}, what);
    }
}

TEST_F(UiLayoutTest, AnchoredRectsOnBothScreenSizes) {
    struct Case {
        const char* what;
        glm::vec2 anchorMin, anchorMax, pivot, position, size;
        Rect expected;  // canvas units, reference 1080 x 1920
    };
    const Case cases[] = {
        {"centre point",
         {0.5f, 0.5f},
         {0.5f, 0.5f},
         {0.5f, 0.5f},
         {0, 0},
         {200, 100},
         {440, 910, 200, 100}},
        {"bottom-left corner", {0, 0}, {0, 0}, {0, 0}, {10, 20}, {100, 50}, {10, 20, 100, 50}},
        {"top-right corner", {1, 1}, {1, 1}, {1, 1}, {-10, -20}, {100, 50}, {970, 1850, 100, 50}},
        {"pivot top-left at centre",
         {0.5f, 0.5f},
         {0.5f, 0.5f},
         {0, 1},
         {0, 0},
         {200, 100},
         {540, 860, 200, 100}},
        {"stretch with margins",
         {0, 0},
         {1, 1},
         {0.5f, 0.5f},
         {0, 0},
         {-100, -200},
         {50, 100, 980, 1720}},
        {"stretch moved", {0, 0}, {1, 1}, {0.5f, 0.5f}, {30, -40}, {0, 0}, {30, -40, 1080, 1920}},
        {"top bar", {0, 1}, {1, 1}, {0.5f, 1}, {0, 0}, {0, 150}, {0, 1770, 1080, 150}},
        {"left column, pivot right",
         {0, 0},
         {0, 1},
         {1, 0.5f},
         {300, 0},
         {100, -20},
         {200, 10, 100, 1900}},
    };
    struct ScreenCase {
        int width, height;
        float scale;
    };
    for (const ScreenCase screen : {ScreenCase{540, 960, 0.5f}, ScreenCase{1080, 1920, 1.0f}}) {
        Screen::Of(E()).SetSize(screen.width, screen.height);
        Canvas& canvas = UiFactory::CreateCanvas(E());
        for (const auto& c : cases) {
            RectTransform& rt = UiFactory::CreateRect(canvas.Owner(), c.what);
            rt.SetAnchors(c.anchorMin, c.anchorMax);
            rt.pivot = c.pivot;
            rt.anchoredPosition = c.position;
            rt.sizeDelta = c.size;
            ExpectRect(rt.ScreenRect(), Scaled(c.expected, screen.scale),
                       std::string(c.what) + " at " + std::to_string(screen.width));
            ExpectRect(Rect{0, 0, rt.LocalSize().x, rt.LocalSize().y},
                       Rect{0, 0, c.expected.width, c.expected.height},
                       std::string(c.what) + " local size");
        }
        E().DestroyImmediate(&canvas.Owner());
    }
}

TEST_F(UiLayoutTest, NestedRectsFollowParentRectAndScale) {
    Screen::Of(E()).SetSize(1080, 1920);
    Canvas& canvas = UiFactory::CreateCanvas(E());
    RectTransform& panel =
        UiFactory::CreateRect(canvas.Owner(), "Panel", {0.5f, 0.5f}, {0, 0}, {400, 200});
    RectTransform& fill = UiFactory::CreateStretched(panel.Owner(), "Fill");
    RectTransform& corner =
        UiFactory::CreateRect(panel.Owner(), "Corner", {1, 0}, {0, 0}, {20, 20});
    // An object without a RectTransform passes its parent's rectangle through.
    GameObject& plain = E().CreateObject("Plain", &panel.Owner());
    RectTransform& inPlain = UiFactory::CreateStretched(plain, "InPlain");

    ExpectRect(panel.ScreenRect(), {340, 860, 400, 200}, "panel");
    ExpectRect(fill.ScreenRect(), {340, 860, 400, 200}, "stretched child");
    ExpectRect(corner.ScreenRect(), {720, 860, 20, 20}, "child inside the bottom-right corner");
    ExpectRect(inPlain.ScreenRect(), {340, 860, 400, 200}, "through a plain object");

    // Scale 2 on the panel grows it and its children around the panel's pivot.
    panel.GetTransform().localScale = {2, 2, 1};
    ExpectRect(panel.ScreenRect(), {140, 760, 800, 400}, "scaled panel");
    ExpectRect(corner.ScreenRect(), {900, 760, 40, 40}, "child of scaled panel");
    EXPECT_FLOAT_EQ(corner.LocalSize().x, 20.0f);
}

// Children's bottom-left corners in the grid's local space (canvas units, y up).
std::vector<glm::vec2> CellCorners(GridLayoutGroup& grid) {
    const RectFrame gf = grid.Owner().GetComponent<RectTransform>()->Frame();
    std::vector<glm::vec2> out;
    for (auto* child : grid.Owner().Children())
        if (child->ActiveInHierarchy()) {
            const Rect r = child->GetComponent<RectTransform>()->ScreenRect();
            out.push_back(gf.ToLocal(r.Min()));
        }
    return out;
}

TEST_F(UiLayoutTest, GridPlacesActiveChildrenByCornerAxisAndConstraint) {
    struct Case {
        const char* what;
        std::function<void(GridLayoutGroup&)> configure;
        int children;
        int deactivate;  // index of a child made inactive, -1 for none
        std::vector<glm::vec2> expected;
    };
    const Case cases[] = {
        {"flexible, upper left, horizontal, padding",
         [](GridLayoutGroup& g) {
             g.spacing = {10, 10};
             g.padding.left = 5;
             g.padding.top = 5;
         },
         5,
         -1,
         {{5, 195}, {115, 195}, {225, 195}, {5, 85}, {115, 85}}},
        {"inactive child leaves no gap",
         [](GridLayoutGroup& g) {
             g.spacing = {10, 10};
             g.padding.left = 5;
             g.padding.top = 5;
         },
         5,
         1,
         {{5, 195}, {115, 195}, {225, 195}, {5, 85}}},
        {"two fixed columns from the upper right, centred",
         [](GridLayoutGroup& g) {
             g.constraint = GridConstraint::FixedColumnCount;
             g.constraintCount = 2;
             g.startCorner = GridCorner::UpperRight;
             g.childAlignment = TextAnchor::MiddleCenter;
         },
         3,
         -1,
         {{200, 150}, {100, 150}, {200, 50}}},
        {"two fixed rows, vertical, from the lower left",
         [](GridLayoutGroup& g) {
             g.cellSize = {50, 40};
             g.spacing = {5, 5};
             g.constraint = GridConstraint::FixedRowCount;
             g.constraintCount = 2;
             g.startAxis = GridAxis::Vertical;
             g.startCorner = GridCorner::LowerLeft;
         },
         3,
         -1,
         {{0, 215}, {0, 260}, {55, 215}}},
        {"lower right alignment",
         [](GridLayoutGroup& g) {
             g.constraint = GridConstraint::FixedColumnCount;
             g.constraintCount = 3;
             g.childAlignment = TextAnchor::LowerRight;
             g.padding.right = 10;
             g.padding.bottom = 20;
         },
         4,
         -1,
         {{90, 120}, {190, 120}, {290, 120}, {90, 20}}},
    };
    Canvas& canvas = UiFactory::CreateCanvas(E());
    for (const auto& c : cases) {
        RectTransform& rt =
            UiFactory::CreateRect(canvas.Owner(), c.what, {0.5f, 0.5f}, {0, 0}, {400, 300});
        auto& grid = rt.Owner().AddComponent<GridLayoutGroup>();
        c.configure(grid);
        for (int i = 0; i < c.children; ++i) {
            RectTransform& child = UiFactory::CreateRect(rt.Owner(), "Cell" + std::to_string(i));
            child.pivot = {0.3f, 0.8f};  // positions must not depend on the children's pivots
            if (i == c.deactivate) child.Owner().SetActive(false);
        }
        LayoutRebuilder::ForceRebuildLayoutImmediate(rt);
        const auto corners = CellCorners(grid);
        ASSERT_EQ(corners.size(), c.expected.size()) << c.what;
        for (std::size_t i = 0; i < corners.size(); ++i) {
            EXPECT_NEAR(corners[i].x, c.expected[i].x, 1e-3) << c.what << " cell " << i;
            EXPECT_NEAR(corners[i].y, c.expected[i].y, 1e-3) << c.what << " cell " << i;
        }
        for (auto* child : rt.Owner().Children()) {
            if (child->ActiveInHierarchy()) {
                EXPECT_EQ(child->GetComponent<RectTransform>()->LocalSize(), grid.cellSize)
                    << c.what;
            }
        }
        E().DestroyImmediate(&rt.Owner());
    }
}

TEST_F(UiLayoutTest, LayoutsRebuildBeforeEachFrameAndFitterSizesContent) {
    Canvas& canvas = UiFactory::CreateCanvas(E());
    RectTransform& content = UiFactory::CreateRect(canvas.Owner(), "Content");
    content.SetAnchors({0, 1}, {1, 1});
    content.pivot = {0.5f, 1};
    content.sizeDelta = {0, 0};
    auto& grid = content.Owner().AddComponent<GridLayoutGroup>();
    grid.constraint = GridConstraint::FixedColumnCount;
    grid.constraintCount = 3;
    grid.cellSize = {100, 100};
    grid.spacing = {10, 10};
    grid.padding.top = 20;
    grid.padding.bottom = 20;
    auto& fitter = content.Owner().AddComponent<ContentSizeFitter>();
    fitter.verticalFit = FitMode::PreferredSize;
    std::vector<RectTransform*> cells;
    for (int i = 0; i < 7; ++i) cells.push_back(&UiFactory::CreateRect(content.Owner(), "Cell"));

    Frames(1);  // no explicit rebuild: the frame lays out dirty layouts
    EXPECT_FLOAT_EQ(content.LocalSize().y, 40 + 3 * 110 - 10);
    EXPECT_FLOAT_EQ(content.LocalSize().x, 1080);
    EXPECT_EQ(cells[4]->anchoredPosition, glm::vec2(110 + 50, -(20 + 110 + 50)));

    // Two more children make a fourth row on the next frame.
    UiFactory::CreateRect(content.Owner(), "Cell");
    UiFactory::CreateRect(content.Owner(), "Cell");
    UiFactory::CreateRect(content.Owner(), "Cell");
    Frames(1);
    EXPECT_FLOAT_EQ(content.LocalSize().y, 40 + 4 * 110 - 10);
}

// Every code point as wide as the size, lines as tall as the size.
class SquareMetrics : public IFontMetrics {
  public:
    float LineWidth(std::string_view line, float size, bool) const override {
        return static_cast<float>(CodePointCount(line)) * size;
    }
    float LineHeight(float size) const override { return size; }
};

TEST_F(UiLayoutTest, TextMeasuresWrapsAndFitsThroughTheFontMetrics) {
    Canvas& canvas = UiFactory::CreateCanvas(E());
    Text& text = UiFactory::CreateText(canvas.Owner(), "Label", "Hello World", 36);
    EXPECT_FLOAT_EQ(text.PreferredWidth(), 11 * 0.55f * 36);
    EXPECT_EQ(text.Lines(150, 36), (std::vector<std::string>{"Hello", "World"}));
    EXPECT_FLOAT_EQ(text.PreferredHeight(150), 2 * 1.2f * 36);
    text.wrap = false;
    EXPECT_EQ(text.Lines(150, 36), (std::vector<std::string>{"Hello World"}));
    text.wrap = true;

    text.text =
        "Gr\xC3\xB6\xC3\x9F"
        "e\nab";  // "Größe" is five code points
    EXPECT_FLOAT_EQ(text.PreferredWidth(), 5 * 0.55f * 36);
    EXPECT_EQ(text.Lines(1000, 36).size(), 2u);

    text.text = "Hello World";
    text.bestFit = true;
    text.minSize = 10;
    text.maxSize = 40;
    EXPECT_FLOAT_EQ(text.ResolvedFontSize({300, 100}), 40);  // the largest fits
    // One line fits up to 33 (11 x 0.55 x 33 = 199.65); two lines would need 2.4 x size <= 60.
    EXPECT_FLOAT_EQ(text.ResolvedFontSize({200, 60}), 33);
    EXPECT_FLOAT_EQ(text.ResolvedFontSize({20, 5}), 10);  // nothing fits: the minimum
    text.bestFit = false;
    EXPECT_FLOAT_EQ(text.ResolvedFontSize({20, 5}), 36);

    FontMetricsHost::Of(E()).SetMetrics(std::make_shared<SquareMetrics>());
    text.bestFit = true;
    // Two lines of five at 30 fit 200 x 60; one line needs 11 x size <= 200.
    EXPECT_FLOAT_EQ(text.ResolvedFontSize({200, 60}), 30);
    FontMetricsHost::Of(E()).SetMetrics(nullptr);
    EXPECT_FLOAT_EQ(text.ResolvedFontSize({200, 60}), 33);
}

}  // namespace
