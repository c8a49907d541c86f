/*
 * Loads the application configuration and collects the identifiers of its declared resources in
 * file order.
 */
#include "assets/config/AssetsSelectorAttributes.h"

#include "framework/config/ConfigTools.h"

namespace tessary {

std::vector<std::string> AssetsResourceSelectorAttribute::GetOptions() {
    std::vector<std::string> options;
    std::shared_ptr<Config> config;
    try {
        config = ConfigTools::LoadConfig();
    } catch (const ConfigCorruptedError&) {
        // A corrupted configuration offers no names instead of failing the caller; other
        // exceptions pass through.
        return options;
    }
    const PropertyTree::Ptr resources =
        config->Tree().ResolvePtr(ResourcesPath, PropertyTree::Kind::Array);
    if (!resources) return options;
    resources->ForEachElement([&](const Property*, const PropertyTree* element) {
        // Elements that are not objects with an identifier are skipped, while duplicates are kept.
        if (element == nullptr) return;
        if (const Property* identifier = element->FindProperty("identifier"))
            options.push_back(identifier->value);
    });
    return options;
}

}  // namespace tessary
