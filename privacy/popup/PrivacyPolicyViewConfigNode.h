/*
 * Holds the popup's settings with defaults that work without any configuration, and lists them in
 * Fields under their configuration names. PrivacyPolicyView::Show fetches the node by NodeKey and
 * uses the two layout and pause flags, the localization flag and the literal texts.
 */
#pragma once
// The privacy-popup settings ("core.default_pp_screen"): pausing, where the texts come from,
// the localisation keys and the literal texts.
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "framework/config/ConfigField.h"
#include "framework/config/ConfigNode.h"
#include "metadata/ApplicationMetadataConfigNode.h"

namespace tessary {

class PrivacyPolicyViewConfigNode : public ConfigNode {
  public:
    // The lookup key of the node, also returned by Key(). Settings saved under another key would
    // not be found, so it has to match the configuration data.
    static constexpr std::string_view NodeKey = "core.default_pp_screen";
    static constexpr std::string_view NodeName = "Privacy Policy View Config Node";
    static constexpr std::string_view FullName = "tessary.PrivacyPolicyViewConfigNode";

    // PrivacyPolicyView does not read these addresses; it asks IApplicationMetadataService for
    // them.
    std::string termsOfServiceUrl;
    std::string privacyPolicyUrl;
    std::vector<LocalizedPrivacyPolicyUrls> localizedUrls;
    std::int32_t companyIndex = 0;
    // Passed along with both address requests, so it affects the terms page and the privacy page
    // together.
    bool useMobileLayoutForWebPages = true;
    // Handed to the Java class just before the popup is shown.
    bool pausePellumWhenDisplayingPopup = true;
    // With this on and no localization service registered, the view logs an error and still shows
    // the literal texts below.
    bool useLocalizationModule = true;
    // The view does not look these keys up; changing one leaves the popup's wording as it is.
    std::string popupTitleKey = "pp_popup_title";
    std::string popupContentKey = "pp_popup_contents_both";
    std::string privacyPolicyButtonLabelKey = "pp_privacy_policy_button_label";
    std::string termsOfServiceButtonLabelKey = "pp_tos_button_label";
    std::string acknowledgeButtonLabelKey = "pp_ack_button_label";
    std::string cancelMessageKey = "pp_cancel_label";
    // From here on, the literal texts are what the player actually sees, so wording changes belong
    // here or in the configuration.
    std::string popupTitleText = "Important Notice";
    std::string popupContentText =
        "I confirm I have read and accept the Privacy Policy and Terms of Service.";
    std::string privacyPolicyButtonLabelText = "Privacy Policy";
    std::string termsOfServiceButtonLabelText = "Terms of Service";
    std::string acknowledgeButtonLabelText = "Accept & Continue";
    // Sent to the popup as its last argument, after the two addresses.
    std::string cancelMessageText = "You need to accept the privacy policy first.";

    [[nodiscard]] std::string_view Key() const override { return NodeKey; }

    // Pairs each setting's configuration name with its member. A new member needs an entry here as
    // well, and renaming a quoted name cuts the link to values already saved under it.
    static constexpr auto Fields() {
        using N = PrivacyPolicyViewConfigNode;
        // A tuple rather than an array, since the members have different types: strings, flags, an
        // integer and a vector.
        return std::make_tuple(
            ConfigField("termsOfServiceUrl", &N::termsOfServiceUrl),
            ConfigField("privacyPolicyUrl", &N::privacyPolicyUrl),
            ConfigField("localizedUrls", &N::localizedUrls),
            ConfigField("companyIndex", &N::companyIndex),
            ConfigField("useMobileLayoutForWebPages", &N::useMobileLayoutForWebPages),
            ConfigField("pausePellumWhenDisplayingPopup", &N::pausePellumWhenDisplayingPopup),
            ConfigField("useLocalizationModule", &N::useLocalizationModule),
            ConfigField("popupTitleKey", &N::popupTitleKey),
            ConfigField("popupContentKey", &N::popupContentKey),
            ConfigField("privacyPolicyButtonLabelKey", &N::privacyPolicyButtonLabelKey),
            ConfigField("termsOfServiceButtonLabelKey", &N::termsOfServiceButtonLabelKey),
            ConfigField("acknowledgeButtonLabelKey", &N::acknowledgeButtonLabelKey),
            ConfigField("cancelMessageKey", &N::cancelMessageKey),
            ConfigField("popupTitleText", &N::popupTitleText),
            ConfigField("popupContentText", &N::popupContentText),
            ConfigField("privacyPolicyButtonLabelText", &N::privacyPolicyButtonLabelText),
            ConfigField("termsOfServiceButtonLabelText", &N::termsOfServiceButtonLabelText),
            ConfigField("acknowledgeButtonLabelText", &N::acknowledgeButtonLabelText),
            ConfigField("cancelMessageText", &N::cancelMessageText));
    }
};

}  // namespace tessary
