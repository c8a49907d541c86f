#pragma once
// The Facebook settings ("facebook"): application id, client token and the SDK start options.
#include <string>
#include <string_view>
#include <tuple>

#include "framework/config/ConfigField.h"
#include "framework/config/ConfigNode.h"

namespace tessary {

class FacebookConfigNode : public ConfigNode {
  public:
    static constexpr std::string_view NodeKey = "facebook";
    static constexpr std::string_view NodeName = "Facebook Config Node";
    static constexpr std::string_view FullName = "tessary.FacebookConfigNode";

    std::string appId;
    std::string displayName;
    std::string clientToken;
    bool initializeAutomatically = true;
    bool cookie = true;
    bool status = true;
    bool xfbml = false;

    [[nodiscard]] std::string_view Key() const override { return NodeKey; }
    // False, with an error line, when the application id or the client token is empty.
    [[nodiscard]] bool IsValid() const override;

    static constexpr auto Fields() {
        using N = FacebookConfigNode;
        return std::make_tuple(ConfigField("appId", &N::appId),
                               ConfigField("displayName", &N::displayName),
                               ConfigField("clientToken", &N::clientToken),
                               ConfigField("initializeAutomatically", &N::initializeAutomatically),
                               ConfigField("cookie", &N::cookie), ConfigField("status", &N::status),
                               ConfigField("xfbml", &N::xfbml));
    }
};

}  // namespace tessary
