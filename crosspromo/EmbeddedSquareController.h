#pragma once
// The controller of embedded squares: a new square per request from the next creation whose
// creative is on disk (a host page is not needed). It keeps no squares.
#include "crosspromo/AdUnitControllerBase.h"

namespace tessary {

class EmbeddedSquareController final : public AdUnitControllerBase {
  public:
    using AdUnitControllerBase::AdUnitControllerBase;

    [[nodiscard]] AdUnit SupportedAdUnit() const override { return AdUnit::EmbeddedSquare; }
    [[nodiscard]] std::shared_ptr<IAd> GetAdForPlacement(std::string_view placement) override;
};

}  // namespace tessary
