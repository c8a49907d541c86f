/*
 * Downloads a URL to a file on a pool thread and reports progress and the ending through callback
 * lists. StartDownload makes the checks that need no network, then queues RunTransfer, which
 * shares ownership of the state and so can outlive the request object. The body goes from the
 * libcurl callbacks through a memory buffer into a temporary file, which is renamed to the
 * destination once the transfer has succeeded. The result travels back as an Ending value, and
 * Conclude turns it into status, error text and events. A request can also end inside
 * StartDownload, so handlers and flags belong before that call.
 */
#include "framework/web/FileDownloadRequest.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <exception>
#include <filesystem>
#include <mutex>
#include <stdexcept>
#include <system_error>
#include <utility>

#include "framework/config/FileUtility.h"
#include "framework/logging/Log.h"
#include "framework/threading/ExceptionText.h"
#include "framework/threading/ThreadUtility.h"
#include "framework/web/CurlTransfer.h"
#include "framework/web/NetworkActivity.h"

namespace tessary {

namespace detail {

// Owned jointly by the request object and the queued work, so it lives until the last of them lets
// go. Several threads use it at once, hence the atomics and the mutex for the error text; the URL
// and the destination are const and need neither.
struct FileDownloadState {
    FileDownloadState(std::string url, std::string destination, int timeout)
        : fileUrl(std::move(url)), destinationPath(std::move(destination)), client(timeout) {}

    const std::string fileUrl;
    const std::string destinationPath;
    // Set when the destination could not be derived from the URL (no file name in its path).
    std::string invalidDestination;
    DownloadWebClient client;

    std::atomic<bool> overwriteIfExists{false};
    std::atomic<bool> dispatchEventsInMainThread{false};
    std::atomic<float> downloadProgress{0.0f};
    std::atomic<bool> completed{false};
    std::atomic<FileDownloaderStatusCode> statusCode{FileDownloaderStatusCode::Success};
    mutable std::mutex errorMutex;
    std::string error;

    std::atomic<bool> started{false};
    // Cancellation, which also wakes the running transfer.
    CurlCancel cancel;
    // The owning request is gone: nothing more is raised.
    std::atomic<bool> abandoned{false};

