/*
 * Checks the free-rectangle search on hand-made rectangles, then checks the shipped "Main" screen
 * and the merge reveal with real animals. Both screen tests take the same path: set the screen
 * size, unlock and load, let engine time pass, then project the model's bounds to pixels and
 * require them to lie in the largest rectangle the named panels leave free. The size has to be set
 * before the load and the measuring has to come last, because camera, model and panels are all
 * read as they stand at that moment.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/scene/Camera.h"
#include "engine/ui/Screen.h"
#include "game/catalogue/AnimalDatabase.h"
#include "game/catalogue/ZoofoldManager.h"
#include "game/content/GameSetup.h"
#include "game/view/AnimalModelViewer.h"
#include "game/view/ScreenFraming.h"
#include "tests/game/GameFixture.h"

namespace {

using engine::Rect;
using zoofold::LargestFreeRect;

TEST(ScreenFramingTest, LargestFreeRectAvoidsEveryBlocker) {
    // Rectangles are x, y, width, height with y growing upwards, so the bar at y 180 is the top
    // one. With the card at x 60 to 100, y 120 to 180, the space left of it (60x80 = 4800) beats
    // the strip under it (100x20 = 2000). With the small card the space below wins, 100x70 = 7000
    // against 4800.
    const Rect screen{0, 0, 100, 200};
    struct Case {
        const char* what;
        std::vector<Rect> blockers;
        Rect expected;
    } cases[] = {
        {"nothing covers it", {}, screen},
        {"bars at top and bottom", {{0, 180, 100, 20}, {0, 0, 100, 100}}, {0, 100, 100, 80}},
        {"a card on the right of the band",
         {{0, 180, 100, 20}, {0, 0, 100, 100}, {60, 120, 40, 60}},
         {0, 100, 60, 80}},
        {"a small card: the band under it is larger",
         {{0, 180, 100, 20}, {0, 0, 100, 100}, {60, 170, 40, 10}},
         {0, 100, 100, 70}},
        {"blockers past the screen are clipped", {{-50, 150, 300, 100}}, {0, 0, 100, 150}},
        {"everything covered", {{-1, -1, 102, 202}}, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        const Rect got = LargestFreeRect(screen, c.blockers);
        // Area is compared first because a fully covered screen fixes only the size of the answer,
        // zero, and not where the empty rectangle lies.
        EXPECT_EQ(got.width * got.height, c.expected.width * c.expected.height) << c.what;
        if (c.expected.width > 0) {
            EXPECT_EQ(got, c.expected) << c.what;
        }
        // Touching edges are fine here, since an intersection without width or height has area 0.
        for (const Rect& b : c.blockers)
            EXPECT_EQ(got.Intersect(b).width * got.Intersect(b).height, 0) << c.what;
    }
}

// The shipped screens: tall and ground animals stand wholly inside the part of the screen the
// UI leaves free, on "Main" and at the reveal.
class FramingTest : public game_test::GameFixture {
  protected:
    void Configure(engine::Engine& e) override {
        GameFixture::Configure(e);
        zoofold::RegisterGame(e);
    }
    // The model's box as the main camera shows it, in screen pixels.
    static Rect OnScreen(const engine::Camera& camera, const zoofold::WorldBounds& box) {
        // The limits start reversed, so the first projected corner replaces both.
        glm::vec2 lo(1e9f), hi(-1e9f);
        for (int corner = 0; corner < 8; ++corner) {
            // Each bit of the index picks max or min on one axis: corner 5 (binary 101) is max x,
            // min y, max z. All eight are projected because which of them ends up outermost on
            // screen depends on the camera's angle.
            const glm::vec3 p{corner & 1 ? box.max.x : box.min.x,
                              corner & 2 ? box.max.y : box.min.y,
                              corner & 4 ? box.max.z : box.min.z};
            const glm::vec2 s = glm::vec2(camera.WorldToScreenPoint(p));
            lo = glm::min(lo, s);
            hi = glm::max(hi, s);
        }
        return Rect::FromMinMax(lo, hi);
    }
    // Every corner of `inner` inside `outer`, give or take a pixel.
    static bool Inside(const Rect& inner, const Rect& outer) {
        // With the free area starting at y 100, a model bottom at 99 still passes and one at 98.5
        // does not.
        return inner.x >= outer.x - 1 && inner.y >= outer.y - 1 &&
               inner.XMax() <= outer.XMax() + 1 && inner.YMax() <= outer.YMax() + 1;
    }
    // Each name must exist in the loaded screen, as the lookup result is used without a null
    // check.
    std::vector<engine::Rect> Cover(std::initializer_list<const char*> names) {
        std::vector<engine::Handle<engine::RectTransform>> rects;
        for (const char* name : names)
            rects.emplace_back(E().FindObject(name, true)->GetComponent<engine::RectTransform>());
        return zoofold::ActiveScreenRects(rects);
    }
};

TEST_F(FramingTest, MainShowsTallAnimalsWhollyBetweenTheTopBarAndThePanels) {
    struct Size {
        int width, height;
    };
    for (const Size screen : {Size{540, 960}, Size{1080, 2400}, Size{720, 1280}})
        for (const char* name : {"Giraffe", "Frograffe", "Sharaffe", "Giraphant", "Lion"}) {
            SCOPED_TRACE(std::string(name) + " at " + std::to_string(screen.width) + "x" +
                         std::to_string(screen.height));
            engine::Screen::Of(E()).SetSize(screen.width, screen.height);
            Find(name)->Unlock();
            // Chosen before the load, so that the screen opens with this animal in its viewer.
            zoofold::ZoofoldManager::SetInitialAnimal(Find(name));
            ASSERT_TRUE(E().LoadScreen("Main"));
            // Gives camera and model time to settle; measuring straight after the load could catch
            // them in motion.
            Seconds(4.0);
            const engine::Camera* camera = engine::Camera::Main(E());
            ASSERT_NE(camera, nullptr);
            auto* viewer =
                E().FindObject("AnimalViewer")->GetComponent<zoofold::AnimalModelViewerBasic>();
            const auto box = zoofold::ModelBounds(E(), *viewer->currentAnimalModel);
            ASSERT_TRUE(box);
            // Taken from the camera's own target, so the free area and the projected box share one
            // pixel space.
            const glm::vec2 size = glm::vec2(camera->TargetSize());
            const Rect free =
                LargestFreeRect({0, 0, size.x, size.y},
                                Cover({"TopBar", "InfoPanel", "InfoToggle", "Tabs", "Panels"}));
            const Rect shown = OnScreen(*camera, *box);
            EXPECT_TRUE(Inside(shown, free))
                << "shown " << shown.x << "," << shown.y << " " << shown.width << "x"
                << shown.height << " free " << free.x << "," << free.y << " " << free.width << "x"
                << free.height;
            // Fitting inside is not enough, since a speck would fit too. The larger ratio counts,
            // so a tall animal is judged by height: 100x200 shown in 540x400 free gives max(0.5,
            // 0.19) = 0.5.
            EXPECT_GT(std::max(shown.height / free.height, shown.width / free.width), 0.3f)
                << "framed, not lost in the distance (the rig comes no nearer than its "
                   "minDistance)";
        }
}

TEST_F(FramingTest, TheRevealStandsTheHybridAboveTheResultPanel) {
    const std::pair<int, int> sizes[] = {{540, 960}, {1080, 2400}};
    const std::pair<const char*, const char*> pairs[] = {{"Lion", "Zebra"}, {"Frog", "Giraffe"}};
    // Sizes and pairs advance together: Lion with Zebra at 540x960, Frog with Giraffe at
    // 1080x2400, not every combination.
    for (int i = 0; i < 2; ++i) {
        const auto [a, b] = pairs[i];
        SCOPED_TRACE(b);
        engine::Screen::Of(E()).SetSize(sizes[i].first, sizes[i].second);
        Find(b)->Unlock();
        ASSERT_TRUE(E().LoadScreen("Main"));
        Frames(3);
        zoofold::Animal* hybrid = zoofold::AnimalDatabase::Merge(Find(a), Find(b), true, true);
        ASSERT_NE(hybrid, nullptr);
        zoofold::ZoofoldManager::LoadMergeScene(Find(a), Find(b), hybrid, false);
        Seconds(10.0);
        // The panel has to be up before the free area is measured, or the check could pass without
        // it taking any space.
        ASSERT_TRUE(E().FindObject("ResultPanel", true)->ActiveInHierarchy());
        const engine::Camera* camera = engine::Camera::Main(E());
        ASSERT_NE(camera, nullptr);
        engine::GameObject* model = nullptr;
        // Picks the viewer by the animal it shows, as the scene may hold several; the pointer
        // stays null if none shows the hybrid.
        for (auto* v : E().FindObjectsOfType<zoofold::AnimalModelViewerBasic>())
            if (v->currentAnimal == hybrid) model = v->currentAnimalModel.Get();
        ASSERT_NE(model, nullptr);
        const auto box = zoofold::ModelBounds(E(), *model);
        ASSERT_TRUE(box);
        const glm::vec2 size = glm::vec2(camera->TargetSize());
        const Rect free =
            LargestFreeRect({0, 0, size.x, size.y}, Cover({"ResultPanel", "ContinueButton"}));
        const Rect shown = OnScreen(*camera, *box);
        EXPECT_TRUE(Inside(shown, free)) << "shown bottom " << shown.y << ", free from " << free.y;
    }
}

}  // namespace
