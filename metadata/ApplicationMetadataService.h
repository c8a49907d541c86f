#pragma once
// Application metadata from "core_applicationMetadata" and the engine's application identifier;
// addresses follow the device language of SystemLocaleProvider.
#include <memory>
#include <string>

#include "framework/services/CoreService.h"
#include "metadata/ApplicationMetadataConfigNode.h"
#include "metadata/IApplicationMetadataService.h"

namespace tessary {

class ApplicationMetadataService final : public CoreService<IApplicationMetadataService> {
  public:
    static constexpr const char* FullName = "tessary.ApplicationMetadataService";
    static constexpr std::string_view MobileViewUrlSuffix = "?layout=mobile";

    [[nodiscard]] const std::string& StoreApplicationIdentifier() const override {
        return pellumApplicationIdentifier_;
    }
    [[nodiscard]] std::string GetPrivacyPolicyUrl(bool shouldGetMobileView = false) const override;
    [[nodiscard]] std::string GetTermsOfServiceUrl(bool shouldGetMobileView = false) const override;

    // The lookup on a node for a language (two-letter code): the first entry whose code matches
    // ignoring case, else the node's default; the mobile suffix when asked.
    [[nodiscard]] static std::string LookUp(const ApplicationMetadataConfigNode& node,
                                            std::string_view language, bool privacyPolicy,
                                            bool shouldGetMobileView);

    [[nodiscard]] static ServiceDeclaration Declaration() {
        return ServiceDeclaration::Class<ApplicationMetadataService, IApplicationMetadataService>(
                   FullName)
            .RequiredServices<>();
    }

  protected:
    void OnInitialize() override;
    void OnDeinitialize() override {}

  private:
    std::shared_ptr<ApplicationMetadataConfigNode> configNode_ =
        std::make_shared<ApplicationMetadataConfigNode>();
    std::string pellumApplicationIdentifier_;
};

}  // namespace tessary
