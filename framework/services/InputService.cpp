/*
 * Creates the persistent event system object when the input settings ask for it, and destroys it
 * on stop. The component on that object holds no event system of its own: it looks up the engine's
 * and switches it on and off with its own enabling.
 */
#include "framework/services/InputService.h"

#include "engine/core/Engine.h"
#include "engine/ui/EventSystem.h"
#include "framework/config/ConfigTools.h"
#include "framework/services/Core.h"
#include "framework/services/LoggerConfiguratorService.h"

namespace tessary {

engine::EventSystem& EventSystemComponent::Events() const {
    return engine::EventSystem::Of(GetEngine());
}

void EventSystemComponent::OnEnable() {
    Events().enabled = true;
}

void EventSystemComponent::OnDisable() {
    Events().enabled = false;
}

ServiceDeclaration InputService::Declaration() {
    return ServiceDeclaration::Class<InputService, IInputService>(FullName)
        .RequiredServices<>()
        .InitializeAfterServices<ILoggerConfiguratorService>();
}

void InputService::OnInitialize() {
    std::shared_ptr<Config> config = Core::Config();
    // Core may have no configuration yet, so it is loaded directly in that case.
    if (!config) config = ConfigTools::LoadConfig();
    const auto settings = config->GetDeserializedPropertyTree<InputConfig>(InputConfig::NodeKey);
    // Leaving here still counts as a successful start; EventSystem() then returns null.
    if (!settings->createEventSystem) return;
    engine::Engine& engine = engine::Engine::Get();
    engine::GameObject& object = engine.CreateObject(EventSystemObjectName);
    object.KeepAcrossLoads();
    eventSystem_ = &object.AddComponent<EventSystemComponent>().Events();
    eventSystemObject_ = &object;
    Core::AddToFrameworkScene(object);
}

void InputService::OnDeinitialize() {
    // The handle yields null if the object is already gone, so it is not destroyed twice.
    if (engine::GameObject* object = eventSystemObject_.Get()) object->GetEngine().Destroy(object);
    eventSystemObject_.Reset();
    eventSystem_ = nullptr;
}

}  // namespace tessary
