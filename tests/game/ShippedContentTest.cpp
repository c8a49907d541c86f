/*
 * Checks that the shipped animal catalogue and level ladder hold together as playable content. The
 * fixture loads the catalogue before a test body runs, so tests query AnimalDatabase directly, and
 * two of them also parse the raw asset text to see what loaded objects cannot show. Ladder levels
 * point at animals of the loaded catalogue, which is why it has to be in place first. The last
 * test feeds the ladder parser made-up JSON instead of the shipped file.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "game/catalogue/AnimalDatabase.h"
#include "game/catalogue/CatalogueAsset.h"
#include "game/progress/ProgressLevel.h"
#include "tests/game/GameFixture.h"

using game_test::GameFixture;
using zoofold::Animal;
using zoofold::AnimalDatabase;

namespace {

// The catalogue and the level ladder that ship in resources/Data/.
class ShippedContentTest : public GameFixture {
  protected:
    // The base SetUp runs first because E() is used right after it. An empty string means success;
    // otherwise the fatal assertion keeps the test body from running.
    void SetUp() override {
        GameFixture::SetUp();
        ASSERT_EQ(zoofold::LoadCatalogueOrError(E()), "");
    }
    std::string AssetText() {
        std::ifstream in(*zoofold::CatalogueAsset::File(E().GetResources()), std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    }
};

TEST_F(ShippedContentTest, CatalogueHasEnoughBaseAnimalsAndOneHybridPerPair) {
    const auto bases = AnimalDatabase::AllBaseAnimals();
    int unlockedByDefault = 0;
    for (const Animal* a : bases) unlockedByDefault += a->UnlockedByDefault ? 1 : 0;
    EXPECT_GE(bases.size(), 16u);
    EXPECT_GE(unlockedByDefault, 6);

    // A set as key drops the parent order, so recipes for Lion + Tiger and Tiger + Lion land in
    // one entry and show up there as two names.
    std::map<std::set<const Animal*>, std::vector<std::string>> hybridsByPair;
    for (const Animal* h : AnimalDatabase::CraftableAnimals()) {
        ASSERT_TRUE(h->A && h->B) << h->name;
        EXPECT_FALSE(h->A->Craftable || h->B->Craftable) << h->name << ": parents are base animals";
        EXPECT_NE(h->A, h->B) << h->name;
        EXPECT_FALSE(h->UnlockedByDefault) << h->name << ": hybrids are earned";
        hybridsByPair[{h->A, h->B}].push_back(h->name);
    }
    for (std::size_t i = 0; i < bases.size(); ++i)
        for (std::size_t j = i + 1; j < bases.size(); ++j) {
            const auto it = hybridsByPair.find({bases[i], bases[j]});
            ASSERT_NE(it, hybridsByPair.end()) << bases[i]->name << " + " << bases[j]->name;
            EXPECT_EQ(it->second.size(), 1u)
                << "a second recipe for one pair is never reached: " << it->second.front();
        }
    // The map size stands for the number of hybrids, since the loop above wants one per pair. With
    // 16 base animals that is 16 * 15 / 2 = 120 pairs, so 136 records in all.
    EXPECT_EQ(AnimalDatabase::AllAnimals().size(), bases.size() + hybridsByPair.size())
        << "every record is a base animal or a hybrid";
}

TEST_F(ShippedContentTest, CheckAllMergesReportsNothingEvenWithEveryBaseAnimalUnlocked) {
    AnimalDatabase::CheckAllCraftinRecipiesExist();
    for (Animal* a : AnimalDatabase::AllBaseAnimals()) a->Unlock();
    ASSERT_EQ(AnimalDatabase::NonCraftableAnimals().size(),
              AnimalDatabase::AllBaseAnimals().size());
    AnimalDatabase::CheckAllCraftinRecipiesExist();
    EXPECT_EQ(Log().Count(engine::LogLevel::Warning), 0u);
}

// Works on the raw JSON first, because a loaded Animal cannot tell a field that was left out from
// one written with its default value.
TEST_F(ShippedContentTest, EveryRecordSpellsOutItsWorldSettingsAndClipNames) {
    const auto doc = nlohmann::json::parse(AssetText());
    for (const auto& record : doc["records"]) {
        const std::string name = record["name"];
        for (const char* field : {"Model", "Icon", "UnlockedByDefault", "Craftable"})
            EXPECT_TRUE(record.contains(field)) << name << " " << field;
        ASSERT_TRUE(record.contains("worldSettings")) << name;
        for (const char* field : {"DefaultAnimation", "HeightAboveGround", "particle"})
            EXPECT_TRUE(record["worldSettings"].contains(field)) << name << " " << field;
        ASSERT_TRUE(record.contains("animation")) << name;
        for (const char* field :
             {"IsFlyingType", "IdleAnimation", "RunorFlyAnimation", "SitAnimation", "SpinAnimation",
              "BounceAnimation", "RollAnimation"})
            EXPECT_TRUE(record["animation"].contains(field)) << name << " " << field;
    }
    for (const Animal* a : AnimalDatabase::AllAnimals())
        EXPECT_EQ(a->animation.RunorFlyAnimation, a->animation.IsFlyingType ? "Fly" : "Run")
            << a->name;
}

TEST_F(ShippedContentTest, DisplayOrderIsTheReorderToolsOwnResultAndTheFileIsInItsLayout) {
    // A copy, so it still holds the loaded order after the reorder has run. The comparison is by
    // pointer: the same objects must sit in the same places.
    std::vector<Animal*> before = AnimalDatabase::AllAnimals();
    AnimalDatabase::ReorderAnimalList();
    EXPECT_EQ(AnimalDatabase::AllAnimals(), before);
    EXPECT_FALSE(LogHas(engine::LogLevel::Info, "New List Missing"));
    const std::string text = AssetText();
    // ordered_json keeps keys in file order; plain nlohmann::json would sort them and the text
    // could differ for that reason alone.
    EXPECT_EQ(zoofold::CatalogueAsset::Format(nlohmann::ordered_json::parse(text)), text)
        << "reorder-animals --write would rewrite more than the order";
}

// Simulates a climb in which no video is watched. For each level the points needed so far are
// summed and compared with the number of hybrids whose parents are both usable. Six default
// animals give 6 * 5 / 2 = 15 hybrids, so the first level may ask for at most 15. If its reward
// needs no video, seven usable animals raise the bound for the second level to 21.
TEST_F(ShippedContentTest, LadderGrowsRewardsBaseAnimalsAndCanBeClimbedWithoutVideos) {
    const auto ladder = zoofold::ProgressLadder::Load(E().GetResources());
    ASSERT_TRUE(ladder.Ok()) << ladder.error;
    ASSERT_GE(ladder.levels.size(), 10u);
    std::set<const Animal*> usable;
    for (Animal* a : AnimalDatabase::AllBaseAnimals())
        if (a->UnlockedByDefault) usable.insert(a);
    std::set<const Animal*> rewards;
    int videoRewards = 0;
    int pointsSoFar = 0;
    for (std::size_t i = 0; i < ladder.levels.size(); ++i) {
        const auto& level = ladder.levels[i];
        ASSERT_NE(level.AnimalUnlocked, nullptr);
        const std::string what = "level " + std::to_string(i + 1);
        if (i > 0) {
            EXPECT_GT(level.PointsRequired, ladder.levels[i - 1].PointsRequired) << what;
        }
        EXPECT_FALSE(level.AnimalUnlocked->Craftable) << what;
        EXPECT_FALSE(level.AnimalUnlocked->UnlockedByDefault) << what;
        EXPECT_TRUE(rewards.insert(level.AnimalUnlocked).second) << what << ": reward repeats";
        // Points come from hybrids of usable base animals; a video reward may stay locked.
        pointsSoFar += level.PointsRequired;
        int hybrids = 0;
        for (const Animal* h : AnimalDatabase::CraftableAnimals())
            hybrids += usable.contains(h->A) && usable.contains(h->B) ? 1 : 0;
        // Checked before this level's own reward joins the usable set, because that animal cannot
        // help to reach the level that grants it.
        EXPECT_LE(pointsSoFar, hybrids) << what << " cannot be reached";
        if (level.rv)
            ++videoRewards;
        else
            usable.insert(level.AnimalUnlocked);
    }
    EXPECT_GE(videoRewards, 2);
}

TEST_F(ShippedContentTest, BadLaddersAreReportedWithTheFileAndTheEntry) {
    // Puts the given entry after a valid first one, so the error has to name levels[1] and not
    // simply the first entry.
    auto ladderWith = [](const std::string& second) {
        return R"({"levels": [{"PointsRequired": 3, "AnimalUnlocked": "Tiger"}, )" + second + "]}";
    };
    struct Case {
        std::string json;
        std::vector<std::string> fragments;  // each must appear in the error
    };
    // 4294967297 is 2^32 + 1 and would turn into 1 if cut to 32 bits, so the range must be checked
    // before narrowing. 1e400 is beyond a double and fails while the number is parsed. The 5000
    // brackets test the nesting cap of 128.
    const std::vector<Case> cases = {
        {"[", {"does not parse"}},
        {R"({"levels": {}})", {"array \"levels\""}},
        {R"({"levels": [{"PointsRequired": 0, "AnimalUnlocked": "Tiger"}]})",
         {"levels[0]: \"PointsRequired\" must be a whole number from 1"}},
        {ladderWith(R"({"PointsRequired": 4294967297, "AnimalUnlocked": "Owl"})"),
         {"levels[1]: \"PointsRequired\""}},
        {ladderWith(R"({"PointsRequired": "5", "AnimalUnlocked": "Owl"})"),
         {"levels[1]: \"PointsRequired\""}},
        {ladderWith(R"({"PointsRequired": 1e400, "AnimalUnlocked": "Owl"})"),
         {"levels[1].PointsRequired", "number overflow"}},
        {R"({"levels": [{"PointsRequired": 2, "AnimalUnlocked": "Tigger"}]})",
         {"levels[0]", "names \"Tigger\""}},
        {ladderWith(R"({"PointsRequired": 5, "AnimalUnlocked": "Owl", "rv": "yes"})"),
         {"levels[1]: \"rv\" must be true or false"}},
        {R"({"levels": [{"PointsRequired": 2, "AnimalUnlocked": "Tiger", "RV": true}]})",
         {"levels[0]", "unknown field \"RV\""}},
        {ladderWith("7"), {"levels[1] must be an object"}},
        {ladderWith(std::string(5000, '[') + std::string(5000, ']')),
         {"levels[1]", "nested deeper than 128 levels"}},
    };
    for (const auto& c : cases) {
        const auto load = zoofold::ProgressLadder::Parse(c.json, "ladder.json");
        EXPECT_FALSE(load.Ok()) << c.json.substr(0, 120);
        EXPECT_TRUE(load.levels.empty()) << "no part of a bad ladder is kept";
        EXPECT_EQ(load.error.rfind("ladder.json: ", 0), 0u) << load.error;
        for (const auto& f : c.fragments)
            EXPECT_NE(load.error.find(f), std::string::npos) << load.error;
    }
    // 2147483647 is the largest 32-bit signed value and must still be accepted. Success here also
    // shows that the helper's surrounding JSON is valid, so the failures above come from the
    // second entry.
    const auto widest = zoofold::ProgressLadder::Parse(
        ladderWith(R"({"PointsRequired": 2147483647, "AnimalUnlocked": "Owl", "rv": true})"),
        "ladder.json");
    ASSERT_TRUE(widest.Ok()) << widest.error;
    ASSERT_EQ(widest.levels.size(), 2u);
    EXPECT_EQ(widest.levels[1].PointsRequired, 2147483647);
    EXPECT_EQ(widest.levels[1].AnimalUnlocked, Find("Owl"));
    EXPECT_TRUE(widest.levels[1].rv);
}

}  // namespace
