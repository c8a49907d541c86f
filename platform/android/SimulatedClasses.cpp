/*
 * Connects Java class and method names to the device's C++ side, so that a call made through
 * JavaRuntime lands on analytics, crash reporting, remote config, ads, locale or package data. The
 * Define functions register signatures together with lambdas that read arguments by position, act
 * on the device and return a JavaValue, which is null for void methods. Results that arrive later
 * go back to a listener proxy through CallProxy. The lambdas hold references to the device and to
 * class definitions owned by the runtime, so both must outlive the calls and any pending
 * callbacks. Registration must finish before calls begin.
 */
#include "platform/android/SimulatedClasses.h"

#include <algorithm>
#include <mutex>

#include <unicode/uloc.h>

#include "platform/android/JavaBundle.h"
#include "platform/android/JavaObject.h"
#include "platform/device/Device.h"

namespace platform::android {

namespace {

using T = JavaType;

// An object whose only state is a listener, set once and read from the platform thread.
class ListenerHolder : public JavaInstance {
  public:
    using JavaInstance::JavaInstance;
    // Passing an empty pointer removes the listener.
    void Set(std::shared_ptr<JavaProxy> listener) {
        std::lock_guard lock(mutex_);
        listener_ = std::move(listener);
    }
    // Returns a copy of the pointer, so the lock is released before the caller invokes the
    // listener. The listener may then call Set without deadlocking, and it stays alive even if it
    // is replaced meanwhile.
    [[nodiscard]] std::shared_ptr<JavaProxy> Get() const {
        std::lock_guard lock(mutex_);
        return listener_;
    }

  private:
    mutable std::mutex mutex_;
    std::shared_ptr<JavaProxy> listener_;
};

// One key and value pair, read as the fields "key" and "value" rather than through methods; other
// field names fall through to JavaInstance.
class RemoteConfigEntry : public JavaInstance {
  public:
    RemoteConfigEntry(const JavaClassDef& cls, std::string key, std::string value)
        : JavaInstance(cls), key_(std::move(key)), value_(std::move(value)) {}
    JavaValue GetField(std::string_view name) const override {
        if (name == "key") return key_;
        if (name == "value") return value_;
        return JavaInstance::GetField(name);
    }

  private:
    std::string key_;
    std::string value_;
};

// A fixed list whose items are set at construction and never changed, so its size and indexes stay
// valid for as long as the object lives.
class JavaList : public JavaInstance {
  public:
    JavaList(const JavaClassDef& cls, std::vector<JavaValue> items)
        : JavaInstance(cls), items_(std::move(items)) {}
    [[nodiscard]] const std::vector<JavaValue>& Items() const noexcept { return items_; }

  private:
    std::vector<JavaValue> items_;
};

class LocaleInstance : public JavaInstance {
  public:
    // Takes the settings by value: a locale object keeps the country and language it was made
    // with, even if the device settings change later.
    LocaleInstance(const JavaClassDef& cls, DeviceSettings settings)
        : JavaInstance(cls), settings_(std::move(settings)) {}
    [[nodiscard]] const DeviceSettings& Settings() const noexcept { return settings_; }

  private:
    DeviceSettings settings_;
};

// The launch intent of an installed package.
class LaunchIntent : public JavaInstance {
  public:
    LaunchIntent(const JavaClassDef& cls, std::string package)
        : JavaInstance(cls), package_(std::move(package)) {}
    // "package" is the one field of its own; getPackage on the intent class reads it through here.
    JavaValue GetField(std::string_view name) const override {
        if (name == "package") return package_;
        return JavaInstance::GetField(name);
    }

