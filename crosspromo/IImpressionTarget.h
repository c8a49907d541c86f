#pragma once
// Counts the display of a house ad. The service asks its targets by descending Priority until
// one answers true.
#include <cstdint>

#include "crosspromo/AdUnit.h"
#include "crosspromo/DisplayedAdInfo.h"
#include "framework/threading/Task.h"

namespace tessary {

class IImpressionTarget {
  public:
    IImpressionTarget() = default;
    IImpressionTarget(const IImpressionTarget&) = delete;
    IImpressionTarget& operator=(const IImpressionTarget&) = delete;
    virtual ~IImpressionTarget() = default;

    [[nodiscard]] virtual std::int32_t Priority() const = 0;
    virtual void Initialize() = 0;
    virtual void Deinitialize() = 0;
    // True when this target counted the impression. Arguments by value: the task outlives the
    // call.
    virtual Task<bool> ExecuteImpression(AdUnit adUnit, DisplayedAdInfo adInfo) = 0;
};

}  // namespace tessary
