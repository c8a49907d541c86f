/*
 * Carries Firebase analytics calls to a Java class through static calls, turning event parameters
 * into an Android Bundle on the way. Initialize() registers the listener for the app instance id,
 * requests the id and then starts following the Analytics consent, at once or when the core has
 * finished starting. The id comes back through the registered service, not directly to this
 * object. The lazily made class_ is shared by the calls and also tells the consent handler whether
 * the object is still in use.
 */
#include "analytics/AndroidFirebase.h"

#include <type_traits>

#include "analytics/AnalyticsConsent.h"
#include "engine/core/Engine.h"
#include "framework/services/Core.h"
#include "framework/threading/ThreadUtility.h"

namespace tessary {

namespace android = platform::android;

// Makes the class on first use and keeps it until Deinitialize() drops it; a call after that makes
// it anew.
const android::JavaClass& AndroidFirebase::Class() {
    if (!class_) class_.emplace(JavaClassName);
    return *class_;
}

android::JavaObject AndroidFirebase::MakeBundle(const EventParameters& parameters) {
    android::JavaObject bundle = android::JavaObject::New("android.os.Bundle");
    for (const auto& [key, value] : parameters) {
        // The visitor receives the stored alternative's own type, so the put is chosen at compile
        // time: an int32_t 3 under "level" becomes putInt("level", 3), while a uint32_t 3 is left
        // out. `name` rebinds the key because C++17 lambdas cannot capture a structured binding.
        std::visit(
            [&, &name = key](const auto& v) {
                using V = std::decay_t<decltype(v)>;
                // A null value keeps its key in the bundle, as a string put with null.
                if constexpr (std::is_same_v<V, std::nullptr_t>)
                    bundle.Call("putString", name, nullptr);
                else if constexpr (std::is_same_v<V, std::int32_t>)
                    bundle.Call("putInt", name, v);
                else if constexpr (std::is_same_v<V, std::int64_t>)
                    bundle.Call("putLong", name, v);
                else if constexpr (std::is_same_v<V, float>)
                    bundle.Call("putFloat", name, v);
                else if constexpr (std::is_same_v<V, double>)
                    bundle.Call("putDouble", name, v);
                else if constexpr (std::is_same_v<V, std::string>)
                    bundle.Call("putString", name, v);
                else if constexpr (std::is_same_v<V, bool>)
                    bundle.Call("putBoolean", name, v);
                // Every other type has no bundle operation: skipped.
            },
            value);
    }
    return bundle;
}

// For example, "first_win" gives "event_first_win_tracked".
std::string AndroidFirebase::TrackedKey(std::string_view eventName) {
    return "event_" + std::string(eventName) + "_tracked";
}

void AndroidFirebase::LogEvent(std::string_view eventName) {
    Class().CallStatic("logEvent", eventName);
}

void AndroidFirebase::LogEvent(std::string_view eventName, const EventParameters& parameters) {
    const android::JavaObject bundle = MakeBundle(parameters);
    Class().CallStatic("logEvent", eventName, bundle.Instance());
}

void AndroidFirebase::LogEventOnce(std::string_view eventName) {
    engine::PreferenceStore& prefs = engine::Engine::Get().Prefs();
    const std::string key = TrackedKey(eventName);
    // The mark is a stored preference, so it holds across runs; any value but 0 counts as tracked.
    if (prefs.GetInt(key, 0) != 0) return;
    prefs.SetInt(key, 1);
    LogEvent(eventName);
}

void AndroidFirebase::SetConsent(bool hasConsent) {
    Class().CallStatic("setConsent", hasConsent);
}

void AndroidFirebase::SetUserId(std::string_view userID) {
    Class().CallStatic("setUserId", userID);
}

void AndroidFirebase::SetUserPropertyString(std::string_view name,
                                            std::string_view propertyString) {
    Class().CallStatic("setUserProperty", name, propertyString);
}

void AndroidFirebase::Initialize() {
    // A repeated start without Deinitialize() in between must not set a second listener.
    if (initialized_) return;
    const android::JavaObject instance = Class().CallStatic<android::JavaObject>("getInstance");
    // The listener has to be in place before the id is requested, or the answer could find nobody
    // to receive it.
    instance.Call("setPellumProxyListener", std::make_shared<AndroidFirebaseNativeProxy>());
    instance.Call("getAppInstanceId");
    if (Core::IsInitialized()) {
        RunConsentCheck();
    } else {
        // The handler removes itself by its token, which exists only once Add() has returned; the
        // shared holder lets it read the value filled in afterwards.
        auto token = std::make_shared<engine::CallbackToken>();
        *token = Core::InitializationSucceeded().Add([self = weak_from_this(), token] {
            Core::InitializationSucceeded().Remove(*token);
            if (auto firebase = self.lock()) firebase->RunConsentCheck();
        });
    }
    initialized_ = true;
}

void AndroidFirebase::RunConsentCheck() {
    FollowAnalyticsConsent(weak_from_this(), [self = weak_from_this()](bool granted) {
        // Deinitialize() empties class_, so an answer arriving after a stop is dropped here;
        // without this test SetConsent() would make the class again.
        if (auto firebase = self.lock(); firebase && firebase->class_)
            firebase->SetConsent(granted);
    });
}

void AndroidFirebase::Deinitialize() {
    initialized_ = false;
    class_.reset();
}

AndroidFirebaseNativeProxy::AndroidFirebaseNativeProxy()
    : android::JavaProxy(AndroidFirebase::ListenerInterface) {
    // The id is read out of the arguments before the thread change, so the posted task owns its
    // text.
    Implement("AppInstanceIdReceived", [](const android::JavaArgs& args) {
        std::string id = args.Get<std::string>(0);
        // Called on the platform thread: the id is stored on the main thread.
        ThreadUtility::ExecuteOnMainThread([id = std::move(id)]() mutable {
            // The service is looked up when the task runs, so an id that finds no initialized
            // service is dropped.
            auto* service = Core::GetService<IFirebaseService>();
            if (service != nullptr && service->IsInitialized())
                service->SetAppInstanceId(std::move(id));
        });
    });
}

}  // namespace tessary
