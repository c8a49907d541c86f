#pragma once
// One download of one file into the asset cache: on success the file's metadata is written (the
// version, the content type and the extension chosen from it) and the file takes that
// extension; a failed download leaves neither file nor metadata. Notifications arrive on the
// main thread. A started request is kept alive by its engine until it has finished.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "assets/service/AssetsRequestStatusCode.h"

namespace tessary {

class FileDownloadRequest;

class IAssetFileDownloadRequest {
  public:
    IAssetFileDownloadRequest() = default;
    IAssetFileDownloadRequest(const IAssetFileDownloadRequest&) = delete;
    IAssetFileDownloadRequest& operator=(const IAssetFileDownloadRequest&) = delete;
    virtual ~IAssetFileDownloadRequest() = default;

    [[nodiscard]] virtual bool IsDone() const = 0;
    [[nodiscard]] virtual bool IsSuccessful() const = 0;
    [[nodiscard]] virtual AssetsRequestStatusCode StatusCode() const = 0;
    virtual void SetStatusCode(AssetsRequestStatusCode statusCode) = 0;
    [[nodiscard]] virtual std::string Error() const = 0;
    [[nodiscard]] virtual std::string DestinationPath() const = 0;
    [[nodiscard]] virtual const std::string& DownloadedFileLocation() const = 0;
    [[nodiscard]] virtual const std::string& FileUrl() const = 0;
};

class AssetFileDownloadRequest final
    : public IAssetFileDownloadRequest,
      public std::enable_shared_from_this<AssetFileDownloadRequest> {
  public:
    using ProgressCallback = std::function<void(float)>;
    // Null when there was no request to hand over (an empty URL).
    using DoneCallback = std::function<void(AssetFileDownloadRequest*)>;

    // `relativeSavePath` is relative to the persistent data directory.
    AssetFileDownloadRequest(std::string fileUrl, std::string relativeSavePath,
                             std::uint32_t version, int timeout);
    ~AssetFileDownloadRequest() override;

    [[nodiscard]] bool IsDone() const override { return isDone_; }
    [[nodiscard]] bool IsSuccessful() const override { return isSuccessful_; }
    [[nodiscard]] AssetsRequestStatusCode StatusCode() const override { return statusCode_; }
    void SetStatusCode(AssetsRequestStatusCode statusCode) override { statusCode_ = statusCode; }
    // The download's error text, or the one set by Fail.
    [[nodiscard]] std::string Error() const override;
    // The global path of the saved file.
    [[nodiscard]] std::string DestinationPath() const override;
    [[nodiscard]] const std::string& DownloadedFileLocation() const override {
        return downloadedFileLocation_;
    }
    [[nodiscard]] const std::string& FileUrl() const override { return fileUrl_; }
    [[nodiscard]] const std::string& RelativeSavePath() const noexcept { return relativeSavePath_; }
    [[nodiscard]] std::uint32_t Version() const noexcept { return version_; }
    [[nodiscard]] bool IsStarted() const noexcept { return started_; }

    void StartDownload(ProgressCallback downloadProgressChangedTo, DoneCallback downloadSucceeded,
                       DoneCallback downloadFailed);
    void StartDownload();
    void CancelDownload();

    // Sets IsDone, IsSuccessful and StatusCode (the translated status of the download).
    void Finish(bool success);
    // Finishes as failed with a status and text of its own (a request that never started).
    void Fail(AssetsRequestStatusCode statusCode, std::string error);

    // Drops the callbacks without calling them (the engine ends; destroying the download then
    // cancels it).
    void Abandon();

    // The underlying download (its client holds the response headers).
    [[nodiscard]] tessary::FileDownloadRequest& Download() { return *download_; }

  private:
    void OnSucceeded();
    void OnFailed();
    void Release();

    std::string fileUrl_;
    std::string relativeSavePath_;
    std::uint32_t version_;
    std::unique_ptr<tessary::FileDownloadRequest> download_;
    bool started_ = false;
    bool isDone_ = false;
    bool isSuccessful_ = false;
    AssetsRequestStatusCode statusCode_ = AssetsRequestStatusCode::Success;
    std::string ownError_;
    std::string downloadedFileLocation_;
    DoneCallback succeeded_;
    DoneCallback failed_;
};

}  // namespace tessary
