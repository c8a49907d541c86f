#pragma once
// The web-view house ads of the simulated device, behind the Java classes
// "com.brindle.crosspromotion.WebViewBanner", "...WebViewInterstitial" and "...WebViewRewarded".
// A show names a host page (a small HTML file whose <img> or <video> has the source
// "$asset_path_0$") and the display content (a JSON object whose "$asset_path_0$" member is the
// creative's local path); the creative (PNG, JPEG or MP4) is drawn through our UI: the banner at
// the bottom of the screen, interstitials and rewarded ads full screen with HouseAdCloseButton
// and HouseAdClickArea. A rewarded ad grants its reward only when watched to the end. Events go
// back to the class's WebViewAdEventListener ("shown" "true"/"false", "click", "hidden",
// "override", "unloaded") from the platform thread; every call is recorded.
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <glm/vec2.hpp>

#include "engine/core/Engine.h"
#include "engine/core/Handle.h"
#include "platform/android/JavaRuntime.h"
#include "platform/device/PlatformThread.h"
#include "platform/record/VendorRecord.h"

namespace platform {

enum class WebViewAdKind { Banner, Interstitial, Rewarded };

class WebViewAds {
  public:
    static constexpr const char* Vendor = "crosspromotion-webview";
    static constexpr const char* AssetPlaceholder = "$asset_path_0$";
    static constexpr const char* BannerName = "HouseAdBanner";
    static constexpr const char* InterstitialPanelName = "HouseAdInterstitial";
    static constexpr const char* RewardedPanelName = "HouseAdRewarded";
    static constexpr const char* CreativeName = "HouseAdCreative";
    static constexpr const char* CloseButtonName = "HouseAdCloseButton";
    static constexpr const char* ClickAreaName = "HouseAdClickArea";  // on a full-screen ad
    static constexpr const char* BannerClickAreaName = "HouseAdBannerClickArea";
    static constexpr const char* CountdownName = "HouseAdCountdown";
    static constexpr int SortOrder = 28000;  // under the ad network's panels and the popup
    // Seconds a rewarded picture must stay on screen; a rewarded video must play to its end.
    static constexpr double DefaultRewardedSeconds = 5.0;
    // Largest host page read, in bytes.
    static constexpr std::size_t MaxHostPageBytes = 64 * 1024;

    WebViewAds(engine::Engine& engine, VendorRecord& record, PlatformThread& thread,
               android::JavaRuntime& java);
    ~WebViewAds();
    WebViewAds(const WebViewAds&) = delete;
    WebViewAds& operator=(const WebViewAds&) = delete;

    // Any thread (the Java bridge). The screen changes at the next frame.
    void SetAdEventListener(WebViewAdKind kind, std::shared_ptr<android::JavaProxy> listener);
    void ShowBanner(std::string id, std::string hostPath, std::string content);
    void HideBanner();
    void UnloadBanner();
    void ShowInterstitial(std::string id, std::string hostPath, std::string content);
    void ShowRewarded(std::string id, std::string hostPath, std::string content);
    void SetRewardedSeconds(double seconds);

    // Main thread.
    // Carries out the calls received since the last frame; the device runs it before every
    // frame, then Update.
    void ApplyPending();
    // Runs the rewarded countdown.
    void Update();
    // What HouseAdCloseButton does: the full-screen ad goes, "hidden" is sent.
    void Close();
    // What a press on the creative does: "click" is sent, the ad stays.
    void Click(WebViewAdKind kind);
    [[nodiscard]] bool IsBannerOnScreen() const;
    [[nodiscard]] bool IsShowing() const;  // an interstitial or rewarded ad
    // The id of the banner loaded (shown or hidden), and of the full-screen ad on screen; empty
    // when none.
    [[nodiscard]] std::string BannerId() const;
    [[nodiscard]] std::string ShowingId() const;
    // Seconds left before a rewarded ad on screen grants its reward (0 once earned or when none).
    [[nodiscard]] double RewardedSecondsLeft() const;

    // The creative named by a host page and display content: its local path, and whether the
    // page shows it as a video. Nothing, with `error` set, when they name none.
    struct Creative {
        std::string path;
        bool video = false;
    };
    [[nodiscard]] static std::optional<Creative> ResolveCreative(const std::string& hostPath,
                                                                 const std::string& content,
                                                                 std::string& error);

  private:
    struct Call {
        enum class Op { Show, HideBanner, UnloadBanner } op = Op::Show;
        WebViewAdKind kind = WebViewAdKind::Banner;
        std::string id;
        std::string hostPath;
        std::string content;
    };
    struct Showing {
        std::uint64_t serial = 0;  // one per panel built
        WebViewAdKind kind = WebViewAdKind::Banner;
        std::string id;
        engine::Handle<engine::GameObject> root;
        engine::Handle<engine::GameObject> creative;
        bool video = false;
        bool shownSent = false;  // "shown" went out
        bool earned = false;     // rewarded: watched to the end
        double shownAt = 0.0;    // device time
    };
    void Queue(Call call);
    void Run(const Call& call);
    void Send(WebViewAdKind kind, std::string adId, std::string eventId, std::string data = {});
    // Puts the creative under `area` (sized to fit `box`); false with `error` when it cannot.
    bool BuildCreative(Showing& showing, engine::GameObject& area, glm::vec2 box, const Call& call,
                       std::string& error);
    void ShowBannerNow(const Call& call);
    void ShowFullScreenNow(const Call& call);
    // "shown" "false" for an ad whose creative failed, and its panel goes.
    void ShowFailed(Showing& showing, const std::string& error);
    void Remove(std::unique_ptr<Showing>& showing);

    engine::Engine& engine_;
    VendorRecord& record_;
    PlatformThread& thread_;
    android::JavaRuntime& java_;
    mutable std::mutex mutex_;
    std::shared_ptr<android::JavaProxy> listeners_[3];
    std::vector<Call> pending_;
    double rewardedSeconds_ = DefaultRewardedSeconds;
    // Main thread only.
    std::unique_ptr<Showing> banner_;
    std::unique_ptr<Showing> fullScreen_;
    std::uint64_t serials_ = 0;
};

}  // namespace platform
