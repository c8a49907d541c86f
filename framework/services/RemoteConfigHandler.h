#pragma once
// The remote-configuration handler the registry creates before it starts the services, chosen by
// class name in the services-facade settings. An awaitable handler can hold the start-up back
// until the remote configuration has been downloaded.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace tessary {

class IRemoteConfigHandler {
  public:
    IRemoteConfigHandler() = default;
    IRemoteConfigHandler(const IRemoteConfigHandler&) = delete;
    IRemoteConfigHandler& operator=(const IRemoteConfigHandler&) = delete;
    virtual ~IRemoteConfigHandler() = default;

    [[nodiscard]] virtual bool IsAwaitable() const = 0;
    // `configDownloaded` may be empty; when given, it is called once the download has ended.
    virtual void Initialize(std::function<void()> configDownloaded) = 0;
    virtual void Deinitialize(std::function<void()> callback) = 0;
};

// The default handler: it works through the plug-in service, which fetches and applies the
// remote configuration itself; the handler has nothing to wait for.
class PluginsRemoteConfigHandler final : public IRemoteConfigHandler {
  public:
    static constexpr const char* FullName = "tessary.PluginsRemoteConfigHandler";

    [[nodiscard]] bool IsAwaitable() const override { return false; }
    void Initialize(std::function<void()> configDownloaded) override;
    void Deinitialize(std::function<void()> callback) override;
};

// Handler classes by name (the configured-name rules of TypeNameResolver).
class RemoteConfigHandlerTypes {
  public:
    using Factory = std::function<std::shared_ptr<IRemoteConfigHandler>()>;

    // Registers (or replaces) a class under its full name and module, with its former names.
    static void Register(std::string fullName, std::string moduleName, Factory factory,
                         std::initializer_list<std::string_view> formerNames = {});
    // A new handler of the named class; null when the name matches no handler class. Throws
    // InvalidTypeNameError for a generic name without module.
    [[nodiscard]] static std::shared_ptr<IRemoteConfigHandler> Create(std::string_view typeName);
};

}  // namespace tessary
