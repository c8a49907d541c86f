// The interstitial, rewarded and banner mechanisms: how mediation and house ads mix, the caps,
// the fallbacks, the deferred failures and the banner's slots, reloads and full-screen pauses.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "crosspromo/IAd.h"
#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "framework/util/CultureNumber.h"
#include "sdk/Ravelin.h"
#include "sdk/ads/IAdsProvider.h"
#include "sdk/mechanisms/BannerMechanism.h"
#include "sdk/mechanisms/HouseAds.h"
#include "sdk/mechanisms/InterstitialMechanism.h"
#include "sdk/mechanisms/RewardedMechanism.h"
#include "tests/support/EngineFixture.h"

namespace {

using namespace ravelin;
using tessary::AdUnit;
using RemoteMap = std::map<std::string, std::string>;

// A mediation SDK whose readiness the test sets; records what it was asked to do.
class FakeProvider final : public IAdsProvider {
  public:
    void Initialize(bool) override {}
    void SetConsent(bool) override {}
    void StartCachingInterstitial() override { calls.push_back("cache"); }
    bool IsInterstitialReady(std::string_view) override { return interstitialReady; }
    void ShowAdWithLocation(std::string_view placement) override {
        calls.push_back("interstitial " + std::string(placement));
    }
    bool IsVideoAvailable(std::string_view) override { return videoReady; }
    bool IsVideoShowed() const override { return false; }
    void ShowVideo(std::string_view placement) override {
        calls.push_back("video " + std::string(placement));
    }
    void ShowBanner() override { calls.push_back("banner show"); }
    void HideBanner() override { calls.push_back("banner hide"); }

    // Showing an ad does not use this up, so mediation can serve one request after another until a
    // test changes it.
    bool interstitialReady = true;
    bool videoReady = true;
    // The fake house ads write into this journal too, so the order between mediation and house
    // calls can be read from it. Tests note its size before a step and look at what was added
    // after it.
    std::vector<std::string> calls;
};

// A house ad that records its use; the test raises its events.
class FakeHouseAd final : public tessary::IAd {
  public:
    // The journal belongs to the provider and is held by reference, so the provider has to outlive
    // the ad. Clearing the journal between cases keeps the reference good.
    explicit FakeHouseAd(std::vector<std::string>& journal, int id) : journal_(journal), id_(id) {}
    engine::CallbackList<>& Shown() override { return shown; }
    engine::CallbackList<>& Hidden() override { return hidden; }
    engine::CallbackList<>& ShowFailed() override { return showFailed; }
    engine::CallbackList<>& Clicked() override { return clicked; }
    void Show() override { journal_.push_back("house show " + std::to_string(id_)); }
    void Click() override {}
    void Hide() override { journal_.push_back("house hide " + std::to_string(id_)); }
    void Destroy() override { journal_.push_back("house destroy " + std::to_string(id_)); }
    void Impress() override {}

    // Show raises none of these, so a house ad stays open until the test raises hidden or
    // showFailed.
    engine::CallbackList<> shown, hidden, showFailed, clicked;
    // Read through the reward check set in SetUp. Left false, a closed house video counts as
    // cancelled.
    bool grantReward = false;

  private:
    std::vector<std::string>& journal_;
    int id_;
};

// The mechanisms get their remote values, house ads and reward decisions through static hooks,
// which SetUp points at this fixture's members. A test sets those members, makes a mechanism,
// gives it the provider, loads the configuration and then reads the journal in provider.calls.
class AdMechanismsTest : public testing_support::EngineFixture {
  protected:
    void SetUp() override {
        EngineFixture::SetUp();
        // This hands out the live map and not a copy, so assigning remote changes what is seen on
        // the next read. Tests therefore assign it before they call GetConfiguration or, for
        // banners, ShowBanner.
        Ravelin::SetRemoteValuesSource([this]() -> const RemoteMap* { return &remote; });
        // A request is noted before availability is looked at, so requested also counts those that
        // got nothing. The ids start at 1 and tell a fresh ad from a reused one. The fixture keeps
        // a shared pointer of its own, so a test can still raise events on an ad the mechanism has
        // let go.
        HouseAds::SetSource([this](AdUnit unit) -> std::shared_ptr<tessary::IAd> {
            requested.push_back(unit);
            if (!houseAvailable) return nullptr;
            auto ad = std::make_shared<FakeHouseAd>(provider.calls, ++made);
            ads.push_back(ad);
            return ad;
        });
        // There are three answers: no value means the ad is not a house rewarded ad, false means
        // the reward was not earned and true means it was.
        HouseAds::SetRewardCheck([](const tessary::IAd& ad) -> std::optional<bool> {
            if (const auto* fake = dynamic_cast<const FakeHouseAd*>(&ad)) return fake->grantReward;
            return std::nullopt;
        });
    }
    template <class T>
    T& Make() {
        auto& m = E().CreateObject(T::ObjectName).template AddComponent<T>();
        return m;
    }
    // The kinds of what was served, one word per request: "mediation", "house" or "fail".
    std::vector<std::string> Served(std::size_t from) {
        std::vector<std::string> out;
        for (std::size_t i = from; i < provider.calls.size(); ++i) {
            const std::string& c = provider.calls[i];
            if (c.rfind("interstitial", 0) == 0 || c.rfind("video", 0) == 0)
                out.emplace_back("mediation");
            else if (c.rfind("house show", 0) == 0)
                out.emplace_back("house");
        }
        return out;
    }
    // At least one ad must have been made. The reference is to the ad and not to the vector's
    // slot, so it stays valid when more ads are added.
    FakeHouseAd& LastAd() { return *ads.back(); }

