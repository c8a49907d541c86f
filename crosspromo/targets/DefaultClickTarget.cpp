/*
 * Answers a click by opening an address through the engine. Without an alternative address the
 * tracking address itself is opened and no HTTP client is needed. With one, the client made by
 * Initialize requests the tracking address while the alternative opens, so Initialize must have
 * run before.
 */
#include "crosspromo/targets/DefaultClickTarget.h"

#include <stdexcept>

#include "crosspromo/targets/TargetAddresses.h"
#include "framework/web/HttpClient.h"

namespace tessary {

DefaultClickTarget::DefaultClickTarget() = default;
DefaultClickTarget::~DefaultClickTarget() = default;

void DefaultClickTarget::Initialize() {
    client_ = std::make_shared<HttpClient>(true);
}

Task<bool> DefaultClickTarget::ExecuteClick(AdUnit adUnit, DisplayedAdInfo adInfo) {
    (void)adUnit;
    if (adInfo.alternativeClickUrl.empty()) {
        if (adInfo.clickTrackingUrl.empty()) co_return false;
        OpenAddress(adInfo.clickTrackingUrl);
        co_return true;
    }
    // The local copy keeps the client alive until the awaited request has ended.
    const std::shared_ptr<HttpClient> client = client_;
    if (!client) throw std::logic_error("DefaultClickTarget is not initialized.");
    // Checked before the request and the opening, so a bad tracking address has no partial effect.
    if (!IsWebAddress(adInfo.clickTrackingUrl))
        throw std::invalid_argument("Cannot request the click tracking address '" +
                                    adInfo.clickTrackingUrl + "'.");
    HttpRequest request;
    request.url = adInfo.clickTrackingUrl;
    request.followRedirects = true;
    const Task<HttpResponse> tracking = client->SendAsync(std::move(request));
    // Opened before the await, so the user does not wait for the tracking answer.
    OpenAddress(adInfo.alternativeClickUrl);
    (void)co_await tracking;
    co_return true;
}

}  // namespace tessary
