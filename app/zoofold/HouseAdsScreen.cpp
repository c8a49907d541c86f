/*
 * Builds a screen for trying out house ads and drives it with one panel component. The screen
 * builder creates the widgets, gives the panel pointers to those it updates and connects the
 * buttons to its methods. Each frame the panel asks the service which units are ready, refreshes
 * the status line and starts a square if none is held. Banner, interstitial and rewarded ads start
 * from a button, and their events end up in the line for the last report.
 */
#include "app/zoofold/HouseAdsScreen.h"

#include <memory>
#include <string>

#include "crosspromo/CrossPromoService.h"
#include "crosspromo/EmbeddedSquare.h"
#include "crosspromo/android/Banner.h"
#include "crosspromo/android/Interstitial.h"
#include "crosspromo/android/Rewarded.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Selectable.h"
#include "engine/ui/Text.h"
#include "engine/ui/UiFactory.h"
#include "framework/services/Core.h"

namespace zoofold {

namespace {

using tessary::AdUnit;
using tessary::CrossPromoService;

// Starts the embedded square once one is ready, keeps the status line current and carries out
// the buttons.
class HouseAdsPanel final : public engine::Component {
  public:
    // The three pointers are filled in by the screen builder after the panel has been added. They
    // are null until then and do not own the widgets.
    engine::RawImage* square = nullptr;
    engine::Text* status = nullptr;
    engine::Text* last = nullptr;

    void ClickSquare() {
        // A tap while no square is held does nothing.
        if (squareAd_) squareAd_->Click();
    }
    void ShowBanner() {
        // The old banner is destroyed before a new one is requested, so two are not held at once.
        // If none is ready, banner_ becomes null and HideBanner has nothing to do.
        if (banner_ && !banner_->IsDestroyed()) banner_->Destroy();
        banner_ = Watch(Service() ? Service()->GetAd<tessary::Banner>() : nullptr, "Banner");
        if (banner_) banner_->Show();
    }
    void HideBanner() {
        if (banner_) banner_->Hide();
    }
    void ShowInterstitial() {
        if (auto ad = Watch(Service() ? Service()->GetAd<tessary::Interstitial>() : nullptr,
                            "Interstitial"))
            ad->Show();
    }
    void ShowRewarded() {
        auto ad = Watch(Service() ? Service()->GetAd<tessary::Rewarded>() : nullptr, "Rewarded");
        if (!ad) return;
        // Added before Show, so the result is caught however early the ad reports it. It comes in
        // addition to the plain hidden report that Watch installs.
        ad->HiddenWithResult().Add([this](bool reward) {
            Report(std::string("Rewarded hidden, reward: ") + (reward ? "yes" : "no"));
        });
        ad->Show();
    }

  protected:
    void OnUpdate() override {
        CrossPromoService* service = Service();
        // Both conditions are tested each frame, so the panel may exist before the service does
        // and picks it up once it is initialized.
        if (!service || !service->IsInitialized()) {
            SetText(status, "House ads: waiting for the service");
            return;
        }
        std::string line = "Ready:";
        // Names are appended in this fixed order. With a square and a banner ready the line reads
        // "Ready: square banner"; if nothing was appended it still equals "Ready:" and the waiting
        // text is shown instead.
        for (const auto& [unit, name] : {std::pair{AdUnit::EmbeddedSquare, "square"},
                                         {AdUnit::Banner, "banner"},
                                         {AdUnit::Interstitial, "interstitial"},
                                         {AdUnit::Rewarded, "rewarded"}})
            if (service->IsAdAvailable(unit)) line += std::string(" ") + name;
        SetText(status, line == "Ready:" ? "Waiting for house ads" : line);
        // Repeated on each update until a square is obtained, so a failed attempt needs no retry
        // logic of its own.
        if (!squareAd_ && square) StartSquare(*service);
    }

  private:
    // Looked up on each use and not cached; the result can be null, and callers check for that.
    static CrossPromoService* Service() { return tessary::Core::GetService<CrossPromoService>(); }
    static void SetText(engine::Text* text, const std::string& value) {
        // OnUpdate calls this each frame, so the text is assigned only when it differs.
        if (text && text->text != value) text->text = value;
    }
    void Report(const std::string& what) { SetText(last, what); }

    // Connects the common ad events to the report line and passes the ad through, so that a caller
    // can fetch, watch and test it in one expression. A null ad is reported as "none ready" and
    // returned as null.
    template <class Ad>
    std::shared_ptr<Ad> Watch(std::shared_ptr<Ad> ad, const std::string& name) {
        if (!ad) {
            Report(name + ": none ready");
            return nullptr;
        }
        // Read once before the ad is shown and copied into the handlers, so later reports name the
        // app that was current at this point.
        const std::string app = ad->CurrentlyDisplayedAdInfo().promotedAppName;
        ad->Shown().Add([this, name, app] { Report(name + " shown: " + app); });
        ad->ShowFailed().Add([this, name] { Report(name + " failed to show"); });
        ad->Clicked().Add([this, name, app] { Report(name + " clicked: " + app); });
        ad->Hidden().Add([this, name] { Report(name + " hidden"); });
        return ad;
    }

