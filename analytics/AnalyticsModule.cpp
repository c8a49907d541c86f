/*
 * Puts the analytics interfaces and their implementing classes into one service table and tells
 * FirebaseWrapper how to make the Android implementation.
 */
#include "analytics/AnalyticsModule.h"

#include <mutex>

#include "analytics/AndroidFirebase.h"
#include "analytics/AndroidFirebaseCrashlyticsService.h"
#include "analytics/FirebaseService.h"
#include "analytics/facebook/FacebookService.h"
#include "framework/services/ServiceTable.h"
#include "privacy/PrivacyModule.h"

namespace tessary {

void RegisterAnalyticsModule() {
    RegisterPrivacyModule();
    static std::once_flag once;
    // Concurrent callers wait here until the registration is complete.
    std::call_once(once, [] {
        ServiceTable module("tessary_analytics");
        module.Add<IFirebaseService>()
            .Add<FirebaseService>()
            .Add<IFirebaseCrashlyticsService>()
            .Add<AndroidFirebaseCrashlyticsService>()
            .Add<IFacebookService>()
            .Add<FacebookService>();
        ServiceTable::RegisterModule(module);
        // Only the factory is stored; the object is made when FirebaseService first asks for it.
        FirebaseWrapper::Register(AndroidFirebase::FullName,
                                  [] { return std::make_shared<AndroidFirebase>(); });
    });
}

}  // namespace tessary
