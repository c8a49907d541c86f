/*
 * Publishes the module's services, consent views and storage back-ends under one module name, so
 * that other code can find them by type or by name. Views and back-ends are registered as
 * factories, so none of them is constructed here.
 */
#include "privacy/PrivacyModule.h"

#include <mutex>

#include "framework/services/ServiceTable.h"
#include "metadata/MetadataModule.h"
#include "privacy/adid/AdvertisingIdentifierConsentView.h"
#include "privacy/adid/AndroidAdvertisingIdService.h"
#include "privacy/consent/ConsentService.h"
#include "privacy/consent/ConsentStatusData.h"
#include "privacy/popup/PrivacyPolicyView.h"

namespace tessary {

namespace {
constexpr const char* ModuleName = "tessary_privacy";
}

void RegisterPrivacyModule() {
    // Runs on each call, outside the guard below. ConsentService names IApplicationMetadataService
    // among the services that must initialise before it.
    RegisterMetadataModule();
    static std::once_flag once;
    // A concurrent caller waits here until the block has finished. If the block throws, the next
    // call runs it again.
    std::call_once(once, [] {
        ServiceTable module(ModuleName);
        module.Add<IAdvertisingIdService>()
            .Add<AdvertisingIdService>()
            .Add<AndroidAdvertisingIdService>()
            .Add<IConsentService>()
            .Add<ConsentService>();
        ServiceTable::RegisterModule(module);

        // The consent service creates views by these full names, after resolving the names found
        // in its configuration.
        ConsentViewTypes::Register(PrivacyPolicyView::FullName, ModuleName,
                                   [] { return std::make_shared<PrivacyPolicyView>(); });
        ConsentViewTypes::Register(AdvertisingIdentifierConsentView::FullName, ModuleName, [] {
            return std::make_shared<AdvertisingIdentifierConsentView>();
        });
        ConsentStatusDataTypes::Register(
            PreferenceStoreConsentStatusData::FullName, ModuleName,
            [] { return std::make_shared<PreferenceStoreConsentStatusData>(); });
        ConsentStatusDataTypes::Register(DataServiceConsentStatusData::FullName, ModuleName, [] {
            return std::make_shared<DataServiceConsentStatusData>();
        });
    });
}

}  // namespace tessary
