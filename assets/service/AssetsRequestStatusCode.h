#pragma once
// Outcomes of asset requests, their fixed texts, and the translation from file download
// outcomes.
#include <cstdint>
#include <string_view>

#include "framework/web/FileDownloaderStatusCode.h"

namespace tessary {

enum class AssetRequestState : std::int32_t { Idle = 0, Downloading = 1, Loading = 2 };

enum class AssetsRequestStatusCode : std::int32_t {
    Success = 0,
    UnknownError = 1,
    ResourceSaveFailed = 100,
    NoSpaceOnDisk = 101,
    ResourceLoadFailed = 200,
    BadWebRequest = 400,
    WebRequestCanceled = 401,
    AlreadyDownloading = 402,
    ClientClosedRequest = 499,
    ServerError = 500,
};

// The code's text; empty for a value outside the enumeration.
[[nodiscard]] std::string_view GetMessage(AssetsRequestStatusCode statusCode) noexcept;

// 0->0, 1->1, 2->1, 100->100, 101->101, 102->100, 400->400, 401->401, 500->500, else 1.
[[nodiscard]] AssetsRequestStatusCode AnalyzeFileDownloaderStatusCode(
    FileDownloaderStatusCode code) noexcept;

}  // namespace tessary
