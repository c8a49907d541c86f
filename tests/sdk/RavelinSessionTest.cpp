// Ravelin's run-time state: pause tracking, the custom user id and the crash-report keys.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "analytics/IFirebaseCrashlyticsService.h"
#include "engine/core/Engine.h"
#include "sdk/Ravelin.h"
#include "tests/support/EngineFixture.h"

namespace {

using ravelin::Ravelin;

// Records the text keys it is given, in order.
class RecordingCrashReports final : public tessary::IFirebaseCrashlyticsService {
  public:
    using tessary::IFirebaseCrashlyticsService::SetCustomKey;
    // Copies both views into owned strings, because the caller's text need not outlive the call.
    void SetCustomKey(std::string_view key, std::string_view value) override {
        keys.emplace_back(key, value);
    }
    // The non-text overloads store a "?" marker in place of the value, so the test can tell when a
    // key was sent as a number or a boolean.
    void SetCustomKey(std::string_view key, std::int32_t) override { keys.emplace_back(key, "?"); }
    void SetCustomKey(std::string_view key, float) override { keys.emplace_back(key, "?"); }
    void SetCustomKey(std::string_view key, bool) override { keys.emplace_back(key, "?"); }
    void LogMessage(std::string_view) override {}
    void SetUserId(std::string_view) override {}
    void LogException(const std::exception&) override {}
    void SetCrashlyticsCollectionEnabled(bool) override {}
    // Answers true so that a caller that asks first does not skip its keys.
    [[nodiscard]] bool IsInitialized() const override { return true; }
    void Initialize() override {}
    void Deinitialize() override {}

    // A list rather than a map: the order can be checked, and a key set twice counts twice.
    std::vector<std::pair<std::string, std::string>> keys;
};

using RavelinSessionTest = testing_support::EngineFixture;

TEST_F(RavelinSessionTest, BackFromBackgroundOnlyWhenAPauseEnds) {
    struct Case {
        const char* name;
        std::vector<bool> pauses;
        int events;
    };
    // The event belongs to the change from paused to running. In true, true, false, false the
    // second pause changes nothing, the first resume raises the event and the second resume finds
    // nothing to end, which makes 1.
    const Case cases[] = {
        {"pause then resume", {true, false}, 1},
        {"resume without pause", {false}, 0},
        {"pause only", {true}, 0},
        {"pause twice, resume twice", {true, true, false, false}, 1},
        {"two round trips", {true, false, true, false}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Restart();
        ASSERT_NE(Ravelin::Instance(), nullptr);
        Frames(1);
        int events = 0;
        // Added before the row's pauses begin, so the count covers the whole sequence.
        Ravelin::BackFromBackgroundEvent().Add([&events] { ++events; });
        for (bool paused : c.pauses) E().SetPaused(paused);
        EXPECT_EQ(events, c.events);
    }
}

TEST_F(RavelinSessionTest, CustomUserIdIsKeptUntilDestroyed) {
    ASSERT_NE(Ravelin::Instance(), nullptr);
    EXPECT_FALSE(Ravelin::Instance()->CustomUserId().has_value());
    Ravelin::SetCustomUserId("player-7");
    EXPECT_EQ(Ravelin::Instance()->CustomUserId(), "player-7");
    E().Destroy(E().FindObject("Ravelin"));
    // The setter has to do nothing here; the lookup by name below would find an object that it had
    // created.
    Ravelin::SetCustomUserId("player-8");  // must not start a new instance
    EXPECT_EQ(E().FindObject("Ravelin"), nullptr);
}

TEST_F(RavelinSessionTest, CrashReportKeysStartWithTheVersionAndEndWithTheApplication) {
    // Set before the keys are collected, since the last key carries the identifier.
    E().App().SetIdentifier("com.example.zoo");
    RecordingCrashReports crash;
    Ravelin::SetCrashReportKeys(crash);
    // Must stop the test on failure, because fixed indexes follow. With 37 keys the last index is
    // 36, so entries 34, 35 and back() are the final three.
    ASSERT_EQ(crash.keys.size(), 37u);
    EXPECT_EQ(crash.keys.front(),
              std::make_pair(std::string("Ravelin Version"), std::string("1.50.2")));
    EXPECT_EQ(crash.keys[1],
              std::make_pair(std::string("advertising_id"), std::string("1.0.2.0/beta")));
    // Only the name is compared for this key, not its value.
    EXPECT_EQ(crash.keys[34].first, "Bundle Version");
    EXPECT_EQ(crash.keys[35], std::make_pair(std::string("Product Name"), std::string("Zoofold")));
    EXPECT_EQ(crash.keys.back(), std::make_pair(std::string("Application Identifier"),
                                                std::string("com.example.zoo")));
    // Each value must have come through the text overload; one number or boolean would show up
    // here as "?".
    for (const auto& [key, value] : crash.keys) EXPECT_NE(value, "?") << key;

    E().Destroy(E().FindObject("Ravelin"));
    RecordingCrashReports afterDestroy;
    // After destruction the call must write no keys at all, not even the version.
    Ravelin::SetCrashReportKeys(afterDestroy);
    EXPECT_TRUE(afterDestroy.keys.empty());
}

}  // namespace
