/*
 * Asks Android through Java calls whether a package can be launched, and starts activities by
 * intent action. The component registers itself in the engine's state on creation and withdraws on
 * destruction. The two methods that call Java are static and touch no component state, so they
 * work without an instance. A std::exception from a Java call ends there as a logged warning and a
 * false result.
 */
#include "sdk/WhitelistMechanism.h"

#include <string>

#include "framework/config/EngineState.h"
#include "framework/logging/Log.h"
#include "platform/android/JavaObject.h"
#include "platform/android/SimulatedClasses.h"

namespace ravelin {

namespace {
constexpr const char* ActivityClass = "com.brindle.sdk.CurrentActivity";

struct WhitelistState {
    WhitelistMechanism* instance = nullptr;
};
}  // namespace

WhitelistMechanism* WhitelistMechanism::Instance() {
    return tessary::EngineState<WhitelistState>().instance;
}

void WhitelistMechanism::OnCreate() {
    tessary::EngineState<WhitelistState>().instance = this;
}

void WhitelistMechanism::OnDestroy() {
    WhitelistState& state = tessary::EngineState<WhitelistState>();
    // Clears the entry only if it is this component's own, so a newer one stays registered.
    if (state.instance == this) state.instance = nullptr;
}

bool WhitelistMechanism::IsFacebookAppInstalled() const {
    // The first package found ends the search.
    for (const char* package : FacebookPackages)
        if (IsPackageInstalled(package)) return true;
    return false;
}

bool WhitelistMechanism::IsPackageInstalled(std::string_view packageName) {
    try {
        namespace android = platform::android;
        const android::JavaObject activity =
            android::JavaClass(android::ActivityBridgeClass)
                .CallStatic<android::JavaObject>("getCurrentActivity");
        const android::JavaObject manager = activity.Call<android::JavaObject>("getPackageManager");
        // The package manager gives a null intent both for an absent package and for one with
        // nothing to launch, so both count as not installed.
        return !manager
                    .Call<android::JavaObject>("getLaunchIntentForPackage",
                                               std::string(packageName))
                    .IsNull();
    } catch (const std::exception& e) {
        tessary::Log::Warning(std::string("WhitelistMechanism :: ") + e.what());
        return false;
    }
}

bool WhitelistMechanism::StartActivity(std::string_view intentAction) {
    try {
        platform::android::JavaClass(ActivityClass)
            .CallStatic("startActivity", std::string(intentAction));
        return true;
    } catch (const std::exception& e) {
        tessary::Log::Warning(std::string("WhitelistMechanism :: StartActivity :: ") + e.what());
        return false;
    }
}

}  // namespace ravelin
