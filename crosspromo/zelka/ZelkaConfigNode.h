#pragma once
// The cross-promotion server connector's settings ("CrossPromo.Zelka"): the server address, the
// banner host page and which ad units to ask for.
#include <string>
#include <string_view>
#include <tuple>

#include "framework/config/ConfigField.h"
#include "framework/config/ConfigNode.h"

namespace tessary {

class ZelkaConfigNode : public ConfigNode {
  public:
    static constexpr std::string_view NodeKey = "CrossPromo.Zelka";
    static constexpr std::string_view FullName = "tessary.ZelkaConfigNode";
    // The development server (tools/zelka-dev on its default ports), in its HTTPS form and in
    // the plain form earlier builds shipped.
    static constexpr std::string_view DevelopmentServiceUrl = "https://127.0.0.1:8443/";
    static constexpr std::string_view PlainDevelopmentServiceUrl = "http://127.0.0.1:8080/";
    static constexpr std::string_view DefaultBannerHtmlContainer =
        "https://content.zoofold.example/crosspromo/banner.html";
    // The banner host page of a local cross-promotion server (tools/zelka-dev), below its address.
    static constexpr std::string_view LocalBannerHtmlPath = "creatives/banner.html";
    static constexpr std::string_view DefaultEditorIdfa = "11122233-0000-0000-0000-000000000000";

    std::string serviceUrl{DevelopmentServiceUrl};
    std::string appStoreId;  // obsolete: the identifier comes from the application metadata
    bool useDifferentAppIdInEditor = false;
    std::string applicationIdentifier;
    std::string editorIdfa{DefaultEditorIdfa};
    std::string bannerHtmlContainer{DefaultBannerHtmlContainer};
    bool queryForBanners = true;
    bool queryForEmbeddedSquare = true;
    bool queryForInterstitials = true;
    bool queryForRewarded = true;

    [[nodiscard]] std::string_view Key() const override { return NodeKey; }

    // Moves the plain development address to its HTTPS form; true when it changed the node.
    bool UpgradeVersion() {
        if (serviceUrl != PlainDevelopmentServiceUrl) return false;
        serviceUrl = DevelopmentServiceUrl;
        return true;
    }

    static constexpr auto Fields() {
        using N = ZelkaConfigNode;
        return std::make_tuple(
            ConfigField("serviceUrl", &N::serviceUrl), ConfigField("appStoreId", &N::appStoreId),
            ConfigField("useDifferentAppIdInEditor", &N::useDifferentAppIdInEditor),
            ConfigField("applicationIdentifier", &N::applicationIdentifier),
            ConfigField("editorIdfa", &N::editorIdfa),
            ConfigField("bannerHtmlContainer", &N::bannerHtmlContainer),
            ConfigField("queryForBanners", &N::queryForBanners),
            ConfigField("queryForEmbeddedSquare", &N::queryForEmbeddedSquare),
            ConfigField("queryForInterstitials", &N::queryForInterstitials),
            ConfigField("queryForRewarded", &N::queryForRewarded));
    }
};

}  // namespace tessary
