#pragma once
// The advertising-identifier service on Android: "com.tessary.gaid.GoogleAdvertisingId" answers
// each query through a listener; limit-ad-tracking on reads Denied, off Granted.
#include <string_view>

#include "platform/android/JavaObject.h"
#include "privacy/adid/AdvertisingIdService.h"

namespace tessary {

class AndroidAdvertisingIdService final : public AdvertisingIdService {
  public:
    static constexpr const char* FullName = "tessary.AndroidAdvertisingIdService";
    static constexpr const char* JavaClassName = "com.tessary.gaid.GoogleAdvertisingId";

    [[nodiscard]] static ServiceDeclaration Declaration() {
        return ServiceDeclaration::Class<AndroidAdvertisingIdService, IAdvertisingIdService>(
            FullName);
    }

    // The record for one platform answer.
    [[nodiscard]] static AdvertisingIdInfo InfoFrom(bool isLimitAdTrackingEnabled, std::string id,
                                                    std::string errorMessage);

  protected:
    void FetchAdvertisingIdInfo() override;
    [[nodiscard]] std::string_view TypeName() const override { return FullName; }

  private:
    friend class AndroidAdvertisingIdNativeProxy;
    void Receive(std::shared_ptr<const AdvertisingIdInfo> info) {
        OnAdvertisingIdInfoReceived(std::move(info));
    }
};

// The listener of one query. The platform calls it on its own thread; the answer reaches the
// registered service on the main thread, and is dropped when none is registered then.
class AndroidAdvertisingIdNativeProxy final : public platform::android::JavaProxy {
  public:
    static constexpr const char* FullName = "tessary.AndroidAdvertisingIdNativeProxy";
    static constexpr const char* InterfaceName = "com.tessary.gaid.pellumproxy.PellumProxyListener";

    AndroidAdvertisingIdNativeProxy();
};

}  // namespace tessary
