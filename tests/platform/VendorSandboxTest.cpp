// The vendor stand-ins behind the simulated classes: analytics consent mode, remote
// configuration latency, failure, silence and minimum fetch interval, crash reporting's
// collection switch, the advertising-identifier provider and the social SDK.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <mutex>

#include "platform/android/JavaBundle.h"
#include "platform/android/JavaObject.h"
#include "platform/android/SimulatedClasses.h"
#include "tests/platform/PlatformFixture.h"

namespace {

using namespace platform::android;

// Adds nothing to the platform fixture but a suite name, and serves as the base for the
// remote-configuration tests.
class VendorSandboxTest : public testing_support::PlatformFixture {};

TEST_F(VendorSandboxTest, ConsentModeHoldsDeliversAndDropsEvents) {
    // Steps: "e:NAME" logs an event, "c:1" / "c:0" sets consent. Expected: the record's
    // logEvent lines as NAME:fate, in order.
    struct Case {
        const char* what;
        std::vector<std::string> steps;
        std::vector<std::string> expected;
    };
    // A held event appears twice once consent is answered, because the record is only appended to:
    // "a:held" stays and "a:delivered" or "a:dropped" follows. An event logged after the answer
    // gets a single line with its final fate.
    const Case cases[] = {
        {"unset holds", {"e:a", "e:b"}, {"a:held", "b:held"}},
        {"granted delivers the held, then at once",
         {"e:a", "c:1", "e:b"},
         {"a:held", "a:delivered", "b:delivered"}},
        {"denied drops the held, then at once",
         {"e:a", "c:0", "e:b"},
         {"a:held", "a:dropped", "b:dropped"}},
        {"a later answer applies from then on",
         {"c:1", "e:a", "c:0", "e:b", "c:1", "e:c"},
         {"a:delivered", "b:dropped", "c:delivered"}},
        {"dropped events are not delivered by a later grant",
         {"e:a", "c:0", "c:1", "e:b"},
         {"a:held", "a:dropped", "b:delivered"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Puts consent back to unset. Without it the grant in the second row would carry over, and
        // the third row's first event would be delivered, not held.
        Restart();
        const JavaClass analytics(AnalyticsClass);
        for (const auto& step : c.steps) {
            // The first character picks the action and the text after the colon is the argument,
            // so "e:a" logs an event named "a".
            if (step[0] == 'e')
                analytics.CallStatic("logEvent", step.substr(2));
            else
                analytics.CallStatic("setConsent", step[2] == '1');
        }
        std::vector<std::string> got;
        for (const auto& e : Recorded(platform::AnalyticsSandbox::Vendor, "logEvent"))
            got.push_back(e.arguments["name"].get<std::string>() + ":" + e.fate);
        EXPECT_EQ(got, c.expected);
        std::size_t delivered = 0;
        for (const auto& e : c.expected) delivered += e.ends_with(":delivered");
        EXPECT_EQ(D().Analytics().Delivered().size(), delivered);
    }
}

TEST_F(VendorSandboxTest, UserIdAndPropertiesAreRecorded) {
    const JavaClass analytics(AnalyticsClass);
    analytics.CallStatic("setUserId", "player-1");
    analytics.CallStatic("setUserProperty", "level", "3");
    auto id = Recorded(platform::AnalyticsSandbox::Vendor, "setUserId");
    auto prop = Recorded(platform::AnalyticsSandbox::Vendor, "setUserProperty");
    ASSERT_EQ(id.size(), 1u);
    ASSERT_EQ(prop.size(), 1u);
    // nlohmann's default object sorts its keys and dumps without spaces, so the whole text can be
    // compared. The level stays a quoted "3" because it was passed as a text.
    EXPECT_EQ(id[0].arguments.dump(), R"({"id":"player-1"})");
    EXPECT_EQ(prop[0].arguments.dump(), R"({"name":"level","value":"3"})");
    // A fate belongs to events under consent mode; setting the user id is recorded without one.
    EXPECT_TRUE(id[0].fate.empty());
}

// The remote-configuration listener: counts the three answers.
class RemoteListener : public JavaProxy {
  public:
    // The handlers capture this, so the listener has to stay alive for as long as an answer may
    // arrive; the fixture holds it in a shared pointer.
    RemoteListener() : JavaProxy(RemoteConfigListener) {
        Implement("InitializeSucceeded", [this](const JavaArgs&) { ++initialized; });
        Implement("FetchSucceeded", [this](const JavaArgs&) {
            // The hook runs before the count goes up. A test that has seen the new count can then
            // read what the hook wrote, even into a plain string, because the atomic increment
            // publishes it.
            if (onFetched) onFetched();
            ++succeeded;
        });
        Implement("FetchFailed", [this](const JavaArgs&) { ++failed; });
    }
    // Atomic because the platform thread increments them while the test thread reads.
    std::atomic<int> initialized{0}, succeeded{0}, failed{0};
    // Set it before the fetch starts, as nothing guards it against a concurrent change; when left
    // empty it is skipped.
    std::function<void()> onFetched;  // runs on the platform thread
};

class RemoteConfigTest : public VendorSandboxTest {
  protected:
    // Brings the wrapper to the state where a fetch can be made. The settings are configured
    // before initialize so that they already apply, and the listener is registered first so that
    // it hears the answer. Callers give the settings in the order values, latency, failure, never
    // answers.
    JavaObject Start(platform::RemoteConfigSettings server) {
        platform::Sandbox s;
        s.remoteConfig = std::move(server);
        D().Configure(s);
        auto wrapper = JavaClass(RemoteConfigClass).CallStatic<JavaObject>("getInstance");
        wrapper.Call("setPellumProxyListener", listener);
        // The minimum interval between server fetches, in seconds. It is spelled as a 64-bit
        // integer because the argument's C++ type decides which Java type is passed.
        wrapper.Call("initialize", std::int64_t{3600});
        // Longer than the default initialisation delay of 0.05 seconds, so the answer has arrived
        // by the check below.
        Settle(0.1);
        EXPECT_EQ(listener->initialized, 1);
        return wrapper;
    }
    // Collects the Java list into a map for lookup by key. Repeated keys collapse to the last one,
    // so the test for repeated keys walks the list itself.
    static std::map<std::string, std::string> Entries(const JavaObject& wrapper) {
        auto list = wrapper.Call<JavaObject>("getConfigEntries");
        std::map<std::string, std::string> out;
        for (std::int32_t i = 0; i < list.Call<std::int32_t>("size"); ++i) {
            auto entry = list.Call<JavaObject>("get", i);
            out[entry.Get<std::string>("key")] = entry.Get<std::string>("value");
        }
        return out;
    }
    std::shared_ptr<RemoteListener> listener = std::make_shared<RemoteListener>();
};

TEST_F(RemoteConfigTest, AFetchAnswersAfterItsLatencyWithValuesOverTheShippedDefaults) {
    auto wrapper =
        Start({{{"CORE_CONFIG_DIFF", R"({"consent":{}})"}, {"EXTRA", "1"}}, 1.0, false, false});
    // Initialising alone must not bring in the server's values: until a fetch succeeds only the
    // shipped defaults are visible.
    const auto before = Entries(wrapper);
    EXPECT_EQ(before.at("CORE_CONFIG_DIFF"), "");  // shipped default
    EXPECT_EQ(before.at("TESTER_GUI_ON"), "FALSE");
    EXPECT_EQ(before.count("EXTRA"), 0u);
    // The listener reads the entries where it is called, on the platform thread, while the
    // main thread runs frames.
    std::atomic<std::int32_t> readOnPlatform{-1};
    std::string country;
    // Captures locals by reference, so the answer must arrive before this test returns; the waits
    // below see to that.
    listener->onFetched = [&] {
        readOnPlatform = wrapper.Call<JavaObject>("getConfigEntries").Call<std::int32_t>("size");
        country = JavaClass(LocaleClass)
                      .CallStatic<JavaObject>("getDefault")
                      .Call<std::string>("getCountry");
    };
    wrapper.Call("fetch");
    // Half of the one-second latency, so no answer may have come yet.
    Settle(0.5);
    EXPECT_EQ(listener->succeeded, 0);
    // Brings the total to 1.1 seconds, just past the latency.
    Settle(0.6);
    EXPECT_EQ(listener->succeeded, 1);
    const auto after = Entries(wrapper);
    EXPECT_EQ(after.at("CORE_CONFIG_DIFF"), R"({"consent":{}})");
    EXPECT_EQ(after.at("EXTRA"), "1");
    // The server did not send this key, so its default shows through: fetched values are laid over
    // the defaults and do not replace the whole set.
    EXPECT_EQ(after.at("TESTER_GUI_ON"), "FALSE");
    // The new values must be in place before the listener is called. Were they applied afterwards,
    // the hook would have counted one entry fewer, as EXTRA would be missing.
    EXPECT_EQ(readOnPlatform, static_cast<std::int32_t>(after.size()));
    EXPECT_EQ(country, "US");
    auto fetched = Recorded(platform::RemoteConfigSandbox::Vendor, "fetchSucceeded");
    ASSERT_EQ(fetched.size(), 1u);
    // Tells a real server fetch apart from one answered out of the cache, which is recorded with
    // "cache".
    EXPECT_EQ(fetched[0].arguments["source"], "server");
}

TEST_F(RemoteConfigTest, AFailingServerAnswersFetchFailedAndKeepsTheDefaults) {
    auto wrapper = Start({{{"EXTRA", "1"}}, 0.2, true, false});
    wrapper.Call("fetch");
    Settle(0.3);
    EXPECT_EQ(listener->failed, 1);
    EXPECT_EQ(listener->succeeded, 0);
    // The server settings do contain EXTRA, so its absence shows that a failed fetch applies
    // nothing.
    EXPECT_EQ(Entries(wrapper).count("EXTRA"), 0u);
    EXPECT_EQ(Recorded(platform::RemoteConfigSandbox::Vendor, "fetchFailed").size(), 1u);
}

TEST_F(RemoteConfigTest, AServerThatNeverAnswersLeavesTheFetchPending) {
    auto wrapper = Start({{{"EXTRA", "1"}}, 0.2, false, true});
    wrapper.Call("fetch");
    // Ten times the configured latency, so silence here is not just a late answer.
    Settle(2.0);
    EXPECT_EQ(listener->failed + listener->succeeded, 0);
    // The request is recorded when it is made, whether or not an answer follows.
    EXPECT_EQ(Recorded(platform::RemoteConfigSandbox::Vendor, "fetch").size(), 1u);
}

TEST_F(RemoteConfigTest, WithinTheMinimumIntervalAFetchAnswersFromTheLastFetch) {
    auto wrapper = Start({{{"EXTRA", "1"}}, 0.1, false, false});
    wrapper.Call("fetch");
    Settle(0.2);
    // Changes the server's value so that the source of the second answer can be seen: "1" means
    // the cache, "2" the server.
    D().RemoteConfig().SetServer({{{"EXTRA", "2"}}, 0.1, false, false});
    wrapper.Call("fetch");
    Settle(0.2);
    // A fetch answered from the cache still reports success to the listener; only the server count
    // below tells the two apart.
    EXPECT_EQ(listener->succeeded, 2);
    EXPECT_EQ(D().RemoteConfig().ServerFetches(), 1);
    EXPECT_EQ(Entries(wrapper).at("EXTRA"), "1");
    auto fetched = Recorded(platform::RemoteConfigSandbox::Vendor, "fetchSucceeded");
    ASSERT_EQ(fetched.size(), 2u);
    EXPECT_EQ(fetched[1].arguments["source"], "cache");

    // Moves the virtual clock a full interval ahead without real waiting, so the next fetch has to
    // go to the server again.
    E().GetVirtualClock()->Advance(3600.0);
    Frames(1);
    wrapper.Call("fetch");
    Settle(0.2);
    EXPECT_EQ(D().RemoteConfig().ServerFetches(), 2);
    EXPECT_EQ(Entries(wrapper).at("EXTRA"), "2");
}

TEST_F(RemoteConfigTest, ADamagedAnswerKeepsItsRepeatedKeys) {
    auto wrapper = Start({});
    // The settings keep their values in a map, which cannot hold a key twice, so the repeated key
    // is given as a list of pairs.
    D().RemoteConfig().SetServerEntries({{"K", "1"}, {"K", "2"}});
    wrapper.Call("fetch");
    Settle(0.5);
    auto list = wrapper.Call<JavaObject>("getConfigEntries");
    int ks = 0;
    for (std::int32_t i = 0; i < list.Call<std::int32_t>("size"); ++i)
        ks += list.Call<JavaObject>("get", i).Get<std::string>("key") == "K";
    // Both entries must survive up to the Java list; merging them on the way would leave 1.
    EXPECT_EQ(ks, 2);
    // Valid indexes end at size minus one, and going past them raises a Java exception, as a Java
    // list does.
    EXPECT_THROW((void)list.Call<JavaObject>("get", list.Call<std::int32_t>("size")),
                 JavaException);
}

TEST_F(VendorSandboxTest, CrashReportingKeepsTypedKeysAndFollowsItsCollectionSwitch) {
    const JavaClass crash(CrashlyticsClass);
    crash.CallStatic("setCustomKey", "version", "1.2.0");
    crash.CallStatic("setCustomKey", "build", std::int32_t{42});
    crash.CallStatic("setCustomKey", "ratio", 0.5f);
    crash.CallStatic("setCustomKey", "tablet", false);
    // Text, 32-bit integer, float and boolean are accepted, but there is no overload for a 64-bit
    // integer. The refused key must not show up among the keys checked below.
    EXPECT_THROW(crash.CallStatic("setCustomKey", "big", std::int64_t{1}), JavaException);
    crash.CallStatic("logMessage", "hello");
    // Collection is on until it is switched off.
    EXPECT_TRUE(D().Crashlytics().CollectionEnabled());
    crash.CallStatic("logException", "std::runtime_error: one");
    crash.CallStatic("setCrashlyticsCollectionEnabled", false);
    EXPECT_FALSE(D().Crashlytics().CollectionEnabled());
    crash.CallStatic("logException", "std::runtime_error: two");

    const auto keys = D().Crashlytics().CustomKeys();
    // The types survive, with 42 and false unquoted. The ratio 0.5 is exact in a float, so it
    // prints without rounding digits, and the keys come out sorted, not in the order they were
    // set.
    EXPECT_EQ(nlohmann::json(keys).dump(),
              R"({"build":42,"ratio":0.5,"tablet":false,"version":"1.2.0"})");
    auto exceptions = Recorded(platform::CrashReportingSandbox::Vendor, "logException");
    // Switching collection off does not stop the recording: both exceptions are there, and the
    // flag says whether each was collected.
    ASSERT_EQ(exceptions.size(), 2u);
    EXPECT_EQ(exceptions[0].arguments["collected"], true);
    EXPECT_EQ(exceptions[1].arguments["collected"], false);
    EXPECT_EQ(Recorded(platform::CrashReportingSandbox::Vendor, "setCrashlyticsCollectionEnabled")
                  .at(0)
                  .arguments["enabled"],
              false);
}

class AdIdListener : public JavaProxy {
  public:
    AdIdListener() : JavaProxy(AdvertisingIdListener) {
        // Joins the three arguments with bars; the boolean turns into 1 or 0, so a limited device
        // with identifier id-1 and no error gives "1|id-1|".
        Implement("AdvertisingIdInfoReceived", [this](const JavaArgs& a) {
            // Answers arrive on the platform thread, so the append is locked.
            std::lock_guard lock(mutex);
            answers.push_back(std::to_string(a.Get<bool>(0)) + "|" + a.Get<std::string>(1) + "|" +
                              a.Get<std::string>(2));
        });
    }
    std::mutex mutex;
    std::vector<std::string> answers;
};

TEST_F(VendorSandboxTest, TheAdvertisingIdentifierFollowsTheDeviceSetting) {
    platform::Sandbox s;
    s.device.advertisingId = "id-1";
    s.device.limitAdTracking = true;
    D().Configure(s);
    auto listener = std::make_shared<AdIdListener>();
    const JavaClass gaid(AdvertisingIdClass);
    gaid.CallStatic("fetchAdvertisingIdInfo", listener);
    // Each fetch is allowed to finish before the setting changes, which ties every answer to one
    // known state.
    Settle(0.1);
    D().AdvertisingId().SetLimitAdTracking(false);
    gaid.CallStatic("fetchAdvertisingIdInfo", listener);
    Settle(0.1);
    D().AdvertisingId().SetDevice("", false);
    gaid.CallStatic("fetchAdvertisingIdInfo", listener);
    Settle(0.1);
    // The identifier is still handed out when tracking is limited; only the flag changes. The
    // error text is filled in just for the third answer, where there is no identifier.
    EXPECT_EQ(listener->answers,
              (std::vector<std::string>{
                  "1|id-1|", "0|id-1|",
                  std::string("0||") + platform::AdvertisingIdSandbox::UnavailableMessage}));
    EXPECT_EQ(Recorded(platform::AdvertisingIdSandbox::Vendor, "advertisingIdInfo").size(), 3u);
}

// Each stand-in's answer delay is a sandbox setting: a set latency holds the answer until that
// much device time has passed; 0 answers on the next frame.
TEST_F(VendorSandboxTest, EachStandInLatencyIsASandboxSetting) {
    using Start = std::function<void(platform::Device&, std::function<void()>)>;
    struct Case {
        const char* name;
        std::function<void(platform::Sandbox&, double)> set;
        Start start;
    };
    const Case cases[] = {
        {"advertising identifier",
         [](platform::Sandbox& s, double v) { s.device.advertisingIdLatencySeconds = v; },
         [](platform::Device& d, std::function<void()> done) {
             // Drops the three values of the answer, since only its arrival is timed. The callback
             // is copied into the lambda because it is called after this function has returned.
             d.AdvertisingId().Fetch([done](bool, std::string, std::string) { done(); });
         }},
        {"remote configuration initialisation",
         [](platform::Sandbox& s, double v) { s.remoteConfig.initializeLatencySeconds = v; },
         [](platform::Device& d, std::function<void()> done) {
             d.RemoteConfig().Initialize(0, done);
         }},
        {"social SDK initialisation",
         [](platform::Sandbox& s, double v) { s.social.initLatencySeconds = v; },
         [](platform::Device& d, std::function<void()> done) {
             d.Facebook().Init(platform::SocialSandbox::InitOptions{}, {}, done);
         }},
    };
    for (const Case& c : cases) {
        for (const double latency : {0.5, 0.0}) {
            SCOPED_TRACE(std::string(c.name) + " " + std::to_string(latency));
            // A fresh device for every pass is needed because the social SDK initialises only
            // once.
            Restart();
            platform::Sandbox s;
            c.set(s, latency);
            D().Configure(s);
            std::atomic<bool> answered{false};
            // Holds a reference to a variable of this pass, so the answer must come before the
            // pass ends; the last wait goes beyond the longest latency.
            c.start(D(), [&answered] { answered = true; });
            Settle(0.01);
            EXPECT_EQ(answered, latency == 0.0);
            // 0.31 seconds in total, still short of 0.5, so only the pass with zero latency may
            // have answered.
            Settle(0.3);
            EXPECT_EQ(answered, latency == 0.0);
            // 0.61 seconds in total, past both latencies.
            Settle(0.3);
            EXPECT_TRUE(answered);
        }
    }
    // Left out, each keeps today's delay.
    const platform::Sandbox defaults;
    // These defaults are pinned exactly because other tests wait a fixed 0.1 seconds and count on
    // the answer being there.
    EXPECT_DOUBLE_EQ(defaults.device.advertisingIdLatencySeconds, 0.05);
    EXPECT_DOUBLE_EQ(defaults.remoteConfig.initializeLatencySeconds, 0.05);
    EXPECT_DOUBLE_EQ(defaults.social.initLatencySeconds, 0.05);
}

TEST_F(VendorSandboxTest, TheSocialSdkInitialisesOnceOnThePlatformThread) {
    auto& fb = D().Facebook();
    std::atomic<int> completed{0};
    // Starts as true, so it turns false only if the callback really ran on another thread.
    std::atomic<bool> onCaller{true};
    const auto caller = std::this_thread::get_id();
    auto done = [&] {
        onCaller = std::this_thread::get_id() == caller;
        ++completed;
    };
    platform::SocialSandbox::InitOptions options;
    options.appId = "123";
    options.clientToken = "token";
    fb.Init(options, {}, done);
    // A second call while the first is still pending must not complete again, though both calls
    // are recorded.
    fb.Init(options, {}, done);
    // No time has passed since the calls, so initialisation cannot have finished yet.
    EXPECT_FALSE(fb.IsInitialized());
    Settle(0.1);
    EXPECT_TRUE(fb.IsInitialized());
    EXPECT_EQ(completed, 1);
    EXPECT_FALSE(onCaller);

    fb.SetAutoLogAppEventsEnabled(false);
    fb.SetAdvertiserTrackingEnabled(true);
    fb.SetDataProcessingOptions({});
    fb.LogAppEvent("level_up", std::nullopt, {{"level", 2}});
    fb.LogPurchase(0.1, "USD", {});
    EXPECT_EQ(fb.AutoLogAppEvents(), false);
    EXPECT_EQ(fb.AdvertiserTracking(), true);
    EXPECT_EQ(fb.DataProcessingOptions(), std::vector<std::string>{});
    auto purchase = Recorded(platform::SocialSandbox::Vendor, "logPurchase");
    ASSERT_EQ(purchase.size(), 1u);
    // The amount has to stay a double all the way: 0.1 passed through a float would print as
    // 0.10000000149011612.
    EXPECT_EQ(purchase[0].arguments.dump(), R"({"currency":"USD","parameters":{},"value":0.1})");
    auto init = Recorded(platform::SocialSandbox::Vendor, "init");
    ASSERT_EQ(init.size(), 2u);
    EXPECT_EQ(init[0].arguments["clientTokenSet"], true);  // the token itself is not recorded

    // A starting value that differs from the expected error, so a callback that never runs fails
    // the check.
    std::string error = "unset";
    fb.ShareLink("https://example.com",
                 [&](const platform::SocialSandbox::Result& r) { error = r.error; });
    // The callback writes to a local of this test, so it must have run before the value is read
    // and the test returns.
    Settle(0.1);
    EXPECT_EQ(error, platform::SocialSandbox::UnsupportedError);
}

}  // namespace
