/*
 * Turns the picked creation into a new square that carries its placement, which the square later
 * uses to request its successor; none ready gives null.
 */
#include "crosspromo/EmbeddedSquareController.h"

#include "crosspromo/EmbeddedSquare.h"

namespace tessary {

std::shared_ptr<IAd> EmbeddedSquareController::GetAdForPlacement(std::string_view placement) {
    std::optional<AdData> ad = PickReady(placement, false, true);
    if (!ad) return nullptr;
    return std::make_shared<EmbeddedSquare>(ServiceLink(), ad->localContentAssetUrl,
                                            DisplayedAdInfo::From(*ad, std::string(placement)));
}

}  // namespace tessary
