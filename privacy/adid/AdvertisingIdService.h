#pragma once
// The platform-neutral half of the advertising-identifier service: shares one platform query
// among overlapping callers, caches the last answer whose status changed and announces changes.
// A platform implementation starts queries and hands every answer to OnAdvertisingIdInfoReceived
// on the main thread.
#include <memory>
#include <optional>
#include <string_view>

#include "framework/services/CoreService.h"
#include "privacy/adid/IAdvertisingIdService.h"

namespace tessary {

class AdvertisingIdService : public CoreService<IAdvertisingIdService> {
  public:
    static constexpr const char* FullName = "tessary.AdvertisingIdService";

    [[nodiscard]] engine::CallbackList<ConsentStatus>& ConsentStatusChanged() override {
        return consentStatusChanged_;
    }
    [[nodiscard]] Task<std::shared_ptr<const AdvertisingIdInfo>> GetAdvertisingIdInfoAsync()
        override;
    [[nodiscard]] ConsentStatus GetCachedConsentStatus() const override;

    // The cached record (null before the first answer).
    [[nodiscard]] std::shared_ptr<const AdvertisingIdInfo> CachedAdvertisingIdInfo() const {
        return cachedAdvertisingIdInfo_;
    }

    [[nodiscard]] static ServiceDeclaration Declaration() {
        return ServiceDeclaration::AbstractClass<AdvertisingIdService, IAdvertisingIdService>(
            FullName);
    }

  protected:
    void OnInitialize() override {}
    void OnDeinitialize() override {}

    // Starts a platform query; may throw (the caller of GetAdvertisingIdInfoAsync sees it).
    virtual void FetchAdvertisingIdInfo() = 0;
    // Every answer of the platform, on the main thread.
    void OnAdvertisingIdInfoReceived(std::shared_ptr<const AdvertisingIdInfo> info);
    // The class name used in the log lines.
    [[nodiscard]] virtual std::string_view TypeName() const { return FullName; }

  private:
    engine::CallbackList<ConsentStatus> consentStatusChanged_;
    bool awaitingNativeResponse_ = false;
    std::optional<TaskSource<std::shared_ptr<const AdvertisingIdInfo>>> taskCompletionSource_;
    std::shared_ptr<const AdvertisingIdInfo> cachedAdvertisingIdInfo_;
};

}  // namespace tessary
