/*
 * Checks how the animal catalogue is read from JSON, how its faults are reported and how a new
 * display order is written back. Some tests give text straight to CatalogueAsset::Parse; the
 * others set up the asset with UseCatalogue and go through the loader and AnimalDatabase, where a
 * failed load must leave no catalogue behind. Errors come back as text, with an empty string for
 * success. UseCatalogue comes before the first look-up, because a look-up loads the asset itself
 * when no check was made.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "game/catalogue/AnimalDatabase.h"
#include "game/catalogue/CatalogueAsset.h"
#include "tests/game/GameFixture.h"

using game_test::Base;
using game_test::GameFixture;
using game_test::Hybrid;
using zoofold::AnimalDatabase;
using zoofold::CatalogueAsset;

namespace {

class CatalogueAssetTest : public GameFixture {};

// Opened in binary so that the bytes arrive unchanged on any platform. A file that cannot be
// opened gives an empty text, which then fails where it is parsed.
std::string ReadFile(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST_F(CatalogueAssetTest, BadAssetsAreReportedWithTheFileAndTheProblem) {
    struct Case {
        const char* what;
        std::string json;
        std::vector<std::string> fragments;  // each must appear in the error
    };
    // The number cases separate two limits: 1e400 is beyond a double and is refused while the text
    // is parsed, whereas -1e300 fits a double but not a float, whose largest value is about
    // 3.4e38. The nesting cases stand on both sides of the cap of 128 levels: the outer object,
    // the records array and the record take three, so 125 brackets make exactly 128 and get as far
    // as the type check, while 80,000 are refused for their depth.
    const std::vector<Case> cases = {
        {"not JSON",
         "{\"records\": [\n  {\"name\": \"Lion\",,}\n]}",
         {"does not parse as JSON", "line 2"}},
        {"not an object", "[1, 2]", {"must hold a JSON object"}},
        {"no records", R"({"animals": []})", {"missing the list \"records\""}},
        {"no display order", R"({"records": []})", {"missing the list \"animals\""}},
        {"unknown recipe parent",
         game_test::CatalogueJson({Base("Lion"), Hybrid("Ligle", "Lion", "Eagel")}),
         {"records[1] \"Ligle\"", "parent B names \"Eagel\"", "no animal of the catalogue"}},
        {"duplicate name",
         game_test::CatalogueJson({Base("Lion"), Base("Eagle"), Base("Lion")}),
         {"records[2] \"Lion\"", "duplicate animal name", "records[0]"}},
        {"craftable without recipe",
         game_test::CatalogueJson({Base("Lion"), Hybrid("Ligle", "Lion", "")}),
         {"records[1] \"Ligle\"", "Craftable, but the recipe lacks parent B"}},
        {"misspelt field",
         R"({"records": [{"name": "Lion", "Craftible": true}], "animals": ["Lion"]})",
         {"records[0] \"Lion\"", "unknown field \"Craftible\""}},
        {"authored video lock: only level rewards lock",
         R"({"records": [{"name": "Lion", "LockedRVByDefault": true}], "animals": ["Lion"]})",
         {"records[0] \"Lion\"", "unknown field \"LockedRVByDefault\""}},
        {"wrong type",
         R"({"records": [{"name": "Lion", "UnlockedByDefault": "yes"}], "animals": ["Lion"]})",
         {"\"UnlockedByDefault\" must be true or false, not a text"}},
        {"unknown particle",
         R"({"records": [{"name": "Lion", "worldSettings": {"particle": "Fire"}}], "animals": ["Lion"]})",
         {"records[0] \"Lion\".worldSettings", "\"Fire\""}},
        {"no name",
         R"({"records": [{"Model": "Lion"}], "animals": []})",
         {"records[0]", "\"name\""}},
        {"display order names no record",
         R"({"records": [{"name": "Lion"}], "animals": ["Lion", "Tiger"]})",
         {"animals[1] names \"Tiger\""}},
        {"number too large for a double",
         R"({"records": [{"name": "Lion"}, {"name": "Eagle", "worldSettings": )"
         R"({"HeightAboveGround": 1e400}}], "animals": ["Lion"]})",
         {"records[1].worldSettings.HeightAboveGround", "number overflow parsing '1e400'"}},
        {"number too large for a float",
         R"({"records": [{"name": "Lion", "worldSettings": {"HeightAboveGround": -1e300}}],)"
         R"( "animals": ["Lion"]})",
         {"records[0] \"Lion\".worldSettings", "\"HeightAboveGround\"", "range of a float"}},
        {"nested 80,000 levels deep",
         R"({"records": [{"name": "Lion", "animation": )" + std::string(80000, '[') +
             std::string(80000, ']') + "}], \"animals\": [\"Lion\"]}",
         {"records[0].animation", "nested deeper than 128 levels"}},
        {"nesting at the cap, in the wrong place",
         R"({"records": [{"name": "Lion", "animation": )" + std::string(125, '[') +
             std::string(125, ']') + "}], \"animals\": [\"Lion\"]}",
         {"records[0] \"Lion\"", "\"animation\" must be an object, not an array"}},
        {"records not a list",
         R"({"records": {"Lion": {}}, "animals": []})",
         {"\"records\" must be an array, not an object"}},
        {"record not an object",
         R"({"records": [7], "animals": []})",
         {"records[0] must be an object, not a number"}},
        {"name not a text",
         R"({"records": [{"name": 5}], "animals": []})",
         {"records[0]", "\"name\" must be a non-empty text"}},
        {"parent not a name",
         R"({"records": [{"name": "Lion", "A": 3}], "animals": []})",
         {"records[0] \"Lion\"", "\"A\" must name an animal, not a number"}},
        {"height as a text",
         R"({"records": [{"name": "Lion", "worldSettings": {"HeightAboveGround": "1"}}],)"
         R"( "animals": []})",
         {"records[0] \"Lion\".worldSettings", "must be a number, not a text"}},
        {"display order entry not a name",
         R"({"records": [{"name": "Lion"}], "animals": [5]})",
         {"animals[0] must be an animal name, not a number"}},
        {"display order repeats a record",
         R"({"records": [{"name": "Lion"}], "animals": ["Lion", "Lion"]})",
         {"animals[1] lists \"Lion\" again"}},
    };
    for (const auto& c : cases) {
        // Parse works on the text alone; the path is just a label for the message, and no such
        // file is needed.
        const auto load = CatalogueAsset::Parse(c.json, "Data/AnimalDatabase.json");
        // EXPECT lets the loop go on, so one wrong message does not hide the cases after it; the
        // text in what names the case.
        EXPECT_FALSE(load.Ok()) << c.what;
        // rfind with position 0 can match only at the very start, so this asks for the label as a
        // prefix.
        EXPECT_EQ(load.error.rfind("Data/AnimalDatabase.json: ", 0), 0u)
            << c.what << ": " << load.error;
        for (const auto& f : c.fragments)
            EXPECT_NE(load.error.find(f), std::string::npos) << c.what << ": " << load.error;
    }
}

TEST_F(CatalogueAssetTest, AMissingAssetLeavesNoCatalogueAndItsErrorToTheCaller) {
    UseCatalogue("{}");
    // Removed before the first load, so the loader meets a missing file and not a broken one.
    std::filesystem::remove(ResourceFile("Data/AnimalDatabase.json"));
    const std::string error = zoofold::LoadCatalogueOrError(E());
    EXPECT_NE(error.find("Data/AnimalDatabase.json"), std::string::npos) << error;
    EXPECT_NE(error.find("does not exist"), std::string::npos) << error;
    // The check that is given just the resources must return the same text as the load through the
    // engine.
    EXPECT_EQ(zoofold::ValidateCatalogue(E().GetResources()), error);
    // After the failed load Instance gives null, while Find and ProgressString throw instead of
    // returning something that could pass for an empty catalogue.
    EXPECT_EQ(AnimalDatabase::Instance(), nullptr);
    EXPECT_THROW((void)AnimalDatabase::Find("Lion"), std::runtime_error);
    EXPECT_THROW((void)AnimalDatabase::ProgressString(), std::runtime_error);
    EXPECT_EQ(Log().Count(engine::LogLevel::Error), 0u)
        << "the caller of the check reports the error; later look-ups do not log it again";
}

TEST_F(CatalogueAssetTest, AnAssetThatDoesNotParseStopsTheLoadWithItsFileName) {
    UseCatalogue("{\"records\": [");
    const std::string error = zoofold::LoadCatalogueOrError(E());
    EXPECT_NE(error.find(ResourceFile("Data/AnimalDatabase.json").string()), std::string::npos)
        << error;
    EXPECT_NE(error.find("does not parse as JSON"), std::string::npos) << error;
}

TEST_F(CatalogueAssetTest, ACatalogueAskedForWithoutTheCheckLogsItsErrorOnce) {
    UseCatalogue("{\"records\": [");
    // No LoadCatalogueOrError comes first, so the first look-up loads the asset itself and has to
    // log the failure, as no caller received it. The second look-up gives null again but must not
    // add another log entry.
    EXPECT_EQ(AnimalDatabase::Instance(), nullptr);
    EXPECT_EQ(AnimalDatabase::Instance(), nullptr);
    EXPECT_EQ(Log().Count(engine::LogLevel::Error), 1u);
    EXPECT_TRUE(LogHas(engine::LogLevel::Error, "The animal catalogue is not available: "));
    EXPECT_TRUE(LogHas(engine::LogLevel::Error, "does not parse as JSON"));
}

TEST_F(CatalogueAssetTest, ReadsEveryFieldOfARecord) {
    // Eagowl is the last record but first in the display list, and Owl is left out of that list,
    // so the checks below tell list order from record order. Eagle gives just a name and a flag
    // and serves for the defaults.
    const auto load = CatalogueAsset::Parse(R"({
      "records": [
        {"name": "Eagle", "UnlockedByDefault": true},
        {"name": "Owl"},
        {"name": "Eagowl", "Model": "Models/Eagowl", "Icon": "Icons/Eagowl", "Craftable": true,
         "A": "Eagle", "B": "Owl",
         "worldSettings": {"DefaultAnimation": "Fly", "HeightAboveGround": 1.5, "particle": "Wind"},
         "animation": {"IsFlyingType": true, "IdleAnimation": "Idle_B", "RunorFlyAnimation": "Fly",
                       "SitAnimation": "Perch", "SpinAnimation": "Loop", "BounceAnimation": "Hop",
                       "RollAnimation": "Tumble"}}
      ],
      "animals": ["Eagowl", "Eagle"],
      "animalListOrder": ["Owl"]
    })",
                                            "test");
    ASSERT_TRUE(load.Ok()) << load.error;
    const auto& data = *load.data;
    ASSERT_EQ(data.records.size(), 3u);
    ASSERT_EQ(data.animals.size(), 2u) << "Owl is a record but not listed";
    const zoofold::Animal& hybrid = *data.animals[0];
    EXPECT_EQ(hybrid.name, "Eagowl");
    EXPECT_EQ(hybrid.Model, "Models/Eagowl");
    EXPECT_EQ(hybrid.Icon, "Icons/Eagowl");
    EXPECT_TRUE(hybrid.Craftable);
    EXPECT_FALSE(hybrid.UnlockedByDefault);
    // Parents are resolved to pointers at the loaded animals: A is the very object in the display
    // list. B points to Owl, which shows that a parent need not be listed there.
    EXPECT_EQ(hybrid.A, data.animals[1]);
    ASSERT_NE(hybrid.B, nullptr);
    EXPECT_EQ(hybrid.B->name, "Owl");
    EXPECT_EQ(hybrid.worldSettings,
              (zoofold::AnimalWorldSettings{"Fly", 1.5f, zoofold::ParticleType::Wind}));
    EXPECT_EQ(hybrid.animation,
              (zoofold::AnimalAnimations{true, "Idle_B", "Fly", "Perch", "Loop", "Hop", "Tumble"}));
    // The separate order list may also name an animal that is missing from the display list.
    ASSERT_EQ(data.animalListOrder.size(), 1u);
    EXPECT_EQ(data.animalListOrder[0], hybrid.B);
    // Defaults for what a record leaves out.
    const zoofold::Animal& eagle = *data.animals[1];
    // Without a Model the record takes its own name as its model.
    EXPECT_EQ(eagle.Model, "Eagle");
    EXPECT_EQ(eagle.worldSettings, zoofold::AnimalWorldSettings{});
    EXPECT_EQ(eagle.animation, zoofold::AnimalAnimations{});
    EXPECT_TRUE(eagle.UnlockedByDefault);
}

TEST_F(CatalogueAssetTest, WritingANewOrderKeepsEverythingElse) {
    const std::string original = game_test::CatalogueJson(
        {Base("Lion"), Base("Eagle"), Hybrid("Ligle", "Lion", "Eagle")}, {"Eagle", "Lion"});
    UseCatalogue(original);
    ASSERT_EQ(zoofold::LoadCatalogueOrError(E()), "");
    AnimalDatabase::ReorderAnimalList();
    const auto file = ResourceFile("Data/AnimalDatabase.json");
    ASSERT_EQ(CatalogueAsset::WriteAnimalsOrder(file, AnimalDatabase::AllAnimals()), "");

    // ordered_json keeps keys in file order and compares them in that order, so records rewritten
    // with shuffled keys would fail too.
    const auto before = nlohmann::ordered_json::parse(original);
    const auto after = nlohmann::ordered_json::parse(ReadFile(file));
    EXPECT_EQ(after["animals"], nlohmann::ordered_json({"Eagle", "Ligle", "Lion"}));
    EXPECT_EQ(after["records"], before["records"]);
    EXPECT_EQ(after["animalListOrder"], before["animalListOrder"]);
    // No temporary file may remain beside the asset after a successful write.
    EXPECT_FALSE(std::filesystem::exists(file.string() + ".tmp"));

    // After the restart the list is read from the rewritten file, which shows that the loader
    // accepts it and keeps its order.
    Restart();
    std::vector<std::string> names;
    for (const auto* a : AnimalDatabase::AllAnimals()) names.push_back(a->name);
    EXPECT_EQ(names, (std::vector<std::string>{"Eagle", "Ligle", "Lion"}));
}

}  // namespace