    // Handlers run on the pool thread, on the thread that called StartDownload when the request
    // ends there, or on the main thread when dispatching is on.
    engine::ConcurrentCallbackList<float> downloadProgressChangedTo;
    engine::ConcurrentCallbackList<> downloadProgressChanged;
    engine::ConcurrentCallbackList<> succeded;
    engine::ConcurrentCallbackList<> failed;
    engine::ConcurrentCallbackList<> executed;
};

}  // namespace detail

namespace {

using State = detail::FileDownloadState;
using namespace detail;
using Clock = std::chrono::steady_clock;

constexpr const char* DiskFullLog = "Can't start download, because disk is full";
constexpr const char* DiskFullText = "There is no space on the disk to download the file";
// Larger than libcurl's default: fewer callbacks and writes per megabyte.
constexpr long TransferBufferSize = 512 * 1024;
// The body is gathered up to this much before it is written: a typical creative takes one write
// instead of one per piece received.
constexpr std::size_t WriteChunkSize = 256 * 1024;

std::atomic<bool> gDispatchToMainThreadByDefault{false};

// A used-up quota (EDQUOT) counts as a full disk, so both end with the same status and text.
bool IsDiskFull(int error) noexcept {
    return error == ENOSPC || error == EDQUOT;
}

// Calls `raise` at once, or on the main thread when the request dispatches there.
template <class F>
void Notify(const std::shared_ptr<State>& state, F&& raise) {
    if (state->abandoned.load(std::memory_order_acquire)) return;
    if (!state->dispatchEventsInMainThread.load(std::memory_order_relaxed)) {
        raise(*state);
        return;
    }
    // The lambda copies the shared pointer, which keeps the state alive until the queued call has
    // run.
    ThreadUtility::ExecuteOnMainThread([state, raise = std::forward<F>(raise)] {
        // The request may be destroyed between queueing and running, so the flag is read again
        // here.
        if (!state->abandoned.load(std::memory_order_acquire)) raise(*state);
    });
}

void FailRequest(const std::shared_ptr<State>& state, std::string errorMessage,
                 FileDownloaderStatusCode statusCode) {
    // A failure must not carry the Success code. This matters where the code is derived from an
    // HTTP status, such as a 200 whose connection broke during the body.
    if (statusCode == FileDownloaderStatusCode::Success)
        statusCode = FileDownloaderStatusCode::UnknownError;
    {
        std::lock_guard lock(state->errorMutex);
        state->error = std::move(errorMessage);
    }
    state->statusCode.store(statusCode, std::memory_order_relaxed);
    // Stored after the error and the status, with release: a thread that reads true through
    // Completed() also sees both. The events come last, so a handler finds the final values.
    state->completed.store(true, std::memory_order_release);
    Notify(state, [](State& s) {
        s.failed.Raise();
        s.executed.Raise();
    });
}

// Keeps the order of FailRequest: status, then completed, then the events.
void Succeed(const std::shared_ptr<State>& state) {
    state->statusCode.store(FileDownloaderStatusCode::Success, std::memory_order_relaxed);
    state->completed.store(true, std::memory_order_release);
    Notify(state, [](State& s) {
        s.succeded.Raise();
        s.executed.Raise();
    });
}

// How a request ends; raised only once the transfer has cleaned up after itself.
struct Ending {
    bool succeeded = false;
    FileDownloaderStatusCode statusCode = FileDownloaderStatusCode::Success;
    std::string error;
    bool diskFull = false;
};

Ending Success() {
    return Ending{true, FileDownloaderStatusCode::Success, {}, false};
}

Ending Failure(std::string error, FileDownloaderStatusCode statusCode) {
    return Ending{false, statusCode, std::move(error), false};
}

Ending DiskFull() {
    return Ending{false, FileDownloaderStatusCode::NoSpaceOnDisk, DiskFullText, true};
}

// Takes an errno value. A full disk is split off first because it has its own status and is also
// logged by Conclude.
Ending IoFailure(int error) {
    if (IsDiskFull(error)) return DiskFull();
    return Failure("Unhandled IO exception during file download.\n" +
                       std::system_category().message(error) + " ",
                   FileDownloaderStatusCode::FileSaveFailed);
}

Ending Cancelled() {
    return Failure("Request has been cancelled.", FileDownloaderStatusCode::WebRequestCanceled);
}

Ending TimedOut() {
    return Failure(std::string(GetMessage(FileDownloaderStatusCode::Timeout)),
                   FileDownloaderStatusCode::Timeout);
}

// Runs on the pool thread for a transfer, and on the caller's thread for a request that
// StartDownload turns down.
void Conclude(const std::shared_ptr<State>& state, Ending ending) {
    if (ending.diskFull) Log::Error(DiskFullLog);
    if (ending.succeeded)
        Succeed(state);
    else
        FailRequest(state, std::move(ending.error), ending.statusCode);
}

std::string AlreadyExistsText(const std::string& path) {
    return "Destination target file (" + path +
           ") exists. Set OverwriteIfExists to true, if you want to enable file overwrites.";
}

// The last segment of the URL's path, undecoded; empty when the URL does not parse or its path
// ends without a file name.
std::string FileNameOfUrl(const std::string& url) {
    // A constructor calls this function, so it may be the first use of libcurl in the process.
    EnsureCurl();
    CURLU* parsed = curl_url();
    if (!parsed) return {};
    std::string name;
    char* path = nullptr;
    if (curl_url_set(parsed, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK &&
        curl_url_get(parsed, CURLUPART_PATH, &path, 0) == CURLUE_OK && path) {
        const std::string_view whole(path);
        // In "/a/b.png" the last slash is at 2, so the name is "b.png". A path that ends in a
        // slash gives an empty name. Without a slash, npos + 1 wraps to 0 and the whole path is
        // taken.
        name = std::string(whole.substr(whole.rfind('/') + 1));
    }
    // curl_url_get allocates the path separately from the URL handle, so both are released. A null
    // path is accepted.
    curl_free(path);
    curl_url_cleanup(parsed);
    // As file names these would stand for directories, so they count as no name.
    if (name == "." || name == "..") name.clear();
    return name;
}

// A temporary file beside the destination, removed unless released.
class TemporaryFile {
  public:
    explicit TemporaryFile(const std::filesystem::path& destination) {
        // For "/d/a.png" the pattern is "/d/.a.png.part-XXXXXX". Staying in the destination's
        // directory lets MoveTo use a plain rename, which does not work across file systems.
        // mkostemp replaces the X characters in place, hence the mutable string.
        std::string pattern =
            (destination.parent_path() / ("." + destination.filename().string() + ".part-XXXXXX"))
                .string();
        fd_ = mkostemp(pattern.data(), O_CLOEXEC);
        if (fd_ < 0) {
            // errno is copied before another call can change it. path_ stays empty, so the
            // destructor has nothing to unlink.
            error_ = errno;
            return;
        }
        path_ = std::move(pattern);
    }
    // The two members tell what is left to undo: Close sets fd_ to -1 and a successful MoveTo
    // empties path_, so the moved file is not unlinked.
    ~TemporaryFile() {
        if (fd_ >= 0) ::close(fd_);
        if (!path_.empty()) ::unlink(path_.c_str());
    }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    [[nodiscard]] bool IsOpen() const noexcept { return fd_ >= 0; }
    [[nodiscard]] int OpenError() const noexcept { return error_; }
    [[nodiscard]] const std::string& Path() const noexcept { return path_; }

    // Writes all of `data`; the error number on failure, else 0.
    [[nodiscard]] int Write(const char* data, std::size_t size) noexcept {
        while (size > 0) {
            const ssize_t written = ::write(fd_, data, size);
            // A call interrupted by a signal is repeated. A short write is no error: if 300 of
            // 1000 bytes were stored, the next turn offers the other 700.
            if (written < 0) {
                if (errno == EINTR) continue;
                return errno;
            }
            data += written;
            size -= static_cast<std::size_t>(written);
        }
        return 0;
    }
    // Drops what was written (the body of a response that was not the file).
    [[nodiscard]] int Clear() noexcept {
        // Truncating does not move the file offset. Without the seek the next write would leave a
        // gap of zeros at the start.
        if (::ftruncate(fd_, 0) != 0 || ::lseek(fd_, 0, SEEK_SET) != 0) return errno;
        return 0;
    }
    // Closes the file; the error number when the last data could not be stored, else 0.
    [[nodiscard]] int Close() noexcept {
        // The descriptor is given up before the result of close is known, so the destructor cannot
        // close the same number again, which might by then belong to another file.
        const int fd = std::exchange(fd_, -1);
        return ::close(fd) != 0 ? errno : 0;
    }
    // Renames the closed file to `destination`; the error number on failure, else 0.
    [[nodiscard]] int MoveTo(const std::string& destination, bool overwrite) noexcept {
        // RENAME_NOREPLACE tests and renames in one step: a destination that appeared after the
        // check in StartDownload gives EEXIST and is left as it is.
        const int result = overwrite ? ::rename(path_.c_str(), destination.c_str())
                                     : ::renameat2(AT_FDCWD, path_.c_str(), AT_FDCWD,
                                                   destination.c_str(), RENAME_NOREPLACE);
        if (result != 0) return errno;
        path_.clear();
        return 0;
    }

  private:
    int fd_ = -1;
    int error_ = 0;
    std::string path_;
};

// One transfer on a pool thread: the request, then each redirect, into the temporary file.
class FileTransfer {
  public:
    FileTransfer(std::shared_ptr<State> state, TemporaryFile& file)
        : state_(std::move(state)), file_(file) {}

    [[nodiscard]] Ending Run(const std::stop_token& stop) {
        CurlThreadHandles& handles = CurlThreadHandles::Current();
        if (!handles.easy || !handles.multi)
            return Failure("Unhandled exception during file download.\nOut of memory ",
                           FileDownloaderStatusCode::FileSaveFailed);
        CURL* easy = handles.easy;
        CURLM* multi = handles.multi;
        // Attached before the transfer starts, so that a cancellation wakes the wait in
        // PerformTransfer instead of being noticed only when that wait ends.
        state_->cancel.Attach(multi);
        // Turns a stop of the pool into an ordinary cancellation. If the stop was already
        // requested, the callback runs right here in the constructor, and the first check in
        // PerformTransfer ends the transfer.
        const std::stop_callback onStop(stop, [this] { state_->cancel.Request(); });
        Configure(easy);
        Ending ending = Follow(easy, multi);
        state_->cancel.Detach();
        return ending;
    }

  private:
    void Configure(CURL* easy) {
        const std::string caBundle = state_->client.CaBundle();
        const long timeout = state_->client.Timeout();
        // libcurl copies string options, so the local caBundle may go once Configure returns. The
        // error buffer is not copied and has to stay in place during the transfer.
        ConfigureSecureHandle(easy, caBundle, timeout, errorBuffer_);
        // A status of 400 or more makes the transfer fail, so Follow takes it to Error and an
        // error page is not saved as the file.
        curl_easy_setopt(easy, CURLOPT_FAILONERROR, 1L);
        curl_easy_setopt(easy, CURLOPT_BUFFERSIZE, TransferBufferSize);
        curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &FileTransfer::OnBody);
        curl_easy_setopt(easy, CURLOPT_WRITEDATA, this);
        curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &FileTransfer::OnHeader);
        curl_easy_setopt(easy, CURLOPT_HEADERDATA, this);
    }

