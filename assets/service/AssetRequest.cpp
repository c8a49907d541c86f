/*
 * Ends asset requests, either with the outcome of the work or by cancelling the download. Both
 * ways store the outcome before raising progress to 1, and only then mark the request done and
 * idle.
 */
#include "assets/service/AssetRequest.h"

#include "assets/service/AssetFileDownloadRequest.h"
#include "framework/logging/Log.h"

namespace tessary {

void AssetRequest::Finish(bool success) {
    if (success) {
        isSuccessful_ = true;
        Log::Info("Asset request has been completed.");
    } else {
        isSuccessful_ = false;
        // A failure needs its text set beforehand: with an empty error, a status set earlier is
        // overwritten by UnknownError.
        if (error_.empty()) {
            statusCode_ = AssetsRequestStatusCode::UnknownError;
            error_ = "Unknown texture request error.";
            Log::Error("Asset request finished with an unknown error.");
        } else {
            Log::ErrorFormat("Asset request finished with an error: \"{0}\".", error_);
        }
    }
    // SetProgress is virtual and may run handlers; they already see the final result, but IsDone
    // is still false.
    SetProgress(1.0f);
    isDone_ = true;
    state_ = AssetRequestState::Idle;
}

void AssetRequest::CancelDownload() {
    if (state_ != AssetRequestState::Downloading) {
        Log::Warning("Cannot cancel request which is currently not downloading file.");
        return;
    }
    if (fileDownloadRequest_) fileDownloadRequest_->CancelDownload();
    isSuccessful_ = false;
    statusCode_ = AssetsRequestStatusCode::ClientClosedRequest;
    error_ = std::string(GetMessage(AssetsRequestStatusCode::ClientClosedRequest));
    SetProgress(1.0f);
    isDone_ = true;
    state_ = AssetRequestState::Idle;
}

}  // namespace tessary
