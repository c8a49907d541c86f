// The attribution stand-in: the conversion answer after the sandbox delay on the device clock,
// organic, a media source or a failure, delivered on the platform thread; what it receives is
// recorded, the dev key only as set.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>

#include "tests/platform/PlatformFixture.h"

namespace {

using platform::AttributionSandbox;
using platform::AttributionSettings;

class AttributionSandboxTest : public testing_support::PlatformFixture {
  protected:
    // Filled from the platform thread and read by the test thread, so both sides take the mutex
    // before touching the vectors.
    struct Answers {
        std::mutex mutex;
        std::vector<std::string> success;
        std::vector<std::string> fail;
        // Only ever set to true, so a single delivery on the test's own thread is enough to fail
        // the check later.
        std::atomic<bool> onCaller{false};
    };
    // The returned callbacks hold a reference to the answers, which therefore have to outlive any
    // delivery. The calling thread's id is taken here by value, to be compared with the thread
    // that runs the callback.
    AttributionSandbox::Listener ListenTo(Answers& a) {
        const auto caller = std::this_thread::get_id();
        auto note = [&a, caller](std::vector<std::string>& list, const std::string& text) {
            std::lock_guard lock(a.mutex);
            list.push_back(text);
            if (std::this_thread::get_id() == caller) a.onCaller = true;
        };
        return {[&a, note](const std::string& t) { note(a.success, t); },
                [&a, note](const std::string& t) { note(a.fail, t); }};
    }
};

TEST_F(AttributionSandboxTest, ConversionAnswerFollowsTheSandbox) {
    struct Case {
        const char* what;
        AttributionSettings settings;
        const char* success;  // expected conversion data, empty when a failure is expected
    };
    // The expected JSON is compared as text, so its keys stand in the alphabetical order and
    // compact form in which the answer arrives.
    const Case cases[] = {
        {"organic by default", {}, R"({"af_status":"Organic","is_first_launch":true})"},
        {"a media source with its campaign",
         {"tiktok", "winter", 1.0, false},
         R"({"af_status":"Non-organic","campaign":"winter","is_first_launch":true,)"
         R"("media_source":"tiktok"})"},
        {"a failure", {"tiktok", "", 1.0, true}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets a fresh run, otherwise the entry counts below would include those of the
        // cases before.
        Restart();
        platform::Sandbox sandbox;
        sandbox.attribution = c.settings;
        sandbox.attribution.delaySeconds = 2.0;
        D().Configure(sandbox);
        Answers answers;
        auto& af = D().Attribution();
        af.InitSdk("dev-key", "com.brindle.zoofold", ListenTo(answers));
        af.StartSdk();
        af.StartSdk();  // a second start answers nothing more
        EXPECT_TRUE(af.IsStarted());

        // Together the two waits bracket the 2.0 second delay: 1.9 seconds must bring nothing, and
        // 0.2 more reach 2.1. At 60 frames a second that is 114 frames, then 12.
        Settle(1.9);
        {
            std::lock_guard lock(answers.mutex);
            EXPECT_TRUE(answers.success.empty() && answers.fail.empty()) << "before the delay";
        }
        Settle(0.2);
        // Declared after the answers, the lock is released before the mutex it holds is destroyed
        // at the end of the iteration.
        std::lock_guard lock(answers.mutex);
        EXPECT_FALSE(answers.onCaller);
        // Tests the first character, so an empty string selects the failure branch.
        if (*c.success) {
            EXPECT_EQ(answers.success, std::vector<std::string>{c.success});
            EXPECT_TRUE(answers.fail.empty());
            auto got = Recorded(AttributionSandbox::Vendor, "onConversionDataSuccess");
            // Stops the test here when the count is wrong, because the next line indexes the first
            // entry.
            ASSERT_EQ(got.size(), 1u);
            EXPECT_EQ(got[0].arguments["data"].dump(), c.success);
        } else {
            EXPECT_TRUE(answers.success.empty());
            EXPECT_EQ(answers.fail, std::vector<std::string>{AttributionSandbox::FailureText});
            EXPECT_EQ(Recorded(AttributionSandbox::Vendor, "onConversionDataFail").size(), 1u);
        }
        // Both starts leave an entry although the answer came just once, so the record counts
        // calls, not effects.
        EXPECT_EQ(Recorded(AttributionSandbox::Vendor, "startSDK").size(), 2u);
    }
}

TEST_F(AttributionSandboxTest, AStartBeforeInitialisationAnswersNothing) {
    Answers answers;
    auto& af = D().Attribution();
    af.StartSdk();
    EXPECT_FALSE(af.IsStarted());
    // Initialising afterwards does not revive the earlier start, so even five seconds bring
    // neither kind of answer.
    af.InitSdk("dev-key", "app", ListenTo(answers));
    Settle(5.0);
    std::lock_guard lock(answers.mutex);
    EXPECT_TRUE(answers.success.empty());
    EXPECT_TRUE(answers.fail.empty());
}

TEST_F(AttributionSandboxTest, EveryCallIsRecordedWithoutTheSecrets) {
    auto& af = D().Attribution();
    af.InitSdk("secret-dev-key", "com.brindle.zoofold", {});
    af.SetCustomerUserId("player-7");
    af.LogAdRevenue("unity", "ironsource", "USD", 0.012, {{"placement", "Main"}});
    af.SetAdditionalData({{"ads", "3.1"}, {"ravelin", "1.50.2 IS"}});
    af.UpdateServerUninstallToken("push-token");
    EXPECT_EQ(af.CustomerUserId(), "player-7");
    EXPECT_EQ(af.AdditionalData().at("ads"), "3.1");

    // One line per entry in call order. The two getters above run before the record is read, so
    // the exact match also shows that reading a value leaves no entry.
    std::vector<std::string> lines;
    for (const auto& e : Recorded(AttributionSandbox::Vendor))
        lines.push_back(e.call + " " + e.arguments.dump());
    const std::vector<std::string> expected = {
        R"(initSDK {"appId":"com.brindle.zoofold","devKeySet":true})",
        R"(setCustomerUserId {"id":"player-7"})",
        R"(logAdRevenue {"additional":{"placement":"Main"},"currency":"USD",)"
        R"("mediationNetwork":"ironsource","monetizationNetwork":"unity","revenue":0.012})",
        R"(setAdditionalData {"data":{"ads":"3.1","ravelin":"1.50.2 IS"}})",
        R"(updateServerUninstallToken {"tokenSet":true})",
    };
    EXPECT_EQ(lines, expected);
    // Runs even when the comparison above fails, and then points at the line that carries a key or
    // token.
    for (const auto& line : lines) {
        EXPECT_EQ(line.find("secret-dev-key"), std::string::npos);
        EXPECT_EQ(line.find("push-token"), std::string::npos);
    }
}

}  // namespace