    // Requests the URL and every redirect it leads to.
    Ending Follow(CURL* easy, CURLM* multi) {
        std::string url = state_->fileUrl;
        // Each turn makes one request. The loop has no condition of its own: it ends through a
        // return, and RedirectRefusal bounds the number of hops.
        for (int hop = 0;; ++hop) {
            curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
            errorBuffer_[0] = '\0';
            easy_ = easy;
            CURLcode result = CURLE_OK;
            // The idle time starts afresh for each hop.
            lastActivity_ = Clock::now();
            // The inactivity limit is read again for each hop, so a SetTimeout during the download
            // counts from the next redirect on. The connect limit stays as Configure set it.
            switch (PerformTransfer(easy, multi, state_->cancel,
                                    std::chrono::milliseconds(state_->client.Timeout()),
                                    lastActivity_, result)) {
                case CurlOutcome::Cancelled:
                    return Cancelled();
                case CurlOutcome::TimedOut:
                    return TimedOut();
                case CurlOutcome::Done:
                    break;
            }
            // Remains 0 when no response arrived.
            long status = 0;
            curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
            state_->client.SetStatusCode(status);
            if (result != CURLE_OK) return Error(result, status);
            // Error statuses have already left through the line above, so what remains outside 300
            // to 399 is taken as the file.
            if (status < 300 || status > 399) return Finish();
            const char* location = nullptr;
            // This is the absolute address that libcurl worked out from the Location header, so a
            // relative one needs no handling here.
            curl_easy_getinfo(easy, CURLINFO_REDIRECT_URL, &location);
            if (!location) {
                return Failure("Redirect without a location.", AnalyzeHttpStatusCode(status));
            }
            // Copied because the string belongs to the handle, which the next request uses again.
            const std::string next = location;
            if (auto refusal = RedirectRefusal(url, next, hop))
                return Failure(std::move(*refusal), AnalyzeHttpStatusCode(status));
            // Buffer and file are both emptied, so the next response starts from nothing.
            pending_.clear();
            if (const int error = file_.Clear(); error != 0) {
                return IoFailure(error);
            }
            url = next;
        }
    }

