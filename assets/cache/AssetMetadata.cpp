/*
 * Converts a metadata record to JSON text and back through the config serializer; malformed JSON
 * and fields that cannot be read both come back as nothing.
 */
#include "assets/cache/AssetMetadata.h"

#include "framework/config/ConfigSerializer.h"

namespace tessary {

std::string AssetMetadata::ToJson() const {
    return ConfigSerializer::ToJson(*this);
}

std::optional<AssetMetadata> AssetMetadata::Parse(std::string_view text) {
    try {
        return ConfigSerializer::Deserialize<AssetMetadata>(PropertyTree::Parse(text));
    } catch (const JsonParseError&) {
        return std::nullopt;
    } catch (const ConfigReadError&) {
        return std::nullopt;
    }
}

}  // namespace tessary