    void StartSquare(CrossPromoService& service) {
        if (!service.IsAdAvailable(AdUnit::EmbeddedSquare)) return;
        squareAd_ = service.GetAd<tessary::EmbeddedSquare>();
        if (!squareAd_) return;
        // Each square gets a texture of its own. The raw image and the ad share it, so what the ad
        // draws into it appears in the panel.
        auto texture = std::make_shared<engine::Texture>();
        texture->name = "HouseAdsSquare";
        square->texture = texture;
        // Replaces the dark placeholder colour that the screen builder gave the image.
        square->color = engine::Color::White();
        squareAd_->Clicked().Add([this] { Report("Square clicked"); });
        // Dropping the pointer is what restarts the search: the next OnUpdate finds squareAd_ null
        // and calls StartSquare again.
        squareAd_->Show(texture, &square->Owner(), [this](tessary::EmbeddedSquare&) {
            // Hidden (its waterfall ran out): look for the next one.
            squareAd_.reset();
        });
    }

    // Doubles as the state of the square: non-null means one is running and no other is started.
    std::shared_ptr<tessary::EmbeddedSquare> squareAd_;
    // Kept between button presses because hiding and replacing act on the banner shown earlier.
    std::shared_ptr<tessary::Banner> banner_;
};

}  // namespace

void RegisterHouseAdsScreen(engine::Engine& engine) {
    engine.RegisterScreen(HouseAdsScreenName, [](engine::Engine& e) {
        auto& canvas = engine::UiFactory::CreateCanvas(e, "HouseAdsCanvas");
        auto& backdrop = engine::UiFactory::CreateImage(canvas.Owner(), "HouseAdsBackdrop",
                                                        engine::Color{0.98f, 0.95f, 0.88f, 1.0f});
        backdrop.Owner().GetComponent<engine::RectTransform>()->Stretch();
        auto place = [](engine::Component& c, glm::vec2 position, glm::vec2 size) {
            c.Owner().GetComponent<engine::RectTransform>()->Place({0.5f, 0.5f}, position, size);
        };
        // Created before its widgets, so their addresses can be stored in it as they are made.
        auto& panel = canvas.Owner().AddComponent<HouseAdsPanel>();
        auto& title =
            engine::UiFactory::CreateText(canvas.Owner(), "HouseAdsTitle", "House ads", 80.0f);
        title.alignment = engine::TextAnchor::MiddleCenter;
        place(title, {0, 800}, {900, 120});
        panel.status =
            &engine::UiFactory::CreateText(canvas.Owner(), "HouseAdsStatus", "House ads", 36.0f);
        panel.status->alignment = engine::TextAnchor::MiddleCenter;
        place(*panel.status, {0, 690}, {1040, 70});

        // The embedded square: a raw image the square's video plays into; tapping it is a click.
        auto& frame = engine::UiFactory::CreateImage(canvas.Owner(), "EmbeddedSquareFrame",
                                                     engine::Color{0.2f, 0.2f, 0.24f, 1.0f});
        place(frame, {0, 260}, {660, 660});
        // A child of the frame and 20 units smaller in both directions, so the frame shows as a
        // border around the square.
        auto& squareButton = engine::UiFactory::CreateButton(frame.Owner(), "EmbeddedSquareButton");
        squareButton.Owner().GetComponent<engine::RectTransform>()->Place({0.5f, 0.5f}, {0, 0},
                                                                          {640, 640});
        // The image lies inside the button and fills it, so the tappable area and the picture
        // coincide.
        auto& video = engine::UiFactory::CreateStretched(squareButton.Owner(), "EmbeddedSquare");
        auto& raw = video.Owner().AddComponent<engine::RawImage>();
        raw.color = engine::Color{0.3f, 0.3f, 0.34f, 1.0f};
        panel.square = &raw;
        squareButton.onClick.Add([&panel] { panel.ClickSquare(); });

        const std::pair<const char*, void (HouseAdsPanel::*)()> buttons[] = {
            {"ShowBannerButton", &HouseAdsPanel::ShowBanner},
            {"HideBannerButton", &HouseAdsPanel::HideBanner},
            {"ShowInterstitialButton", &HouseAdsPanel::ShowInterstitial},
            {"ShowRewardedButton", &HouseAdsPanel::ShowRewarded},
        };
        // Matched to `buttons` by index, so the two arrays and the loop bound of 4 must change
        // together.
        const char* labels[] = {"Banner", "Hide banner", "Interstitial", "Rewarded"};
        for (int i = 0; i < 4; ++i) {
            auto& button =
                engine::UiFactory::CreateButton(canvas.Owner(), buttons[i].first, labels[i]);
            // Two columns, with integer division choosing the row: i = 0 and 1 give y = -200 at x
            // = -250 and 250, while i = 2 and 3 give y = -390.
            place(button, {i % 2 == 0 ? -250.0f : 250.0f, -200.0f - 190.0f * (i / 2)}, {460, 150});
            // The member pointer is copied into the handler because `buttons` is local and gone by
            // the time of a tap. The panel is captured by reference and refers to the component
            // itself.
            button.onClick.Add([&panel, action = buttons[i].second] { (panel.*action)(); });
        }
        // Starts empty and is first filled when an ad reports something or a request finds none
        // ready.
        panel.last = &engine::UiFactory::CreateText(canvas.Owner(), "HouseAdsLast", "", 36.0f);
        panel.last->alignment = engine::TextAnchor::MiddleCenter;
        place(*panel.last, {0, -620}, {1040, 70});
    });
}

}  // namespace zoofold
