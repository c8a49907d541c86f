#pragma once
// What an ad instance knows of the creation it shows; copied into every instance and handed to
// the click and impression targets.
#include <string>

#include "crosspromo/AdData.h"

namespace tessary {

struct DisplayedAdInfo {
    std::string placementIdentifier;
    std::string creationId;
    std::string promotedAppId;
    std::string promotedAppName;
    std::string clickTrackingUrl;
    std::string impressionTrackingUrl;
    std::string promotedMediaType;
    std::string appStoreProductPageId;
    std::string alternativeClickUrl;

    // The info of `ad` shown at `placement`.
    [[nodiscard]] static DisplayedAdInfo From(const AdData& ad, std::string placement) {
        DisplayedAdInfo info;
        info.placementIdentifier = std::move(placement);
        info.creationId = ad.creationId;
        info.promotedAppId = ad.internalIdentifier;
        info.promotedAppName = ad.name;
        info.clickTrackingUrl = ad.clickUrl;
        info.impressionTrackingUrl = ad.impressionUrl;
        info.promotedMediaType = ad.mediaType;
        info.appStoreProductPageId = ad.appStoreProductPageId;
        info.alternativeClickUrl = ad.alternativeClickUrl;
        return info;
    }

    friend bool operator==(const DisplayedAdInfo&, const DisplayedAdInfo&) = default;
};

}  // namespace tessary