    Ending Error(CURLcode result, long status) {
        // For a failed write libcurl reports only CURLE_WRITE_ERROR. The errno behind it was kept
        // by OnBody and tells a full disk from other errors.
        if (result == CURLE_WRITE_ERROR && writeError_ != 0) return IoFailure(writeError_);
        // This is the connect limit, which libcurl applies itself. PerformTransfer watches for
        // silence, and both give the same ending.
        if (result == CURLE_OPERATION_TIMEDOUT) return TimedOut();
        std::string message = errorBuffer_[0] != '\0' ? errorBuffer_ : curl_easy_strerror(result);
        return Failure(std::move(message), AnalyzeHttpStatusCode(status));
    }

    // The order matters: the rest of the buffer is written and the file closed before the rename,
    // so the destination name appears only once the content has been stored without an error.
    Ending Finish() {
        if (const int error = Flush(); error != 0) return IoFailure(error);
        if (const int error = file_.Close(); error != 0) return IoFailure(error);
        // The last point at which a cancellation counts. Once the file is renamed, the download is
        // a success.
        if (state_->cancel.Requested()) return Cancelled();
        const bool overwrite = state_->overwriteIfExists.load(std::memory_order_relaxed);
        if (const int error = file_.MoveTo(state_->destinationPath, overwrite); error != 0) {
            if (error == EEXIST)
                return Failure(AlreadyExistsText(state_->destinationPath),
                               FileDownloaderStatusCode::FileAlreadyExist);
            return IoFailure(error);
        }
        // Without a known length OnBody reports 0 percent only, and an empty body may report
        // nothing, so the step to 100 is made here unless it was already raised.
        if (!reportedFull_) Report(100);
        return Success();
    }

