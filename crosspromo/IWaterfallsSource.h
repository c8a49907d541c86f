#pragma once
// Fills the waterfalls of the four units' controllers (from the cross-promotion server).
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "crosspromo/AdUnit.h"
#include "crosspromo/IAdSignature.h"
#include "crosspromo/IAdUnitController.h"
#include "framework/threading/Task.h"

namespace tessary {

// The controller of a unit; null once the service that handed it out is gone. Values outside
// the four units raise std::out_of_range naming "adUnit".
using AdUnitControllerLookup = std::function<std::shared_ptr<IAdUnitController>(AdUnit)>;

class IWaterfallsSource {
  public:
    IWaterfallsSource() = default;
    IWaterfallsSource(const IWaterfallsSource&) = delete;
    IWaterfallsSource& operator=(const IWaterfallsSource&) = delete;
    virtual ~IWaterfallsSource() = default;

    virtual void Initialize(AdUnitControllerLookup getAdUnitController) = 0;
    virtual void Deinitialize() = 0;
    virtual Task<std::shared_ptr<IAdSignature>> GetSkAdNetworkSignatureAsync(
        std::string promotedAppId, AdUnit adUnit, std::uint16_t fidelityType) = 0;
};

}  // namespace tessary
