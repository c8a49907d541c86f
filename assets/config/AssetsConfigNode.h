#pragma once
// The assets configuration ("CoreAssets"): the declared resources, each a single file (its
// default variant) or a set of alternative files (variants), with the servers they come from
// and the versions required.
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "framework/config/ConfigField.h"
#include "framework/config/ConfigNode.h"

namespace tessary {

// A server that files are downloaded from.
struct AssetsServerConfig {
    std::string url;  // base address; resource paths are appended to it

    static constexpr auto Fields() {
        return std::make_tuple(ConfigField("url", &AssetsServerConfig::url));
    }
};

// One file of a resource.
struct AssetsResourceVariant {
    std::string identifier;    // empty for a resource's default variant
    std::string resourceName;  // an asset bundle already loaded under this name is used instead
    std::uint32_t requiredVersion = 1;
    std::string serverRelativePath;         // appended to the server's url; must not be empty
    AssetsServerConfig customServerConfig;  // used when its url is not empty
    std::string streamingAssetsPath;        // a copy shipped in the package; empty when none
    std::uint32_t versionInStreamingAssets = 1;

    static constexpr auto Fields() {
        using V = AssetsResourceVariant;
        return std::make_tuple(
            ConfigField("identifier", &V::identifier),
            ConfigField("resourceName", &V::resourceName),
            ConfigField("requiredVersion", &V::requiredVersion),
            ConfigField("serverRelativePath", &V::serverRelativePath),
            ConfigField("customServerConfig", &V::customServerConfig),
            ConfigField("streamingAssetsPath", &V::streamingAssetsPath),
            ConfigField("versionInStreamingAssets", &V::versionInStreamingAssets));
    }
};

// A declared file, addressed by its identifier.
struct AssetsResource {
    std::string identifier;  // must not be empty
    AssetsResourceVariant defaultVariant;
    std::vector<AssetsResourceVariant> variants;

    [[nodiscard]] const std::string& Identifier() const noexcept { return identifier; }
    [[nodiscard]] std::vector<AssetsResourceVariant>& Variants() noexcept { return variants; }
    [[nodiscard]] const std::vector<AssetsResourceVariant>& Variants() const noexcept {
        return variants;
    }
    [[nodiscard]] bool HasVariants() const noexcept { return !variants.empty(); }

    // The variant to use when the caller names none: the default variant of a resource without
    // variants, else the first variant (in this resource's order) named in the default-variant
    // list. Throws std::invalid_argument when none is.
    [[nodiscard]] AssetsResourceVariant& GetVariant();
    [[nodiscard]] const AssetsResourceVariant& GetVariant() const;
    // The same against a given default-variant list.
    [[nodiscard]] const AssetsResourceVariant& GetVariant(
        std::span<const std::string> defaultVariants) const;
    // The variant with this identifier (never the default variant). Throws
    // std::invalid_argument.
    [[nodiscard]] AssetsResourceVariant& GetVariant(std::string_view variantIdentifier);
    [[nodiscard]] const AssetsResourceVariant& GetVariant(std::string_view variantIdentifier) const;
    // `variants`, or the default variant alone when there are none.
    [[nodiscard]] std::vector<const AssetsResourceVariant*> GetVariants() const;

    static constexpr auto Fields() {
        return std::make_tuple(ConfigField("identifier", &AssetsResource::identifier),
                               ConfigField("defaultVariant", &AssetsResource::defaultVariant),
                               ConfigField("variants", &AssetsResource::variants));
    }
};

class AssetsConfigNode : public ConfigNode {
  public:
    static constexpr std::string_view NodeKey = "CoreAssets";
    static constexpr std::string_view NodeName = "Assets Config Node";
    static constexpr std::string_view FullName = "Tessary.Assets.AssetsConfigNode";

    std::int32_t timeout = 60000;                  // download time-out in milliseconds
    std::int32_t temporaryResourcesRetention = 7;  // days a temporary file may stay unused
    AssetsServerConfig serverConfig;
    std::vector<AssetsResource> resources;

    [[nodiscard]] std::string_view Key() const override { return NodeKey; }

    // The first resource with this identifier. Throws std::invalid_argument.
    [[nodiscard]] AssetsResource& FindResource(std::string_view resourceName);
    [[nodiscard]] const AssetsResource& FindResource(std::string_view resourceName) const;
    // temporaryResourcesRetention days, computed on first use and then kept.
    [[nodiscard]] std::chrono::seconds TemporaryResourcesRetentionTimeSpan() const;
    // The variant's own server when its url is set, else the node's.
    [[nodiscard]] const AssetsServerConfig& GetServerConfig(
        const AssetsResourceVariant& variant) const noexcept;

    static constexpr auto Fields() {
        using N = AssetsConfigNode;
        return std::make_tuple(
            ConfigField("timeout", &N::timeout),
            ConfigField("temporaryResourcesRetention", &N::temporaryResourcesRetention),
            ConfigField("serverConfig", &N::serverConfig), ConfigField("resources", &N::resources));
    }

  private:
    mutable std::optional<std::chrono::seconds> temporaryResourcesRetentionTimeSpan;
};

// The same node under a second type name.
class AssetsConfig : public AssetsConfigNode {
  public:
    static constexpr std::string_view FullName = "Tessary.Assets.AssetsConfig";
};

}  // namespace tessary
