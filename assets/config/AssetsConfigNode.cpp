/*
 * Answers lookups in the assets configuration by walking its vectors in order and taking the first
 * match; a failed search throws instead of returning null. Shared templates serve the const and
 * non-const methods with one body. The references and pointers handed out lead into the node's own
 * data, so they must not be used after the vectors are changed or the node is gone.
 */
#include "assets/config/AssetsConfigNode.h"

#include <algorithm>
#include <stdexcept>

#include "assets/config/AssetsDefaultVariants.h"

namespace tessary {

namespace {

// The resource's order decides, not the list's: variants "hd", "sd" with the list "sd", "hd" give
// "hd". An empty list makes any resource with variants throw.
template <class Resource>
auto& SelectVariant(Resource& resource, std::span<const std::string> defaultVariants) {
    if (!resource.HasVariants()) return resource.defaultVariant;
    for (auto& variant : resource.variants)
        if (std::find(defaultVariants.begin(), defaultVariants.end(), variant.identifier) !=
            defaultVariants.end())
            return variant;
    throw std::invalid_argument(
        "Resource with identifier \"" + resource.identifier +
        "\" contains at least one variant. None from default variants were found. Use "
        "GetVariant with variantName instead.");
}

// Compares exactly and ignores the default variant, so a resource without variants always throws
// here.
template <class Resource>
auto& NamedVariant(Resource& resource, std::string_view variantIdentifier) {
    for (auto& variant : resource.variants)
        if (variant.identifier == variantIdentifier) return variant;
    throw std::invalid_argument("Variant with identifier \"" + std::string(variantIdentifier) +
                                "\" does not exist in \"" + resource.identifier + "\" resource.");
}

// Node is deduced as const or not, and the returned reference follows it. Of duplicate identifiers
// only the first can be reached.
template <class Node>
auto& FindIn(Node& node, std::string_view resourceName) {
    for (auto& resource : node.resources)
        if (resource.identifier == resourceName) return resource;
    throw std::invalid_argument("Could not find resource named \"" + std::string(resourceName) +
                                "\" in Assets config.");
}

}  // namespace

// The list is read at each call, so the result can change once a default variant is added or the
// list is cleared.
AssetsResourceVariant& AssetsResource::GetVariant() {
    return SelectVariant(*this, AssetsDefaultVariants::GetDefaultVariants());
}

const AssetsResourceVariant& AssetsResource::GetVariant() const {
    return SelectVariant(*this, AssetsDefaultVariants::GetDefaultVariants());
}

const AssetsResourceVariant& AssetsResource::GetVariant(
    std::span<const std::string> defaultVariants) const {
    return SelectVariant(*this, defaultVariants);
}

AssetsResourceVariant& AssetsResource::GetVariant(std::string_view variantIdentifier) {
    return NamedVariant(*this, variantIdentifier);
}

const AssetsResourceVariant& AssetsResource::GetVariant(std::string_view variantIdentifier) const {
    return NamedVariant(*this, variantIdentifier);
}

// The result is never empty and holds no null pointers, so callers can loop without special cases.
std::vector<const AssetsResourceVariant*> AssetsResource::GetVariants() const {
    std::vector<const AssetsResourceVariant*> list;
    if (variants.empty()) {
        list.push_back(&defaultVariant);
        return list;
    }
    list.reserve(variants.size());
    for (const auto& variant : variants) list.push_back(&variant);
    return list;
}

AssetsResource& AssetsConfigNode::FindResource(std::string_view resourceName) {
    return FindIn(*this, resourceName);
}

const AssetsResource& AssetsConfigNode::FindResource(std::string_view resourceName) const {
    return FindIn(*this, resourceName);
}

std::chrono::seconds AssetsConfigNode::TemporaryResourcesRetentionTimeSpan() const {
    // The default of 7 days gives 604800 seconds. Once this is stored, changing the day count has
    // no further effect; the field is mutable because a const method fills it.
    if (!temporaryResourcesRetentionTimeSpan)
        temporaryResourcesRetentionTimeSpan =
            std::chrono::seconds(std::chrono::days(temporaryResourcesRetention));
    return *temporaryResourcesRetentionTimeSpan;
}

const AssetsServerConfig& AssetsConfigNode::GetServerConfig(
    const AssetsResourceVariant& variant) const noexcept {
    return variant.customServerConfig.url.empty() ? serverConfig : variant.customServerConfig;
}

}  // namespace tessary