    void Report(int percent) {
        const float progress = static_cast<float>(percent) / 100.0f;
        // Stored before the events, so a handler that asks DownloadProgress() does not get an
        // older step. 42 percent is stored as 0.42.
        state_->downloadProgress.store(progress, std::memory_order_relaxed);
        reportedPercent_ = percent;
        reportedFull_ = percent >= 100;
        Notify(state_, [progress](State& s) {
            s.downloadProgressChanged.Raise();
            s.downloadProgressChangedTo.Raise(progress);
        });
    }

    static std::size_t OnHeader(char* data, std::size_t size, std::size_t count, void* self) {
        auto& transfer = *static_cast<FileTransfer*>(self);
        const std::string_view line(data, size * count);
        transfer.lastActivity_ = Clock::now();
        // A status line opens each response, so the headers and the byte count of the previous one
        // are dropped here.
        if (line.starts_with("HTTP/")) {
            transfer.state_->client.BeginResponse();
            transfer.bodyBytes_ = 0;
        } else {
            transfer.state_->client.AddResponseHeader(line);
        }
        return size * count;
    }

    static std::size_t OnBody(char* data, std::size_t size, std::size_t count, void* self) {
        auto& transfer = *static_cast<FileTransfer*>(self);
        const std::size_t bytes = size * count;
        transfer.lastActivity_ = Clock::now();
        // Accepting fewer bytes than were offered aborts the transfer. PerformTransfer tests the
        // cancellation right after curl_multi_perform, so this ends as cancelled and not as a
        // write error.
        if (transfer.state_->cancel.Requested()) return 0;
        long status = 0;
        curl_easy_getinfo(transfer.easy_, CURLINFO_RESPONSE_CODE, &status);
        if (status >= 300 && status <= 399) return bytes;  // a redirect's body is not the file
        // Stays negative when the server announced no length. Then nothing is reserved and the
        // percentage remains 0.
        curl_off_t total = -1;
        curl_easy_getinfo(transfer.easy_, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &total);
        // A body of 40000 bytes reserves 40000, one of several megabytes the 262144 of
        // WriteChunkSize.
        if (transfer.pending_.empty() && total > 0)
            transfer.pending_.reserve(std::min(WriteChunkSize, static_cast<std::size_t>(total)));
        transfer.pending_.append(data, bytes);
        // Tested after the append, so the buffer can pass the limit by less than one piece. What
        // remains below it at the end is written by Finish.
        if (transfer.pending_.size() >= WriteChunkSize) {
            if (const int error = transfer.Flush(); error != 0) {
                transfer.writeError_ = error;
                return 0;
            }
        }
        transfer.bodyBytes_ += bytes;
        int percent = 0;
        if (total > 0) {
            // With 1500 of 4000 bytes this gives 150000 / 4000 = 37. The cap holds the value at
            // 100 when more arrives than was announced.
            percent = static_cast<int>(std::min<curl_off_t>(
                100, static_cast<curl_off_t>(transfer.bodyBytes_) * 100 / total));
        }
        // Events are raised when the whole percentage changes, not for each piece received.
        if (percent != transfer.reportedPercent_) transfer.Report(percent);
        return bytes;
    }

    // Writes what has been gathered; the error number on failure, else 0.
    [[nodiscard]] int Flush() noexcept {
        const int error = file_.Write(pending_.data(), pending_.size());
        // Emptied after a failed write too: both callers then end the transfer, so the data is no
        // longer needed.
        pending_.clear();
        return error;
    }

