#pragma once
// The loader of the stored logger settings. The configuration store registers a provider that
// reads the "Logger Config Node"; an external update of the node is passed on with
// ConfigUpdated, which makes the logger remove and re-add the configuration.
#include <functional>
#include <memory>
#include <optional>

#include "framework/logging/ILoggerOutputConfigLoader.h"
#include "framework/logging/LoggerConfig.h"

namespace tessary {

class LoggerConfiguratorOutputLoader final : public ILoggerOutputConfigLoader {
  public:
    static constexpr const char* FullName =
        "Tessary.FilteredLoggerConfigurator.LoggerConfiguratorOutputLoader";
    // Reads the node from the configuration store; nullopt when there is none.
    using Provider = std::function<std::optional<LoggerConfig>()>;

    LoggerConfiguratorOutputLoader();
    ~LoggerConfiguratorOutputLoader() override;

    [[nodiscard]] bool AutogenerateCategories() const override;
    // Nothing in the editor or without a provider; otherwise the node's configuration (the
    // same object on every call, its values refreshed).
    [[nodiscard]] ConfigPtr Load() override;

    [[nodiscard]] const std::shared_ptr<LoggerConfigOutput>& CurrentConfig() const noexcept {
        return current_;
    }

    // Per running engine. Setting a provider once the logger exists loads at once.
    static void SetProvider(Provider provider);
    // The node changed in the store: its new values replace the active configuration's.
    static void ConfigUpdated(const LoggerConfig& config);
    // The loader of the running engine's logger, or null.
    [[nodiscard]] static LoggerConfiguratorOutputLoader* Active();

  private:
    std::shared_ptr<LoggerConfigOutput> current_;
};

}  // namespace tessary
