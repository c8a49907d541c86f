#pragma once
// What an ad filter is told about a creation.
#include <string>

#include "crosspromo/AdData.h"

namespace tessary {

struct AdFilterArgs {
    std::string bundleId;
    std::string numericId;
    std::string advertisingIdentifier;
    std::string idfv;
    std::string name;

    [[nodiscard]] static AdFilterArgs From(const AdData& ad) {
        AdFilterArgs args;
        args.bundleId = ad.internalIdentifier;
        args.numericId = ad.internalIdentifier;
        args.name = ad.name;
        return args;
    }
};

}  // namespace tessary