    std::shared_ptr<State> state_;
    // A local of Transfer, which outlives this object.
    TemporaryFile& file_;
    // Received and not yet written.
    std::string pending_;
    CURL* easy_ = nullptr;
    char errorBuffer_[CURL_ERROR_SIZE] = {};
    Clock::time_point lastActivity_;
    std::size_t bodyBytes_ = 0;
    // Differs from every percentage, so that 0 is reported as well.
    int reportedPercent_ = -1;
    bool reportedFull_ = false;
    int writeError_ = 0;
};

// The transfer's ending, with the temporary file and the handles already gone.
Ending Transfer(const std::shared_ptr<State>& state, const std::stop_token& stop) {
    try {
        // Work that was still queued when the pool stopped, or was cancelled before it began, ends
        // here before a temporary file is made.
        if (stop.stop_requested()) state->cancel.Request();
        if (state->cancel.Requested()) return Cancelled();
        EnsureCurl();
        TemporaryFile file{std::filesystem::path(state->destinationPath)};
        if (!file.IsOpen()) return IoFailure(file.OpenError());
        return FileTransfer(state, file).Run(stop);
    } catch (const std::system_error& error) {
        // The number is compared with errno values only in the system category, since in another
        // category it can mean something else.
        if (error.code().category() == std::system_category() && IsDiskFull(error.code().value()))
            return DiskFull();
        return Failure(
            std::string("Unhandled IO exception during file download.\n") + error.what() + " ",
            FileDownloaderStatusCode::FileSaveFailed);
    } catch (...) {
        // Other exceptions also become an ending, so the handlers still learn that the request is
        // over.
        return Failure("Unhandled exception during file download.\n" +
                           ExceptionText(std::current_exception()) + " ",
                       FileDownloaderStatusCode::FileSaveFailed);
    }
}

// `activity` is released once the handlers have run, or been queued for the main thread.
void RunTransfer(const std::shared_ptr<State>& state, const std::stop_token& stop,
                 NetworkActivity::Transfer& activity) {
    Conclude(state, Transfer(state, stop));
    activity.Release();
}

}  // namespace

FileDownloadRequest::FileDownloadRequest(std::string fileUrl, std::string destinationPath,
                                         int timeout)
    : state_(std::make_shared<State>(std::move(fileUrl), std::move(destinationPath), timeout)) {
    // The default is read once, here. Changing it later does not affect this request.
    state_->dispatchEventsInMainThread.store(DispatchEventsToMainThreadByDefault());
}

FileDownloadRequest::FileDownloadRequest(std::string fileUrl, std::string_view destinationPath,
                                         TargetDirectory targetDirectory, int timeout)
    : FileDownloadRequest(std::move(fileUrl),
                          FileUtility::GetGlobalPathToFile(destinationPath, targetDirectory),
                          timeout) {}

FileDownloadRequest::FileDownloadRequest(std::string fileUrl, TargetDirectory targetDirectory,
                                         int timeout)
    : FileDownloadRequest(fileUrl,
                          FileUtility::GetGlobalPathToFile(FileNameOfUrl(fileUrl), targetDirectory),
                          timeout) {
    // No handler can be attached yet, so the problem is only noted. StartDownload reports it as
    // BadWebRequest.
    if (FileNameOfUrl(state_->fileUrl).empty())
        state_->invalidDestination = "The address names no file: " + state_->fileUrl;
}

// Abandoned is set first, so the cancellation that follows raises no event. The destructor does
// not wait: the transfer ends on its own, and a handler already running on another thread may
// still be busy.
FileDownloadRequest::~FileDownloadRequest() {
    state_->abandoned.store(true, std::memory_order_release);
    state_->cancel.Request();
}

void FileDownloadRequest::StartDownload() {
    // The exchange lets one call through even when two threads start together. A request that has
    // failed cannot be started again either.
    if (state_->started.exchange(true)) throw std::logic_error("The download has already started.");
    // The logger and the thread state are made here, on the calling thread.
    (void)Log::Instance();
    if (!state_->invalidDestination.empty()) {
        Conclude(state_,
                 Failure(state_->invalidDestination, FileDownloaderStatusCode::BadWebRequest));
        return;
    }
    const std::filesystem::path destination(state_->destinationPath);
    std::error_code error;
    // Gives an early answer without any network traffic; MoveTo decides again at the end. If the
    // look-up itself fails, exists returns false and the download goes on.
    if (!OverwriteIfExists() && std::filesystem::exists(destination, error)) {
        Conclude(state_, Failure(AlreadyExistsText(state_->destinationPath),
                                 FileDownloaderStatusCode::FileAlreadyExist));
        return;
    }
    const std::filesystem::path parent = destination.parent_path();
    if (!parent.empty()) {
        std::filesystem::create_directories(parent, error);
        if (error) {
            if (error.category() == std::system_category() && IsDiskFull(error.value())) {
                Conclude(state_, DiskFull());
                return;
            }
            // Other directory errors go to the caller as an exception and raise no event. The
            // request still counts as started.
            throw std::filesystem::filesystem_error("Can't create the download directory", parent,
                                                    error);
        }
    }
    // The lambda holds the state and not this object, so the request may be destroyed while the
    // work waits or runs.
    ThreadUtility::QueueOnThreadPool(
        [state = state_, activity = std::make_shared<NetworkActivity::Transfer>()](
            std::stop_token stop) { RunTransfer(state, stop, *activity); });
}

