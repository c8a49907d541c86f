#pragma once
// Turns the waterfalls of one ad unit into ad instances.
#include <memory>
#include <string_view>
#include <vector>

#include "crosspromo/IAd.h"
#include "crosspromo/WaterfallEntry.h"

namespace tessary {

class IAdUnitController {
  public:
    IAdUnitController() = default;
    IAdUnitController(const IAdUnitController&) = delete;
    IAdUnitController& operator=(const IAdUnitController&) = delete;
    virtual ~IAdUnitController() = default;

    // Set once the first waterfalls have arrived.
    [[nodiscard]] virtual bool IsAvailable() const = 0;
    virtual void Initialize() = 0;
    virtual void Deinitialize() = 0;
    // A fresh ad of the next ready creation of the placement, or null.
    [[nodiscard]] virtual std::shared_ptr<IAd> GetAdForPlacement(std::string_view placement) = 0;
    // Replaces every waterfall of the unit and starts prefetching their creations.
    virtual void SetWaterfallsData(const std::vector<WaterfallEntry>& entries) = 0;
    [[nodiscard]] virtual bool IsAdAvailableForPlacement(std::string_view placement) = 0;
    // Moves the placement's rotation on by one (once per impression).
    virtual void AdvanceQueue(std::string_view placement) = 0;
};

}  // namespace tessary
