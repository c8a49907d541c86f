// The privacy popup of the simulated device, played through the real pointer: a modal panel
// over the screen with the eight texts, link buttons opening the addresses, the back key
// showing the cancel message, the pause setting, and the close message on accept.
#include <gtest/gtest.h>

#include "engine/script/ScriptRunner.h"
#include "engine/ui/Text.h"
#include "engine/ui/UiFactory.h"
#include "platform/android/JavaObject.h"
#include "platform/android/SimulatedClasses.h"
#include "tests/platform/PlatformFixture.h"

namespace {

using namespace platform::android;

// Notes application pauses and the popup's close message.
class Listener : public engine::Component {
  public:
    std::vector<bool> pauses;
    int closed = 0;

  protected:
    void OnApplicationPause(bool paused) override { pauses.push_back(paused); }
    bool OnNativeMessage(std::string_view method, const std::string&) override {
        if (method != "NativePopupClosed") return false;
        ++closed;
        return true;
    }
};

class PrivacyPopupTest : public testing_support::PlatformFixture {
  protected:
    // Puts a large button on the game's screen as a probe: a tap reaches it unless something lies
    // above. The listener's object carries the receiver name because native messages are addressed
    // by object name.
    void SetUp() override {
        PlatformFixture::SetUp();
        auto& canvas = engine::UiFactory::CreateCanvas(E(), "Game");
        auto& under = engine::UiFactory::CreateButton(canvas.Owner(), "Under", "Under");
        under.Owner().GetComponent<engine::RectTransform>()->SetSizeDelta({1080.0f, 1920.0f});
        under.onClick.Add([this] { ++underClicks; });
        listener =
            &E().CreateObject(platform::PrivacyPopup::ReceiverObject).AddComponent<Listener>();
    }
    // Configures the pause setting before showing. The arguments after the description run terms,
    // privacy, accept label, terms address, privacy address and cancel message; swapping a pair
    // would put the wrong address behind a link. The frame at the end lets the popup appear before
    // a test looks for it.
    void Show(bool pause) {
        const JavaClass popup(PrivacyPopupClass);
        popup.CallStatic("ConfigureTosAndPrivacyPolicyPopup", pause);
        popup.CallStatic("ShowTosAndPrivacyPolicyPopup", "Important Notice", "Please accept.",
                         "Terms of Service", "Privacy Policy", "Accept & Continue",
                         "https://example.com/tos", "https://example.com/pp",
                         "You need to accept the privacy policy first.");
        Frames(1);
    }
    // Advances a frame after each script step and drains the platform thread, so the effects of
    // one step are in place for the next. Status 0 means that the whole script passed.
    engine::ScriptResult Play(std::string_view script) {
        auto runner = engine::ScriptRunner::FromText(script, "popup.script");
        while (runner.Step(E())) {
            E().StepFrame();
            D().WaitIdle();
        }
        return runner.Result();
    }
    // Looks for a text on the object itself and then among its children, which lets a button be
    // named directly to read its label. The two placeholder results keep a missing object apart
    // from one without text.
    std::string TextOf(std::string_view path) {
        auto* o = E().FindObject(path);
        if (!o) return "<missing>";
        if (auto* t = o->GetComponent<engine::Text>()) return t->text;
        if (auto* t = o->GetComponentInChildren<engine::Text>()) return t->text;
        return "<no text>";
    }
    int underClicks = 0;
    Listener* listener = nullptr;
};

TEST_F(PrivacyPopupTest, ShowsTheTextsModallyOverTheScreen) {
    // Proves that the button can be tapped without the popup, so the refused tap further down can
    // be put down to the popup.
    EXPECT_EQ(Play("tap Under\n").status, 0);
    EXPECT_EQ(underClicks, 1);
    Show(false);
    ASSERT_TRUE(D().Popup().IsShowing());
    EXPECT_EQ(TextOf("Window/Title"), "Important Notice");
    EXPECT_EQ(TextOf("Window/Description"), "Please accept.");
    EXPECT_EQ(TextOf("PrivacyPolicyLinkButton"), "Privacy Policy");
    EXPECT_EQ(TextOf("TermsLinkButton"), "Terms of Service");
    EXPECT_EQ(TextOf("AcceptButton"), "Accept & Continue");
    EXPECT_EQ(Play("expect-active AcceptButton\n").status, 0);
    EXPECT_NE(Play("expect-active CancelMessage\n").status, 0);
    // The backdrop takes presses meant for the screen below.
    EXPECT_EQ(Play("tap Under\n").status, engine::ScriptRunner::StatusError);
    // Still the one click from before the popup opened.
    EXPECT_EQ(underClicks, 1);
}

TEST_F(PrivacyPopupTest, LinkButtonsOpenTheAddressesAndKeepThePopup) {
    Show(false);
    EXPECT_EQ(Play("tap PrivacyPolicyLinkButton\ntap TermsLinkButton\n").status, 0);
    // The addresses are listed in the order of the taps, privacy policy first.
    EXPECT_EQ(E().App().OpenedUrls(),
              (std::vector<std::string>{"https://example.com/pp", "https://example.com/tos"}));
    EXPECT_TRUE(D().Popup().IsShowing());
    EXPECT_EQ(listener->closed, 0);
}

TEST_F(PrivacyPopupTest, BackShowsTheCancelMessageAndKeepsThePopup) {
    Show(false);
    // The frame between the key and the checks gives the popup time to react to the key.
    const auto result = Play(
        "key Escape\n"
        "frames 1\n"
        "expect-active CancelMessage\n"
        "expect-text CancelMessage You need to accept the privacy policy first.\n"
        "expect-active AcceptButton\n");
    EXPECT_EQ(result.status, 0) << result.message;
    EXPECT_TRUE(D().Popup().IsShowing());
    EXPECT_EQ(listener->closed, 0);
}

TEST_F(PrivacyPopupTest, ADevicesBackKeyCountsAsBack) {
    Show(false);
    // Press and release are injected with a frame after each, so that they are not both seen
    // within one frame.
    E().GetInput().InjectKeyDown("AC Back");
    Frames(1);
    E().GetInput().InjectKeyUp("AC Back");
    Frames(1);
    ASSERT_NE(E().FindObject("CancelMessage"), nullptr);
    EXPECT_TRUE(D().Popup().IsShowing());
}

TEST_F(PrivacyPopupTest, AcceptClosesThePopupAndSendsTheCloseMessageFromThePlatform) {
    Show(false);
    EXPECT_EQ(Play("tap AcceptButton\n").status, 0);
    EXPECT_FALSE(D().Popup().IsShowing());
    // The order matters: the platform thread first sends the close message, and the following
    // frame then delivers it to the listener.
    D().WaitIdle();
    Frames(1);
    EXPECT_EQ(listener->closed, 1);
    EXPECT_EQ(E().FindObject("AcceptButton"), nullptr);
    // The probe button takes taps again, so the backdrop went away with the popup.
    EXPECT_EQ(Play("tap Under\n").status, 0);
    // The record holds the two bridge calls and the user's acceptance, in that order.
    std::vector<std::string> calls;
    for (const auto& e : Recorded(platform::PrivacyPopup::Vendor)) calls.push_back(e.call);
    EXPECT_EQ(calls, (std::vector<std::string>{"ConfigureTosAndPrivacyPolicyPopup",
                                               "ShowTosAndPrivacyPolicyPopup", "accept"}));
}

TEST_F(PrivacyPopupTest, ThePopupStaysOverANewlyLoadedScreen) {
    E().RegisterScreen("Other", [](engine::Engine& e) { e.CreateObject("OtherRoot"); });
    Show(false);
    E().LoadScreen("Other");
    // The new screen's object is looked for after this frame, and the popup has to have outlived
    // the change and still take the tap below.
    Frames(1);
    EXPECT_NE(E().FindObject("OtherRoot"), nullptr);
    EXPECT_TRUE(D().Popup().IsShowing());
    EXPECT_EQ(Play("tap AcceptButton\n").status, 0);
}

TEST_F(PrivacyPopupTest, ThePauseSettingPausesTheGameWhileThePopupShows) {
    struct Case {
        bool pause;
        // The expected sequence of notifications: true on showing and false on accepting, or none
        // when the setting is off.
        std::vector<bool> pauses;
    };
    for (const Case& c : {Case{true, {true, false}}, Case{false, {}}}) {
        SCOPED_TRACE(c.pause);
        // Both cases share one engine and one listener, so the notes of the first are cleared. Its
        // popup was closed by the accept tap, which leaves the second a clean start.
        listener->pauses.clear();
        const double before = E().GetTime().GameTime();
        Show(c.pause);
        Seconds(1.0);
        EXPECT_EQ(E().Paused(), c.pause);
        // Measured before the accept tap and including the frame inside Show. One second of frames
        // should add almost nothing when paused and about one second when not; the bounds leave
        // room for a frame or so.
        const double shownFor = E().GetTime().GameTime() - before;
        if (c.pause)
            EXPECT_LT(shownFor, 0.05);  // game time stands still
        else
            EXPECT_GT(shownFor, 0.9);
        EXPECT_EQ(Play("tap AcceptButton\n").status, 0);
        EXPECT_FALSE(E().Paused());
        // Accepting has to restore the normal speed as well as lift the pause, or game time would
        // stay frozen.
        EXPECT_DOUBLE_EQ(E().GetTime().TimeScale(), 1.0);
        EXPECT_EQ(listener->pauses, c.pauses);
    }
}

}  // namespace