void FileDownloadRequest::CancelDownload() {
    // Only asks; the failure is raised later by the transfer. Before StartDownload the request is
    // remembered and ends the queued work at its first check.
    state_->cancel.Request();
}

const std::string& FileDownloadRequest::FileUrl() const noexcept {
    return state_->fileUrl;
}
const std::string& FileDownloadRequest::DestinationPath() const noexcept {
    return state_->destinationPath;
}
DownloadWebClient& FileDownloadRequest::Client() noexcept {
    return state_->client;
}
const DownloadWebClient& FileDownloadRequest::Client() const noexcept {
    return state_->client;
}

bool FileDownloadRequest::OverwriteIfExists() const noexcept {
    return state_->overwriteIfExists.load(std::memory_order_relaxed);
}
// Read by StartDownload and again just before the rename, so a change during the transfer still
// decides whether the destination is replaced.
void FileDownloadRequest::SetOverwriteIfExists(bool overwrite) noexcept {
    state_->overwriteIfExists.store(overwrite, std::memory_order_relaxed);
}
bool FileDownloadRequest::DispatchEventsInMainThread() const noexcept {
    return state_->dispatchEventsInMainThread.load(std::memory_order_relaxed);
}
// Read at each event, so a change counts from the next one; events already queued stay on the main
// thread.
void FileDownloadRequest::SetDispatchEventsInMainThread(bool dispatch) noexcept {
    state_->dispatchEventsInMainThread.store(dispatch, std::memory_order_relaxed);
}
bool FileDownloadRequest::DispatchEventsToMainThreadByDefault() noexcept {
    return gDispatchToMainThreadByDefault.load(std::memory_order_relaxed);
}
void FileDownloadRequest::SetDispatchEventsToMainThreadByDefault(bool dispatch) noexcept {
    gDispatchToMainThreadByDefault.store(dispatch, std::memory_order_relaxed);
}

// Runs from 0 to 1 and keeps the last step reported when a download fails.
float FileDownloadRequest::DownloadProgress() const noexcept {
    return state_->downloadProgress.load(std::memory_order_relaxed);
}
// Acquire pairs with the release store at the end of a request. True can be seen before the
// handlers have run.
bool FileDownloadRequest::Completed() const noexcept {
    return state_->completed.load(std::memory_order_acquire);
}
// Returns a copy made under the lock, as the pool thread may be storing the text. Empty unless the
// request has failed.
std::string FileDownloadRequest::Error() const {
    std::lock_guard lock(state_->errorMutex);
    return state_->error;
}
// Starts as Success, so the value tells something only once Completed() is true.
FileDownloaderStatusCode FileDownloadRequest::StatusCode() const noexcept {
    return state_->statusCode.load(std::memory_order_relaxed);
}

engine::ConcurrentCallbackList<>& FileDownloadRequest::DownloadProgressChanged() noexcept {
    return state_->downloadProgressChanged;
}
engine::ConcurrentCallbackList<float>& FileDownloadRequest::DownloadProgressChangedTo() noexcept {
    return state_->downloadProgressChangedTo;
}
engine::ConcurrentCallbackList<>& FileDownloadRequest::Succeded() noexcept {
    return state_->succeded;
}
engine::ConcurrentCallbackList<>& FileDownloadRequest::Failed() noexcept {
    return state_->failed;
}
// Raised after both Succeded and Failed, which suits work that has to follow either ending.
engine::ConcurrentCallbackList<>& FileDownloadRequest::Executed() noexcept {
    return state_->executed;
}

}  // namespace tessary
