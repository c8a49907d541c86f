#pragma once
// Facts about the running application: its four paths, version, identifier, platform, batch
// mode, and opening an address in the system. Paths are settable so every test has its own.
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

enum class RuntimePlatform { LinuxPlayer, Android, WindowsPlayer, OSXPlayer, IPhonePlayer, Editor };

std::string_view ToString(RuntimePlatform platform) noexcept;

class Application {
public:
    using UrlOpener = std::function<bool(const std::string& url)>;

    Application();

    // Read-only application data (the installed resources).
    [[nodiscard]] const std::filesystem::path& DataPath() const noexcept { return dataPath_; }
    // Per-installation writable directory that survives restarts.
    [[nodiscard]] const std::filesystem::path& PersistentDataPath() const noexcept { return persistentDataPath_; }
    // Writable directory the system may clear.
    [[nodiscard]] const std::filesystem::path& TemporaryCachePath() const noexcept { return temporaryCachePath_; }
    // Files packed with the application and read as they stand.
    [[nodiscard]] const std::filesystem::path& PackedFilesPath() const noexcept { return packedFilesPath_; }

    void SetDataPath(std::filesystem::path p) { dataPath_ = std::move(p); }
    // Also sets the temporary cache path to `p`/cache unless it was set explicitly.
    void SetPersistentDataPath(std::filesystem::path p);
    void SetTemporaryCachePath(std::filesystem::path p);
    void SetPackedFilesPath(std::filesystem::path p) { packedFilesPath_ = std::move(p); }

    [[nodiscard]] const std::string& Version() const noexcept { return version_; }
    [[nodiscard]] const std::string& Identifier() const noexcept { return identifier_; }
    [[nodiscard]] const std::string& ProductName() const noexcept { return productName_; }
    [[nodiscard]] RuntimePlatform Platform() const noexcept { return platform_; }
    [[nodiscard]] bool IsBatchMode() const noexcept { return batchMode_; }
    [[nodiscard]] bool IsEditor() const noexcept { return platform_ == RuntimePlatform::Editor; }
    [[nodiscard]] bool IsMobilePlatform() const noexcept {
        return platform_ == RuntimePlatform::Android || platform_ == RuntimePlatform::IPhonePlayer;
    }

    void SetVersion(std::string v) { version_ = std::move(v); }
    void SetIdentifier(std::string id) { identifier_ = std::move(id); }
    void SetPlatform(RuntimePlatform p) { platform_ = p; }
    void SetBatchMode(bool batch) { batchMode_ = batch; }

    // Opens `url` with the system's handler; every request is recorded. Returns false when the
    // address was refused (not http, https or market) or the handler failed.
    bool OpenURL(std::string_view url);
    [[nodiscard]] const std::vector<std::string>& OpenedUrls() const noexcept { return openedUrls_; }
    // Replaces the system handler (tests, headless runs record only).
    void SetUrlOpener(UrlOpener opener) { opener_ = std::move(opener); }

    // The user's data directory for the game: $XDG_DATA_HOME/zoofold or ~/.local/share/zoofold.
    static std::filesystem::path DefaultPersistentDataPath();

private:
    std::filesystem::path dataPath_;
    std::filesystem::path persistentDataPath_;
    std::filesystem::path temporaryCachePath_;
    std::filesystem::path packedFilesPath_;
    bool temporaryCacheExplicit_ = false;
    std::string version_;
    std::string identifier_ = "com.brindle.zoofold";
    std::string productName_ = "Zoofold";
    RuntimePlatform platform_ = RuntimePlatform::LinuxPlayer;
    bool batchMode_ = false;
    UrlOpener opener_;
    std::vector<std::string> openedUrls_;
};

}  // namespace engine
