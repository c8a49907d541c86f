#pragma once
// The common part of the four controllers: the waterfalls of the unit by placement, filled by
// SetWaterfallsData, and the picks and rotation over them.
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "crosspromo/AdData.h"
#include "crosspromo/AdQueue.h"
#include "crosspromo/AdUnit.h"
#include "crosspromo/CrossPromoServiceLink.h"
#include "crosspromo/DisplayedAdInfo.h"
#include "crosspromo/IAdUnitController.h"

namespace tessary {

class AdUnitControllerBase : public IAdUnitController {
  public:
    explicit AdUnitControllerBase(CrossPromoServiceLink service) : service_(std::move(service)) {}

    [[nodiscard]] bool IsAvailable() const override { return isAvailable_; }
    // Available, the placement has a queue, and a creation with its content on disk passes the
    // pick.
    [[nodiscard]] bool IsAdAvailableForPlacement(std::string_view placement) override;
    // An empty placement is an argument error (conditional raise).
    void AdvanceQueue(std::string_view placement) override;
    void Initialize() override {}
    void Deinitialize() override {}
    [[nodiscard]] virtual AdUnit SupportedAdUnit() const = 0;
    [[nodiscard]] std::shared_ptr<IAd> GetAdForPlacement(std::string_view) override {
        return nullptr;
    }
    void SetWaterfallsData(const std::vector<WaterfallEntry>& entries) override;

    // The placement's waterfall, or null (diagnostics and tests).
    [[nodiscard]] AdQueue* FindQueue(std::string_view placement) const;

  protected:
    // The next ready creation of the placement; nothing when the controller is unavailable,
    // the placement has no queue or no creation is ready.
    [[nodiscard]] std::optional<AdData> PickReady(std::string_view placement,
                                                  bool requireHostContent,
                                                  bool requireAssetContent);
    [[nodiscard]] const CrossPromoServiceLink& ServiceLink() const noexcept { return service_; }
    // A new random identifier in its 36-character hyphenated form.
    [[nodiscard]] static std::string NewIdentifier();

  private:
    CrossPromoServiceLink service_;
    std::map<std::string, std::unique_ptr<AdQueue>, std::less<>> placementQueues;
    bool isAvailable_ = false;
};

}  // namespace tessary
