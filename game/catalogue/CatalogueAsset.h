#pragma once
// The catalogue's data asset: a JSON file found at "Data/AnimalDatabase" that holds every animal
// record ("records"), the display order ("animals") and the authoring order ("animalListOrder"),
// both as record names. Reads it into records, checks it, and writes a new display order back.
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/core/Engine.h"
#include "game/catalogue/Animal.h"

namespace zoofold {

// The records of one catalogue asset, with both orders resolved to them.
struct CatalogueData {
    std::vector<std::shared_ptr<Animal>> records;
    std::vector<Animal*> animals;
    std::vector<Animal*> animalListOrder;
};

// A parsed asset, or the reason it could not be read ("<file>: <problem>").
struct CatalogueLoad {
    std::optional<CatalogueData> data;
    std::string error;
    [[nodiscard]] bool Ok() const noexcept { return data.has_value(); }
};

class CatalogueAsset {
  public:
    CatalogueAsset() = delete;

    // Parses asset text; `fileName` names the file in every error.
    [[nodiscard]] static CatalogueLoad Parse(std::string_view json, std::string_view fileName);
    // Finds, reads and parses the asset among `resources`.
    [[nodiscard]] static CatalogueLoad Load(const engine::Resources& resources);
    // The asset's file, when there is one.
    [[nodiscard]] static std::optional<std::filesystem::path> File(
        const engine::Resources& resources);

    // The template factory of "Data/AnimalDatabase": a new object "AnimalDatabase" carrying the
    // catalogue, or null (with an error log, kept as LastError) when the asset cannot be read.
    static engine::GameObject* Instantiate(engine::Engine& engine);
    // Why the last Instantiate on this engine failed; empty after a success.
    [[nodiscard]] static std::string LastError(engine::Engine& engine);

    // Replaces the asset file's "animals" with `order`, keeping everything else. Returns the
    // error text, empty on success.
    [[nodiscard]] static std::string WriteAnimalsOrder(const std::filesystem::path& file,
                                                       const std::vector<Animal*>& order);
    // The asset layout: top-level members one per line, each record on a line of its own.
    [[nodiscard]] static std::string Format(const nlohmann::ordered_json& document);
};

// Registers the game's data-asset templates ("Data/AnimalDatabase") on `engine`.
void RegisterGameTemplates(engine::Engine& engine);

// Checks the catalogue asset among the engine's resources without making anything; returns the
// error text naming the file and the problem, empty when the asset is fine.
[[nodiscard]] std::string ValidateCatalogue(const engine::Resources& resources);

// Makes the catalogue instance now (registering the templates when needed), so the runner can
// stop before the first frame; returns the error text, empty when the catalogue is loaded.
// Nothing is logged: the caller reports the error.
[[nodiscard]] std::string LoadCatalogueOrError(engine::Engine& engine);

}  // namespace zoofold
