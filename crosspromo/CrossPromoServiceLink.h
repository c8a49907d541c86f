#pragma once
// A handle on the cross-promotion service that tells whether it still exists: controllers and
// ads hold it, since a caller may keep an ad after the service is gone.
#include <memory>

namespace tessary {

class CrossPromoService;
using CrossPromoServiceLink = std::weak_ptr<CrossPromoService* const>;

}  // namespace tessary
