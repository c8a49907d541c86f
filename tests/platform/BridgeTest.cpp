// The simulated Android bridge: classes and methods found by name and typed signature (misses
// fail naming what was asked for), bundle typing, listener proxies answered on the platform
// thread, native messages delivered to an object by name on the main thread.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>

#include "framework/threading/ThreadUtility.h"
#include "platform/android/JavaBundle.h"
#include "platform/android/JavaObject.h"
#include "platform/android/SimulatedClasses.h"
#include "tests/platform/PlatformFixture.h"

namespace {

using namespace platform::android;

class BridgeTest : public testing_support::PlatformFixture {
  protected:
    // Reaches for the device once up front, because several tests open Java classes before they
    // use the device themselves.
    void SetUp() override {
        PlatformFixture::SetUp();
        (void)D();
    }
};

// Records every advertising-identifier answer and the thread it came on.
class AdIdListener : public JavaProxy {
  public:
    // The interface can be replaced so that a test can offer a listener of the wrong type; the
    // implemented method stays the same.
    explicit AdIdListener(std::string iface = AdvertisingIdListener) : JavaProxy(std::move(iface)) {
        // The thread id and the answer are pushed under one lock, so equal indexes in the two
        // vectors belong to the same callback.
        Implement("AdvertisingIdInfoReceived", [this](const JavaArgs& a) {
            std::lock_guard lock(mutex);
            threads.push_back(std::this_thread::get_id());
            answers.push_back({a.Get<bool>(0), a.Get<std::string>(1), a.Get<std::string>(2)});
        });
    }
    struct Answer {
        bool limited;
        std::string id;
        std::string error;
    };
    std::mutex mutex;
    std::vector<std::thread::id> threads;
    std::vector<Answer> answers;
};

TEST_F(BridgeTest, MissesFailAsOnADeviceAndNameWhatWasAsked) {
    const JavaClass analytics(AnalyticsClass);
    auto listener = std::make_shared<AdIdListener>();
    struct Case {
        const char* what;
        std::function<void()> call;
        const char* expected;
    };
    const Case cases[] = {
        {"unknown class", [] { JavaClass c("com.example.Missing"); },
         "java.lang.ClassNotFoundException: com.example.Missing"},
        {"unknown method", [&] { analytics.CallStatic("logEvnt", "x"); },
         "no static method void logEvnt(java.lang.String) in class "
         "com.brindle.sdk.firebase.core.Analytics"},
        {"wrong argument type", [&] { analytics.CallStatic("logEvent", std::int32_t{5}); },
         "logEvent(int)"},
        {"wrong argument count", [&] { analytics.CallStatic("setUserProperty", "a"); },
         "setUserProperty(java.lang.String)"},
        {"wrong result type", [&] { (void)analytics.CallStatic<std::int32_t>("setConsent", true); },
         "no static method int setConsent(boolean)"},
        {"instance method called statically", [&] { analytics.CallStatic("getAppInstanceId"); },
         "no static method void getAppInstanceId()"},
        {"interface opened as a class", [] { JavaClass c(AnalyticsListener); },
         "java.lang.InstantiationError"},
        {"call on a null object", [] { JavaObject().Call("size"); },
         "java.lang.NullPointerException"},
        {"unknown constructor", [] { (void)JavaObject::New(BundleClass, std::int32_t{1}); },
         "no constructor android.os.Bundle(int)"},
        {"listener of another interface",
         [&] {
             // The proxy's interface is part of the signature looked up, so this fails as a method
             // that does not exist and not later, when the answer would come.
             auto wrong = std::make_shared<AdIdListener>(RemoteConfigListener);
             JavaClass(AdvertisingIdClass).CallStatic("fetchAdvertisingIdInfo", wrong);
         },
         "fetchAdvertisingIdInfo(com.tessary.firebase.remoteconfig.pellumproxy."
         "PellumProxyListener)"},
        {"unknown field",
         [] {
             // The locale object itself is valid here; only the field lookup on it may fail.
             auto locale = JavaClass(LocaleClass).CallStatic<JavaObject>("getDefault");
             (void)locale.Get<std::string>("country");
         },
         "java.lang.NoSuchFieldError: no field country in class java.util.Locale"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        try {
            c.call();
            // Reached only when the call did not throw. It records the failure and lets the
            // remaining cases run.
            ADD_FAILURE() << "no error";
        } catch (const JavaException& e) {
            // Compares a part of the message, so a case may give just the piece that matters, such
            // as logEvent(int).
            EXPECT_NE(std::string(e.what()).find(c.expected), std::string::npos) << e.what();
        }
    }
    // Several of the misses name real analytics methods, so an empty record shows that none of
    // them got as far as running one.
    EXPECT_TRUE(Recorded(platform::AnalyticsSandbox::Vendor).empty());
}

// No numeric widening or narrowing takes place: a long is refused by putInt, an int by putLong, a
// double by putFloat and a float by putDouble. Null is accepted by putString and keeps its own
// type name.
TEST_F(BridgeTest, BundlesTakeEachJavaTypeOnlyThroughItsOwnPut) {
    auto bundle = JavaObject::New(BundleClass);
    struct Case {
        const char* put;
        JavaValue value;
        const char* type;  // nullptr: the put does not take this value
    };
    const Case cases[] = {
        {"putString", "Lion", "java.lang.String"},
        {"putString", nullptr, "null"},
        {"putInt", std::int32_t{3}, "int"},
        {"putLong", std::int64_t{1} << 40, "long"},
        {"putFloat", 1.5f, "float"},
        {"putDouble", 2.25, "double"},
        {"putBoolean", true, "boolean"},
        {"putInt", std::int64_t{3}, nullptr},
        {"putLong", std::int32_t{3}, nullptr},
        {"putFloat", 2.25, nullptr},
        {"putDouble", 1.5f, nullptr},
        {"putBoolean", std::int32_t{1}, nullptr},
        {"putInt", "3", nullptr},
        {"putString", std::int32_t{3}, nullptr},
    };
    // Counts refused cases too. The seven accepted ones come first and so get k0 to k6, the names
    // in the JSON at the end; an accepted case added after a refused one would leave a gap in
    // them.
    int key = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.put) + " " + c.value.TypeName());
        const std::string name = "k" + std::to_string(key++);
        // The arguments travel as JavaValue, so the signature follows the type each value holds at
        // run time and one call serves the whole table.
        const JavaValue args[] = {name, c.value};
        if (c.type) {
            bundle.CallWith(c.put, args, JavaType::Void());
            // Looks at the native object behind the Java reference, where the stored type is still
            // visible.
            const auto& entries = bundle.As<JavaBundle>()->Entries();
            ASSERT_FALSE(entries.empty());
            EXPECT_EQ(entries.back().first, name);
            EXPECT_EQ(entries.back().second.TypeName(), c.type);
        } else {
            EXPECT_THROW(bundle.CallWith(c.put, args, JavaType::Void()), JavaException);
        }
    }
    // Seven accepted puts and seven refused ones ran, so a count of seven means that a refused put
    // leaves no entry behind.
    EXPECT_EQ(bundle.As<JavaBundle>()->Entries().size(), 7u);

    // The event keeps the bundle's order and types in the record.
    JavaClass(AnalyticsClass).CallStatic("setConsent", true);
    JavaClass(AnalyticsClass).CallStatic("logEvent", "animal_merged", bundle);
    auto events = Recorded(platform::AnalyticsSandbox::Vendor, "logEvent");
    ASSERT_EQ(events.size(), 1u);
    // The long is 1 shifted left by 40, 1099511627776, which would not survive a cut to 32 bits.
    // The values 1.5 and 2.25 are exact in binary, so their printed form is stable.
    const auto& p = events[0].arguments["parameters"];
    EXPECT_EQ(p.dump(),
              R"({"k0":"Lion","k1":null,"k2":3,"k3":1099511627776,"k4":1.5,"k5":2.25,"k6":true})");
}

