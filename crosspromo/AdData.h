#pragma once
// One creation inside a waterfall. The download manager writes the local paths of its two files
// once they are on disk.
#include <string>

namespace tessary {

struct AdData {
    std::string internalIdentifier;
    std::string name;
    std::string remoteHostAssetUrl;
    std::string remoteContentAssetUrl;
    std::string impressionUrl;
    std::string clickUrl;
    std::string localContentAssetUrl;
    std::string localHostAssetUrl;
    std::string creationId;
    std::string mediaType;
    std::string appStoreProductPageId;
    std::string alternativeClickUrl;

    [[nodiscard]] bool HostAssetReady() const {
        return remoteHostAssetUrl.empty() || !localHostAssetUrl.empty();
    }
    [[nodiscard]] bool ContentAssetReady() const {
        return remoteContentAssetUrl.empty() || !localContentAssetUrl.empty();
    }
};

}  // namespace tessary
