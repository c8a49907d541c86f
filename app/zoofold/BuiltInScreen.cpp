/*
 * Builds a small screen entirely in code, with a title, a tap counter and a button, plus a
 * component that records launches and run length. The screen's builder is registered under a name
 * and receives the engine when it runs. Both the component and the button handler keep their
 * numbers in the engine's preference store.
 */
#include "app/zoofold/BuiltInScreen.h"

#include <string>

#include "engine/ui/UiFactory.h"

namespace zoofold {

namespace {
// Counts launches and frames in the preference store, so a run leaves something to inspect.
class LaunchCounter final : public engine::Component {
protected:
    void OnStart() override {
        auto& prefs = GetEngine().Prefs();
        prefs.SetInt("zoofold.launches", prefs.GetInt("zoofold.launches") + 1);
    }
    // These two values are replaced at each quit and describe one run, while the launch count
    // above accumulates.
    void OnApplicationQuit() override {
        auto& prefs = GetEngine().Prefs();
        prefs.SetInt("zoofold.lastRunFrames", GetEngine().GetTime().FrameCount());
        prefs.SetFloat("zoofold.lastRunSeconds", GetEngine().GetTime().GameTime());
    }
};
}  // namespace

void RegisterBuiltInScreen(engine::Engine& engine) {
    engine.RegisterScreen(BuiltInScreenName, [](engine::Engine& e) {
        e.CreateObject("Launches").AddComponent<LaunchCounter>();
        // A button that counts its taps, so scripts have something to press and read.
        auto& canvas = engine::UiFactory::CreateCanvas(e, "Canvas");
        // Positions are offsets from the parent's centre. The RectTransform is used unchecked, so
        // pass only components whose object has one.
        auto place = [](engine::Component& c, glm::vec2 position, glm::vec2 size) {
            c.Owner().GetComponent<engine::RectTransform>()->Place({0.5f, 0.5f}, position, size);
        };
        place(engine::UiFactory::CreateText(canvas.Owner(), "Title", "Zoofold", 96.0f), {0, 500},
              {900, 160});
        place(engine::UiFactory::CreateText(canvas.Owner(), "TapCount", "Taps: 0", 64.0f), {0, 100},
              {700, 120});
        auto& button = engine::UiFactory::CreateButton(canvas.Owner(), "TapButton", "Tap");
        place(button, {0, -200}, {480, 160});
        // The label is looked up by name on each tap, so no pointer to it is kept. Without the
        // label the handler returns before the store is touched. With 4 stored, a tap stores 5 and
        // shows "Taps: 5".
        button.onClick.Add([&e] {
            auto* counter = e.FindObject("TapCount");
            auto* text = counter ? counter->GetComponent<engine::Text>() : nullptr;
            if (!text) return;
            auto& prefs = e.Prefs();
            const auto taps = prefs.GetInt("zoofold.taps") + 1;
            prefs.SetInt("zoofold.taps", taps);
            text->text = "Taps: " + std::to_string(taps);
        });
    });
}

}  // namespace zoofold