  private:
    std::string package_;
};

// The Java singleton of a wrapper class, made on first getInstance.
struct Singleton {
    // Held across both the check and the creation, so two threads calling getInstance at once get
    // the same object.
    std::mutex mutex;
    std::shared_ptr<ListenerHolder> instance;
    // `cls` matters only for the first call; later calls return the existing object, and with it
    // the listener set on it earlier.
    JavaValue Get(const JavaClassDef& cls) {
        std::lock_guard lock(mutex);
        if (!instance) instance = std::make_shared<ListenerHolder>(cls);
        return JavaValue(std::static_pointer_cast<JavaInstance>(instance));
    }
};

// Delivers a listener call on the platform thread; a listener that fails is the Java side's
// uncaught exception, reported through the thread's error sink.
void CallLater(Device& device, std::shared_ptr<JavaProxy> listener, std::string method,
               std::vector<JavaValue> args) {
    // The lambda owns the listener, method name and arguments because it runs after the caller has
    // returned. It is mutable so that the arguments can be moved out, which is fine as a posted
    // call runs once. The device is held by reference and must outlive the queue.
    device.Thread().Post([&device, listener = std::move(listener), method = std::move(method),
                          args = std::move(args)]() mutable {
        // With no listener set, the result is dropped without an error.
        if (listener) device.Java().CallProxy(listener, method, std::move(args));
    });
}

// The cast is unchecked: `self` must be a ListenerHolder, which holds for the objects that
// Singleton makes.
std::shared_ptr<JavaProxy> ListenerOf(JavaInstance* self) {
    return static_cast<ListenerHolder*>(self)->Get();
}

void DefineAnalytics(JavaRuntime& rt, Device& device) {
    rt.DefineInterface(AnalyticsListener).Callback("AppInstanceIdReceived", {T::String()});
    auto& cls = rt.DefineClass(AnalyticsClass);
    // Shared by the getInstance lambda and its copies, so the instance is unique per registered
    // runtime rather than per process.
    auto instance = std::make_shared<Singleton>();
    auto& analytics = device.Analytics();
    // The overload without parameters logs the event with an empty JSON object, the same result as
    // passing a null bundle below.
    cls.Static("logEvent", {T::String()}, T::Void(),
               [&analytics](JavaInstance*, const JavaArgs& a) {
                   analytics.LogEvent(a.Get<std::string>(0), nlohmann::json::object());
                   return JavaValue();
               });
    cls.Static("logEvent", {T::String(), T::Object(BundleClass)}, T::Void(),
               [&analytics](JavaInstance*, const JavaArgs& a) {
                   auto bundle = a.Get<std::shared_ptr<JavaInstance>>(1);
                   // A null bundle passes the signature check and arrives as an empty pointer. The
                   // cast then gives null, and the event is logged with no parameters.
                   auto* b = dynamic_cast<JavaBundle*>(bundle.get());
                   analytics.LogEvent(a.Get<std::string>(0),
                                      b ? b->ToJson() : nlohmann::json::object());
                   return JavaValue();
               });
    cls.Static("setConsent", {T::Boolean()}, T::Void(),
               [&analytics](JavaInstance*, const JavaArgs& a) {
                   analytics.SetConsent(a.Get<bool>(0));
                   return JavaValue();
               });
    // A null id reads as "", so the analytics side receives an empty text for it.
    cls.Static("setUserId", {T::String()}, T::Void(),
               [&analytics](JavaInstance*, const JavaArgs& a) {
                   analytics.SetUserId(a.Get<std::string>(0));
                   return JavaValue();
               });
    cls.Static("setUserProperty", {T::String(), T::String()}, T::Void(),
               [&analytics](JavaInstance*, const JavaArgs& a) {
                   analytics.SetUserProperty(a.Get<std::string>(0), a.Get<std::string>(1));
                   return JavaValue();
               });
    // `cls` is captured by reference although this lambda is stored inside that same class; the
    // class keeps its heap address in the runtime.
    cls.Static("getInstance", {}, T::Object(AnalyticsClass),
               [&cls, instance](JavaInstance*, const JavaArgs&) { return instance->Get(cls); });
    // The parameter names the listener interface, so a proxy for another interface fails the
    // lookup with NoSuchMethodError and never reaches Set.
    cls.Method("setPellumProxyListener", {T::Object(AnalyticsListener)}, T::Void(),
               [](JavaInstance* self, const JavaArgs& a) {
                   static_cast<ListenerHolder*>(self)->Set(a.Get<std::shared_ptr<JavaProxy>>(0));
                   return JavaValue();
               });
    // Returns nothing; the id comes through the AppInstanceIdReceived callback on the platform
    // thread.
    cls.Method("getAppInstanceId", {}, T::Void(), [&device](JavaInstance* self, const JavaArgs&) {
        device.Record().Append(AnalyticsSandbox::Vendor, "getAppInstanceId",
                               nlohmann::json::object());
        // Both the listener and the id are read now, on the calling thread. A listener set after
        // this call does not receive this answer, unlike remote config, which looks up its
        // listener when the result arrives.
        CallLater(device, ListenerOf(self), "AppInstanceIdReceived",
                  {device.Analytics().AppInstanceId()});
        return JavaValue();
    });
}

void DefineCrashlytics(JavaRuntime& rt, Device& device) {
    auto& cls = rt.DefineClass(CrashlyticsClass);
    auto& crash = device.Crashlytics();
    // Registers four overloads of setCustomKey with one shared body. The value's kind picks the
    // overload, so a long or double value has no match and fails with NoSuchMethodError. A null
    // value fits the String overload alone.
    for (const auto& type : {T::String(), T::Int(), T::Float(), T::Boolean()})
        cls.Static("setCustomKey", {T::String(), type}, T::Void(),
                   [&crash](JavaInstance*, const JavaArgs& a) {
                       // Passes the JavaValue itself rather than a text, so that ToJson can see
                       // whether it is a string, int, float or boolean.
                       crash.SetCustomKey(a.Get<std::string>(0), ToJson(a[1]));
                       return JavaValue();
                   });
    cls.Static("logMessage", {T::String()}, T::Void(), [&crash](JavaInstance*, const JavaArgs& a) {
        crash.LogMessage(a.Get<std::string>(0));
        return JavaValue();
    });
    cls.Static("setUserId", {T::String()}, T::Void(), [&crash](JavaInstance*, const JavaArgs& a) {
        crash.SetUserId(a.Get<std::string>(0));
        return JavaValue();
    });
    cls.Static("logException", {T::String()}, T::Void(),
               [&crash](JavaInstance*, const JavaArgs& a) {
                   crash.LogException(a.Get<std::string>(0));
                   return JavaValue();
               });
    cls.Static("setCrashlyticsCollectionEnabled", {T::Boolean()}, T::Void(),
               [&crash](JavaInstance*, const JavaArgs& a) {
                   crash.SetCollectionEnabled(a.Get<bool>(0));
                   return JavaValue();
               });
}

void DefineRemoteConfig(JavaRuntime& rt, Device& device) {
    // The three callbacks carry no data; after a fetch the Java-side caller reads the values with
    // getConfigEntries.
    rt.DefineInterface(RemoteConfigListener)
        .Callback("InitializeSucceeded", {})
        .Callback("FetchSucceeded", {})
        .Callback("FetchFailed", {});
    // The entry class needs no methods, since its objects are read through GetField.
    auto& entryClass = rt.DefineClass(RemoteConfigEntryClass);
    auto& listClass = rt.DefineClass(ListClass);
    // Java's size is an int, so the C++ count is narrowed to 32 bits.
    listClass.Method("size", {}, T::Int(), [](JavaInstance* self, const JavaArgs&) {
        return JavaValue(static_cast<std::int32_t>(static_cast<JavaList*>(self)->Items().size()));
    });
    listClass.Method("get", {T::Int()}, T::Object(), [](JavaInstance* self, const JavaArgs& a) {
        const auto& items = static_cast<JavaList*>(self)->Items();
        const auto index = a.Get<std::int32_t>(0);
        // Valid indexes run from 0 to size minus 1. With three items, index 3 throws "Index: 3,
        // Size: 3", and an empty list rejects index 0. The negative test comes first, before the
        // index is cast to an unsigned type.
        if (index < 0 || static_cast<std::size_t>(index) >= items.size())
            throw JavaException(
                "java.lang.IndexOutOfBoundsException",
                "Index: " + std::to_string(index) + ", Size: " + std::to_string(items.size()));
        return items[static_cast<std::size_t>(index)];
    });

    auto& cls = rt.DefineClass(RemoteConfigClass);
    auto instance = std::make_shared<Singleton>();
    auto& remote = device.RemoteConfig();
    cls.Static("getInstance", {}, T::Object(RemoteConfigClass),
               [&cls, instance](JavaInstance*, const JavaArgs&) { return instance->Get(cls); });
    cls.Method("setPellumProxyListener", {T::Object(RemoteConfigListener)}, T::Void(),
               [](JavaInstance* self, const JavaArgs& a) {
                   static_cast<ListenerHolder*>(self)->Set(a.Get<std::shared_ptr<JavaProxy>>(0));
                   return JavaValue();
               });
    // The argument must be a long: passing an int does not match this signature and fails before
    // the body runs.
    cls.Method("initialize", {T::Long()}, T::Void(),
               [&device, &remote](JavaInstance* self, const JavaArgs& a) {
                   // The completion callback may run after the caller has let go of the object, so
                   // it takes shared ownership. This works because the object was created by
                   // make_shared in Singleton.
                   auto holder = std::static_pointer_cast<ListenerHolder>(self->shared_from_this());
                   remote.Initialize(a.Get<std::int64_t>(0), [&device, holder] {
                       // The listener is looked up when initialization completes, so one set after
                       // initialize was called still hears about it.
                       if (auto l = holder->Get())
                           device.Java().CallProxy(l, "InitializeSucceeded", {});
                   });
                   return JavaValue();
               });
    cls.Method("fetch", {}, T::Void(), [&device, &remote](JavaInstance* self, const JavaArgs&) {
        auto holder = std::static_pointer_cast<ListenerHolder>(self->shared_from_this());
        // Both outcomes end in one callback: `ok` true calls FetchSucceeded and false calls
        // FetchFailed. As with initialize, the listener is read at that moment, and none means the
        // outcome is dropped.
        remote.Fetch([&device, holder](bool ok) {
            if (auto l = holder->Get())
                device.Java().CallProxy(l, ok ? "FetchSucceeded" : "FetchFailed", {});
        });
        return JavaValue();
    });
    // Builds a new list with new entry objects on each call. Keys and values are copied, so a list
    // obtained earlier keeps its contents when a later fetch changes the active entries.
    cls.Method("getConfigEntries", {}, T::Object(ListClass),
               [&remote, &entryClass, &listClass](JavaInstance*, const JavaArgs&) {
                   std::vector<JavaValue> items;
                   for (auto& [key, value] : remote.ActiveEntries())
                       items.emplace_back(std::static_pointer_cast<JavaInstance>(
                           std::make_shared<RemoteConfigEntry>(entryClass, key, value)));
                   return JavaValue(std::static_pointer_cast<JavaInstance>(
                       std::make_shared<JavaList>(listClass, std::move(items))));
               });
}

void DefineAdvertisingId(JavaRuntime& rt, Device& device) {
    // The order is the limited flag, the id, then the error text. The call below must pass the
    // same three types in that order, or CallProxy rejects it.
    rt.DefineInterface(AdvertisingIdListener)
        .Callback("AdvertisingIdInfoReceived", {T::Boolean(), T::String(), T::String()});
    rt.DefineClass(AdvertisingIdClass)
        .Static("fetchAdvertisingIdInfo", {T::Object(AdvertisingIdListener)}, T::Void(),
                [&device](JavaInstance*, const JavaArgs& a) {
                    // The listener belongs to this one request and is kept alive by the closure
                    // until the answer arrives; nothing is stored on a wrapper object.
                    auto listener = a.Get<std::shared_ptr<JavaProxy>>(0);
                    device.AdvertisingId().Fetch(
                        [&device, listener](bool limited, std::string id, std::string error) {
                            // A null listener is accepted and the fetch still runs, but its answer
                            // goes nowhere.
                            if (listener)
                                device.Java().CallProxy(listener, "AdvertisingIdInfoReceived",
                                                        {limited, std::move(id), std::move(error)});
                        });
                    return JavaValue();
                });
}

void DefinePrivacyPopup(JavaRuntime& rt, Device& device) {
    auto& cls = rt.DefineClass(PrivacyPopupClass);
    cls.Static("ConfigureTosAndPrivacyPolicyPopup", {T::Boolean()}, T::Void(),
               [&device](JavaInstance*, const JavaArgs& a) {
                   device.Popup().Configure(a.Get<bool>(0));
                   return JavaValue();
               });
    // Eight String parameters in a row, so the signature cannot catch swapped texts. A call with
    // seven or nine arguments fails with NoSuchMethodError.
    cls.Static("ShowTosAndPrivacyPolicyPopup", std::vector<JavaType>(8, T::String()), T::Void(),
               [&device](JavaInstance*, const JavaArgs& a) {
                   // Positions 0 to 7 fill the argument of Show in order, and a null text arrives
                   // as "".
                   device.Popup().Show({a.Get<std::string>(0), a.Get<std::string>(1),
                                        a.Get<std::string>(2), a.Get<std::string>(3),
                                        a.Get<std::string>(4), a.Get<std::string>(5),
                                        a.Get<std::string>(6), a.Get<std::string>(7)});
                   return JavaValue();
               });
}

void DefineWebViewAds(JavaRuntime& rt, Device& device) {
    rt.DefineInterface(WebViewAdEventListener)
        .Callback("OnAdEventReceived", {T::String(), T::String(), T::String()});
    auto& ads = device.WebView();
    // Makes the SetAdEventListener body for one kind of ad. The returned lambda copies `kind` and
    // refers to the device's ads object, so it stays valid after this helper goes out of scope.
    auto listener = [&ads](WebViewAdKind kind) {
        return [&ads, kind](JavaInstance*, const JavaArgs& a) {
            // A null listener is passed on as an empty pointer.
            ads.SetAdEventListener(kind, a.Get<std::shared_ptr<JavaProxy>>(0));
            return JavaValue();
        };
    };
    // The three Show methods share this signature of three Strings, and the three listener setters
    // share the one after it.
    const std::vector<JavaType> show(3, T::String());
    const std::vector<JavaType> listens{T::Object(WebViewAdEventListener)};
    // Banners have hide and unload calls besides show; the interstitial and rewarded classes below
    // register just show and the listener setter.
    rt.DefineClass(WebViewBannerClass)
        .Static("SetAdEventListener", listens, T::Void(), listener(WebViewAdKind::Banner))
        .Static("ShowBanner", show, T::Void(),
                [&ads](JavaInstance*, const JavaArgs& a) {
                    ads.ShowBanner(a.Get<std::string>(0), a.Get<std::string>(1),
                                   a.Get<std::string>(2));
                    return JavaValue();
                })
        .Static("HideBanner", {}, T::Void(),
                [&ads](JavaInstance*, const JavaArgs&) {
                    ads.HideBanner();
                    return JavaValue();
                })
        .Static("UnloadBanner", {}, T::Void(), [&ads](JavaInstance*, const JavaArgs&) {
            ads.UnloadBanner();
            return JavaValue();
        });
    // The listener is stored under its own kind, so setting it here leaves the banner and rewarded
    // kinds to their own setters.
    rt.DefineClass(WebViewInterstitialClass)
        .Static("ShowInterstitial", show, T::Void(),
                [&ads](JavaInstance*, const JavaArgs& a) {
                    ads.ShowInterstitial(a.Get<std::string>(0), a.Get<std::string>(1),
                                         a.Get<std::string>(2));
                    return JavaValue();
                })
        .Static("SetAdEventListener", listens, T::Void(), listener(WebViewAdKind::Interstitial));
    rt.DefineClass(WebViewRewardedClass)
        .Static("ShowRewarded", show, T::Void(),
                [&ads](JavaInstance*, const JavaArgs& a) {
                    ads.ShowRewarded(a.Get<std::string>(0), a.Get<std::string>(1),
                                     a.Get<std::string>(2));
                    return JavaValue();
                })
        .Static("SetAdEventListener", listens, T::Void(), listener(WebViewAdKind::Rewarded));
}

void DefineBundle(JavaRuntime& rt) {
    auto& cls = rt.DefineClass(BundleClass);
    // Makes an empty bundle; the put methods below fill it, and logEvent turns it into JSON.
    cls.Constructor({}, [](const JavaClassDef& c, const JavaArgs&) {
        return std::static_pointer_cast<JavaInstance>(std::make_shared<JavaBundle>(c));
    });
    // Pairs each Java method name with the one value type it takes. putInt given a long finds no
    // match, and a null value is accepted by putString alone.
    const std::pair<const char*, JavaType> puts[] = {
        {"putString", T::String()}, {"putInt", T::Int()},       {"putLong", T::Long()},
        {"putFloat", T::Float()},   {"putDouble", T::Double()}, {"putBoolean", T::Boolean()}};
    for (const auto& [name, type] : puts)
        cls.Method(name, {T::String(), type}, T::Void(), [](JavaInstance* self, const JavaArgs& a) {
            // One body serves the six methods because the signature has already checked the kind.
            // Handing over a[1] whole keeps that kind, so an int is stored as an int and not as
            // text.
            static_cast<JavaBundle*>(self)->Put(a.Get<std::string>(0), a[1]);
            return JavaValue();
        });
}

void DefineLocale(JavaRuntime& rt, Device& device) {
    auto& cls = rt.DefineClass(LocaleClass);
    cls.Static("getDefault", {}, T::Object(LocaleClass),
               [&cls, &device](JavaInstance*, const JavaArgs&) {
                   // A device without a locale gives Java null, so callers must test the result
                   // before asking for its country or language.
                   if (!device.Settings().device.hasLocale) return JavaValue();
                   return JavaValue(std::static_pointer_cast<JavaInstance>(
                       std::make_shared<LocaleInstance>(cls, device.Settings().device)));
               });
    // Casts without a check, which relies on LocaleClass objects being made by getDefault alone.
    auto settings = [](JavaInstance* self) -> const DeviceSettings& {
        return static_cast<LocaleInstance*>(self)->Settings();
    };
    // Java's country is the `region` setting, the same field getCountryCode uses for its
    // three-letter form.
    cls.Method("getCountry", {}, T::String(), [settings](JavaInstance* self, const JavaArgs&) {
        return JavaValue(settings(self).region);
    });
    cls.Method("getLanguage", {}, T::String(), [settings](JavaInstance* self, const JavaArgs&) {
        return JavaValue(settings(self).language);
    });
}

// Starting an activity for an intent action, and the device country as ISO 3166-1 alpha-3.
void DefineDeviceUtilities(JavaRuntime& rt, Device& device) {
    // Nothing is launched: the call leaves a "startActivity" record with the action, which is how
    // its effect can be observed.
    rt.DefineClass(CurrentActivityClass)
        .Static("startActivity", {T::String()}, T::Void(),
                [&device](JavaInstance*, const JavaArgs& a) {
                    device.Record().Append("device", "startActivity",
                                           {{"action", a.Get<std::string>(0)}});
                    return JavaValue();
                });
    rt.DefineClass(NativeUtilitiesClass)
        .Static("getCountryCode", {}, T::String(), [&device](JavaInstance*, const JavaArgs&) {
            // ICU reads the country from a locale id, so the region is put behind "und", the tag
            // for an undetermined language. Region "US" becomes "und_US", which gives "USA".
            const std::string locale = "und_" + device.Settings().device.region;
            const char* alpha3 = uloc_getISO3Country(locale.c_str());
            // ICU gives an empty text for a region it does not know, and the caller gets that as
            // "" rather than null.
            return JavaValue(std::string(alpha3 ? alpha3 : ""));
        });
}

// A Java exception: its class and message.
class ThrowableInstance : public JavaInstance {
  public:
    ThrowableInstance(const JavaClassDef& cls, std::string message)
        : JavaInstance(cls), message_(std::move(message)) {}
    [[nodiscard]] const std::string& Message() const noexcept { return message_; }

