#pragma once
// Decides whether a creation may be shown on this device.
#include "crosspromo/AdFilterArgs.h"

namespace tessary {

class IAdFilter {
  public:
    IAdFilter() = default;
    IAdFilter(const IAdFilter&) = delete;
    IAdFilter& operator=(const IAdFilter&) = delete;
    virtual ~IAdFilter() = default;

    virtual void Initialize() = 0;
    virtual void Deinitialize() = 0;
    [[nodiscard]] virtual bool CanShowAd(const AdFilterArgs& args) = 0;
};

}  // namespace tessary