TEST_F(BridgeTest, ValuesReadBackOnlyAsTheirOwnType) {
    EXPECT_EQ(JavaValue("x").As<std::string>(), "x");
    // A null reads back as an empty string, so a caller cannot tell the two apart through this
    // call.
    EXPECT_EQ(JavaValue(nullptr).As<std::string>(), "");
    EXPECT_EQ(JavaValue(std::int64_t{7}).As<std::int64_t>(), 7);
    // Even a conversion that would lose nothing, int to long, is refused.
    EXPECT_THROW((void)JavaValue(std::int32_t{7}).As<std::int64_t>(), JavaException);
    EXPECT_THROW((void)JavaValue("true").As<bool>(), JavaException);
    EXPECT_THROW((void)JavaValue(1.0).As<float>(), JavaException);
    try {
        (void)JavaValue(2.0f).As<std::string>();
    } catch (const JavaException& e) {
        EXPECT_STREQ(e.what(),
                     "java.lang.ClassCastException: float cannot be cast to java.lang.String");
    }
}

TEST_F(BridgeTest, ListenerAnswersComeOnThePlatformThreadAfterTheirLatency) {
    auto listener = std::make_shared<AdIdListener>();
    JavaClass(AdvertisingIdClass).CallStatic("fetchAdvertisingIdInfo", listener);
    // Waiting for the idle thread after this frame makes the empty result meaningful: the answer
    // is missing because it is not yet due, not because the thread had no time to run.
    Frames(1);  // less than the provider's latency
    D().WaitIdle();
    EXPECT_TRUE(listener->answers.empty());
    Settle(0.1);
    ASSERT_EQ(listener->answers.size(), 1u);
    EXPECT_FALSE(listener->answers[0].limited);
    // No sandbox was configured in this test, so the identifier is the one in default device
    // settings.
    EXPECT_EQ(listener->answers[0].id, platform::DeviceSettings{}.advertisingId);
    EXPECT_EQ(listener->answers[0].error, "");
    EXPECT_NE(listener->threads[0], std::this_thread::get_id());
}

