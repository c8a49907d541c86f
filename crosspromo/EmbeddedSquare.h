#pragma once
// A looping promotional video that the game draws itself into a texture (the embedded square).
// Each display counts an impression, which moves the waterfall on; at the end of a video the
// next creation plays in place, or the square hides or loops, by its settings.
#include <memory>
#include <optional>
#include <string>

#include "crosspromo/CrossPromoServiceLink.h"
#include "crosspromo/DisplayedAdInfo.h"
#include "crosspromo/IAd.h"
#include "engine/core/GameObject.h"
#include "engine/core/Handle.h"
#include "engine/render/Texture.h"
#include "framework/threading/Task.h"

namespace engine {
class VideoPlayer;
}

namespace tessary {

class EmbeddedSquare final : public IAd, public std::enable_shared_from_this<EmbeddedSquare> {
  public:
    static constexpr const char* ShowNotSupportedMessage =
        "IAd.Show() is not supported for EmbeddedSquare. Show it with "
        "Show(targetTexture, host, hideElementDisplayingAdHandler).";

    EmbeddedSquare(CrossPromoServiceLink service, std::string assetUrl, DisplayedAdInfo info);
    ~EmbeddedSquare() override;

    [[nodiscard]] engine::CallbackList<>& Shown() override { return shown_; }
    [[nodiscard]] engine::CallbackList<>& Hidden() override { return hidden_; }
    [[nodiscard]] engine::CallbackList<>& ShowFailed() override { return showFailed_; }
    [[nodiscard]] engine::CallbackList<>& Clicked() override { return clicked_; }

    // Not supported: reports the error (conditional raise).
    void Show() override;
    // Plays the square on `host` into `targetTexture`; `hideElementDisplayingAdHandler` runs
    // when the square hides. Displayed on the main thread.
    void Show(std::shared_ptr<engine::Texture> targetTexture, engine::GameObject* host,
              std::function<void(EmbeddedSquare&)> hideElementDisplayingAdHandler);
    // Plays the next creation of the placement in place, or hides when there is none.
    void Next();
    // Dispatches the click (a second click while one runs is ignored), runs Clicked, then
    // carries out the configured behaviour on click.
    void Click() override;
    // Stops and removes the player, tells the element displaying the square, runs Hidden.
    void Hide() override;
    void Destroy() override { Hide(); }
    // Counts one more impression, only while AutoExecuteImpression is off.
    void Impress() override;

    [[nodiscard]] const std::string& AssetUrl() const noexcept { return assetUrl_; }
    [[nodiscard]] bool IsVideo() const noexcept { return isVideo_; }
    [[nodiscard]] const DisplayedAdInfo& CurrentlyDisplayedAdInfo() const noexcept { return info_; }
    [[nodiscard]] bool IsDestroyed() const noexcept { return isDestroyed_; }
    [[nodiscard]] bool IsClickInProgress() const noexcept { return currentClickTask_.has_value(); }
    // The player made on the host at the first display (null before and after hiding).
    [[nodiscard]] engine::VideoPlayer* Player() const noexcept;

    bool AutoExecuteImpression = true;
    bool AutoDisplayNextCreation = true;
    bool LoopCreationInManualMode = true;

  private:
    [[nodiscard]] bool CanBeUsed() const;
    void Display();
    void OnVideoEnded();
    void RunImpression();

    CrossPromoServiceLink service_;
    std::string assetUrl_;
    bool isVideo_ = true;
    DisplayedAdInfo info_;
    bool isDestroyed_ = false;
    engine::CallbackList<> shown_;
    engine::CallbackList<> hidden_;
    engine::CallbackList<> showFailed_;
    engine::CallbackList<> clicked_;
    // While shown.
    engine::Handle<engine::VideoPlayer> player_;
    engine::CallbackToken endSubscription_;
    engine::Handle<engine::GameObject> host_;
    std::shared_ptr<engine::Texture> targetTexture_;
    engine::CallbackList<EmbeddedSquare&> hideElementDisplayingAd_;
    std::optional<Task<>> currentClickTask_;
};

}  // namespace tessary
