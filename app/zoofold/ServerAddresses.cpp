#include "app/zoofold/ServerAddresses.h"

#include <memory>

#include <nlohmann/json.hpp>

#include "crosspromo/zelka/ZelkaConfigNode.h"
#include "framework/config/ConfigTools.h"
#include "framework/config/PropertyTree.h"
#include "framework/web/HttpClient.h"

namespace zoofold {

void ApplyCrossPromoServer(const std::string& crossPromoUrl) {
    using tessary::ZelkaConfigNode;
    if (crossPromoUrl.empty()) return;
    std::shared_ptr<tessary::Config> config;
    try {
        config = tessary::ConfigTools::LoadConfig();
    } catch (const tessary::ConfigCorruptedError&) {
        // Loaded again (and reported) when the framework starts.
        tessary::ConfigTools::ResetConfigCache();
        return;
    }
    const auto node =
        config->GetDeserializedPropertyTree<ZelkaConfigNode>(ZelkaConfigNode::NodeKey);
    nlohmann::json zelka = {{"serviceUrl", crossPromoUrl}};
    // The shipped banner host page lives on the content server; a local server serves its own.
    if (!node || node->bannerHtmlContainer == ZelkaConfigNode::DefaultBannerHtmlContainer)
        zelka["bannerHtmlContainer"] =
            tessary::ReplaceUrlPath(crossPromoUrl, ZelkaConfigNode::LocalBannerHtmlPath);
    const nlohmann::json patch = {{std::string(ZelkaConfigNode::NodeKey), zelka}};
    config->Update(tessary::PropertyTree::Parse(patch.dump()));
}

}  // namespace zoofold
