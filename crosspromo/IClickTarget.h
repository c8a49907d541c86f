#pragma once
// Carries out a click on a house ad. The service asks its targets by descending Priority until
// one answers true.
#include <cstdint>

#include "crosspromo/AdUnit.h"
#include "crosspromo/DisplayedAdInfo.h"
#include "framework/threading/Task.h"

namespace tessary {

class IClickTarget {
  public:
    IClickTarget() = default;
    IClickTarget(const IClickTarget&) = delete;
    IClickTarget& operator=(const IClickTarget&) = delete;
    virtual ~IClickTarget() = default;

    [[nodiscard]] virtual std::int32_t Priority() const = 0;
    virtual void Initialize() = 0;
    virtual void Deinitialize() = 0;
    // True when this target handled the click. Arguments by value: the task outlives the call.
    virtual Task<bool> ExecuteClick(AdUnit adUnit, DisplayedAdInfo adInfo) = 0;
};

}  // namespace tessary
