/*
 * Gathers the metadata interface and its implementation in one table and registers it.
 */
#include "metadata/MetadataModule.h"

#include <mutex>

#include "framework/services/ServiceTable.h"
#include "metadata/ApplicationMetadataService.h"

namespace tessary {

void RegisterMetadataModule() {
    static std::once_flag once;
    // Concurrent callers wait until registration is done; if it throws, a later call tries again.
    std::call_once(once, [] {
        ServiceTable module("tessary_metadata");
        module.Add<IApplicationMetadataService>().Add<ApplicationMetadataService>();
        ServiceTable::RegisterModule(module);
    });
}

}  // namespace tessary
