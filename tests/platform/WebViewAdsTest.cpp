// The web-view house ads through the Java bridge: the host page naming the creative, the banner
// at the bottom (click, hide, show again, override, unload), the full-screen panels tapped
// through the engine's input (click area, close), the rewarded flag only when watched to the
// end (picture countdown and video end), and creatives that cannot be shown ("shown" "false").
// Every event comes from the platform thread.
#include <gtest/gtest.h>

#include <fstream>
#include <mutex>
#include <thread>

#include "engine/media/VideoPlayer.h"
#include "engine/render/PngFile.h"
#include "engine/script/ScriptRunner.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Screen.h"
#include "engine/ui/ScreenCover.h"
#include "engine/ui/Text.h"
#include "platform/android/JavaObject.h"
#include "platform/android/SimulatedClasses.h"
#include "tests/platform/PlatformFixture.h"
#include "tests/support/media/VideoClip.h"

namespace {

using namespace platform::android;
using platform::WebViewAds;

// One callback as the listener got it, with the three strings in argument order. The defaulted
// equality compares all three, so comparing two vectors checks ids, payloads and the order of
// events at once.
struct Event {
    std::string adId;
    std::string eventId;
    std::string data;
    bool operator==(const Event&) const = default;
};

// gtest finds this through argument-dependent lookup and prints readable events when a comparison
// fails, instead of raw bytes.
std::ostream& operator<<(std::ostream& out, const Event& e) {
    return out << "{" << e.adId << ", " << e.eventId << ", " << e.data << "}";
}

// The game's side of "com.brindle.crosspromotion.WebViewAdEventListener".
class EventListener : public JavaProxy {
  public:
    // Takes the id of the thread that must not deliver events. The lambda captures this, which
    // stays valid because the mutex member makes the class impossible to copy.
    explicit EventListener(std::thread::id mainThread) : JavaProxy(WebViewAdEventListener) {
        Implement("OnAdEventReceived", [this, mainThread](const JavaArgs& a) {
            // Runs on whichever thread delivers the event, so the lock keeps the vector whole
            // while the test thread may be in Take.
            std::lock_guard lock(mutex);
            // The flag is never reset, so a single check at the end of a test covers every event
            // received before it.
            if (std::this_thread::get_id() == mainThread) onMainThread = true;
            events.push_back({a.Get<std::string>(0), a.Get<std::string>(1), a.Get<std::string>(2)});
        });
    }
    // Hands back the events so far and leaves an empty list, so each expectation sees just what
    // happened since the previous Take.
    std::vector<Event> Take() {
        std::lock_guard lock(mutex);
        return std::exchange(events, {});
    }
    std::mutex mutex;
    std::vector<Event> events;
    bool onMainThread = false;
};

class WebViewAdsTest : public testing_support::PlatformFixture {
  protected:
    void SetUp() override {
        PlatformFixture::SetUp();
        // SetUp runs on the same thread as the test body, so this is the id the listener compares
        // deliveries against.
        listener = std::make_shared<EventListener>(std::this_thread::get_id());
        std::string error;
        std::vector<std::uint8_t> rgba;
        // Four bytes per pixel in RGBA order: 64 x 10 pixels make 2560 bytes.
        for (int i = 0; i < 64 * 10; ++i) rgba.insert(rgba.end(), {200, 40, 40, 255});
        ASSERT_TRUE(engine::PngFile::Write(DataDir() / "banner.png", 64, 10, rgba, error));
        rgba.clear();
        // Exactly twice as high as wide, which the interstitial test relies on when it checks the
        // creative's shape.
        for (int i = 0; i < 30 * 60; ++i) rgba.insert(rgba.end(), {40, 40, 200, 255});
        ASSERT_TRUE(engine::PngFile::Write(DataDir() / "tall.png", 30, 60, rgba, error));
        // The page holds a placeholder where the path belongs. The content JSON supplies the path,
        // so one page serves every picture in the tests.
        imagePage = Write("image.html",
                          "<!doctype html><html><body style=\"margin:0\">\n"
                          "<img class=\"creative\" src=\"$asset_path_0$\" width=\"100%\">\n"
                          "</body></html>\n");
        videoPage = Write("video.html",
                          "<html><body><video autoplay muted playsinline>"
                          "<source src='$asset_path_0$' type='video/mp4'></video></body></html>");
    }
    // The temporary stream closes at the end of its statement, so the file is complete before the
    // path is returned. No directory is created: a name such as "pages/rel.html" needs its
    // directory made beforehand.
    std::string Write(const std::string& name, const std::string& text) {
        std::ofstream(DataDir() / name, std::ios::binary) << text;
        return (DataDir() / name).string();
    }
    // The doubled braces make an object with one member, the placeholder as key and the path as
    // value. Going through dump escapes any quotes or backslashes in the path.
    static std::string Content(const std::string& path) {
        return nlohmann::json{{WebViewAds::AssetPlaceholder, path}}.dump();
    }
    // Only forms the path. Nothing checks that the file exists, which the cases with missing files
    // make use of.
    std::string Creative(const std::string& name) { return (DataDir() / name).string(); }
    // The clip is 32 x 18 pixels at 10 frames a second, so its length in seconds is frames / 10.
    std::string Clip(const std::string& name, int frames) {
        testing_support::WriteVideoClip(DataDir() / name,
                                        {32, 18, 10, testing_support::DistinctColours(frames)});
        return Creative(name);
    }
    // Each kind of ad has its own Java class with its own listener slot, so a test using two kinds
    // calls this once for each. The same listener object then collects the events of both.
    void Listen(const char* cls) { JavaClass(cls).CallStatic("SetAdEventListener", listener); }
    // Settles before draining because the events come from another thread, and an immediate Take
    // could miss them.
    std::vector<Event> Events() {
        Settle(0.05);
        return listener->Take();
    }
    // Runs a one-line tap script to its end and returns its status, 0 being what the tests expect.
    // After each step that leaves the script running, a frame is stepped and the device becomes
    // idle, so the tap has been processed before the script goes on.
    int Tap(std::string_view name) {
        auto runner = engine::ScriptRunner::FromText("tap " + std::string(name) + "\n", "ad");
        while (runner.Step(E())) {
            E().StepFrame();
            D().WaitIdle();
        }
        return runner.Result().status;
    }
    WebViewAds& Ads() { return D().WebView(); }
    std::shared_ptr<EventListener> listener;
    std::string imagePage;
    std::string videoPage;
};

// Takes one banner slot through its whole life. Each block starts from the state the previous one
// left and drains the events it caused, so the blocks cannot be reordered.
TEST_F(WebViewAdsTest, BannerShowsAtTheBottomAndReportsClickHideOverrideAndUnload) {
    const JavaClass banner(WebViewBannerClass);
    Listen(WebViewBannerClass);
    banner.CallStatic("ShowBanner", "b-1", imagePage, Content(Creative("banner.png")));
    EXPECT_EQ(Events(), (std::vector<Event>{{"b-1", "shown", "true"}}));
    // An ASSERT because the lookup below dereferences the banner object without a check.
    ASSERT_TRUE(Ads().IsBannerOnScreen());
    EXPECT_EQ(Ads().BannerId(), "b-1");
    auto* creative =
        E().FindObject(WebViewAds::BannerName)
            ->Find(std::string(WebViewAds::BannerClickAreaName) + "/" + WebViewAds::CreativeName);
    ASSERT_NE(creative, nullptr);
    const auto* image = creative->GetComponent<engine::RawImage>();
    ASSERT_TRUE(image && image->texture);
    // The texture keeps the 64 x 10 pixels of the file, however large the strip is drawn.
    EXPECT_EQ(image->texture->width, 64);
    EXPECT_EQ(image->texture->height, 10);
    // The strip lies along the bottom edge, the full width of the screen.
    const auto strip = engine::RectTransform::FrameOf(*creative->Parent()).ScreenRect();
    // Screen y is 0 at the bottom edge and grows upward, so the strip's YMax is also the height it
    // covers.
    EXPECT_NEAR(strip.y, 0.0f, 0.5f);
    EXPECT_NEAR(strip.width, static_cast<float>(engine::Screen::Of(E()).Width()), 1.0f);
    // Layouts keep clear of the strip while it shows.
    EXPECT_NEAR(engine::ScreenCover::BottomPixels(E()), strip.YMax(), 0.5f);
    // Keeps the comparison above from passing with both sides at zero.
    EXPECT_GT(strip.YMax(), 0.0f);

    EXPECT_EQ(Tap(WebViewAds::BannerClickAreaName), 0);
    EXPECT_EQ(Events(), (std::vector<Event>{{"b-1", "click", ""}}));
    EXPECT_TRUE(Ads().IsBannerOnScreen());

    banner.CallStatic("HideBanner");
    EXPECT_EQ(Events(), (std::vector<Event>{{"b-1", "hidden", ""}}));
    EXPECT_FALSE(Ads().IsBannerOnScreen());
    // Hiding has to give the covered height back completely, or layouts would stay pushed up above
    // an empty strip.
    EXPECT_EQ(engine::ScreenCover::BottomPixels(E()), 0.0f);
    // The same banner again is no override.
    banner.CallStatic("ShowBanner", "b-1", imagePage, Content(Creative("banner.png")));
    EXPECT_EQ(Events(), (std::vector<Event>{{"b-1", "shown", "true"}}));
    EXPECT_TRUE(Ads().IsBannerOnScreen());

    // A different id replaces the loaded banner. The old one is told first, with "override", and
    // the new one reports "shown" after it; the vector comparison fixes that order.
    banner.CallStatic("ShowBanner", "b-2", imagePage, Content(Creative("banner.png")));
    EXPECT_EQ(Events(), (std::vector<Event>{{"b-1", "override", ""}, {"b-2", "shown", "true"}}));
    EXPECT_EQ(Ads().BannerId(), "b-2");

    banner.CallStatic("UnloadBanner");
    EXPECT_EQ(Events(), (std::vector<Event>{{"b-2", "unloaded", ""}}));
    EXPECT_FALSE(Ads().IsBannerOnScreen());
    // The banner counts as off screen straight after the unload, but the test allows one more
    // frame before it expects the object itself to be gone.
    Frames(1);
    EXPECT_EQ(E().FindObject(WebViewAds::BannerName), nullptr);
    EXPECT_EQ(engine::ScreenCover::BottomPixels(E()), 0.0f);
    // Nothing loaded: hide and unload have nobody to tell.
    banner.CallStatic("HideBanner");
    banner.CallStatic("UnloadBanner");
    EXPECT_TRUE(Events().empty());
    EXPECT_FALSE(listener->onMainThread);

    const auto shows = Recorded(WebViewAds::Vendor, "ShowBanner");
    // Indexing follows, so a wrong count has to stop the test here.
    ASSERT_EQ(shows.size(), 3u);
    EXPECT_EQ(shows[0].arguments["id"], "b-1");
    EXPECT_EQ(shows[0].arguments["hostPath"], imagePage);
    EXPECT_EQ(shows[0].arguments["content"], Content(Creative("banner.png")));
    // Calls are recorded even when they have no effect: one hide and one unload acted on a banner,
    // and the last pair found nothing loaded.
    EXPECT_EQ(Recorded(WebViewAds::Vendor, "HideBanner").size(), 2u);
    EXPECT_EQ(Recorded(WebViewAds::Vendor, "UnloadBanner").size(), 2u);
    // Shown, click, hidden, shown, override, shown, unloaded. The two calls with nothing loaded
    // add no event.
    EXPECT_EQ(Recorded(WebViewAds::Vendor, "OnAdEventReceived").size(), 7u);
}

TEST_F(WebViewAdsTest, InterstitialIsFullScreenWithAClickAreaAndACloseControl) {
    // The house interstitial shows first and sets its listener second.
    JavaClass(WebViewInterstitialClass)
        .CallStatic("ShowInterstitial", "i-1", imagePage, Content(Creative("tall.png")));
    // The ad was requested while no listener was set, yet its "shown" event is still expected by
    // the check below.
    Listen(WebViewInterstitialClass);
    EXPECT_EQ(Events(), (std::vector<Event>{{"i-1", "shown", "true"}}));
    ASSERT_TRUE(Ads().IsShowing());
    EXPECT_EQ(Ads().ShowingId(), "i-1");
    // Kept to the picture's shape.
    auto* creative =
        E().FindObject(WebViewAds::InterstitialPanelName)
            ->Find(std::string(WebViewAds::ClickAreaName) + "/" + WebViewAds::CreativeName);
    ASSERT_NE(creative, nullptr);
    const auto size = creative->GetComponent<engine::RectTransform>()->sizeDelta();
    // tall.png is 30 x 60, so the height must be twice the width at whatever scale the panel uses.
    EXPECT_FLOAT_EQ(size.y, 2.0f * size.x);

    // A second full-screen ad while this one shows is refused.
    JavaClass(WebViewInterstitialClass)
        .CallStatic("ShowInterstitial", "i-2", imagePage, Content(Creative("tall.png")));
    // The refusal carries the id of the refused ad. The ad already showing gets no event and stays
    // up, as the taps below confirm.
    EXPECT_EQ(Events(), (std::vector<Event>{{"i-2", "shown", "false"}}));

    EXPECT_EQ(Tap(WebViewAds::ClickAreaName), 0);
    // Two taps give two click events: a click neither closes the panel nor is limited to one per
    // showing.
    EXPECT_EQ(Tap(WebViewAds::ClickAreaName), 0);
    EXPECT_EQ(Events(), (std::vector<Event>{{"i-1", "click", ""}, {"i-1", "click", ""}}));
    EXPECT_TRUE(Ads().IsShowing());
    EXPECT_EQ(Tap(WebViewAds::CloseButtonName), 0);
    EXPECT_EQ(Events(), (std::vector<Event>{{"i-1", "hidden", ""}}));
    EXPECT_FALSE(Ads().IsShowing());
    // Closing removes the panel object rather than just hiding it.
    EXPECT_EQ(E().FindObject(WebViewAds::InterstitialPanelName), nullptr);
    EXPECT_FALSE(listener->onMainThread);
}

TEST_F(WebViewAdsTest, RewardedGrantsTheRewardOnlyWhenWatchedToTheEnd) {
    const std::string clip = Clip("reward.mp4", 8);  // 0.8 s
    // The watching times lie on both sides of the end. The picture counts down 5 s, so 2.0 is too
    // short and 5.1 is enough; the clip lasts 0.8 s, so 0.5 is too short and 0.9 is enough.
    const struct {
        std::string name;
        std::string page;
        std::string creative;
        double watchSeconds;
        std::string reward;
    } cases[] = {
        {"picture closed early", imagePage, Creative("tall.png"), 2.0, "false"},
        {"picture watched", imagePage, Creative("tall.png"), 5.1, "true"},
        {"video closed early", videoPage, clip, 0.5, "false"},
        {"video watched", videoPage, clip, 0.9, "true"},
    };
    Listen(WebViewRewardedClass);
    // Sets the picture's countdown. A video goes by its own end instead: the clip earns its reward
    // after 0.9 s, far short of these five seconds.
    Ads().SetRewardedSeconds(5.0);
    int n = 0;
    for (const auto& c : cases) {
        // Ids run from r-1 to r-4, so an event left over from an earlier case cannot match the one
        // expected here.
        const std::string id = "r-" + std::to_string(++n);
        JavaClass(WebViewRewardedClass).CallStatic("ShowRewarded", id, c.page, Content(c.creative));
        // A picture is on screen at the next frame, a video's first frame one later.
        Frames(2);
        D().WaitIdle();
        // Uses Take directly, because Events would settle for another 0.05 s and add that to the
        // time watched.
        EXPECT_EQ(listener->Take(), (std::vector<Event>{{id, "shown", "true"}})) << c.name;
        // Read before the watching time passes, when even the short clip must still have time
        // left.
        EXPECT_GT(Ads().RewardedSecondsLeft(), 0.0) << c.name;
        Settle(c.watchSeconds);
        // The lookups are unchecked: the panel must still be up in every case, since reaching the
        // end earns the reward but does not close the ad.
        auto* countdown = E().FindObject(WebViewAds::RewardedPanelName)
                              ->Find(WebViewAds::CountdownName)
                              ->GetComponent<engine::Text>();
        // Compares two conditions, so the case fails both when the text appears too early and when
        // it is missing after the full time.
        EXPECT_EQ(countdown->text == "Reward earned", c.reward == "true") << c.name;
        EXPECT_EQ(Tap(WebViewAds::CloseButtonName), 0) << c.name;
        EXPECT_EQ(Events(), (std::vector<Event>{{id, "hidden", c.reward}})) << c.name;
        EXPECT_FALSE(Ads().IsShowing()) << c.name;
    }
    const auto closes = Recorded(WebViewAds::Vendor, "close");
    ASSERT_EQ(closes.size(), 4u);
    // The closes are recorded in case order, so index 1 is the picture watched to the end. The
    // record holds a boolean, while the event carries the text "true".
    EXPECT_EQ(closes[1].arguments["rewarded"], true);
}

TEST_F(WebViewAdsTest, AVideoCreativeLoopsInItsPanelAndABannerVideoStopsWhileHidden) {
    // Four frames at 10 a second make a loop of 0.4 s, so the 1.0 s settled below holds two
    // complete passes and half of a third.
    const std::string clip = Clip("loop.mp4", 4);
    Listen(WebViewInterstitialClass);
    JavaClass(WebViewInterstitialClass)
        .CallStatic("ShowInterstitial", "v-1", videoPage, Content(clip));
    EXPECT_EQ(Events(), (std::vector<Event>{{"v-1", "shown", "true"}}));
    auto* creative =
        E().FindObject(WebViewAds::InterstitialPanelName)
            ->Find(std::string(WebViewAds::ClickAreaName) + "/" + WebViewAds::CreativeName);
    ASSERT_NE(creative, nullptr);
    auto* player = creative->GetComponent<engine::VideoPlayer>();
    ASSERT_NE(player, nullptr);
    const auto* image = creative->GetComponent<engine::RawImage>();
    // The image draws the player's own texture object, not a copy, so new frames appear without
    // assigning it again.
    EXPECT_EQ(image->texture.get(), player->TargetTexture().get());
    EXPECT_EQ(image->texture->width, 32);
    const auto size = creative->GetComponent<engine::RectTransform>()->sizeDelta();
    // The panel keeps the clip's 32:18 shape, about 1.78.
    EXPECT_NEAR(size.x / size.y, 32.0f / 18.0f, 0.01f);
    // Copies the number, because the texture is updated in place and the same pointer is read
    // again afterwards.
    const auto before = image->texture->version;
    Settle(1.0);
    EXPECT_GT(image->texture->version, before);
    EXPECT_TRUE(player->IsPlaying());
    EXPECT_GE(player->Passes(), 2);
    EXPECT_TRUE(Ads().IsShowing());

    // A video banner stops while hidden and starts over when shown again.
    Listen(WebViewBannerClass);
    // The interstitial is still showing here. It would block another full-screen ad, but not a
    // banner.
    JavaClass(WebViewBannerClass).CallStatic("ShowBanner", "vb", videoPage, Content(clip));
    EXPECT_EQ(Events(), (std::vector<Event>{{"vb", "shown", "true"}}));
    // This pointer is used again after the hide and the second show, so hiding must stop the
    // player and keep the object alive.
    auto* bannerPlayer =
        E().FindObject(WebViewAds::BannerName)
            ->Find(std::string(WebViewAds::BannerClickAreaName) + "/" + WebViewAds::CreativeName)
            ->GetComponent<engine::VideoPlayer>();
    ASSERT_NE(bannerPlayer, nullptr);
    EXPECT_TRUE(bannerPlayer->isLooping);
    JavaClass(WebViewBannerClass).CallStatic("HideBanner");
    EXPECT_EQ(Events(), (std::vector<Event>{{"vb", "hidden", ""}}));
    EXPECT_FALSE(bannerPlayer->IsPlaying());
    JavaClass(WebViewBannerClass).CallStatic("ShowBanner", "vb", videoPage, Content(clip));
    EXPECT_EQ(Events(), (std::vector<Event>{{"vb", "shown", "true"}}));
    EXPECT_TRUE(bannerPlayer->IsPlaying());
}

TEST_F(WebViewAdsTest, CreativesThatCannotBeShownAnswerShownFalseAndLeaveNothingOnScreen) {
    // These files exist but hold only a repeated letter, so the failure comes from decoding and
    // not from opening.
    Write("garbage.png", std::string(300, 'g'));
    Write("garbage.mp4", std::string(3000, 'v'));
    // Each case breaks one link of the chain: the host page, the element in it, its source, the
    // content JSON or the creative file. All of them must end in the same answer.
    const struct {
        std::string name;
        std::string page;
        std::string content;
    } cases[] = {
        {"missing host page", Creative("nothing.html"), Content(Creative("banner.png"))},
        {"page without a creative", Write("empty.html", "<html><body>hello</body></html>"),
         Content(Creative("banner.png"))},
        {"page with an empty source", Write("blank.html", "<img src=\"\">"),
         Content(Creative("banner.png"))},
        {"placeholder the content lacks", Write("other.html", "<img src=\"$asset_path_1$\">"),
         Content(Creative("banner.png"))},
        {"content not JSON", imagePage, "not json"},
        {"content without the member", imagePage, R"({"video": "x"})"},
        {"missing creative", imagePage, Content(Creative("nothing.png"))},
        {"creative not a picture", imagePage, Content(Creative("garbage.png"))},
        {"video that does not decode", videoPage, Content(Creative("garbage.mp4"))},
        {"creative on the network", imagePage, Content("https://example.com/banner.png")},
        {"host page on the network", "http://127.0.0.1:9/page.html",
         Content(Creative("banner.png"))},
    };
    Listen(WebViewInterstitialClass);
    Listen(WebViewBannerClass);
    for (const auto& c : cases) {
        // Both kinds get the same page and content, so the full-screen and the banner path must
        // refuse alike.
        JavaClass(WebViewInterstitialClass).CallStatic("ShowInterstitial", "i", c.page, c.content);
        JavaClass(WebViewBannerClass).CallStatic("ShowBanner", "b", c.page, c.content);
        Settle(0.1);
        auto events = listener->Take();
        // The check does not depend on which ad answers first; sorting by id always puts "b"
        // before "i".
        std::sort(events.begin(), events.end(),
                  [](const Event& a, const Event& b) { return a.adId < b.adId; });
        EXPECT_EQ(events, (std::vector<Event>{{"b", "shown", "false"}, {"i", "shown", "false"}}))
            << c.name;
        EXPECT_FALSE(Ads().IsShowing()) << c.name;
        EXPECT_FALSE(Ads().IsBannerOnScreen()) << c.name;
        // Null means that no panel was left behind at all, not even a hidden one.
        EXPECT_EQ(E().FindObject(WebViewAds::InterstitialPanelName), nullptr) << c.name;
        EXPECT_EQ(E().FindObject(WebViewAds::BannerName), nullptr) << c.name;
    }
    // One matching line from any of the cases is enough, and the reason after the colon is left
    // open.
    EXPECT_TRUE(LogHas(engine::LogLevel::Warning, "Web view interstitial i: "));
}

TEST_F(WebViewAdsTest, TheHostPageNamesTheCreativeWithThePlaceholderPutIn) {
    const std::string png = Creative("banner.png");
    // Neither Write nor a file stream creates directories, and both the local picture and rel.html
    // go in here.
    std::filesystem::create_directories(DataDir() / "pages");
    // One byte is no picture, yet its case must resolve: finding the creative does not involve
    // decoding it.
    std::ofstream(DataDir() / "pages" / "local.png") << "x";
    // With a host page the element decides the kind. The cases with a video element expect video
    // to be true although the path they are given is a .png file.
    const struct {
        std::string name;
        std::string page;  // empty: no host page
        std::string content;
        std::string path;
        bool video;
    } cases[] = {
        {"img, double quotes", imagePage, Content(png), png, false},
        {"video with a source element", videoPage, Content(png), png, true},
        {"src on the video, unquoted, upper case", Write("v.html", "<VIDEO SRC=$asset_path_0$>"),
         Content(png), png, true},
        {"a file: address", imagePage, Content("file://" + png), png, false},
        {"relative to the page", Write("pages/rel.html", "<img src='$asset_path_0$'>"),
         Content("local.png"), (DataDir() / "pages" / "local.png").string(), false},
        {"commented-out element skipped",
         Write("c.html", "<!-- <img src=\"old.png\"> --><video src=\"$asset_path_0$\">"),
         Content(png), png, true},
        {"fixed source in the page", Write("fixed.html", "<img data-src=x src=\"banner.png\">"),
         "{}", (DataDir() / "banner.png").string(), false},
        {"no host page: a picture", "", Content(png), png, false},
        {"no host page: a video by its bytes", "", Content(Clip("c.mp4", 1)),
         (DataDir() / "c.mp4").string(), true},
    };
    for (const auto& c : cases) {
        std::string error;
        const auto creative = WebViewAds::ResolveCreative(c.page, c.content, error);
        // An ASSERT because the result is dereferenced below; the error text explains a failure.
        ASSERT_TRUE(creative) << c.name << ": " << error;
        // Both sides are normalised, so a path put together from the page's directory compares
        // equal to one written out directly.
        EXPECT_EQ(std::filesystem::path(creative->path).lexically_normal(),
                  std::filesystem::path(c.path).lexically_normal())
            << c.name;
        EXPECT_EQ(creative->video, c.video) << c.name;
    }
    std::string error;
    // The padding alone is one byte over the limit. The element behind it is well formed, so the
    // size has to be the reason for the refusal, as the error text confirms.
    Write("huge.html", std::string(WebViewAds::MaxHostPageBytes + 1, ' ') + "<img src=\"a\">");
    EXPECT_FALSE(WebViewAds::ResolveCreative(Creative("huge.html"), Content(png), error));
    EXPECT_NE(error.find("larger than"), std::string::npos) << error;
}

}  // namespace
