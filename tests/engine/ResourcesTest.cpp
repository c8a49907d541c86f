/*
 * Checks how text files are found under a root folder by relative path, with the extension
 * optional. Tests write real files into a temporary folder and then ask the same Resources object
 * for them, so lookups it remembers meet files that have since changed, moved or vanished. Paths
 * that climb out of the root must find nothing.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "engine/resources/Resources.h"
#include "tests/support/EngineFixture.h"

namespace {

class ResourcesTest : public ::testing::Test {
  protected:
    // Must be declared before res, which is built from its path.
    testing_support::TempDir root{"zoofold-resources"};
    engine::Resources res{root.Path()};
    void Write(const std::filesystem::path& rel, const std::string& text) {
        std::filesystem::create_directories((root.Path() / rel).parent_path());
        // The temporary stream closes at the end of this statement, so the text is on disk before
        // the next lookup. An existing file is overwritten.
        std::ofstream(root.Path() / rel) << text;
    }
};

TEST_F(ResourcesTest, FindsByPathWithOrWithoutExtension) {
    Write("Core/config.json", "{}");
    Write("Data/AnimalDatabase.json", "[1]");
    Write("Data/AnimalDatabase.bak", "old");  // same stem: the first in name order wins
    EXPECT_EQ(res.LoadText("Core/config"), "{}");
    EXPECT_EQ(res.LoadText("Core/config.json"), "{}");
    EXPECT_EQ(res.LoadText("Data/AnimalDatabase"), "old");
    EXPECT_FALSE(res.LoadText("Core/missing"));
    EXPECT_FALSE(res.LoadText("Nowhere/config"));
}

TEST_F(ResourcesTest, RememberedFilesAreLookedUpAgainWhenGoneOrRooted) {
    Write("Core/config.json", std::string(100000, 'x'));
    EXPECT_EQ(res.LoadText("Core/config")->size(), 100000u) << "read whole, past any buffer";
    Write("Core/config.json", "{\"changed\":1}");
    EXPECT_EQ(res.LoadText("Core/config"), "{\"changed\":1}") << "the file is read afresh";
    std::filesystem::remove(root.Path() / "Core/config.json");
    Write("Core/config.txt", "moved");
    EXPECT_EQ(res.LoadText("Core/config"), "moved");
    std::filesystem::remove(root.Path() / "Core/config.txt");
    EXPECT_FALSE(res.LoadText("Core/config"));
    EXPECT_FALSE(res.Locate("Core/config")) << "a vanished file is not remembered";

    testing_support::TempDir other{"zoofold-resources-other"};
    std::filesystem::create_directories(other.Path() / "Core");
    std::ofstream(other.Path() / "Core/config.json") << "other root";
    Write("Core/config.json", "first root");
    EXPECT_EQ(res.LoadText("Core/config"), "first root");
    // The same name was just found under the first root, so changing the root must also drop what
    // was remembered.
    res.SetRoot(other.Path());
    EXPECT_EQ(res.LoadText("Core/config"), "other root");
}

TEST_F(ResourcesTest, PathsLeavingTheRootAreRefused) {
    Write("inside.txt", "in");
    // This file really exists beside the root, so a refusal comes from the path and not from a
    // missing file.
    std::ofstream(root.Path().parent_path() / "outside-zoofold.txt") << "secret";
    for (const char* bad :
         {"../outside-zoofold.txt", "/etc/passwd", "Core/../../outside-zoofold", ""}) {
        EXPECT_FALSE(res.Locate(bad)) << bad;
    }
    // The view is the ten characters of an existing file's name plus a zero byte, which must not
    // be cut off to make a match.
    EXPECT_FALSE(res.Locate(std::string_view("inside.txt\0", 11)));
    EXPECT_TRUE(res.Locate("inside"));
    std::filesystem::remove(root.Path().parent_path() / "outside-zoofold.txt");
}

}  // namespace
