#pragma once
// What the three web-view controllers share: ads built from the next creation whose host page
// and creative are both on disk, kept by identifier until Android reports them gone, and the
// class-level active controller that Android events are routed to.
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "crosspromo/AdUnitControllerBase.h"
#include "crosspromo/android/WebViewAd.h"
#include "framework/config/EngineState.h"

namespace tessary {

template <class Controller, class Ad>
class WebViewAdController : public AdUnitControllerBase {
  public:
    using AdUnitControllerBase::AdUnitControllerBase;
    WebViewAdController(const WebViewAdController&) = delete;
    WebViewAdController& operator=(const WebViewAdController&) = delete;
    ~WebViewAdController() override {
        if (Active() == this) SetActive(nullptr);
    }

    // Makes this controller the one Android events reach.
    void Initialize() override { SetActive(static_cast<Controller*>(this)); }
    void Deinitialize() override {
        if (Active() == this) SetActive(nullptr);
    }

    [[nodiscard]] std::shared_ptr<IAd> GetAdForPlacement(std::string_view placement) override {
        std::optional<AdData> ad = PickReady(placement, true, true);
        if (!ad) return nullptr;
        auto made = std::make_shared<Ad>(
            ServiceLink(),
            WebViewAd::Creation{NewIdentifier(), ad->localHostAssetUrl, ad->localContentAssetUrl,
                                DisplayedAdInfo::From(*ad, std::string(placement))});
        ads_.emplace(made->Identifier(), made);
        return made;
    }

    // The instance handed out under an identifier, or null.
    [[nodiscard]] std::shared_ptr<Ad> Find(const std::string& identifier) const {
        const auto found = ads_.find(identifier);
        return found == ads_.end() ? nullptr : found->second;
    }
    void Remove(const std::string& identifier) { ads_.erase(identifier); }
    [[nodiscard]] const std::map<std::string, std::shared_ptr<Ad>, std::less<>>& Ads() const {
        return ads_;
    }

    // The controller Android events are routed to, or null.
    [[nodiscard]] static Controller* Active() { return EngineState<ActiveState>().controller; }

  private:
    struct ActiveState {
        Controller* controller = nullptr;
    };
    static void SetActive(Controller* controller) {
        EngineState<ActiveState>().controller = controller;
    }

    std::map<std::string, std::shared_ptr<Ad>, std::less<>> ads_;
};

// Parses the data of a "shown" or hide event: "true" in any case, spaces around allowed;
// anything else is false.
[[nodiscard]] bool ParseEventFlag(std::string_view data);

}  // namespace tessary
