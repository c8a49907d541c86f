/*
 * Carries an advertising-identifier query to Java and its answer back to the main thread.
 * FetchAdvertisingIdInfo hands a new proxy to the Java class; the proxy's handler copies the
 * arguments, switches threads, looks the service up and passes it a record. The proxy keeps no
 * pointer to the service, so a late answer cannot reach a destroyed one. The GUID generator of the
 * configuration node is defined here too.
 */
#include "privacy/adid/AndroidAdvertisingIdService.h"

#include <random>

#include "framework/logging/Log.h"
#include "framework/services/Core.h"
#include "framework/threading/ThreadUtility.h"
#include "privacy/adid/AdvertisingIdConfigNode.h"

namespace tessary {

namespace android = platform::android;

std::string AdvertisingIdConfigNode::NewGuid() {
    std::random_device device;
    std::mt19937_64 random((static_cast<std::uint64_t>(device()) << 32) ^ device());
    std::uniform_int_distribution<int> nibble(0, 15);
    static constexpr char Hex[] = "0123456789abcdef";
    std::string guid;
    for (int i = 0; i < 32; ++i) {
        // Hyphens go in before digits 8, 12, 16 and 20, which gives groups of 8-4-4-4-12: 32
        // digits and 4 hyphens.
        if (i == 8 || i == 12 || i == 16 || i == 20) guid += '-';
        int value = nibble(random);
        if (i == 12) value = 4;                // version 4
        // Keeps the two low bits and forces the high ones to binary 10, so the digit is 8, 9, a or
        // b. A drawn 7 becomes 8 | 3, which is b.
        if (i == 16) value = 8 | (value & 3);  // RFC 4122 variant
        guid += Hex[value];
    }
    return guid;
}

AdvertisingIdInfo AndroidAdvertisingIdService::InfoFrom(bool isLimitAdTrackingEnabled,
                                                        std::string id, std::string errorMessage) {
    AdvertisingIdInfo info;
    info.IsSupported = true;
    info.Id = std::move(id);
    info.ConsentStatus = isLimitAdTrackingEnabled ? ConsentStatus::Denied : ConsentStatus::Granted;
    info.ErrorMessage = std::move(errorMessage);
    return info;
}

void AndroidAdvertisingIdService::FetchAdvertisingIdInfo() {
    Log::InfoFormat("{0}::FetchAdvertisingIdInfo", FullName);
    // The handle is released when it goes out of scope, also when the call throws.
    const android::JavaClass gaid(JavaClassName);
    gaid.CallStatic("fetchAdvertisingIdInfo", std::make_shared<AndroidAdvertisingIdNativeProxy>());
}

AndroidAdvertisingIdNativeProxy::AndroidAdvertisingIdNativeProxy()
    : android::JavaProxy(InterfaceName) {
    Implement("AdvertisingIdInfoReceived", [](const android::JavaArgs& args) {
        // The arguments are copied out here, because the task below runs later and must own what
        // it uses.
        const bool limited = args.Get<bool>(0);
        std::string id = args.Get<std::string>(1);
        std::string error = args.Get<std::string>(2);
        // On the platform thread: the answer crosses to the main thread before it is logged or
        // reaches the service.
        ThreadUtility::ExecuteOnMainThread([limited, id = std::move(id),
                                            error = std::move(error)]() mutable {
            // Logged before the strings are moved into the record.
            Log::InfoFormat(
                "{0}::AdvertisingIdInfoReceived isLimitAdTrackingEnabled: {1} id: {2} "
                "errorMessage: {3}",
                FullName, limited ? "True" : "False", id, error);
            // The cast also gives null when another implementation is registered, and the answer
            // is then dropped.
            auto* service = dynamic_cast<AndroidAdvertisingIdService*>(
                Core::GetService<IAdvertisingIdService>());
            if (service == nullptr || !service->IsInitialized()) return;
            service->Receive(std::make_shared<const AdvertisingIdInfo>(
                AndroidAdvertisingIdService::InfoFrom(limited, std::move(id), std::move(error))));
        });
    });
}

}  // namespace tessary
