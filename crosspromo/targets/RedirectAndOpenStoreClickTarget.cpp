/*
 * Requests the click tracking address with redirects off, reads where it points and opens that
 * destination, rewriting Google Play pages to the store app's address. Ads it does not handle, and
 * requests that fail, answer false so another target can take the click.
 */
#include "crosspromo/targets/RedirectAndOpenStoreClickTarget.h"

#include <exception>

#include "crosspromo/targets/TargetAddresses.h"
#include "framework/web/HttpClient.h"

namespace tessary {

RedirectAndOpenStoreClickTarget::RedirectAndOpenStoreClickTarget() = default;
RedirectAndOpenStoreClickTarget::~RedirectAndOpenStoreClickTarget() = default;

void RedirectAndOpenStoreClickTarget::Initialize() {
    client_ = std::make_shared<HttpClient>(false);
}

std::string RedirectAndOpenStoreClickTarget::StoreAddressFor(std::string_view destination) {
    if (HostOf(destination).find(GooglePlayHost) == std::string::npos)
        return std::string(destination);
    std::string address(StoreAppAddress);
    address.append(QueryOf(destination));
    return address;
}

Task<bool> RedirectAndOpenStoreClickTarget::ExecuteClick(AdUnit adUnit, DisplayedAdInfo adInfo) {
    (void)adUnit;
    if (!adInfo.alternativeClickUrl.empty() || adInfo.clickTrackingUrl.empty()) co_return false;
    // The target may go while the request runs: only locals after the first suspension.
    const std::shared_ptr<HttpClient> client = client_;
    // Before Initialize there is no client, and the click is declined instead of raising an error.
    if (!client) co_return false;
    try {
        HttpRequest request;
        request.url = adInfo.clickTrackingUrl;
        // With following off, the 302 itself comes back and its Location header can be read below.
        request.followRedirects = false;
        const HttpResponse response = co_await client->SendAsync(std::move(request));
        // Stays the destination for any status other than 302.
        std::string destination = adInfo.clickTrackingUrl;
        if (response.status == 302) {
            const std::optional<std::string> location = response.Header("Location");
            if (!location || location->empty()) co_return false;
            // A Location may be a bare path, which cannot be opened without the tracking address's
            // scheme and host.
            destination = ResolveLocation(adInfo.clickTrackingUrl, *location);
        }
        OpenAddress(StoreAddressFor(destination));
        co_return true;
    } catch (const TaskCancelled&) {
        // Cancellation must not turn into false, which would send the click on to another target.
        throw;
    } catch (const std::exception&) {
        co_return false;
    }
}

}  // namespace tessary
