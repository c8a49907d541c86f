#pragma once
// The input service: makes the persistent "Event System" object that carries the engine's UI
// event system for the application's screens (when its settings ask for it) and removes it
// again when the framework stops.
#include <string_view>
#include <tuple>

#include "engine/core/Component.h"
#include "engine/core/Handle.h"
#include "framework/config/ConfigField.h"
#include "framework/config/ConfigNode.h"
#include "framework/services/CoreService.h"
#include "framework/services/ServiceDeclaration.h"

namespace engine {
class EventSystem;
class GameObject;
}  // namespace engine

namespace tessary {

// The input settings ("inputConfig").
class InputConfig : public ConfigNode {
  public:
    static constexpr std::string_view NodeKey = "inputConfig";
    static constexpr std::string_view FullName = "tessary.InputConfig";

    bool createEventSystem = true;

    [[nodiscard]] std::string_view Key() const override { return NodeKey; }

    static constexpr auto Fields() {
        return std::make_tuple(ConfigField("createEventSystem", &InputConfig::createEventSystem));
    }
};

// The engine's event system on the "Event System" object: pointer and key input reach the UI
// while the component is enabled.
class EventSystemComponent final : public engine::Component {
  public:
    [[nodiscard]] engine::EventSystem& Events() const;

  protected:
    void OnEnable() override;
    void OnDisable() override;
};

class IInputService : public ICoreService {
  public:
    // The event system the service made; null when it made none.
    [[nodiscard]] virtual engine::EventSystem* EventSystem() const = 0;

    [[nodiscard]] static ServiceDeclaration Declaration() {
        return ServiceDeclaration::Interface<IInputService>("tessary.IInputService")
            .ServiceTypeKey("inputServiceType", "tessary.InputService")
            .ServiceInitializationConfiguration(true)
            .LinkedProperty(CoreProperty::Input);
    }
};

class InputService final : public CoreService<IInputService> {
  public:
    static constexpr const char* FullName = "tessary.InputService";
    static constexpr const char* EventSystemObjectName = "Event System";

    [[nodiscard]] engine::EventSystem* EventSystem() const override { return eventSystem_; }

    [[nodiscard]] static ServiceDeclaration Declaration();

  protected:
    void OnInitialize() override;
    void OnDeinitialize() override;

  private:
    engine::EventSystem* eventSystem_ = nullptr;
    engine::Handle<engine::GameObject> eventSystemObject_;
};

}  // namespace tessary
