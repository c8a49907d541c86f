/*
 * Exercises UI layout in a live engine: canvas scaling, anchored rectangles, grids, content
 * fitting, text measuring and screen covers. The tests build a small tree with UiFactory, change
 * it, and read the result directly, after a frame or after an explicit rebuild, then compare it
 * with fixed numbers. Rectangles start at the bottom-left corner with y up. ScreenRect is in
 * pixels, while LocalSize and anchored positions are in canvas units, so the canvas scale lies
 * between the two. NullRenderer and SquareMetrics take the place of a real renderer and font so
 * that frames and text widths can be predicted.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "engine/render/RenderHost.h"
#include "engine/ui/FontMetrics.h"
#include "engine/ui/GridLayoutGroup.h"
#include "engine/ui/LayoutRebuilder.h"
#include "engine/ui/Screen.h"
#include "engine/ui/ScreenCover.h"
#include "engine/ui/Text.h"
#include "engine/ui/UiFactory.h"
#include "engine/ui/UiTraversal.h"
#include "tests/support/EngineFixture.h"

using namespace engine;
using testing_support::EngineFixture;

namespace {

// Checks the four numbers separately with EXPECT, so a wrong x does not hide a wrong height and
// the test carries on. The tolerance of 0.001 absorbs float rounding from scales such as 1/3, and
// the label tells which table row failed.
void ExpectRect(const Rect& actual, const Rect& expected, const std::string& what) {
    EXPECT_NEAR(actual.x, expected.x, 1e-3) << what;
    EXPECT_NEAR(actual.y, expected.y, 1e-3) << what;
    EXPECT_NEAR(actual.width, expected.width, 1e-3) << what;
    EXPECT_NEAR(actual.height, expected.height, 1e-3) << what;
}

// Turns canvas units into pixels. Multiplying the position as well as the size works because
// canvas and screen share the origin (0, 0): {440, 910, 200, 100} at scale 0.5 becomes {220, 455,
// 100, 50}.
Rect Scaled(const Rect& r, float s) {
    return {r.x * s, r.y * s, r.width * s, r.height * s};
}

class UiLayoutTest : public EngineFixture {};

// Takes a single canvas through all the rows, so ScaleFactor() has to follow the current screen
// and settings and keep nothing from the row before.
TEST_F(UiLayoutTest, CanvasScaleFollowsScreenAndMatch) {
    struct Case {
        int width, height;
        CanvasScaleMode mode;
        float match;
        float expected;
    };
    // The ratios are screen over the 1080 x 1920 reference. ScaleWithScreenSize blends them by the
    // match value: 0 takes the width ratio, 1 the height ratio, 0.5 their geometric mean. Expand
    // takes the smaller one: 360 x 1280 gives min(0.333, 0.667) = 1/3 and 1920 x 1080 gives
    // min(1.78, 0.5625) = 0.5625.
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
    // Set for the ConstantPixelSize row, which expects exactly this 2. It stays set during the
    // other rows, whose expected values show that their modes ignore it.
    canvas.scaleFactor = 2.0f;
    for (const auto& c : cases) {
        Screen::Of(E()).SetSize(c.width, c.height);
        canvas.scaleMode = c.mode;
        canvas.matchWidthOrHeight = c.match;
        // The match value belongs in the label because three rows share the size 1080 x 1080 and
        // differ only in it.
        const std::string what = std::to_string(c.width) + "x" + std::to_string(c.height) +
                                 " match " + std::to_string(c.match);
        EXPECT_NEAR(canvas.ScaleFactor(), c.expected, 1e-5) << what;
        // The canvas always covers the whole screen.
        ExpectRect(canvas.Owner().GetComponent<RectTransform>()->ScreenRect(),
                   Rect{0, 0, static_cast<float>(c.width), static_cast<float>(c.height)}, what);
    }
}

// Checks the anchor arithmetic once at half scale and once at full scale against the same table,
// which shows that a screen change affects pixels but not local sizes.
TEST_F(UiLayoutTest, AnchoredRectsOnBothScreenSizes) {
    struct Case {
        const char* what;
        // The size is added to the span between the anchors: with equal anchors it is the plain
        // size, with separate ones a negative value leaves margins. The position is the offset of
        // the pivot from its place in the anchor span.
        glm::vec2 anchorMin, anchorMax, pivot, position, size;
        Rect expected;  // canvas units, reference 1080 x 1920
    };
    // Top-right corner: the pivot lands at (1080 - 10, 1920 - 20) = (1070, 1900), and pivot (1, 1)
    // puts the rectangle below and left of it, at (970, 1850). Stretch with margins: 1080 - 100 =
    // 980 and 1920 - 200 = 1720, centred, so it starts at (50, 100). Left column: the right edge
    // sits at 300, so x is 300 - 100 = 200.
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
    // Both screens have the reference's proportions, so width and height ratios agree and one
    // scale number describes each.
    for (const ScreenCase screen : {ScreenCase{540, 960, 0.5f}, ScreenCase{1080, 1920, 1.0f}}) {
        Screen::Of(E()).SetSize(screen.width, screen.height);
        Canvas& canvas = UiFactory::CreateCanvas(E());
        for (const auto& c : cases) {
            RectTransform& rt = UiFactory::CreateRect(canvas.Owner(), c.what);
            rt.SetAnchors(c.anchorMin, c.anchorMax);
            rt.SetPivot(c.pivot);
            rt.SetAnchoredPosition(c.position);
            rt.SetSizeDelta(c.size);
            // ScreenRect includes the canvas scale, so the expected canvas units are scaled first.
            ExpectRect(rt.ScreenRect(), Scaled(c.expected, screen.scale),
                       std::string(c.what) + " at " + std::to_string(screen.width));
            // LocalSize must be the same on both screens, hence the unscaled expectation. Wrapping
            // it in a Rect at the origin lets ExpectRect compare just the two sizes.
            ExpectRect(Rect{0, 0, rt.LocalSize().x, rt.LocalSize().y},
                       Rect{0, 0, c.expected.width, c.expected.height},
                       std::string(c.what) + " local size");
        }
        // Removes the canvas with all its rectangles at once, so the next screen size starts with
        // a new tree.
        E().DestroyImmediate(&canvas.Owner());
    }
}

// Follows rectangles down a parent chain, through an object with no rectangle of its own, and then
// under a scaled parent.
TEST_F(UiLayoutTest, NestedRectsFollowParentRectAndScale) {
    Screen::Of(E()).SetSize(1080, 1920);
    Canvas& canvas = UiFactory::CreateCanvas(E());
    // Centred on the 1080 x 1920 screen: 540 - 200 = 340 and 960 - 100 = 860.
    RectTransform& panel =
        UiFactory::CreateRect(canvas.Owner(), "Panel", {0.5f, 0.5f}, {0, 0}, {400, 200});
    RectTransform& fill = UiFactory::CreateStretched(panel.Owner(), "Fill");
    // The expected rectangle lies wholly inside the panel: its right edge is the panel's, 340 +
    // 400 = 740, so x is 740 - 20 = 720. This needs a pivot equal to the anchor (1, 0); a centred
    // pivot would leave half of it outside.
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
    // The pivot at (540, 960) stays put while the size doubles to 800 x 400, so the corner moves
    // to (540 - 400, 960 - 200) = (140, 760).
    ExpectRect(panel.ScreenRect(), {140, 760, 800, 400}, "scaled panel");
    // The child keeps touching the panel's right edge, now at 940, and is 40 wide on screen: 940 -
    // 40 = 900.
    ExpectRect(corner.ScreenRect(), {900, 760, 40, 40}, "child of scaled panel");
    // Scale changes what appears on screen, not the layout size, so the local width is still 20.
    EXPECT_FLOAT_EQ(corner.LocalSize().x, 20.0f);
}

// Children's bottom-left corners in the grid's local space (canvas units, y up).
std::vector<glm::vec2> CellCorners(GridLayoutGroup& grid) {
    // Going through the screen and back into the grid's frame leaves out the children's own
    // anchors and pivots as well as the canvas scale, so the numbers depend only on where the
    // cells lie in the grid.
    const RectFrame gf = grid.Owner().GetComponent<RectTransform>()->Frame();
    std::vector<glm::vec2> out;
    for (auto* child : grid.Owner().Children())
        if (child->ActiveInHierarchy()) {
            // Inactive children are skipped, so entry i is the i-th active child, not the i-th
            // child.
            const Rect r = child->GetComponent<RectTransform>()->ScreenRect();
            out.push_back(gf.ToLocal(r.Min()));
        }
    return out;
}

// Lays out a new 400 x 300 grid for each row and compares the cells' corners. Rows that set no
// cell size expect 100 x 100, and the ones that set no spacing expect none.
TEST_F(UiLayoutTest, GridPlacesActiveChildrenByCornerAxisAndConstraint) {
    struct Case {
        const char* what;
        std::function<void(GridLayoutGroup&)> configure;
        int children;
        int deactivate;  // index of a child made inactive, -1 for none
        std::vector<glm::vec2> expected;
    };
    // Padding reads left, right, top, bottom. First row: (400 - 5 + 10) / 110 allows three
    // columns, at x 5, 115 and 225, and the top row starts at 300 - 5 - 100 = 195. In the second
    // row one of the five cells is inactive, so the remaining four close up and the last takes the
    // start of row two.
    const Case cases[] = {
        {"flexible, upper left, horizontal, padding",
         [](GridLayoutGroup& g) {
             g.SetSpacing({10, 10});
             g.SetPadding({5, 0, 5, 0});
         },
         5,
         -1,
         {{5, 195}, {115, 195}, {225, 195}, {5, 85}, {115, 85}}},
        {"inactive child leaves no gap",
         [](GridLayoutGroup& g) {
             g.SetSpacing({10, 10});
             g.SetPadding({5, 0, 5, 0});
         },
         5,
         1,
         {{5, 195}, {115, 195}, {225, 195}, {5, 85}}},
        {"two fixed columns from the upper right, centred",
         [](GridLayoutGroup& g) {
             // The block of 2 x 2 cells is 200 x 200, which centred leaves 100 at the sides and 50
             // above and below. Filling from the upper right puts the first cell at (200, 150),
             // the second to its left and the third below the first.
             g.SetConstraint(GridConstraint::FixedColumnCount);
             g.SetConstraintCount(2);
             g.SetStartCorner(GridCorner::UpperRight);
             g.SetChildAlignment(TextAnchor::MiddleCenter);
         },
         3,
         -1,
         {{200, 150}, {100, 150}, {200, 50}}},
        {"two fixed rows, vertical, from the lower left",
         [](GridLayoutGroup& g) {
             // Two rows of 40 with a gap of 5 are 85 high, and the block still hangs from the top,
             // so its bottom is at 300 - 85 = 215. The start corner only decides the filling
             // order: up the first column, then on to x = 55.
             g.SetCellSize({50, 40});
             g.SetSpacing({5, 5});
             g.SetConstraint(GridConstraint::FixedRowCount);
             g.SetConstraintCount(2);
             g.SetStartAxis(GridAxis::Vertical);
             g.SetStartCorner(GridCorner::LowerLeft);
         },
         3,
         -1,
         {{0, 215}, {0, 260}, {55, 215}}},
        {"lower right alignment",
         [](GridLayoutGroup& g) {
             // Three columns end at 400 - 10, so they start at 90; the lower row sits on the
             // bottom padding of 20. Alignment moves the block as a whole, which is why the lone
             // fourth cell stays at the left, under the first.
             g.SetConstraint(GridConstraint::FixedColumnCount);
             g.SetConstraintCount(3);
             g.SetChildAlignment(TextAnchor::LowerRight);
             g.SetPadding({0, 10, 0, 20});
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
            child.SetPivot({0.3f, 0.8f});  // positions must not depend on the children's pivots
            if (i == c.deactivate) child.Owner().SetActive(false);
        }
        // Lays the grid out at once, so no frame has to run before the cells are read.
        LayoutRebuilder::ForceRebuildLayoutImmediate(rt);
        const auto corners = CellCorners(grid);
        // ASSERT rather than EXPECT: the loop below indexes both lists by the same counter and
        // would run past the shorter one.
        ASSERT_EQ(corners.size(), c.expected.size()) << c.what;
        for (std::size_t i = 0; i < corners.size(); ++i) {
            EXPECT_NEAR(corners[i].x, c.expected[i].x, 1e-3) << c.what << " cell " << i;
            EXPECT_NEAR(corners[i].y, c.expected[i].y, 1e-3) << c.what << " cell " << i;
        }
        for (auto* child : rt.Owner().Children()) {
            if (child->ActiveInHierarchy()) {
                EXPECT_EQ(child->GetComponent<RectTransform>()->LocalSize(), grid.cellSize())
                    << c.what;
            }
        }
        E().DestroyImmediate(&rt.Owner());
    }
}

// Checks that a frame alone brings dirty layouts up to date, and that the fitter takes its height
// from the grid on the same object.
TEST_F(UiLayoutTest, LayoutsRebuildBeforeEachFrameAndFitterSizesContent) {
    Canvas& canvas = UiFactory::CreateCanvas(E());
    RectTransform& content = UiFactory::CreateRect(canvas.Owner(), "Content");
    // Stretched across the top edge with the pivot there too, so the width comes from the canvas
    // while a height set by the fitter extends downwards.
    content.SetAnchors({0, 1}, {1, 1});
    content.SetPivot({0.5f, 1});
    content.SetSizeDelta({0, 0});
    auto& grid = content.Owner().AddComponent<GridLayoutGroup>();
    grid.SetConstraint(GridConstraint::FixedColumnCount);
    grid.SetConstraintCount(3);
    grid.SetCellSize({100, 100});
    grid.SetSpacing({10, 10});
    grid.SetPadding({0, 0, 20, 20});
    auto& fitter = content.Owner().AddComponent<ContentSizeFitter>();
    // Just the vertical axis is fitted; the width remains that of the anchors.
    fitter.SetVerticalFit(FitMode::PreferredSize);
    std::vector<RectTransform*> cells;
    for (int i = 0; i < 7; ++i) cells.push_back(&UiFactory::CreateRect(content.Owner(), "Cell"));

    Frames(1);  // no explicit rebuild: the frame lays out dirty layouts
    // Seven cells in three columns make three rows: 20 + 20 padding, 3 x 110 for cells with their
    // gaps, minus the gap after the last row, 360 in total.
    EXPECT_FLOAT_EQ(content.LocalSize().y, 40 + 3 * 110 - 10);
    EXPECT_FLOAT_EQ(content.LocalSize().x, 1080);
    // Index 4 is the second cell of the second row. Its position is that of its centre measured
    // from the top-left corner, hence 110 + 50 across and 20 + 110 + 50 down, negative because y
    // points up.
    EXPECT_EQ(cells[4]->anchoredPosition(), glm::vec2(110 + 50, -(20 + 110 + 50)));

    // Two more children make a fourth row on the next frame.
    UiFactory::CreateRect(content.Owner(), "Cell");
    UiFactory::CreateRect(content.Owner(), "Cell");
    // The tenth cell is the one that opens a fourth row, since nine fill three rows of three
    // exactly. The height becomes 40 + 440 - 10 = 470.
    UiFactory::CreateRect(content.Owner(), "Cell");
    Frames(1);
    EXPECT_FLOAT_EQ(content.LocalSize().y, 40 + 4 * 110 - 10);
}

// Draws nothing: only makes the render host walk the UI each frame.
struct NullRenderer : IRenderer {
    void Render(const DrawList&) override {}
    bool Screenshot(const std::filesystem::path&) override { return false; }
};

// Screen rectangles of every object under `root`, depth first.
std::vector<Rect> RectsUnder(const GameObject& root) {
    // The root comes first, and inactive objects are included. As long as the tree keeps its
    // shape, two calls give lists that can be compared index by index.
    std::vector<Rect> out{RectTransform::FrameOf(root).ScreenRect()};
    for (auto* child : root.Children())
        for (const Rect& r : RectsUnder(*child)) out.push_back(r);
    return out;
}

// Counts the work done per frame: none for an idle UI, and for each change just the objects it
// touches. The result must also equal that of a full rebuild.
TEST_F(UiLayoutTest, OnlyChangedLayoutsAreLaidOutAndIdleFramesWalkTheUiOnce) {
    Screen::Of(E()).SetSize(540, 960);
    NullRenderer renderer;
    RenderHost::Of(E()).SetRenderer(&renderer);
    Canvas& canvas = UiFactory::CreateCanvas(E());
    RectTransform& panel = UiFactory::CreateStretched(canvas.Owner(), "Panel");
    // A grid of four cells and a plain box with two children.
    RectTransform& grid =
        UiFactory::CreateRect(panel.Owner(), "Grid", {0.5f, 0.5f}, {0, 300}, {400, 300});
    auto& group = grid.Owner().AddComponent<GridLayoutGroup>();
    std::vector<RectTransform*> cells;
    for (int i = 0; i < 4; ++i)
        cells.push_back(&UiFactory::CreateRect(grid.Owner(), "Cell" + std::to_string(i)));
    RectTransform& box =
        UiFactory::CreateRect(panel.Owner(), "Box", {0.5f, 0.5f}, {0, -300}, {400, 200});
    RectTransform& inner = UiFactory::CreateStretched(box.Owner(), "Inner");
    UiFactory::CreateRect(box.Owner(), "Corner", {0, 0}, {0, 0}, {50, 50});
    // A label sized to its text.
    Text& label = UiFactory::CreateText(panel.Owner(), "Label", "Hi", 36);
    label.Owner().AddComponent<ContentSizeFitter>().SetHorizontalFit(FitMode::PreferredSize);
    // Lets the new objects get their first layout, so the counters below start from a settled
    // tree.
    Frames(2);

    // Returns a copy of the counters, so a value kept before a change can be subtracted from a
    // later one.
    const auto stats = [this] { return LayoutRebuilder::Stats(E()); };
    {
        const LayoutStats before = stats();
        const std::int64_t walks = UiWalks(E());
        Frames(5);
        EXPECT_EQ(stats().rebuilds, before.rebuilds) << "nothing changed: nothing laid out";
        EXPECT_EQ(stats().objectsLaidOut, before.objectsLaidOut);
        EXPECT_EQ(UiWalks(E()) - walks, 5) << "one walk of the UI per idle frame";
    }

    struct Case {
        const char* what;
        std::function<void()> change;
        std::int64_t laidOut;  // objects laid out on the next frame
        std::function<void()> check;
    };
    // The rows run in order on the same tree and build on each other: the repeated box size is the
    // one set by the first row, and the closed gap assumes the spacing set just before. A grid
    // counts as itself plus its active cells, 5 at first and 4 once one is off. The last row's 9
    // are canvas, panel, grid, three active cells, box, its remaining child and the label.
    const Case cases[] = {
        {"a box's size: the box and its children",
         [&] {
             box.SetSizeDelta({500, 200});
         },
         3, [&] { EXPECT_FLOAT_EQ(inner.LocalSize().x, 500); }},
        {"a child's place outside a layout group: nothing",
         [&] {
             inner.SetAnchoredPosition({10, 0});
         },
         0, [] {}},
        {"the same value again: nothing",
         [&] {
             box.SetSizeDelta({500, 200});
         },
         0, [] {}},
        {"a grid cell resized: the grid puts it back",
         [&] {
             cells[1]->SetSizeDelta({7, 7});
         },
         5, [&] { EXPECT_EQ(cells[1]->LocalSize(), group.cellSize()); }},
        {"a grid cell moved: the grid puts it back",
         [&] {
             cells[2]->SetAnchoredPosition({-999, 999});
         },
         5, [&] { EXPECT_EQ(cells[2]->anchoredPosition(), glm::vec2(250, -50)); }},
        {"the grid's spacing",
         [&] {
             group.SetSpacing({10, 10});
         },
         5, [&] { EXPECT_EQ(cells[1]->anchoredPosition(), glm::vec2(160, -50)); }},
        {"a cell deactivated: the others close the gap",
         [&] { cells[0]->Owner().SetActive(false); }, 4,
         [&] { EXPECT_EQ(cells[1]->anchoredPosition(), glm::vec2(50, -50)); }},
        {"the label's text", [&] { label.text = "Hello"; }, 1,
         [&] {
             EXPECT_FLOAT_EQ(label.Owner().GetComponent<RectTransform>()->LocalSize().x,
                             label.PreferredWidth());
         }},
        {"a child destroyed: its parent", [&] { E().Destroy(&inner.Owner()); }, 2, [] {}},
        {"the screen size: the whole canvas", [&] { Screen::Of(E()).SetSize(1080, 2400); }, 9,
         [] {}},
    };
    for (const auto& c : cases) {
        // Read anew for every row, so the difference holds only what this change caused.
        const LayoutStats before = stats();
        c.change();
        Frames(1);
        EXPECT_EQ(stats().objectsLaidOut - before.objectsLaidOut, c.laidOut) << c.what;
        // An upper bound, because the rows that expect no layout need no rebuild either.
        EXPECT_LE(stats().rebuilds - before.rebuilds, 1) << c.what;
        c.check();
        // What the marked layouts gave is what laying out everything gives.
        const std::vector<Rect> rects = RectsUnder(canvas.Owner());
        LayoutRebuilder::RebuildAll(E());
        const std::vector<Rect> all = RectsUnder(canvas.Owner());
        // Stops here if the tree changed shape, as the loop below relies on equal lengths.
        ASSERT_EQ(rects.size(), all.size()) << c.what;
        for (std::size_t i = 0; i < all.size(); ++i)
            ExpectRect(rects[i], all[i], std::string(c.what) + " rect " + std::to_string(i));
        // Taken after RebuildAll, so the work of that full pass is not charged to the idle frames
        // that follow.
        const LayoutStats settled = stats();
        Frames(3);
        EXPECT_EQ(stats().objectsLaidOut, settled.objectsLaidOut) << c.what << ": then idle";
    }
    // The host was given the address of a local variable, so it has to let go of it before the
    // test body ends.
    RenderHost::Of(E()).SetRenderer(nullptr);
}

// Every code point as wide as the size, lines as tall as the size.
class SquareMetrics : public IFontMetrics {
  public:
    // Counts code points, not bytes, so an accented letter is as wide as a plain one. The last
    // argument has no effect on the width.
    float LineWidth(std::string_view line, float size, bool) const override {
        return static_cast<float>(CodePointCount(line)) * size;
    }
    float LineHeight(float size) const override { return size; }
};

// Covers measuring, wrapping and best fit, first with the default metrics of 0.55 x size per code
// point and 1.2 x size per line, then with others.
TEST_F(UiLayoutTest, TextMeasuresWrapsAndFitsThroughTheFontMetrics) {
    Canvas& canvas = UiFactory::CreateCanvas(E());
    Text& text = UiFactory::CreateText(canvas.Owner(), "Label", "Hello World", 36);
    EXPECT_FLOAT_EQ(text.PreferredWidth(), 11 * 0.55f * 36);
    // The whole text is 217.8 wide at size 36 and does not fit 150, but Hello alone, at 99, does.
    // The space at the break belongs to neither line.
    EXPECT_EQ(text.Lines(150, 36), (std::vector<std::string>{"Hello", "World"}));
    EXPECT_FLOAT_EQ(text.PreferredHeight(150), 2 * 1.2f * 36);
    text.wrap = false;
    EXPECT_EQ(text.Lines(150, 36), (std::vector<std::string>{"Hello World"}));
    text.wrap = true;

    // The literal is split before the e because a hex escape takes in all hex digits that follow,
    // and e is one.
    text.text =
        "Gr\xC3\xB6\xC3\x9F"
        "e\nab";  // "Größe" is five code points
    // With a line break in the text the preferred width is that of the widest line, five code
    // points against two.
    EXPECT_FLOAT_EQ(text.PreferredWidth(), 5 * 0.55f * 36);
    // 1000 is wide enough for everything, so the two lines come from the newline alone.
    EXPECT_EQ(text.Lines(1000, 36).size(), 2u);

    text.text = "Hello World";
    text.bestFit = true;
    text.minSize = 10;
    text.maxSize = 40;
    // At 40 the text is 242 wide and 48 high, inside 300 x 100, so the search stops at the upper
    // limit.
    EXPECT_FLOAT_EQ(text.ResolvedFontSize({300, 100}), 40);  // the largest fits
    // One line fits up to 33 (11 x 0.55 x 33 = 199.65); two lines would need 2.4 x size <= 60.
    EXPECT_FLOAT_EQ(text.ResolvedFontSize({200, 60}), 33);
    EXPECT_FLOAT_EQ(text.ResolvedFontSize({20, 5}), 10);  // nothing fits: the minimum
    text.bestFit = false;
    // Without best fit the size given at creation is used, however small the box.
    EXPECT_FLOAT_EQ(text.ResolvedFontSize({20, 5}), 36);

    // The text itself is untouched, so the next result must come from the new metrics and not from
    // the 33 found earlier.
    FontMetricsHost::Of(E()).SetMetrics(std::make_shared<SquareMetrics>());
    text.bestFit = true;
    // Two lines of five at 30 fit 200 x 60; one line needs 11 x size <= 200.
    EXPECT_FLOAT_EQ(text.ResolvedFontSize({200, 60}), 30);
    // Null brings back the default metrics, as the return to 33 shows.
    FontMetricsHost::Of(E()).SetMetrics(nullptr);
    EXPECT_FLOAT_EQ(text.ResolvedFontSize({200, 60}), 33);
}

// Follows the reported height as covers are added, deactivated, disabled and destroyed.
TEST_F(UiLayoutTest, ScreenCoversReportTheHighestActiveOneInScreenPixels) {
    Screen::Of(E()).SetSize(540, 960);  // half the reference size: half a pixel per unit
    const auto strip = [&](const char* name, float height) -> GameObject& {
        Canvas& canvas = UiFactory::CreateCanvas(E(), name, 100);
        RectTransform& rt = UiFactory::CreateRect(canvas.Owner(), "Strip");
        // Spans the full width along the bottom edge. With the pivot at y = 0 the strip grows
        // upwards, so its height is the height covered.
        rt.SetAnchors({0, 0}, {1, 0});
        rt.SetPivot({0.5f, 0});
        rt.SetSizeDelta({0, height});
        rt.Owner().AddComponent<ScreenCover>();
        // Returns the canvas and not the strip, so the test can switch or destroy the whole
        // branch.
        return canvas.Owner();
    };
    EXPECT_EQ(ScreenCover::BottomPixels(E()), 0.0f);
    GameObject& low = strip("Low", 150);
    GameObject& high = strip("High", 200);
    // The covers do not add up: 200 x 0.5 = 100 wins over 150 x 0.5 = 75.
    EXPECT_FLOAT_EQ(ScreenCover::BottomPixels(E()), 100.0f);
    // Only the canvas is switched off, yet the cover below it stops counting, because it is no
    // longer active in the hierarchy.
    high.SetActive(false);
    EXPECT_FLOAT_EQ(ScreenCover::BottomPixels(E()), 75.0f);
    high.SetActive(true);
    // Here the object stays active and just the component is disabled, which must have the same
    // effect.
    high.Find("Strip")->GetComponent<ScreenCover>()->SetEnabled(false);
    EXPECT_FLOAT_EQ(ScreenCover::BottomPixels(E()), 75.0f);
    E().Destroy(&low);
    Frames(1);
    // The high strip is active again but its cover is still disabled, so once the low one is gone
    // nothing is left to report.
    EXPECT_EQ(ScreenCover::BottomPixels(E()), 0.0f);
}

}  // namespace
