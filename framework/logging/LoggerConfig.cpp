/*
 * Flattens the stored category rules into one list and picks the filter settings that match the
 * build kind, which is worked out anew on each call.
 */
#include "framework/logging/LoggerConfig.h"

#include "engine/core/Engine.h"
#include "framework/util/Application.h"

namespace tessary {

// Duplicates are kept: 2 predefined rules, 1 custom rule and groups of 3 and 0 give 6 entries.
std::vector<CategoryConfig> LoggerConfig::AllCategories() const {
    std::vector<CategoryConfig> all = predefinedCategories.categories;
    all.insert(all.end(), customCategories.begin(), customCategories.end());
    for (const auto& group : groupedCategories)
        all.insert(all.end(), group.categories.begin(), group.categories.end());
    return all;
}

const BuildFilterSettings& LoggerConfig::SettingsFor(BuildKind kind) const noexcept {
    switch (kind) {
        case BuildKind::Editor:
            return editorFilterSettings;
        case BuildKind::Development:
            return devBuildFilterSettings;
        // Shares the final return with values outside the enum, so an unknown kind gets the
        // release settings.
        case BuildKind::Release:
            break;
    }
    return releaseBuildFilterSettings;
}

BuildKind CurrentBuildKind() {
    // With no current engine, the editor test is skipped and the development flag decides.
    if (const engine::Engine* current = engine::Engine::Current();
        current && const_cast<engine::Engine*>(current)->App().IsEditor())
        return BuildKind::Editor;
    return Application::IsDevelopmentBuild() ? BuildKind::Development : BuildKind::Release;
}

}  // namespace tessary
