/*
 * Names are kept here as compile-time strings, so every source that includes the header can use
 * the same spelling of a class. The constants are inline, which gives each one a single definition
 * however many sources include them. The one function declared here takes the Java runtime and the
 * device together.
 */
#pragma once
// The Java classes and listener interfaces of the simulated device, by name.
#include "platform/android/JavaRuntime.h"

namespace platform {
// Declared only, because a reference parameter needs no full type; includers are spared the
// device's own header.
class Device;
}

namespace platform::android {

// These are plain strings, so the compiler can't catch a misspelling; a name has to match its Java
// class in full, package included.
inline constexpr const char* AnalyticsClass = "com.brindle.sdk.firebase.core.Analytics";
inline constexpr const char* AnalyticsListener =
    "com.brindle.sdk.firebase.core.PellumProxyListener";
inline constexpr const char* CrashlyticsClass = "com.brindle.sdk.firebase.FCrashlytics";
inline constexpr const char* RemoteConfigClass =
    "com.tessary.firebase.remoteconfig.FirebaseRemoteConfigWrapper";
// Ends like AnalyticsListener and AdvertisingIdListener; only the package part tells the three
// apart.
inline constexpr const char* RemoteConfigListener =
    "com.tessary.firebase.remoteconfig.pellumproxy.PellumProxyListener";
inline constexpr const char* RemoteConfigEntryClass =
    "com.tessary.firebase.remoteconfig.RemoteConfigEntry";
inline constexpr const char* AdvertisingIdClass = "com.tessary.gaid.GoogleAdvertisingId";
inline constexpr const char* AdvertisingIdListener =
    "com.tessary.gaid.pellumproxy.PellumProxyListener";
inline constexpr const char* PrivacyPopupClass = "com.brindle.privacy.PrivacyPopup";
inline constexpr const char* WebViewBannerClass = "com.brindle.crosspromotion.WebViewBanner";
inline constexpr const char* WebViewInterstitialClass =
    "com.brindle.crosspromotion.WebViewInterstitial";
inline constexpr const char* WebViewRewardedClass = "com.brindle.crosspromotion.WebViewRewarded";
inline constexpr const char* WebViewAdEventListener =
    "com.brindle.crosspromotion.WebViewAdEventListener";
// The current activity, its package manager and the launch intents it answers.
inline constexpr const char* ActivityBridgeClass = "com.brindle.core.ActivityBridge";
inline constexpr const char* ActivityClass = "android.app.Activity";
inline constexpr const char* PackageManagerClass = "android.content.pm.PackageManager";
inline constexpr const char* IntentClass = "android.content.Intent";
inline constexpr const char* BundleClass = "android.os.Bundle";
inline constexpr const char* LocaleClass = "java.util.Locale";
inline constexpr const char* ListClass = "java.util.List";
// Starting an activity for an intent action; the device country.
inline constexpr const char* CurrentActivityClass = "com.brindle.sdk.CurrentActivity";
inline constexpr const char* NativeUtilitiesClass = "com.brindle.sdk.NativeUtilities";

// Takes references, so both objects must exist before the call.
void RegisterSimulatedClasses(JavaRuntime& runtime, Device& device);

}  // namespace platform::android
