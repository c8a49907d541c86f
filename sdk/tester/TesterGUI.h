#pragma once
// The hidden tester overlay: a screen of test buttons (ads, analytics, a remote fetch, a test
// crash, the frame-rate counter, the network's integration check and test suite), revealed and
// hidden again by one finger dragged through the screen's corners in a fixed order.
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <glm/vec2.hpp>

#include "engine/core/Component.h"
#include "engine/core/Handle.h"

namespace ravelin {

enum class ScreenCorner : std::int32_t {
    TopLeft = 0,
    BottomLeft = 1,
    TopRight = 2,
    BottomRight = 3,
    None = 4
};

enum class ScreenOrientation { Portrait, Landscape };

class TesterGUI final : public engine::Component {
  public:
    static constexpr const char* ObjectName = "TesterGUI";
    // The unlock sequence of a build that does not set one.
    static constexpr const char* DefaultSequence = "TL;TR;BR;BL;TL";
    static constexpr const char* DefaultPlacement = "DefaultRewardedVideo";
    static constexpr const char* CanvasName = "TesterCanvas";
    static constexpr int SortOrder = 28500;  // over the game, under the ads and popups

    // What the buttons reach in the SDK; unset ones do nothing.
    struct Actions {
        std::function<void(std::string_view placement)> showRewarded;
        std::function<void(std::string_view placement)> showInterstitial;
        std::function<void()> showBanner;
        std::function<void()> hideBanner;
        std::function<void(float x, float y)> showFPSCounter;
        std::function<void()> hideFPSCounter;
        // Adds `handler` to the SDK's public callback list named `list` ("VideoSuccessEvent",
        // ...); the first showing subscribes one logging handler to each.
        std::function<void(std::string_view list, std::function<void()> handler)> subscribe;
    };

    // The button captions, in drawing order.
    static constexpr std::array<const char*, 12> ButtonNames{"Show Video",
                                                             "Show Interstitial",
                                                             "Show Banner",
                                                             "Hide Banner",
                                                             "Exit Tester Mode",
                                                             "Firebase Log Event",
                                                             "Firebase Fetch RemoteConfig",
                                                             "CRASH TEST",
                                                             "Show FPS",
                                                             "Hide FPS",
                                                             "IronSource integration test",
                                                             "IronSource Testu Suite"};

    // Creates the hidden overlay as the child "TesterGUI" of `parent`; null when one exists.
    static TesterGUI* Create(engine::GameObject& parent, Actions actions);
    // The single overlay of the running engine, or null.
    [[nodiscard]] static TesterGUI* Instance();
    // Recomputes the corner regions of the overlay, if there is one, two frames from now.
    static void RecalculateScreenSize();

    TesterGUI() = default;
    explicit TesterGUI(Actions actions) : actions_(std::move(actions)) {}

    void ShowTesterGUI();
    void HideTesterGUI();

    bool EnableGUI = true;
    std::string Sequence = DefaultSequence;
    float CornerSize = 0.2f;

    [[nodiscard]] bool Hidden() const noexcept { return hidden_; }
    [[nodiscard]] ScreenCorner LastCorner() const noexcept { return lastCorner_; }
    [[nodiscard]] const std::vector<std::string>& SequenceArray() const noexcept {
        return sequenceArray_;
    }
    [[nodiscard]] const std::vector<std::string>& InputSequence() const noexcept {
        return inputSequence_;
    }
    // The corner region a screen point (pixels, origin bottom left) lies in.
    [[nodiscard]] ScreenCorner Classify(glm::vec2 position) const noexcept;
    // The top-right threshold (x, y) in pixels: follows the screen size.
    [[nodiscard]] glm::vec2 TopRightThreshold() const noexcept { return topRight_; }

  protected:
    void OnCreate() override;
    void OnStart() override;
    void OnUpdate() override;
    void OnDisable() override;
    void OnDestroy() override;

  private:
    void Initialize();
    void ComputeThresholds();
    engine::Routine Recalculate();
    void TrackPosition(glm::vec2 position);
    void CheckSequence();
    void ResetTracking();
    void SetDrawing(bool on);
    void BuildCanvas();
    void Press(std::size_t button);
    [[nodiscard]] ScreenOrientation CurrentOrientation() const;

    Actions actions_;
    ScreenCorner lastCorner_ = ScreenCorner::None;
    bool hidden_ = true;
    ScreenOrientation orientation_ = ScreenOrientation::Portrait;
    std::vector<std::string> sequenceArray_;
    std::vector<std::string> inputSequence_;
    glm::vec2 topLeft_{0.0f}, bottomLeft_{0.0f}, topRight_{0.0f}, bottomRight_{0.0f};
    bool initialized_ = false;
    bool duplicate_ = false;
    engine::Handle<engine::GameObject> canvas_;
};

}  // namespace ravelin
