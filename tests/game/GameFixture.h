#pragma once
// Test support for the game: an engine fixture with the game's templates registered, optionally
// reading a small catalogue written by the test instead of the shipped one, and a journal of the
// engine log.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "game/ads/AnalyticsManager.h"
#include "game/catalogue/AnimalDatabase.h"
#include "game/catalogue/CatalogueAsset.h"
#include "tests/support/EngineFixture.h"

namespace game_test {

// One record of a test catalogue.
struct RecordSpec {
    std::string name;
    std::string a;  // parents; empty for none
    std::string b;
    bool craftable = false;
    bool unlockedByDefault = false;
};

inline RecordSpec Base(std::string name, bool unlockedByDefault = true) {
    return {std::move(name), "", "", false, unlockedByDefault};
}
inline RecordSpec Hybrid(std::string name, std::string a, std::string b, bool craftable = true) {
    return {std::move(name), std::move(a), std::move(b), craftable, false};
}

// A catalogue asset listing `records` in the given order.
inline std::string CatalogueJson(const std::vector<RecordSpec>& records,
                                 const std::vector<std::string>& listOrder = {}) {
    nlohmann::ordered_json doc;
    doc["records"] = nlohmann::ordered_json::array();
    doc["animals"] = nlohmann::ordered_json::array();
    for (const auto& r : records) {
        nlohmann::ordered_json rec;
        rec["name"] = r.name;
        rec["UnlockedByDefault"] = r.unlockedByDefault;
        rec["Craftable"] = r.craftable;
        if (!r.a.empty()) rec["A"] = r.a;
        if (!r.b.empty()) rec["B"] = r.b;
        doc["records"].push_back(rec);
        doc["animals"].push_back(r.name);
    }
    doc["animalListOrder"] = listOrder;
    return doc.dump(2);
}

class GameFixture : public testing_support::EngineFixture {
  protected:
    void Configure(engine::Engine& e) override {
        if (customResources_) e.GetResources().SetRoot(resources_.Path());
        zoofold::RegisterGameTemplates(e);
        e.Log().SetSink(
            [this](const engine::LogEntry& entry) { logJournal.push_back(entry.message); });
    }

    // Makes the engine (and every restarted one) read `json` as its catalogue asset.
    void UseCatalogue(const std::string& json) {
        WriteResource("Data/AnimalDatabase.json", json);
        customResources_ = true;
        E().GetResources().SetRoot(resources_.Path());
    }
    void WriteResource(const std::string& relative, const std::string& text) {
        const auto file = resources_.Path() / relative;
        std::filesystem::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
    }
    [[nodiscard]] std::filesystem::path ResourceFile(const std::string& relative) const {
        return resources_.Path() / relative;
    }

    static zoofold::Animal* Find(std::string_view name) {
        zoofold::Animal* animal = zoofold::AnimalDatabase::Find(name);
        EXPECT_NE(animal, nullptr) << "no animal " << name;
        return animal;
    }
    [[nodiscard]] std::string Stored(std::string_view key) {
        auto entry = E().Prefs().Get(key);
        return entry ? entry->ValueText() : std::string("<absent>");
    }
    // Names of the analytics events sent so far, with their parameters as "k=v".
    static std::vector<std::string> SentEvents() {
        std::vector<std::string> out;
        for (const auto& e : zoofold::AnalyticsManager::SentEvents()) {
            std::string line = e.name;
            if (e.data)
                for (const auto& [k, v] : *e.data) line += " " + k + "=" + v;
            out.push_back(line);
        }
        return out;
    }

    // Every engine log message, in order, since the engine started.
    std::vector<std::string> logJournal;

  private:
    testing_support::TempDir resources_{"zoofold-resources"};
    bool customResources_ = false;
};

}  // namespace game_test
