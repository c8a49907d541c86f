#pragma once
// Outcomes of a file download, their fixed texts, and the mapping from an HTTP status.
#include <cstdint>
#include <string_view>

namespace tessary {

enum class FileDownloaderStatusCode : std::int32_t {
    Success = 0,
    UnknownError = 1,
    Timeout = 2,
    FileSaveFailed = 100,
    NoSpaceOnDisk = 101,
    FileAlreadyExist = 102,
    BadWebRequest = 400,
    WebRequestCanceled = 401,
    ServerError = 500,
};

// The code's text; empty for a value outside the enumeration.
[[nodiscard]] std::string_view GetMessage(FileDownloaderStatusCode statusCode) noexcept;

// Below 200 and 300-499 or 600 and above: BadWebRequest; 200-299: Success; 500-599: ServerError.
[[nodiscard]] FileDownloaderStatusCode AnalyzeHttpStatusCode(long httpStatusCode) noexcept;

}  // namespace tessary
