/*
 * Describes the consent settings as two plain structures, one held as a list in the other, with
 * tables that pair members with stored names. ConsentService reads the node once, at
 * initialisation, and merges the list's entries by view.
 */
#pragma once
// The consent settings ("consent"): which view asks for which types, the management view and
// the storage back-end.
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "framework/config/ConfigField.h"
#include "framework/config/ConfigNode.h"
#include "privacy/consent/ConsentTypes.h"

namespace tessary {

struct ConsentTypeViewConfiguration {
    // May combine several types. Entries that name the same view have their masks joined.
    ConsentType consentType = ConsentType::None;
    // An entry with an empty name is skipped, and one whose name does not resolve is logged and
    // skipped.
    std::string consentViewTypeName;
    // Applies at initialisation, and only to types whose status is still Unknown then.
    bool askForConsentAutomatically = false;

    static constexpr auto Fields() {
        using C = ConsentTypeViewConfiguration;
        return std::make_tuple(
            ConfigField("consentType", &C::consentType),
            ConfigField("consentViewTypeName", &C::consentViewTypeName),
            ConfigField("askForConsentAutomatically", &C::askForConsentAutomatically));
    }
};

class ConsentConfigNode : public ConfigNode {
  public:
    static constexpr std::string_view NodeKey = "consent";
    static constexpr std::string_view NodeName = "Consent Config Node";
    static constexpr std::string_view FullName = "tessary.ConsentConfigNode";

    std::vector<ConsentTypeViewConfiguration> consentTypeViewConfigurations;
    // When empty, opening consent management returns an error result.
    std::string consentManagementViewTypeName;
    std::string consentStatusDataTypeName;

    [[nodiscard]] std::string_view Key() const override { return NodeKey; }

    static constexpr auto Fields() {
        using N = ConsentConfigNode;
        return std::make_tuple(
            ConfigField("consentTypeViewConfigurations", &N::consentTypeViewConfigurations),
            ConfigField("consentManagementViewTypeName", &N::consentManagementViewTypeName),
            ConfigField("consentStatusDataTypeName", &N::consentStatusDataTypeName));
    }
};

}  // namespace tessary