TEST_F(BridgeTest, ACallbackCrossesToTheMainThreadBeforeTouchingState) {
    // Marks the test's thread as the main one, then runs whatever may still be queued, so that
    // only this test's callback is left to count.
    tessary::ThreadUtility::SetMainThreadId();
    tessary::ThreadUtility::InvokeAwaitingCallbacks();
    // Starts as true, so the later check for false also proves that the callback ran at all.
    std::atomic<bool> onMainInCallback{true};
    bool ranOnMain = false;
    // A plain int is enough because only the queued function changes it, and that runs on the
    // test's thread.
    int state = 0;
    class Listener : public JavaProxy {
      public:
        explicit Listener(std::function<void()> f) : JavaProxy(AnalyticsListener) {
            Implement("AppInstanceIdReceived", [f](const JavaArgs&) { f(); });
        }
    };
    auto listener = std::make_shared<Listener>([&] {
        onMainInCallback = tessary::ThreadUtility::IsMainThread();
        // The callback does no more than queue this function; the captured locals stay alive
        // because the queue is emptied before the test returns.
        tessary::ThreadUtility::ExecuteOnMainThread([&] {
            ranOnMain = tessary::ThreadUtility::IsMainThread();
            ++state;
        });
    });
    auto instance = JavaClass(AnalyticsClass).CallStatic<JavaObject>("getInstance");
    instance.Call("setPellumProxyListener", listener);
    instance.Call("getAppInstanceId");
    // Stepping frames does not empty this queue, so the state is still 0 until the explicit call
    // below.
    Settle(0.05);
    EXPECT_FALSE(onMainInCallback);
    EXPECT_EQ(state, 0);  // queued, not run on the platform thread
    tessary::ThreadUtility::InvokeAwaitingCallbacks();
    EXPECT_EQ(state, 1);
    EXPECT_TRUE(ranOnMain);
}

