#pragma once
// The content of a cached file's ".meta" file: the file's version, the content type it was
// served with and the extension appended to its name. Stored as one compact JSON object.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>

#include "framework/config/ConfigField.h"

namespace tessary {

struct AssetMetadata {
    std::uint32_t fileVersion = 0;
    std::optional<std::string> mimeType;  // as received; absent when the server sent none
    std::string fileExtension;            // "" when none

    static constexpr auto Fields() {
        return std::make_tuple(
            ConfigField("fileVersion", &AssetMetadata::fileVersion).FormerlyNamed("version"),
            ConfigField("mimeType", &AssetMetadata::mimeType),
            ConfigField("fileExtension", &AssetMetadata::fileExtension));
    }

    // {"fileVersion":3,"mimeType":"image/png","fileExtension":".png"}
    [[nodiscard]] std::string ToJson() const;
    // Nothing for a text that is not such an object.
    [[nodiscard]] static std::optional<AssetMetadata> Parse(std::string_view text);

    friend bool operator==(const AssetMetadata&, const AssetMetadata&) = default;
};

}  // namespace tessary
