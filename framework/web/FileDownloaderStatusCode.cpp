/*
 * Turns download outcomes into fixed English texts and sorts HTTP statuses into the coarse outcome
 * codes; both functions are pure look-ups that keep no state and never throw.
 */
#include "framework/web/FileDownloaderStatusCode.h"

namespace tessary {

std::string_view GetMessage(FileDownloaderStatusCode statusCode) noexcept {
    switch (statusCode) {
        case FileDownloaderStatusCode::Success:
            return "File has been successfully downloaded.";
        case FileDownloaderStatusCode::UnknownError:
            return "Unknown file downloading error.";
        case FileDownloaderStatusCode::Timeout:
            return "Request timed out.";
        case FileDownloaderStatusCode::FileSaveFailed:
            return "Unknown error while saving file on disk.";
        case FileDownloaderStatusCode::NoSpaceOnDisk:
            return "Not enough space on disk to save file.";
        case FileDownloaderStatusCode::FileAlreadyExist:
            return "Destination target file exists. Set OverwriteIfExists to true, if you want to "
                   "enable file overwrites";
        case FileDownloaderStatusCode::BadWebRequest:
            return "Invalid web request.";
        case FileDownloaderStatusCode::WebRequestCanceled:
            return "Web request has been cancelled.";
        case FileDownloaderStatusCode::ServerError:
            return "Unknown server error.";
    }
    // The switch has no default, so a compiler can warn when a new enumerator lacks a text. A
    // value cast from some other integer ends up here.
    return {};
}

// Yields just three of the codes. 204 gives Success and 503 ServerError, while 302, 404 and a
// status of 0 all fall through to BadWebRequest.
FileDownloaderStatusCode AnalyzeHttpStatusCode(long httpStatusCode) noexcept {
    if (httpStatusCode >= 200 && httpStatusCode <= 299) return FileDownloaderStatusCode::Success;
    if (httpStatusCode >= 500 && httpStatusCode <= 599)
        return FileDownloaderStatusCode::ServerError;
    return FileDownloaderStatusCode::BadWebRequest;
}

}  // namespace tessary
