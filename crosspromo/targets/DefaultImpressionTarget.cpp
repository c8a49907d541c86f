/*
 * Reports an impression by a GET to the ad's tracking address, retrying in a loop until a success
 * status arrives or the attempts run out. Failed attempts are logged and lead straight to the next
 * one, while cancellation ends the task at once.
 */
#include "crosspromo/targets/DefaultImpressionTarget.h"

#include <exception>
#include <string>

#include "framework/logging/Log.h"
#include "framework/web/HttpClient.h"

namespace tessary {

DefaultImpressionTarget::DefaultImpressionTarget() : client_(std::make_shared<HttpClient>()) {}
DefaultImpressionTarget::~DefaultImpressionTarget() = default;

Task<bool> DefaultImpressionTarget::ExecuteImpression(AdUnit adUnit, DisplayedAdInfo adInfo) {
    (void)adUnit;
    if (adInfo.impressionTrackingUrl.empty()) co_return false;
    // The target may go while a request runs: only locals after the first suspension.
    const std::shared_ptr<HttpClient> client = client_;
    // With two failures and then a success, attempts 1 and 2 each log a warning and attempt 3
    // answers true.
    for (int attempt = 1; attempt <= MaxAttempts; ++attempt) {
        bool succeeded = false;
        try {
            const HttpResponse response = co_await client->GetAsync(adInfo.impressionTrackingUrl);
            // An answer with a non-success status throws nothing here, yet counts as a failed
            // attempt.
            succeeded = response.IsSuccess();
        } catch (const TaskCancelled&) {
            // Passed on ahead of the general handler, so a cancelled task is not retried.
            throw;
        } catch (const HttpRequestError&) {
            // A failed attempt.
        } catch (const std::exception& error) {
            Log::Warning(std::string("[cp] Unexpected exception when sending impression.\n") +
                         error.what());
        }
        if (succeeded) co_return true;
        // The 3 in the text is written out; keep it in step with MaxAttempts.
        Log::WarningFormat("[cp] Can't execute impression request on attempt {0} of 3.", attempt);
    }
    co_return false;
}

}  // namespace tessary
