/*
 * Describes one configuration node as plain members plus a compile-time table that pairs each
 * member with its stored name. A setting has to appear in both places to be reachable through the
 * table.
 */
#pragma once
// The advertising-identifier settings ("advertising_id"), used only by editor tooling.
#include <string>
#include <string_view>
#include <tuple>

#include "framework/config/ConfigField.h"
#include "framework/config/ConfigNode.h"
#include "privacy/consent/ConsentTypes.h"

namespace tessary {

class AdvertisingIdConfigNode : public ConfigNode {
  public:
    static constexpr std::string_view NodeKey = "advertising_id";
    static constexpr std::string_view NodeName = "Advertising ID Config Node";
    static constexpr std::string_view FullName = "tessary.AdvertisingIdConfigNode";

    bool maskAdvertisingIdConsentValueWhenNotRequired = true;
    ConsentStatus editorAdvertisingIdConsentStatus = ConsentStatus::Granted;
    // Evaluated for each constructed node, so two fresh nodes hold different identifiers.
    std::string editorAdvertisingId = NewGuid();

    [[nodiscard]] std::string_view Key() const override { return NodeKey; }

    // A random (version 4) GUID in its 36-character hyphenated form.
    [[nodiscard]] static std::string NewGuid();

    // The stored names are written out apart from the members. Changing a string, unlike renaming
    // a member, breaks the match with data stored under the old name.
    static constexpr auto Fields() {
        using N = AdvertisingIdConfigNode;
        return std::make_tuple(
            ConfigField("maskAdvertisingIdConsentValueWhenNotRequired",
                        &N::maskAdvertisingIdConsentValueWhenNotRequired),
            ConfigField("editorAdvertisingIdConsentStatus", &N::editorAdvertisingIdConsentStatus),
            ConfigField("editorAdvertisingId", &N::editorAdvertisingId));
    }
};

}  // namespace tessary
