#pragma once
// One promoted creation as a waterfall source delivers it to a controller.
#include <map>
#include <string>

namespace tessary {

struct WaterfallEntry {
    std::string internalId;       // the promoted app's identifier
    std::string targetPlacement;  // placement name
    std::string hostAssetUrl;     // remote HTML page hosting the creative; may be empty
    // Remote files of the creative; "video" is the creative file itself.
    std::map<std::string, std::string> contentAssetsUrl;
    std::string impressionUrl;
    std::string clickUrl;
    std::string displayName;  // promoted app name
    std::string creationId;
    std::string mediaType;
    std::string appStoreProductPageId;
    std::string alternativeClickUrl;

    // The key of the creative file in contentAssetsUrl.
    static constexpr const char* ContentKey = "video";
};

}  // namespace tessary
