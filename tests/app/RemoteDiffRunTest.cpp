// The framework diff of remote configuration through the runner, configured by sandbox files: a
// good "CORE_CONFIG_DIFF" is saved and applied again at the next start; one that gives a node a
// value of the wrong kind is refused with an error line and leaves the saved patch as it was.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/support/EngineFixture.h"
#include "tests/support/RunZoofold.h"

namespace {

namespace fs = std::filesystem;
using testing_support::RunZoofoldWith;

class RemoteDiffRunTest : public ::testing::Test {
  protected:
    testing_support::TempDir dir{"zoofold-remote-diff"};
    [[nodiscard]] fs::path Data() const { return dir.Path() / "data"; }
    testing_support::RunResult Run(const std::string& diff) {
        const fs::path sandbox = dir.Path() / "sandbox.json";
        std::ofstream(sandbox, std::ios::trunc)
            << R"({"remoteConfig": {"values": {"CORE_CONFIG_DIFF": )" << diff << "}}}";
        return RunZoofoldWith("", "--headless --frames 60 --sandbox '" + sandbox.string() +
                                      "' --data-dir '" + Data().string() + "'");
    }
    std::string SavedPatch() {
        std::ifstream in(Data() / "lastPatch.json");
        std::ostringstream out;
        out << in.rdbuf();
        return out.str();
    }
};

TEST_F(RemoteDiffRunTest, GoodDiffIsKeptAndAWrongKindIsRefused) {
    auto good = Run(R"({"facebook": {"displayName": "Zoofold Remote"}})");
    ASSERT_EQ(good.status, 0) << good.out;
    EXPECT_EQ(good.out.find("[error]"), std::string::npos) << good.out;
    const std::string saved = SavedPatch();
    EXPECT_NE(saved.find("Zoofold Remote"), std::string::npos) << saved;

    auto wrong = Run(R"({"facebook": {"cookie": "sometimes"}})");
    ASSERT_EQ(wrong.status, 0) << wrong.out;
    EXPECT_NE(wrong.out.find("[error] Unable to apply patch. Error while deserializing config for "
                             "key facebook"),
              std::string::npos)
        << wrong.out;
    EXPECT_EQ(SavedPatch(), saved);

    auto broken = Run(R"("{\"facebook\": ")");
    ASSERT_EQ(broken.status, 0) << broken.out;
    EXPECT_NE(broken.out.find("[error] Unable to apply patch. Invalid json format."),
              std::string::npos)
        << broken.out;
    EXPECT_EQ(SavedPatch(), saved);
}

}  // namespace
