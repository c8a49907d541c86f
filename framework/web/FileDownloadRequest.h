#pragma once
// Downloads one file over HTTP(S) to a path on the device. The transfer runs on the thread pool
// (ThreadUtility); progress, success and failure are reported through callback lists, on the
// transfer thread or on the main thread. A transfer that receives nothing for the client's
// time-out is cancelled as Timeout. The file is written next to the destination under a
// temporary name and renamed into place only when the whole body has arrived, so a failed,
// cancelled or truncated download never leaves a file under the destination name.
//
// A request is used once. Destroying it cancels a running transfer; no handler runs after that.
#include <memory>
#include <string>
#include <string_view>

#include "engine/events/CallbackList.h"
#include "framework/config/TargetDirectory.h"
#include "framework/web/DownloadWebClient.h"
#include "framework/web/FileDownloaderStatusCode.h"

namespace tessary {

namespace detail {
struct FileDownloadState;
}

class FileDownloadRequest {
  public:
    // An absolute destination path. A time-out of 0 or less keeps the client's default.
    FileDownloadRequest(std::string fileUrl, std::string destinationPath, int timeout = 0);
    // A destination relative to a target directory.
    FileDownloadRequest(std::string fileUrl, std::string_view destinationPath,
                        TargetDirectory targetDirectory, int timeout = 0);
    // Saves under the file name of the URL's path in the target directory.
    FileDownloadRequest(std::string fileUrl, TargetDirectory targetDirectory, int timeout = 0);
    ~FileDownloadRequest();
    FileDownloadRequest(const FileDownloadRequest&) = delete;
    FileDownloadRequest& operator=(const FileDownloadRequest&) = delete;

    // Fails at once when the destination exists and may not be replaced; otherwise creates the
    // destination's directory and queues the transfer. Throws std::logic_error when called a
    // second time, std::filesystem::filesystem_error when the directory cannot be made for a
    // reason other than a full disk.
    void StartDownload();
    // Cancels the transfer: it fails with WebRequestCanceled unless it has already finished.
    // Takes effect at once, also while the transfer waits for data or is still queued.
    void CancelDownload();

    [[nodiscard]] const std::string& FileUrl() const noexcept;
    [[nodiscard]] const std::string& DestinationPath() const noexcept;
    [[nodiscard]] DownloadWebClient& Client() noexcept;
    [[nodiscard]] const DownloadWebClient& Client() const noexcept;

    // Set before StartDownload.
    [[nodiscard]] bool OverwriteIfExists() const noexcept;
    void SetOverwriteIfExists(bool overwrite) noexcept;
    [[nodiscard]] bool DispatchEventsInMainThread() const noexcept;
    void SetDispatchEventsInMainThread(bool dispatch) noexcept;
    // The initial DispatchEventsInMainThread of new requests (false unless set).
    [[nodiscard]] static bool DispatchEventsToMainThreadByDefault() noexcept;
    static void SetDispatchEventsToMainThreadByDefault(bool dispatch) noexcept;

    // 0..1, the last whole percentage reported.
    [[nodiscard]] float DownloadProgress() const noexcept;
    // Set when the request has finished, either way; Error and StatusCode are final then.
    [[nodiscard]] bool Completed() const noexcept;
    [[nodiscard]] std::string Error() const;
    [[nodiscard]] FileDownloaderStatusCode StatusCode() const noexcept;

    // Raised, in this order, when the whole percentage changes (and once at the first data).
    [[nodiscard]] engine::ConcurrentCallbackList<>& DownloadProgressChanged() noexcept;
    [[nodiscard]] engine::ConcurrentCallbackList<float>& DownloadProgressChangedTo() noexcept;
    // Raised once at the end: Succeded or Failed, then Executed.
    [[nodiscard]] engine::ConcurrentCallbackList<>& Succeded() noexcept;
    [[nodiscard]] engine::ConcurrentCallbackList<>& Failed() noexcept;
    [[nodiscard]] engine::ConcurrentCallbackList<>& Executed() noexcept;

  private:
    std::shared_ptr<detail::FileDownloadState> state_;
};

}  // namespace tessary
