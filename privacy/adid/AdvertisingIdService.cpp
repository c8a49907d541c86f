#include "privacy/adid/AdvertisingIdService.h"

#include "framework/logging/Log.h"

namespace tessary {

Task<std::shared_ptr<const AdvertisingIdInfo>> AdvertisingIdService::GetAdvertisingIdInfoAsync() {
    Log::InfoFormat("{0}::GetAdvertisingIdInfo", TypeName());
    if (awaitingNativeResponse_ && taskCompletionSource_) return taskCompletionSource_->GetTask();
    awaitingNativeResponse_ = true;
    taskCompletionSource_.emplace();
    Task<std::shared_ptr<const AdvertisingIdInfo>> pending = taskCompletionSource_->GetTask();
    try {
        FetchAdvertisingIdInfo();
    } catch (...) {
        // The query stays pending: later callers join it.
        return Task<std::shared_ptr<const AdvertisingIdInfo>>::FromException(
            std::current_exception());
    }
    return pending;
}

ConsentStatus AdvertisingIdService::GetCachedConsentStatus() const {
    return cachedAdvertisingIdInfo_ ? cachedAdvertisingIdInfo_->ConsentStatus
                                    : ConsentStatus::Unknown;
}

void AdvertisingIdService::OnAdvertisingIdInfoReceived(
    std::shared_ptr<const AdvertisingIdInfo> info) {
    if (!info) return;
    Log::InfoFormat(
        "{0}::OnAdvertisingIdInfoReceived AdvertisingIdInfo.ConsentStatus: {1} "
        "AdvertisingIdInfo.Id: {2}",
        TypeName(), ToString(info->ConsentStatus), info->Id.value_or(""));
    // The cache and the flag are settled before the callers resume (they may resume at once, on
    // this thread), so that they read the new answer and may start a new query.
    const bool changed =
        !cachedAdvertisingIdInfo_ || cachedAdvertisingIdInfo_->ConsentStatus != info->ConsentStatus;
    if (changed) cachedAdvertisingIdInfo_ = info;
    awaitingNativeResponse_ = false;
    if (taskCompletionSource_) static_cast<void>(taskCompletionSource_->TrySetResult(info));
    if (changed) consentStatusChanged_.Raise(info->ConsentStatus);
}

}  // namespace tessary
