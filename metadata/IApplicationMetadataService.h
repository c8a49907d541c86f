/*
 * Lets callers get the store identifier and document addresses without depending on the class that
 * supplies them.
 */
#pragma once
// The installed application's store identifier and its document addresses, localised by the
// device language.
#include <string>

#include "framework/services/ICoreServiceBase.h"
#include "framework/services/ServiceDeclaration.h"

namespace tessary {

class IApplicationMetadataService : public ICoreService {
  public:
    // Returned by reference, so copy it if it must outlive the service.
    [[nodiscard]] virtual const std::string& StoreApplicationIdentifier() const = 0;
    // Default arguments follow the static type of the call, so overrides need to repeat the same
    // `false`.
    [[nodiscard]] virtual std::string GetPrivacyPolicyUrl(
        bool shouldGetMobileView = false) const = 0;
    [[nodiscard]] virtual std::string GetTermsOfServiceUrl(
        bool shouldGetMobileView = false) const = 0;

    [[nodiscard]] static ServiceDeclaration Declaration() {
        return ServiceDeclaration::Interface<IApplicationMetadataService>(
                   "tessary.IApplicationMetadataService")
            .ServiceIdentifyingType()
            .ServiceInitializationConfiguration(false);
    }
};

}  // namespace tessary