TEST_F(BridgeTest, AProxyWithoutTheCalledMethodFailsOnTheJavaSideWithItsName) {
    // Names the right interface, so the call is accepted, but implements none of its methods. The
    // failure therefore appears only when the answer is delivered, as a log entry and not as an
    // exception in the test.
    class Silent : public JavaProxy {
      public:
        Silent() : JavaProxy(AdvertisingIdListener) {}
    };
    JavaClass(AdvertisingIdClass).CallStatic("fetchAdvertisingIdInfo", std::make_shared<Silent>());
    Settle(0.1);
    EXPECT_TRUE(LogHas(engine::LogLevel::Error,
                       "java.lang.NoSuchMethodError: no proxy method AdvertisingIdInfoReceived"));
}

TEST_F(BridgeTest, LocaleAndSingletonsComeFromStaticCalls) {
    platform::Sandbox s;
    s.device.language = "de";
    s.device.region = "AT";
    D().Configure(s);
    auto locale = JavaClass(LocaleClass).CallStatic<JavaObject>("getDefault");
    EXPECT_EQ(locale.ClassName(), LocaleClass);
    EXPECT_EQ(locale.Call<std::string>("getLanguage"), "de");
    EXPECT_EQ(locale.Call<std::string>("getCountry"), "AT");
    EXPECT_THROW((void)locale.Call<std::string>("toLanguageTag"), JavaException);  // not called
    EXPECT_EQ(D().Settings().device.Culture(), "de-AT");
    // A device without a locale hands back a null object from a call that succeeds, so callers
    // have to test for null before using it.
    s.device.hasLocale = false;
    D().Configure(s);
    EXPECT_TRUE(JavaClass(LocaleClass).CallStatic<JavaObject>("getDefault").IsNull());

    auto a = JavaClass(RemoteConfigClass).CallStatic<JavaObject>("getInstance");
    auto b = JavaClass(RemoteConfigClass).CallStatic<JavaObject>("getInstance");
    // Compares the underlying instances, since the two JavaObject values are separate handles.
    EXPECT_EQ(a.Instance(), b.Instance());
}

// Receives native messages and notes the thread they arrive on.
class Receiver : public engine::Component {
  public:
    std::vector<std::string> got;
    std::vector<bool> onMain;
    // Taken when the component is constructed, so it has to be added on the main thread for the
    // comparison to mean anything.
    std::thread::id mainThread = std::this_thread::get_id();

  protected:
    bool OnNativeMessage(std::string_view method, const std::string& argument) override {
        // Returning false tells the engine that the message was not handled here.
        if (method != "NativePopupClosed") return false;
        got.push_back(argument);
        onMain.push_back(std::this_thread::get_id() == mainThread);
        return true;
    }
};

TEST_F(BridgeTest, NativeMessagesReachTheNamedObjectOnTheMainThreadAtTheNextFrame) {
    auto& receiver = E().CreateObject("core_default_pp_tos_view").AddComponent<Receiver>();
    std::thread sender(
        [&] { E().SendNativeMessage("core_default_pp_tos_view", "NativePopupClosed", "a"); });
    // Joining before the second message is sent fixes the order, so a is queued ahead of b.
    sender.join();
    D().SendNativeMessage("core_default_pp_tos_view", "NativePopupClosed", "b");
    // With the platform thread idle both messages have been sent, yet nothing has arrived:
    // delivery waits for a frame.
    D().WaitIdle();
    EXPECT_TRUE(receiver.got.empty());
    Frames(1);
    EXPECT_EQ(receiver.got, (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(receiver.onMain, (std::vector<bool>{true, true}));
}

}  // namespace
