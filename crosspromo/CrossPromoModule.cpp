/*
 * Registers the modules this one depends on, then adds a table holding the cross-promotion service
 * to the registry.
 */
#include "crosspromo/CrossPromoModule.h"

#include <mutex>

#include "assets/service/AssetsServices.h"
#include "crosspromo/CrossPromoService.h"
#include "framework/services/ServiceTable.h"
#include "privacy/PrivacyModule.h"

namespace tessary {

void RegisterCrossPromoModule() {
    RegisterPrivacyModule();
    AssetsServices::Register();
    // Guards this module's own table; the two registrations above are called each time.
    static std::once_flag once;
    std::call_once(once, [] {
        ServiceTable module("tessary_crosspromo");
        module.Add<CrossPromoService>();
        ServiceTable::RegisterModule(module);
    });
}

}  // namespace tessary
