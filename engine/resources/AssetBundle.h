#pragma once
// Asset bundles: one file holding named assets (raw bytes), written by AssetBundle::Write and
// loaded asynchronously, parsed on a thread of its own over several frames. A loaded bundle is
// listed in its engine under its name until it is unloaded; a second bundle of a name already
// loaded does not load. The file format is described in README.md beside this file.
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace engine {

class Engine;

class AssetBundle {
  public:
    using Bytes = std::vector<std::uint8_t>;

    AssetBundle(std::string name, std::map<std::string, Bytes, std::less<>> assets);
    AssetBundle(const AssetBundle&) = delete;
    AssetBundle& operator=(const AssetBundle&) = delete;
    // Moves serve parsing only, before a bundle is listed.
    AssetBundle(AssetBundle&&) noexcept = default;
    AssetBundle& operator=(AssetBundle&&) noexcept = default;

    [[nodiscard]] const std::string& Name() const noexcept { return name_; }
    [[nodiscard]] bool Contains(std::string_view assetName) const;
    // The asset's bytes; null for an unknown name or after Unload(true).
    [[nodiscard]] std::shared_ptr<const Bytes> LoadAsset(std::string_view assetName) const;
    // Sorted by name.
    [[nodiscard]] std::vector<std::string> GetAllAssetNames() const;
    [[nodiscard]] bool IsLoaded() const noexcept { return loaded_; }
    // Takes the bundle off its engine's list. With `unloadAllLoadedObjects` its assets go too;
    // without, assets already taken stay valid (the holders keep them).
    void Unload(bool unloadAllLoadedObjects);

    // The bundle loaded under `name` in the current engine, or null.
    [[nodiscard]] static std::shared_ptr<AssetBundle> FindLoaded(std::string_view name);
    [[nodiscard]] static std::vector<std::shared_ptr<AssetBundle>> GetAllLoadedAssetBundles();

    // Writes a bundle file; false when the file cannot be written.
    static bool Write(const std::filesystem::path& file, std::string_view bundleName,
                      const std::map<std::string, Bytes, std::less<>>& assets);
    // Parses a bundle file's bytes; nothing for a damaged or foreign file.
    [[nodiscard]] static std::optional<AssetBundle> Parse(std::span<const std::uint8_t> data);

    class CreateRequest;
    // Starts loading the file on a thread of its own.
    [[nodiscard]] static std::shared_ptr<CreateRequest> LoadFromFileAsync(
        std::filesystem::path file);

  private:
    friend class CreateRequest;
    std::string name_;
    std::shared_ptr<const std::map<std::string, std::shared_ptr<const Bytes>, std::less<>>> assets_;
    bool loaded_ = false;
    Engine* engine_ = nullptr;
};

// One asynchronous bundle load. Progress and completion are read on the main thread, frame by
// frame; the bundle joins its engine's list when the main thread first sees the load done.
class AssetBundle::CreateRequest {
  public:
    explicit CreateRequest(std::filesystem::path file);
    ~CreateRequest();
    CreateRequest(const CreateRequest&) = delete;
    CreateRequest& operator=(const CreateRequest&) = delete;

    [[nodiscard]] bool IsDone();
    // 0..1: the share of the file read and parsed.
    [[nodiscard]] float Progress() const noexcept { return progress_.load(); }
    // The loaded bundle once done; null when the file is missing or damaged, or a bundle of its
    // name is already loaded.
    [[nodiscard]] std::shared_ptr<AssetBundle> Bundle();
    // Stops the load; whatever was read is dropped and no bundle is listed.
    void Abandon();

  private:
    void Run(std::stop_token stop);
    void Collect();

    std::filesystem::path file_;
    Engine* engine_;
    std::atomic<float> progress_{0.0f};
    std::atomic<bool> finished_{false};
    std::optional<AssetBundle> parsed_;  // written by the loader before `finished_`
    bool collected_ = false;
    bool abandoned_ = false;
    std::shared_ptr<AssetBundle> bundle_;
    std::jthread loader_;
};

}  // namespace engine
