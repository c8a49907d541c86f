#pragma once
// The activity service: drives the application's activity window through a state service and a
// UI service. Without both it has nothing to drive, and its start-up succeeds at once.
#include <string>
#include <string_view>
#include <tuple>

#include "framework/config/ConfigField.h"
#include "framework/config/ConfigNode.h"
#include "framework/services/AsyncCoreService.h"
#include "framework/services/ServiceDeclaration.h"

namespace tessary {

// The activity settings ("activityConfig").
class ActivityConfig : public ConfigNode {
  public:
    static constexpr std::string_view NodeKey = "activityConfig";
    static constexpr std::string_view FullName = "tessary.ActivityConfig";

    // The state of the state service that shows the activity window.
    std::string activityStateKey = "activity";

    [[nodiscard]] std::string_view Key() const override { return NodeKey; }

    static constexpr auto Fields() {
        return std::make_tuple(ConfigField("activityStateKey", &ActivityConfig::activityStateKey));
    }
};

class IActivityService : public ICoreService {
  public:
    // The configured activity state; empty before the service has started.
    [[nodiscard]] virtual const std::string& ActivityStateKey() const = 0;

    [[nodiscard]] static ServiceDeclaration Declaration() {
        return ServiceDeclaration::Interface<IActivityService>("tessary.IActivityService")
            .ServiceTypeKey("activityModuleType", "tessary.ActivityService")
            .ServiceInitializationConfiguration(true)
            .LinkedProperty(CoreProperty::Activity);
    }
};

class ActivityService final : public AsyncCoreService<IActivityService> {
  public:
    static constexpr const char* FullName = "tessary.ActivityService";

    [[nodiscard]] const std::string& ActivityStateKey() const override { return stateKey_; }

    [[nodiscard]] static ServiceDeclaration Declaration();

  protected:
    void OnInitialize(InitializeCallback callback) override;
    void OnDeinitialize(DeinitializeCallback callback) override;

  private:
    std::string stateKey_;
};

}  // namespace tessary
