/*
 * Describes one settings node as plain members plus a table that ties each to its text name.
 * FirebaseRemoteConfigHandler looks the node up by NodeKey and takes coreDiffKey from it.
 */
#pragma once
// The remote-configuration settings ("core_firebaseRemoteConfig"): the key of the framework's
// remote diff, and texts for editor tooling.
#include <string>
#include <string_view>
#include <tuple>

#include "framework/config/ConfigField.h"
#include "framework/config/ConfigNode.h"

namespace tessary {

// The explicit numbers keep a mode's value unchanged if the enumerators are reordered.
enum class RemoteConfigEditorMode : std::int32_t {
    Disabled = 0,
    UseAndroidConfiguration = 1,
    UseWebglConfiguration = 2,
};

class FirebaseRemoteConfigConfigNode : public ConfigNode {
  public:
    static constexpr std::string_view NodeKey = "core_firebaseRemoteConfig";
    static constexpr std::string_view NodeName = "Firebase Remote Config Config Node";
    static constexpr std::string_view FullName = "tessary.FirebaseRemoteConfigConfigNode";

    RemoteConfigEditorMode remoteConfigEditorMode = RemoteConfigEditorMode::Disabled;
    std::string appId;
    std::string apiKey;
    std::string projectId;
    // Names the entry of the fetched map that holds the diff. Left empty, it makes the handler
    // skip the download, or throw if the start waits.
    std::string coreDiffKey = "CORE_CONFIG_DIFF";

    [[nodiscard]] std::string_view Key() const override { return NodeKey; }

    // A new setting needs a line here as well as a member, or it is absent from the table.
    static constexpr auto Fields() {
        using N = FirebaseRemoteConfigConfigNode;
        return std::make_tuple(ConfigField("remoteConfigEditorMode", &N::remoteConfigEditorMode),
                               ConfigField("appId", &N::appId), ConfigField("apiKey", &N::apiKey),
                               ConfigField("projectId", &N::projectId),
                               ConfigField("coreDiffKey", &N::coreDiffKey));
    }
};

}  // namespace tessary
