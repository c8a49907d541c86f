/*
 * Runs the command-line catalogue and database tools directly against the fixture's engine and
 * checks their return code and the text on two string streams. A tool returns 0 on success, 1 when
 * the merge check finds gaps and 2 when it cannot do its work. Tests that change the catalogue
 * write a small one first, and restart the engine wherever a later step must read the asset from
 * disk again.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/zoofold/GameTools.h"
#include "game/catalogue/AnimalDatabase.h"
#include "tests/game/GameFixture.h"

using game_test::Base;
using game_test::GameFixture;
using game_test::Hybrid;

namespace {

// A final newline adds no extra entry, so "a\nb\n" gives two lines, while a blank line in the
// middle is kept.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

class GameToolsTest : public GameFixture {
  protected:
    // Both streams live for the whole test and keep their text across restarts, so a test that
    // runs several tools clears them where it matters.
    std::ostringstream out;
    std::ostringstream err;
    // Lion, Eagle and Zebra unlocked, with a recipe for Lion + Eagle only.
    void UseSmallCatalogue(std::vector<std::string> listOrder) {
        // Three base animals form three pairs; the one recipe leaves Lion + Zebra and Eagle +
        // Zebra open.
        UseCatalogue(game_test::CatalogueJson(
            {Base("Lion"), Base("Eagle"), Base("Zebra"), Hybrid("Ligle", "Lion", "Eagle")},
            listOrder));
    }
};

TEST_F(GameToolsTest, CatalogueListsEveryAnimalInOrder) {
    ASSERT_EQ(zoofold::PrintCatalogue(E(), out, err), 0) << err.str();
    const auto lines = Lines(out.str());
    ASSERT_EQ(lines.size(), zoofold::AnimalDatabase::AllAnimals().size());
    // Five tab-separated fields: a base animal leaves both parent fields empty but keeps their
    // tabs.
    EXPECT_EQ(lines[0], "Lion\tbase\t\t\ttrue");
    EXPECT_EQ(lines[1], "Ligle\thybrid\tLion\tEagle\tfalse");
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Tiger\tbase\t\t\tfalse"), lines.end());
    EXPECT_EQ(err.str(), "");
}

TEST_F(GameToolsTest, CheckMergesPrintsEachMissingPairAndFailsOnlyThen) {
    EXPECT_EQ(zoofold::CheckMerges(E(), out, err), 0) << "the shipped catalogue";
    EXPECT_EQ(out.str(), "");

    UseSmallCatalogue({});
    // The first check has already used the shipped catalogue, so a restart is needed before the
    // small one counts.
    Restart();
    EXPECT_EQ(zoofold::CheckMerges(E(), out, err), 1);
    EXPECT_EQ(Lines(out.str()), (std::vector<std::string>{"No Merge for (Lion) and (Zebra)",
                                                          "No Merge for (Eagle) and (Zebra)"}));
}

TEST_F(GameToolsTest, ReorderPrintsTheNewOrderAndWritesItOnlyWhenAsked) {
    UseSmallCatalogue({"Eagle", "Lion"});
    const auto file = ResourceFile("Data/AnimalDatabase.json");
    const auto before = std::filesystem::last_write_time(file);
    ASSERT_EQ(zoofold::ReorderAnimals(E(), false, out, err), 0) << err.str();
    // Ligle is placed although the list order does not name it, while Zebra is only reported as
    // missing.
    EXPECT_EQ(Lines(out.str()),
              (std::vector<std::string>{"Eagle", "Ligle", "Lion", "New List Missing Zebra"}));
    EXPECT_EQ(std::filesystem::last_write_time(file), before);

    Restart();
    out.str("");
    ASSERT_EQ(zoofold::ReorderAnimals(E(), true, out, err), 0) << err.str();
    EXPECT_NE(out.str().find("Wrote the new order to "), std::string::npos);
    // Restarted so that the names come from the written file and not from memory; Zebra, reported
    // missing above, is no longer listed.
    Restart();
    std::vector<std::string> names;
    for (const auto* a : zoofold::AnimalDatabase::AllAnimals()) names.push_back(a->name);
    EXPECT_EQ(names, (std::vector<std::string>{"Eagle", "Ligle", "Lion"}));
}

TEST_F(GameToolsTest, ReorderRefusesToWriteAnEmptyOrder) {
    UseSmallCatalogue({});
    EXPECT_EQ(zoofold::ReorderAnimals(E(), true, out, err), 2);
    EXPECT_NE(err.str().find("nothing written"), std::string::npos);
    Restart();
    // All four animals are still there after a reload, so the refusal left the file's list intact.
    EXPECT_EQ(zoofold::AnimalDatabase::AllAnimals().size(), 4u);
}

TEST_F(GameToolsTest, DatabaseTestPrintsItsReadBacks) {
    EXPECT_EQ(zoofold::DatabaseTest(E(), out, err), 0);
    const auto lines = Lines(out.str());
    EXPECT_NE(std::find(lines.begin(), lines.end(), "ASYNC intValue as float = 100"), lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(), "ASYNC missing value as int = 0"), lines.end());
}

TEST_F(GameToolsTest, ABadCatalogueStopsEveryCatalogueToolWithItsError) {
    UseCatalogue(R"({"records": [{"name": "Lion", "A": "Nobody"}], "animals": ["Lion"]})");
    // The unary plus turns each lambda into a plain function pointer; without it the three would
    // have different types and could not share one list.
    for (auto tool : {+[](engine::Engine&e, std::ostream&o, std::ostream&r) {
                          return zoofold::PrintCatalogue(e, o, r);
                      },
                      +[](engine::Engine&e, std::ostream&o, std::ostream&r) {
                          return zoofold::CheckMerges(e, o, r);
                      },
                      +[](engine::Engine&e, std::ostream&o, std::ostream&r) {
                          return zoofold::ReorderAnimals(e, true, o, r);
                      }}) {
        // Cleared for each tool, so an earlier tool's message cannot satisfy this one's check. The
        // output stream is left alone, which lets the last line prove that none of them printed
        // anything.
        err.str("");
        EXPECT_EQ(tool(E(), out, err), 2);
        EXPECT_NE(err.str().find(
                      "AnimalDatabase.json: records[0] \"Lion\": recipe parent A names \"Nobody\""),
                  std::string::npos)
            << err.str();
    }
    EXPECT_EQ(out.str(), "");
}

}  // namespace
