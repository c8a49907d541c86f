#include <gtest/gtest.h>

#include <fstream>

#include "engine/resources/Resources.h"
#include "tests/support/EngineFixture.h"

namespace {

class ResourcesTest : public ::testing::Test {
protected:
    testing_support::TempDir root{"zoofold-resources"};
    engine::Resources res{root.Path()};
    void Write(const std::filesystem::path& rel, const std::string& text) {
        std::filesystem::create_directories((root.Path() / rel).parent_path());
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

TEST_F(ResourcesTest, PathsLeavingTheRootAreRefused) {
    Write("inside.txt", "in");
    std::ofstream(root.Path().parent_path() / "outside-zoofold.txt") << "secret";
    for (const char* bad : {"../outside-zoofold.txt", "/etc/passwd", "Core/../../outside-zoofold",
                            ""}) {
        EXPECT_FALSE(res.Locate(bad)) << bad;
    }
    EXPECT_FALSE(res.Locate(std::string_view("inside.txt\0", 11)));
    EXPECT_TRUE(res.Locate("inside"));
    std::filesystem::remove(root.Path().parent_path() / "outside-zoofold.txt");
}

}  // namespace
