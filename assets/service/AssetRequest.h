#pragma once
// Asset requests: the base every load request shares (state, outcome, progress, the download
// serving it) and the bundle request. A request is used once; all of it runs on the main thread.
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "assets/service/AssetsRequestStatusCode.h"
#include "engine/events/CallbackList.h"

namespace engine {
class AssetBundle;
}

namespace tessary {

class AssetFileDownloadRequest;

class IAssetRequest {
  public:
    IAssetRequest() = default;
    IAssetRequest(const IAssetRequest&) = delete;
    IAssetRequest& operator=(const IAssetRequest&) = delete;
    virtual ~IAssetRequest() = default;

    [[nodiscard]] virtual AssetRequestState State() const = 0;
    [[nodiscard]] virtual bool IsDone() const = 0;
    [[nodiscard]] virtual bool IsSuccessful() const = 0;
    [[nodiscard]] virtual const std::string& Error() const = 0;
    virtual void SetError(std::string error) = 0;
    [[nodiscard]] virtual AssetsRequestStatusCode StatusCode() const = 0;
    virtual void SetStatusCode(AssetsRequestStatusCode statusCode) = 0;
    [[nodiscard]] virtual float Progress() const = 0;
    virtual void CancelDownload() = 0;
};

class AssetRequest : public IAssetRequest {
  public:
    [[nodiscard]] AssetRequestState State() const override { return state_; }
    void SetState(AssetRequestState state) { state_ = state; }
    [[nodiscard]] bool IsDone() const override { return isDone_; }
    [[nodiscard]] bool IsSuccessful() const override { return isSuccessful_; }
    [[nodiscard]] const std::string& Error() const override { return error_; }
    void SetError(std::string error) override { error_ = std::move(error); }
    [[nodiscard]] AssetsRequestStatusCode StatusCode() const override { return statusCode_; }
    void SetStatusCode(AssetsRequestStatusCode statusCode) override { statusCode_ = statusCode; }
    [[nodiscard]] float Progress() const override { return progress_; }
    virtual void SetProgress(float progress) { progress_ = progress; }

    // The download serving this request, when one was needed.
    [[nodiscard]] const std::shared_ptr<AssetFileDownloadRequest>& FileDownloadRequest() const {
        return fileDownloadRequest_;
    }
    void SetFileDownloadRequest(std::shared_ptr<AssetFileDownloadRequest> request) {
        fileDownloadRequest_ = std::move(request);
    }

    // Records the outcome (a failure without error text becomes UnknownError), logs it, sets
    // progress 1, IsDone and state Idle.
    virtual void Finish(bool success);
    // Only while downloading: cancels the download and finishes at once with
    // ClientClosedRequest; the download's own failure follows later.
    void CancelDownload() override;

    // The class name shown in errors.
    [[nodiscard]] virtual std::string_view TypeName() const { return "AssetRequest"; }

  private:
    AssetRequestState state_ = AssetRequestState::Idle;
    bool isDone_ = false;
    bool isSuccessful_ = false;
    std::string error_;
    AssetsRequestStatusCode statusCode_ = AssetsRequestStatusCode::Success;
    float progress_ = 0.0f;
    std::shared_ptr<AssetFileDownloadRequest> fileDownloadRequest_;
};

// A request that tells its handlers of every progress change and of its end (after progress
// 1); a cancellation while downloading ends it at once. `Self` is the request type handed over.
template <class Self>
class NotifyingAssetRequest : public AssetRequest {
  public:
    using Handler = std::function<void(Self&)>;

    // Adding and removing handlers may happen on any thread.
    [[nodiscard]] engine::ConcurrentCallbackList<Self&>& ProgressUpdated() {
        return progressUpdated_;
    }
    [[nodiscard]] engine::ConcurrentCallbackList<Self&>& Finished() { return finished_; }

    void SetProgress(float progress) override {
        AssetRequest::SetProgress(progress);
        progressUpdated_.Raise(static_cast<Self&>(*this));
    }
    void Finish(bool success) override {
        AssetRequest::Finish(success);
        finished_.Raise(static_cast<Self&>(*this));
    }
    void CancelDownload() override {
        const bool downloading = State() == AssetRequestState::Downloading;
        AssetRequest::CancelDownload();
        if (downloading) finished_.Raise(static_cast<Self&>(*this));
    }

  private:
    engine::ConcurrentCallbackList<Self&> progressUpdated_;
    engine::ConcurrentCallbackList<Self&> finished_;
};

// A request that ends with an asset bundle.
class BundleRequest final : public NotifyingAssetRequest<BundleRequest> {
  public:
    [[nodiscard]] const std::shared_ptr<engine::AssetBundle>& Bundle() const { return bundle_; }
    void SetBundle(std::shared_ptr<engine::AssetBundle> bundle) { bundle_ = std::move(bundle); }
    [[nodiscard]] std::string_view TypeName() const override { return "BundleRequest"; }

  private:
    std::shared_ptr<engine::AssetBundle> bundle_;
};

}  // namespace tessary
