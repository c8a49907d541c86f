#pragma once
// The logger configurator as a framework service: the stored logger settings ("Logger Config
// Node") reach the logger through LoggerConfiguratorOutputLoader once the configuration is
// loaded; the service exposes the settings the logger uses and has nothing else to start.
#include <memory>

#include "framework/logging/ILoggerOutputConfig.h"
#include "framework/services/AsyncCoreService.h"
#include "framework/services/ServiceDeclaration.h"

namespace tessary {

class ILoggerConfiguratorService : public ICoreService {
  public:
    // The stored settings as the logger's output configuration; null while none is loaded.
    [[nodiscard]] virtual std::shared_ptr<const ILoggerOutputConfig> LoggerOutputConfig() const = 0;

    [[nodiscard]] static ServiceDeclaration Declaration() {
        return ServiceDeclaration::Interface<ILoggerConfiguratorService>(
                   "tessary.ILoggerConfiguratorService")
            .ServiceTypeKey("loggerConfiguratorServiceType", "tessary.LoggerConfiguratorService")
            .ServiceInitializationConfiguration(true)
            .LinkedProperty(CoreProperty::LoggerConfigurator);
    }
};

class LoggerConfiguratorService final : public AsyncCoreService<ILoggerConfiguratorService> {
  public:
    static constexpr const char* FullName = "tessary.LoggerConfiguratorService";

    [[nodiscard]] std::shared_ptr<const ILoggerOutputConfig> LoggerOutputConfig() const override;

    [[nodiscard]] static ServiceDeclaration Declaration() {
        return ServiceDeclaration::Class<LoggerConfiguratorService, ILoggerConfiguratorService>(
                   FullName)
            .RequiredServices<>();
    }

  protected:
    void OnInitialize(InitializeCallback callback) override { callback(true); }
    void OnDeinitialize(DeinitializeCallback callback) override { callback(); }
};

}  // namespace tessary
