/*
 * Builds a service table with two entries and hands it to the registry behind a once-flag.
 */
#include "assets/service/AssetsServices.h"

#include <mutex>

#include "assets/service/AssetsService.h"

namespace tessary {

ServiceTable AssetsServices::Table() {
    ServiceTable table{std::string(ModuleName)};
    table.Add<IAssetsService>().Add<AssetsService>();
    return table;
}

void AssetsServices::Register() {
    static std::once_flag registered;
    // A concurrent first caller waits here until the table has been added.
    std::call_once(registered, [] { ServiceTable::RegisterModule(Table()); });
}

}  // namespace tessary
