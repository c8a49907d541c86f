/*
 * At initialization, collects the application identifier, the device locale and the configuration
 * node, then answers address requests from them. Both address getters go through one lookup, which
 * takes the language as an argument and so depends on no service state. The culture is read at
 * each request, so a later change of culture alters the next address returned.
 */
#include "metadata/ApplicationMetadataService.h"

#include <cctype>
#include "engine/core/Engine.h"
#include "framework/config/ConfigTools.h"
#include "framework/services/Core.h"
#include "metadata/SystemLocaleProvider.h"

namespace tessary {

namespace {

// The casts to unsigned char are needed because `std::tolower` is undefined for negative values,
// which bytes above 127 may have as plain char.
bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const auto x = static_cast<unsigned char>(a[i]);
        const auto y = static_cast<unsigned char>(b[i]);
        if (std::tolower(x) != std::tolower(y)) return false;
    }
    return true;
}

}  // namespace

void ApplicationMetadataService::OnInitialize() {
    // The device locale is read once per run, before anything asks for an address.
    if (!SystemLocaleProvider::IsInitialized()) SystemLocaleProvider::Initialize();
    // Without a running engine the identifier stays empty.
    if (engine::Engine* running = engine::Engine::Current())
        pellumApplicationIdentifier_ = running->App().Identifier();
    // Falls back to loading the configuration directly when Core holds none yet.
    std::shared_ptr<Config> config = Core::Config();
    if (!config) config = ConfigTools::LoadConfig();
    configNode_ = config->GetDeserializedPropertyTree<ApplicationMetadataConfigNode>(
        ApplicationMetadataConfigNode::NodeKey);
}

std::string ApplicationMetadataService::LookUp(const ApplicationMetadataConfigNode& node,
                                               std::string_view language, bool privacyPolicy,
                                               bool shouldGetMobileView) {
    // Starts from the default, which stands if no entry matches. The invariant culture asks for
    // "iv", so it normally ends here.
    std::string url = privacyPolicy ? node.privacyPolicyUrl : node.termsOfServiceUrl;
    for (const LocalizedPrivacyPolicyUrls& entry : node.localizedUrls) {
        if (!EqualsIgnoringCase(entry.isoLanguageCode, language)) continue;
        url = privacyPolicy ? entry.privacyPolicyUrl : entry.termsOfServiceUrl;
        break;
    }
    // Added to default and localized addresses alike, with no check for an empty one.
    if (shouldGetMobileView) url += MobileViewUrlSuffix;
    return url;
}

std::string ApplicationMetadataService::GetPrivacyPolicyUrl(bool shouldGetMobileView) const {
    return LookUp(*configNode_, SystemLocaleProvider::CultureInfo().TwoLetterISOLanguageName(),
                  true, shouldGetMobileView);
}

std::string ApplicationMetadataService::GetTermsOfServiceUrl(bool shouldGetMobileView) const {
    return LookUp(*configNode_, SystemLocaleProvider::CultureInfo().TwoLetterISOLanguageName(),
                  false, shouldGetMobileView);
}

}  // namespace tessary
