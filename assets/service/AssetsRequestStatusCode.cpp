/*
 * Holds the fixed text for each asset status and maps file download outcomes onto asset statuses.
 * Both functions are plain switches without a default branch, with a fallback after the switch.
 */
#include "assets/service/AssetsRequestStatusCode.h"

namespace tessary {

std::string_view GetMessage(AssetsRequestStatusCode statusCode) noexcept {
    using C = AssetsRequestStatusCode;
    switch (statusCode) {
        case C::Success:
            return "Loading the resource has loaded successfully.";
        case C::UnknownError:
            return "Unknown assets request error.";
        case C::ResourceSaveFailed:
            return "Unknown error while saving the resource on disk.";
        case C::NoSpaceOnDisk:
            return "Not enough space on disk to save the resource.";
        case C::ResourceLoadFailed:
            return "Unknown error while loading the resource to memory.";
        case C::BadWebRequest:
            return "Invalid web request. Check settings of the resource variant in the config.";
        case C::WebRequestCanceled:
            return "Web request has been cancelled.";
        case C::AlreadyDownloading:
            return "Already downloading the assets resource by another request.";
        case C::ClientClosedRequest:
            return "Client closed the request.";
        case C::ServerError:
            return "Unknown server error.";
    }
    // Reached only by a number cast to the enum without a matching enumerator, such as 3.
    return {};
}

// Several download outcomes share one asset status, so the mapping cannot be reversed.
// ResourceLoadFailed, AlreadyDownloading and ClientClosedRequest never come out of it; they arise
// from the requests themselves.
AssetsRequestStatusCode AnalyzeFileDownloaderStatusCode(FileDownloaderStatusCode code) noexcept {
    using F = FileDownloaderStatusCode;
    using C = AssetsRequestStatusCode;
    switch (code) {
        case F::Success:
            return C::Success;
        case F::UnknownError:
        // A timeout has no asset status of its own, so callers cannot tell it from an unknown
        // error by the code alone.
        case F::Timeout:
            return C::UnknownError;
        case F::FileSaveFailed:
        case F::FileAlreadyExist:
            return C::ResourceSaveFailed;
        case F::NoSpaceOnDisk:
            return C::NoSpaceOnDisk;
        case F::BadWebRequest:
            return C::BadWebRequest;
        case F::WebRequestCanceled:
            return C::WebRequestCanceled;
        case F::ServerError:
            return C::ServerError;
    }
    return C::UnknownError;
}

}  // namespace tessary
