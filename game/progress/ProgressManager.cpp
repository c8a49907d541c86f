#include "game/progress/ProgressManager.h"

#include "engine/core/Engine.h"
#include "game/ads/ZoofoldManagerAnalytics.h"
#include "game/catalogue/ZoofoldManager.h"
#include "game/progress/LevelUpCanvas.h"
#include "game/scheduler/CInvoker.h"

namespace zoofold {

namespace {

struct ProgressManagerState {
    DatabasedVariable<int> points{"ProgressPoints", 0};
    DatabasedVariable<int> level{"ProgressLevel", 0};
};

ProgressManagerState& State() {
    return engine::Engine::Get().State<ProgressManagerState>();
}

void SetText(const engine::Handle<engine::Text>& label, std::string text) {
    if (engine::Text* t = label.Get()) t->text = std::move(text);
}

}  // namespace

DatabasedVariable<int>& ProgressManager::Points() {
    return State().points;
}
DatabasedVariable<int>& ProgressManager::Level() {
    return State().level;
}

ProgressLevel* ProgressManager::currentLevel() {
    const int level = Level().Value();
    if (level < 0 || level >= static_cast<int>(levels.size())) return nullptr;
    return &levels[static_cast<std::size_t>(level)];
}

void ProgressManager::OnStart() {
    for (std::size_t i = 0; i < levels.size(); ++i) levels[i].Level = static_cast<int>(i) + 1;

    // A level reached whose reward is still locked was never answered on the panel (the player
    // left "Main" before it showed, or the process ended). The first is presented now, its
    // answer reloads "Main" and presents the next; without a panel they are given at once.
    bool changed = false;
    LevelUpCanvas* panel = canvas.Get();
    for (const ProgressLevel& level : levels) {
        if (Level().Value() < level.Level || !level.AnimalUnlocked ||
            level.AnimalUnlocked->Unlocked())
            continue;
        if (panel) {
            panel->Show(level);
            break;
        }
        level.AnimalUnlocked->Unlock();
        if (level.rv) level.AnimalUnlocked->LockRV();
        changed = true;
    }
    // The switch happens at the end of the frame; the steps below still run.
    if (changed) ZoofoldManager::LoadMainScene(nullptr, true);

    Refresh();

    if (ZoofoldManager::ShouldAddPoint().Value()) {
        ZoofoldManager::ShouldAddPoint().SetValue(false);
        AddProgressPoint();
    }
}

void ProgressManager::Refresh() {
    const ProgressLevel* current = currentLevel();
    const int level = Level().Value();
    const int points = Points().Value();
    SetText(currentLevelText, current ? std::to_string(level) : std::string());
    SetText(nextLevelText, current ? std::to_string(level + 1) : std::string());
    if (engine::Slider* s = slider.Get())
        s->SetValue(current
                        ? static_cast<float>(points) / static_cast<float>(current->PointsRequired)
                        : 1.0f);
    if (!current) {
        SetText(nextLevelRequirementDescription, "Max Level. Updates Coming Soon!");
    } else {
        const int remaining = current->PointsRequired - points;
        SetText(nextLevelRequirementDescription, std::to_string(remaining) + " Merge" +
                                                     (remaining == 1 ? "" : "s") +
                                                     " until Next Level");
    }
}

void ProgressManager::AddProgressPoint() {
    Points().SetValue(Points().Value() + 1);
    Refresh();
    const ProgressLevel* current = currentLevel();
    if (current && Points().Value() >= current->PointsRequired) LevelUp();
}

void ProgressManager::LevelUp() {
    const ProgressLevel* current = currentLevel();
    const std::optional<ProgressLevel> completed =
        current ? std::optional<ProgressLevel>(*current) : std::nullopt;
    Level().SetValue(Level().Value() + 1);
    Points().SetValue(0);
    Refresh();
    ZoofoldManager::Analytics::TrackLevelUp(Level().Value());
    CInvoker::InvokeDelayed(
        [self = engine::Handle<ProgressManager>(this), completed] {
            // The scheduler outlives screens: nothing to do once this manager's screen is gone.
            ProgressManager* manager = self.Get();
            if (!manager) return;
            if (LevelUpCanvas* panel = manager->canvas.Get(); panel && completed)
                panel->Show(*completed);
            manager->Refresh();
        },
        LevelUpPanelDelay);
}

}  // namespace zoofold
