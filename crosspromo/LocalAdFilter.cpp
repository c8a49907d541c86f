/*
 * Asks Android's package manager, reached through the current activity, for a launch intent of the
 * promoted package and allows the ad when there is none.
 */
#include "crosspromo/LocalAdFilter.h"

#include <exception>

#include "platform/android/JavaObject.h"
#include "platform/android/SimulatedClasses.h"

namespace tessary {

bool LocalAdFilter::CanShowAd(const AdFilterArgs& args) {
    namespace android = platform::android;
    try {
        const android::JavaObject activity =
            android::JavaClass(android::ActivityBridgeClass)
                .CallStatic<android::JavaObject>("getCurrentActivity");
        const android::JavaObject packageManager =
            activity.Call<android::JavaObject>("getPackageManager");
        const android::JavaObject launchIntent =
            packageManager.Call<android::JavaObject>("getLaunchIntentForPackage", args.bundleId);
        return launchIntent.IsNull();
    } catch (const std::exception&) {
        // A query that throws tells nothing about the package, so the ad stays allowed.
        return true;
    }
}

}  // namespace tessary
