#pragma once
// Resources found by path below the shipped resources folder ("Data/AnimalDatabase",
// "Core/config"): text assets, raw bytes, and data-asset templates built by registered factories.
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

class Engine;
class GameObject;

class Resources {
  public:
    // Builds a new object for a data-asset template; returns null when the asset cannot be made.
    using TemplateFactory = std::function<GameObject*(Engine&)>;

    explicit Resources(std::filesystem::path root = DefaultRoot());

    [[nodiscard]] const std::filesystem::path& Root() const noexcept { return root_; }
    void SetRoot(std::filesystem::path root);

    // The file for a resource path: the path itself when it names a file, otherwise the one file
    // whose name without extension matches (so "Core/config" finds "Core/config.json").
    // Paths that climb out of the root ("..", absolute) are refused. A path found once is
    // remembered (the shipped folder does not change while the game runs) until its file cannot
    // be opened any more.
    [[nodiscard]] std::optional<std::filesystem::path> Locate(std::string_view path) const;
    [[nodiscard]] std::optional<std::string> LoadText(std::string_view path) const;
    [[nodiscard]] std::optional<std::vector<unsigned char>> LoadBytes(std::string_view path) const;

    void RegisterTemplate(std::string path, TemplateFactory factory);
    [[nodiscard]] bool HasTemplate(std::string_view path) const;
    // Instantiates the template registered under `path`; null when none is registered.
    GameObject* Instantiate(Engine& engine, std::string_view path) const;

    // $ZOOFOLD_RESOURCES, else the folder installed beside the executable, else the source tree's.
    static std::filesystem::path DefaultRoot();

  private:
    [[nodiscard]] std::optional<std::filesystem::path> Search(std::string_view path) const;
    void Forget(std::string_view path) const;
    template <class Bytes>
    [[nodiscard]] std::optional<Bytes> Load(std::string_view path) const;

    std::filesystem::path root_;
    std::map<std::string, TemplateFactory, std::less<>> templates_;
    mutable std::mutex locatedMutex_;
    mutable std::map<std::string, std::filesystem::path, std::less<>> located_;
};

}  // namespace engine