    RemoteMap remote;
    FakeProvider provider;
    bool houseAvailable = true;
    int made = 0;
    std::vector<std::shared_ptr<FakeHouseAd>> ads;
    std::vector<AdUnit> requested;
};

TEST_F(AdMechanismsTest, InterstitialMixTable) {
    struct Case {
        const char* name;
        RemoteMap remote;
        bool mediationReady;
        bool houseAvailable;
        std::vector<std::string> served;  // per request; "fail" where none was served
    };
    // With interval 3, requests 1 and 2 go to mediation and request 3 to a house ad. At 0, which
    // also applies when the setting is absent or unparsable, a house ad comes only when mediation
    // is not ready, and -1 refuses even that. The cap counts fallbacks as well: with cap 1 and
    // mediation not ready, the first request is served and the next two fail.
    const Case cases[] = {
        {"interval 3, no cap: every third is a house ad",
         {{"ZelkaInterstitialInterval", "3"}},
         true,
         true,
         {"mediation", "mediation", "house", "mediation", "mediation", "house"}},
        {"interval 3, cap 1: after the first house ad only mediation",
         {{"ZelkaInterstitialInterval", "3"}, {"ZelkaInterstitialMaxNumber", "1"}},
         true,
         true,
         {"mediation", "mediation", "house", "mediation", "mediation", "mediation"}},
        {"interval 3, cap 1, mediation not ready: fallback once, then failures",
         {{"ZelkaInterstitialInterval", "3"}, {"ZelkaInterstitialMaxNumber", "1"}},
         false,
         true,
         {"house", "fail", "fail"}},
        {"interval 1: every request a house ad",
         {{"ZelkaInterstitialInterval", "1"}},
         true,
         true,
         {"house", "house", "house"}},
        {"interval 0: mediation, house only as fallback",
         {{"ZelkaInterstitialInterval", "0"}},
         true,
         true,
         {"mediation", "mediation", "mediation"}},
        {"interval 0, mediation not ready: house fallback", {}, false, true, {"house", "house"}},
        {"interval -1, mediation not ready: failures",
         {{"ZelkaInterstitialInterval", "-1"}},
         false,
         true,
         {"fail", "fail"}},
        {"unparsable interval is 0", {{"ZelkaInterstitialInterval", "x"}}, false, true, {"house"}},
        {"unparsable cap is no cap",
         {{"ZelkaInterstitialInterval", "1"}, {"ZelkaInterstitialMaxNumber", "x"}},
         true,
         true,
         {"house", "house", "house"}},
        {"no house ad, mediation not ready", {}, false, false, {"fail"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        remote = c.remote;
        provider.interstitialReady = c.mediationReady;
        houseAvailable = c.houseAvailable;
        auto& mechanism = Make<InterstitialMechanism>();
        mechanism.SetAdsProvider(&provider);
        // The interval and the cap are taken over here, so remote must already hold the values of
        // this row.
        mechanism.GetConfiguration({});
        int fails = 0;
        mechanism.InterstitialFailEvent.Add([&] { ++fails; });
        std::vector<std::string> served;
        for (std::size_t i = 0; i < c.served.size(); ++i) {
            const std::size_t before = provider.calls.size();
            // The count is looked at twice: right after the call it must be unchanged, and a rise
            // after one frame marks the request as failed. The caller is thus not told of the
            // failure from inside its own call.
            const int failsBefore = fails;
            mechanism.ShowInterstitial("scene_load");
            EXPECT_EQ(fails, failsBefore) << "failure is reported at the end of the frame";
            Frames(1);
            auto now = Served(before);
            if (fails > failsBefore) now.emplace_back("fail");
            // Each request has exactly one outcome. A house ad on top of a mediation ad, or a
            // failure beside a served ad, would give two entries.
            ASSERT_EQ(now.size(), 1U) << "request " << i;
            served.push_back(now[0]);
            // A house ad shown to the end closes, and is destroyed one frame later.
            if (now[0] == "house") {
                LastAd().hidden.Raise();
                Frames(1);
                EXPECT_FALSE(mechanism.HasCpInterstitial());
            }
        }
        EXPECT_EQ(served, c.served);
        // The counters carry over from one request to the next, so each row needs a new mechanism.
        // This one is destroyed while the local count its event refers to is still in scope.
        E().Destroy(&mechanism.Owner());
        Frames(1);
        provider.calls.clear();
    }
}

// FirstNonCPFired is the gate: until it is set, readiness depends on mediation alone. The setting
// CpInterstitialPossibleFirst opens it when the configuration is loaded, here written in capitals,
// whereas a house ad shown as a fallback leaves it closed.
TEST_F(AdMechanismsTest, InterstitialReadinessCountsHouseAdsOnlyOncePossible) {
    provider.interstitialReady = false;
    auto& mechanism = Make<InterstitialMechanism>();
    mechanism.SetAdsProvider(&provider);
    mechanism.GetConfiguration({});
    EXPECT_FALSE(mechanism.IsInterstitialReady("p"));
    EXPECT_TRUE(requested.empty()) << "no house ad asked for while it cannot count";
    // The fallback shows a house ad but does not make house ads count as ready.
    mechanism.ShowInterstitial("p");
    EXPECT_EQ(Served(0), std::vector<std::string>{"house"});
    EXPECT_FALSE(mechanism.FirstNonCPFired());
    EXPECT_FALSE(mechanism.IsInterstitialReady("p"));

    remote = {{"CpInterstitialPossibleFirst", "TRUE"}};
    mechanism.GetConfiguration({});
    EXPECT_TRUE(mechanism.IsInterstitialReady("p"));
    // Both steps are needed. With only the held ad destroyed, the readiness check could ask for
    // another one; with only the supply cut off, the held ad would still count.
    houseAvailable = false;
    mechanism.DestroyCpInterstitial();
    EXPECT_FALSE(mechanism.IsInterstitialReady("p"));
    remote = {{"CpInterstitialPossibleFirst", "true"}};
    mechanism.GetConfiguration({});
    EXPECT_TRUE(mechanism.FirstNonCPFired()) << "nothing ever clears it";
}

// Provider events are passed on at once, its failure included: that "fail" stands before "display
// b" although no frame has run in between. Only the failure of the house ad waits for the frame.
TEST_F(AdMechanismsTest, InterstitialPeriodicHouseAdSetsPossibleFirstAndEventsAreForwarded) {
    remote = {{"ZelkaInterstitialInterval", "2"}};
    auto& mechanism = Make<InterstitialMechanism>();
    mechanism.SetAdsProvider(&provider);
    mechanism.GetConfiguration({});
    std::vector<std::string> events;
    mechanism.InterstitialDisplayEvent.Add(
        [&](const std::string& p) { events.push_back("display " + p); });
    mechanism.InterstitialCloseEvent.Add([&] { events.push_back("close"); });
    mechanism.InterstitialClickEvent.Add([&] { events.push_back("click"); });
    mechanism.InterstitialFailEvent.Add([&] { events.push_back("fail"); });

    mechanism.ShowInterstitial("a");
    provider.InterstitialDisplayEvent.Raise("a");
    provider.InterstitialClickedEvent.Raise();
    provider.EndOfAdEvent.Raise();
    provider.AdFailEvent.Raise();
    // Interval 2 makes this second request the periodic house ad, which puts the count of normal
    // ads back to 0. The shown event of a house ad carries no placement, so the "b" in "display b"
    // has to come from this request.
    mechanism.ShowInterstitial("b");
    EXPECT_TRUE(mechanism.FirstNonCPFired());
    EXPECT_EQ(mechanism.NormalAdsCounter(), 0);
    LastAd().shown.Raise();
    LastAd().clicked.Raise();
    LastAd().showFailed.Raise();
    EXPECT_EQ(events.back(), "click") << "a house failure is reported at the end of the frame";
    Frames(1);
    EXPECT_EQ(events, (std::vector<std::string>{"display a", "click", "close", "fail", "display b",
                                                "click", "fail"}));
    // A house ad that failed to show is destroyed like one that was closed, and it still counts as
    // a house ad used.
    EXPECT_EQ(provider.calls.back(), "house destroy 1");
    EXPECT_EQ(mechanism.CpInterstitialCounter(), 1);
}

TEST_F(AdMechanismsTest, RewardedMixTable) {
    struct Case {
        const char* name;
        RemoteMap remote;
        bool mediationReady;
        std::vector<std::string> served;
    };
    // The interval works as for interstitials: at 2, one mediation video comes before each house
    // video. With interval 1, cap 1 and mediation not ready, the first request uses up the cap, so
    // the second has no source left and fails.
    const Case cases[] = {
        {"interval 2: mediation and house alternate",
         {{"ZelkaRewardedInterval", "2"}},
         true,
         {"mediation", "house", "mediation", "house"}},
        {"interval 2, cap 1",
         {{"ZelkaRewardedInterval", "2"}, {"ZelkaRewardedMaxNumber", "1"}},
         true,
         {"mediation", "house", "mediation", "mediation"}},
        {"cap reached refuses fallback too",
         {{"ZelkaRewardedInterval", "1"}, {"ZelkaRewardedMaxNumber", "1"}},
         false,
         {"house", "fail"}},
        {"interval 0, mediation not ready: house fallback", {}, false, {"house", "house"}},
        {"interval -1, mediation not ready: failure",
         {{"ZelkaRewardedInterval", "-1"}},
         false,
         {"fail"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        remote = c.remote;
        provider.videoReady = c.mediationReady;
        // Cleared for each row, because the row with -1 requires that no house video was asked
        // for, neither while loading the configuration nor on the request.
        requested.clear();
        auto& mechanism = Make<RewardedMechanism>();
        mechanism.SetAdsProvider(&provider);
        mechanism.GetConfiguration({});
        std::vector<std::string> fails;
        mechanism.VideoFailEvent.Add([&](const std::string& p) { fails.push_back(p); });
        std::vector<std::string> served;
        for (std::size_t i = 0; i < c.served.size(); ++i) {
            const std::size_t before = provider.calls.size();
            const std::size_t failsBefore = fails.size();
            mechanism.ShowRewarded("level_up_unlock");
            Frames(1);
            auto now = Served(before);
            if (fails.size() > failsBefore) now.emplace_back("fail");
            ASSERT_EQ(now.size(), 1U) << "request " << i;
            served.push_back(now[0]);
            // The video is closed without a reward, which is a cancel and not a failure, so
            // nothing is added to the fails of this row.
            if (now[0] == "house") {
                LastAd().hidden.Raise();
                Frames(1);
            }
        }
        EXPECT_EQ(served, c.served);
        if (c.remote.count("ZelkaRewardedInterval") &&
            c.remote.at("ZelkaRewardedInterval") == "-1") {
            EXPECT_TRUE(requested.empty()) << "no cross-promotion request";
        }
        // The failure carries the placement of the request, which lets a listener tell which
        // request it belongs to.
        for (const std::string& p : fails) EXPECT_EQ(p, "level_up_unlock");
        E().Destroy(&mechanism.Owner());
        Frames(1);
        provider.calls.clear();
    }
}

TEST_F(AdMechanismsTest, HouseVideoClosedEarlyIsACancelAndAFreshOneIsLoaded) {
    provider.videoReady = false;
    auto& mechanism = Make<RewardedMechanism>();
    mechanism.SetAdsProvider(&provider);
    mechanism.GetConfiguration({});
    std::vector<std::string> events;
    mechanism.VideoSuccessEvent.Add([&] { events.emplace_back("success"); });
    mechanism.VideoCanceledEvent.Add([&] { events.emplace_back("cancel"); });
    mechanism.VideoDisplayEvent.Add(
        [&](const std::string& p) { events.push_back("display " + p); });

    // The second pass starts with the house video that was loaded after the first one closed, so
    // it also shows that the replacement can be used.
    for (const bool watched : {false, true}) {
        SCOPED_TRACE(watched ? "watched" : "closed early");
        events.clear();
        mechanism.ShowRewarded("earn_skips");
        // Bound before the video is closed, since LastAd returns the replacement once the closing
        // has been handled.
        FakeHouseAd& shown = LastAd();
        shown.shown.Raise();
        // This has to be in place before hidden is raised, because the closing is what leads to
        // the choice between success and cancel.
        shown.grantReward = watched;
        shown.hidden.Raise();
        EXPECT_EQ(events.size(), 1U) << "the outcome waits for the end of the frame";
        Frames(1);
        EXPECT_EQ(events,
                  (std::vector<std::string>{"display earn_skips", watched ? "success" : "cancel"}));
        EXPECT_TRUE(mechanism.HasCpRewarded()) << "a fresh house video is loaded at once";
        EXPECT_NE(&LastAd(), &shown);
    }
}

// The second argument says whether the check may load a house video. With false it only reports
// one that is already held; with true it asks for one if house videos count by now.
TEST_F(AdMechanismsTest, RewardedReadiness) {
    provider.videoReady = false;
    auto& mechanism = Make<RewardedMechanism>();
    mechanism.SetAdsProvider(&provider);
    mechanism.GetConfiguration({});
    EXPECT_FALSE(mechanism.IsRewardedReady("p", true)) << "house videos do not count yet";
    mechanism.ShowRewarded("p");
    EXPECT_EQ(Served(0), std::vector<std::string>{"house"});
    EXPECT_FALSE(mechanism.IsRewardedReady("p", true)) << "the fallback does not make them count";

    provider.videoReady = true;
    // Mediation is ready and no interval is set, so this request goes to mediation. Unlike the
    // fallback above, that lets house videos count as ready from here on.
    mechanism.ShowRewarded("p");  // a mediation video shown once
    EXPECT_TRUE(mechanism.FirstNonCPFired());
    provider.videoReady = false;
    // A house video left from the fallback would make the next check true, so it is dropped first.
    // The request list is cleared after that, so the one request counted below is the one made by
    // the readiness check.
    mechanism.DestroyCpRewarded();
    requested.clear();
    EXPECT_FALSE(mechanism.IsRewardedReady("p", false)) << "never loads";
    EXPECT_TRUE(requested.empty());
    EXPECT_TRUE(mechanism.IsRewardedReady("p", true));
    EXPECT_EQ(requested.size(), 1U);
    EXPECT_TRUE(mechanism.IsRewardedReady("p", false)) << "one is loaded now";

    // An ad that is not a house rewarded ad is not used.
    HouseAds::SetRewardCheck([](const tessary::IAd&) { return std::optional<bool>(); });
    mechanism.DestroyCpRewarded();
    EXPECT_FALSE(mechanism.IsRewardedReady("p", true));
}

class BannerMechanismTest : public AdMechanismsTest {
  protected:
    // adsStarted is fixed to true, so what a banner does here depends on the provider and the
    // remote values. Leaving out the provider gives the state in which a show has to be queued.
    // There is no GetConfiguration call, as the banner picks up its settings when it is shown.
    BannerMechanism& MakeBanner(bool withProvider = true) {
        auto& banner = Make<BannerMechanism>();
        banner.adsStarted = [] { return true; };
        if (withProvider) banner.SetAdsProvider(&provider);
        return banner;
    }
    // What the last slot showed: "house N", "mediation" or "empty".
    std::string Slot(std::size_t from) {
        // The last show in the range wins. For a house ad the first word is cut off, so "house
        // show 2" gives "show 2", and the number tells a fresh banner from a reused one.
        std::string slot = "empty";
        for (std::size_t i = from; i < provider.calls.size(); ++i) {
            const std::string& c = provider.calls[i];
            if (c == "banner show") slot = "mediation";
            if (c.rfind("house show", 0) == 0) slot = c.substr(6);
        }
        return slot;
    }
};

// At interval 2 the first slot already goes to a house banner, while interstitials with the same
// interval begin with mediation.
TEST_F(BannerMechanismTest, SlotsAlternateAndEachReloadAdvancesOne) {
    remote = {{"ZelkaBannerInterval", "2"}, {"BannerRefreshTime", "10"}};
    auto& banner = MakeBanner();
    std::vector<std::string> slots;
    std::size_t mark = provider.calls.size();
    banner.ShowBanner();
    slots.push_back(Slot(mark));
    for (int i = 0; i < 3; ++i) {
        mark = provider.calls.size();
        // Slightly more than one period of 10 s, so one reload falls into each step. The three
        // steps add up to 30.3 s, too little for a fourth reload.
        Seconds(10.1);
        slots.push_back(Slot(mark));
    }
    // Each house showing lasts a whole period, so the next house slot gets a fresh banner.
    EXPECT_EQ(slots, (std::vector<std::string>{"show 1", "mediation", "show 2", "mediation"}));
    EXPECT_TRUE(BannerMechanism::BannerOnScreen());
    // The first show counts as well as the three reloads.
    EXPECT_EQ(banner.Count(), 4);
}

TEST_F(BannerMechanismTest, SettingsTable) {
    struct Case {
        const char* name;
        RemoteMap remote;
        float refresh;
        int interval;
        const char* warning;
    };
    // The two settings fall back separately: a refresh time of 0 or one that cannot be parsed
    // gives 20 s, and an interval that cannot be parsed gives 0, which means mediation only. A
    // null warning means the log is not looked at for that row.
    const Case cases[] = {
        {"refresh 0 is 20", {{"BannerRefreshTime", "0"}}, 20, 0, nullptr},
        {"refresh unparsable on the first show",
         {{"BannerRefreshTime", "abc"}},
         20,
         0,
         "zelka banner time refresh parse error: "},
        {"refresh 7.5", {{"BannerRefreshTime", "7.5"}}, 7.5f, 0, nullptr},
        {"interval unparsable",
         {{"ZelkaBannerInterval", "two"}},
         20,
         0,
         "jes banner config parse error: "},
        {"interval 3", {{"ZelkaBannerInterval", "3"}}, 20, 3, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        remote = c.remote;
        auto& banner = MakeBanner();
        banner.ShowBanner();
        EXPECT_FLOAT_EQ(banner.RefreshTimer(), c.refresh);
        EXPECT_EQ(banner.Interval(), c.interval);
        if (c.warning) {
            EXPECT_TRUE(LogHas(engine::LogLevel::Warning, c.warning));
        }
        // The on-screen state is read from the class and not from one banner, so the banner is
        // hidden before it is destroyed and the next row starts with a new one.
        banner.HideBanner(true);
        E().Destroy(&banner.Owner());
        Frames(1);
    }
}

TEST_F(BannerMechanismTest, WithoutIntervalOnlyMediationAndNoReloads) {
    auto& banner = MakeBanner();
    banner.ShowBanner();
    const std::size_t mark = provider.calls.size();
    // 45 s is more than two default periods of 20 s, so a reload would have left its mark in the
    // journal by then.
    Seconds(45);
    EXPECT_EQ(provider.calls.size(), mark) << "the mediation SDK refreshes its own banner";
    EXPECT_EQ(Slot(0), "mediation");
    EXPECT_TRUE(requested.empty());
}

// Two states are kept apart: whether a banner is wanted and whether one is on screen. A
// full-screen ad clears only the second, which is how AfterFullscreenAd knows to bring the banner
// back.
TEST_F(BannerMechanismTest, FullScreenAdsHideTheBannerAndAUserHideKeepsItAway) {
    auto& banner = MakeBanner();
    banner.ShowBanner();
    banner.FullscreenAdShowed();
    EXPECT_FALSE(BannerMechanism::BannerOnScreen());
    banner.ShowBanner();
    EXPECT_FALSE(BannerMechanism::BannerOnScreen()) << "no banner over a full-screen ad";
    banner.AfterFullscreenAd();
    EXPECT_TRUE(BannerMechanism::BannerOnScreen());

    banner.FullscreenAdShowed();
    // Nothing is on screen at this point, but the wish for a banner has to go, or the end of the
    // full-screen ad would bring it back.
    banner.HideBanner(true);
    banner.AfterFullscreenAd();
    EXPECT_FALSE(BannerMechanism::BannerOnScreen());
    EXPECT_FALSE(banner.BannerShouldBeShowed());
}

TEST_F(BannerMechanismTest, HouseBannerIsReusedUntilShownLongerThanOnePeriod) {
    // Interval 1 makes each slot a house slot, so a reused banner shows as an unchanged count in
    // made and a fresh one as a rise by one.
    remote = {{"ZelkaBannerInterval", "1"}, {"BannerRefreshTime", "20"}};
    auto& banner = MakeBanner();
    int shownEvents = 0;
    banner.BannerShown.Add([&] { ++shownEvents; });
    banner.ShowBanner();
    ASSERT_NE(banner.CurrentHouseBanner(), nullptr);
    LastAd().shown.Raise();
    EXPECT_EQ(shownEvents, 1);
    Seconds(5);
    // The banner is taken away after 5 s on screen, which is less than its period of 20 s, so the
    // same object may come back afterwards.
    banner.FullscreenAdShowed();
    EXPECT_EQ(provider.calls.back(), "banner hide");
    banner.AfterFullscreenAd();
    EXPECT_EQ(made, 1) << "reused after 5 s";
    Seconds(20.1);  // over 25 s visible in total: the reload replaces it
    EXPECT_EQ(made, 2);
    EXPECT_NE(std::find(provider.calls.begin(), provider.calls.end(), "house destroy 1"),
              provider.calls.end());
    // The mediation banner is kept away while a house slot is on.
    const std::size_t mark = provider.calls.size();
    // The mediation SDK may report its banner as shown while a house banner holds the slot, and
    // the answer must be another hide. The size check proves that the hide found last is a new one
    // and not left from before.
    provider.BannerShowEvent.Raise();
    ASSERT_GT(provider.calls.size(), mark);
    EXPECT_EQ(provider.calls.back(), "banner hide");
}

TEST_F(BannerMechanismTest, WithoutProviderTheShowWaitsForOne) {
    auto& banner = MakeBanner(false);
    banner.ShowBanner();
    EXPECT_TRUE(banner.BannerQueued());
    Seconds(2.5);
    EXPECT_TRUE(provider.calls.empty());
    banner.SetAdsProvider(&provider);
    // ShowBanner is not called again: the queued show has to find the provider by itself within
    // this time. The whole journal is compared, so it must also show the banner only once.
    Seconds(1.1);
    EXPECT_EQ(provider.calls, std::vector<std::string>{"banner show"});
    EXPECT_FALSE(banner.BannerQueued());
    EXPECT_FALSE(BannerMechanism::BannerOnScreen()) << "a deferred show does not occupy the slot";
}

// "Whole" means that the entire text has to be a number, not that it must be an integer: 7.5 is
// read, while 5x is refused and does not give 5.
TEST(CultureNumberTest, ReadsWholeNumbersOnly) {
    struct Case {
        const char* culture;
        const char* text;
        std::optional<double> value;
    };
    // Separators follow the culture. The comma marks decimals in de-DE, so 7,5 is 7.5, and groups
    // thousands in en-US, so 1,000.5 is 1000.5. Spaces around the number are ignored.
    const Case cases[] = {
        {"en-US", "7.5", 7.5},          {"de-DE", "7,5", 7.5},
        {"en-US", " 20 ", 20.0},        {"en-US", "1,000.5", 1000.5},
        {"en-US", "abc", std::nullopt}, {"en-US", "5x", std::nullopt},
        {"en-US", "", std::nullopt},    {"", "2.25", 2.25},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.culture) + " " + c.text);
        const auto parsed = tessary::ParseCultureDouble(tessary::Culture(c.culture), c.text);
        // Success is compared both ways, so a text that should be refused fails the test when it
        // parses. The value is read only where success is expected.
        EXPECT_EQ(parsed.Ok(), c.value.has_value()) << parsed.error;
        if (c.value) {
            EXPECT_DOUBLE_EQ(parsed.value, *c.value);
        }
    }
    // 99999999999 is above 2147483647, the largest 32-bit integer, and has to be reported as a
    // failure instead of wrapping around. One sign and outer spaces are accepted; a fraction or a
    // doubled sign is not.
    const std::pair<const char*, std::optional<int>> ints[] = {{"3", 3},
                                                               {"-1", -1},
                                                               {"+4", 4},
                                                               {" 12 ", 12},
                                                               {"x", std::nullopt},
                                                               {"1.5", std::nullopt},
                                                               {"99999999999", std::nullopt},
                                                               {"", std::nullopt},
                                                               {"++1", std::nullopt}};
    for (const auto& [text, value] : ints) {
        SCOPED_TRACE(text);
        const auto parsed = tessary::ParseInt32(text);
        EXPECT_EQ(parsed.Ok(), value.has_value());
        if (value) {
            EXPECT_EQ(parsed.value, *value);
        }
    }
}

}  // namespace