  private:
    std::string message_;
};

// The main looper's thread and its default uncaught-exception handler: the handler records a
// fatal crash with the crash reporter and ends the application, as an uncaught exception does.
void DefineUncaughtExceptions(JavaRuntime& rt, Device& device) {
    auto& exception = rt.DefineClass("java.lang.Exception");
    // A null message is stored as "", so getMessage returns an empty text and not null.
    exception.Constructor({T::String()}, [](const JavaClassDef& c, const JavaArgs& a) {
        return std::static_pointer_cast<JavaInstance>(
            std::make_shared<ThrowableInstance>(c, a.Get<std::string>(0)));
    });
    exception.Method("getMessage", {}, T::String(), [](JavaInstance* self, const JavaArgs&) {
        return JavaValue(static_cast<ThrowableInstance*>(self)->Message());
    });
    auto& handler = rt.DefineClass("java.lang.Thread$UncaughtExceptionHandler");
    // The thread argument is part of the signature, but the body does not read it: the crash is
    // recorded for "main" in any case.
    handler.Method(
        "uncaughtException", {T::Object("java.lang.Thread"), T::Object()}, T::Void(),
        [&device](JavaInstance*, const JavaArgs& a) {
            auto thrown = a.Get<std::shared_ptr<JavaInstance>>(1);
            // The text starts with the class name, or java.lang.Throwable when null was thrown. An
            // exception made with the message "boom" becomes "java.lang.Exception: boom".
            std::string text = thrown ? thrown->Class().Name() : std::string("java.lang.Throwable");
            // The parameter is declared as a plain Object, so the value may be of another class;
            // the message is added only when there is one to read.
            if (auto* t = dynamic_cast<ThrowableInstance*>(thrown.get()))
                text += ": " + t->Message();
            // The crash is recorded and logged before the quit request, so both traces exist by
            // the time the application starts to shut down.
            device.Record().Append(CrashReportingSandbox::Vendor, "crash",
                                   {{"thread", "main"}, {"exception", text}, {"fatal", true}});
            device.GetEngine().Log().Error("FATAL EXCEPTION: main " + text);
            device.GetEngine().RequestQuit();
            return JavaValue();
        });
    // Defined after the handler and before the looper, because the lambdas capture references to
    // the classes they return. Calls run the other way: getMainLooper, getThread,
    // getUncaughtExceptionHandler, then uncaughtException.
    auto& thread = rt.DefineClass("java.lang.Thread");
    thread.Method("getName", {}, T::String(),
                  [](JavaInstance*, const JavaArgs&) { return JavaValue(std::string("main")); });
    thread.Method("getUncaughtExceptionHandler", {},
                  T::Object("java.lang.Thread$UncaughtExceptionHandler"),
                  [&handler](JavaInstance*, const JavaArgs&) {
                      // A new object per call. The handler has no state of its own, but two
                      // results are different objects and must not be compared by pointer.
                      return JavaValue(std::make_shared<JavaInstance>(handler));
                  });
    auto& looper = rt.DefineClass("android.os.Looper");
    looper.Static("getMainLooper", {}, T::Object("android.os.Looper"),
                  [&looper](JavaInstance*, const JavaArgs&) {
                      // Also new on each call, as is the thread below; the class is what links
                      // them to their methods.
                      return JavaValue(std::make_shared<JavaInstance>(looper));
                  });
    looper.Method("getThread", {}, T::Object("java.lang.Thread"),
                  [&thread](JavaInstance*, const JavaArgs&) {
                      return JavaValue(std::make_shared<JavaInstance>(thread));
                  });
}

// The current activity's package manager: a launch intent for every installed package of the
// sandbox, null for any other.
void DefinePackageManager(JavaRuntime& rt, Device& device) {
    auto& intent = rt.DefineClass(IntentClass);
    // Reads the field through the virtual GetField, so no cast to LaunchIntent is needed.
    intent.Method("getPackage", {}, T::String(),
                  [](JavaInstance* self, const JavaArgs&) { return self->GetField("package"); });
    auto& manager = rt.DefineClass(PackageManagerClass);
    manager.Method(
        "getLaunchIntentForPackage", {T::String()}, T::Object(IntentClass),
        [&device, &intent](JavaInstance*, const JavaArgs& a) {
            const std::string name = a.Get<std::string>(0);
            // The match is exact and case-sensitive, and the list is read from the settings at
            // call time, so later changes to the installed packages show up.
            for (const std::string& installed : device.Settings().device.installedPackages)
                if (installed == name)
                    return JavaValue(std::static_pointer_cast<JavaInstance>(
                        std::make_shared<LaunchIntent>(intent, name)));
            // The null result tells the caller that the package is not installed; no exception is
            // raised.
            return JavaValue();
        });
    auto& activity = rt.DefineClass(ActivityClass);
    // The activity and the package manager carry no data. They exist so that the usual chain
    // works: getCurrentActivity, getPackageManager, getLaunchIntentForPackage.
    activity.Method("getPackageManager", {}, T::Object(PackageManagerClass),
                    [&manager](JavaInstance*, const JavaArgs&) {
                        return JavaValue(std::make_shared<JavaInstance>(manager));
                    });
    // Defined last here because its lambda returns an object of the activity class, which must
    // already be registered.
    rt.DefineClass(ActivityBridgeClass)
        .Static("getCurrentActivity", {}, T::Object(ActivityClass),
                [&activity](JavaInstance*, const JavaArgs&) {
                    return JavaValue(std::make_shared<JavaInstance>(activity));
                });
}

}  // namespace

// The order of these calls is free: each function captures references just to classes it defines
// itself and names the others by text, as analytics does with the bundle class. Several take
// references to parts of the device at once, so the device must already have those parts when this
// runs.
void RegisterSimulatedClasses(JavaRuntime& runtime, Device& device) {
    DefineAnalytics(runtime, device);
    DefineCrashlytics(runtime, device);
    DefineRemoteConfig(runtime, device);
    DefineAdvertisingId(runtime, device);
    DefinePrivacyPopup(runtime, device);
    DefineWebViewAds(runtime, device);
    DefineBundle(runtime);
    DefineLocale(runtime, device);
    DefinePackageManager(runtime, device);
    DefineDeviceUtilities(runtime, device);
    DefineUncaughtExceptions(runtime, device);
}

}  // namespace platform::android
