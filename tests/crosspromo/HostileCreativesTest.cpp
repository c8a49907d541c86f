// Creative addresses from a hostile queue answer, fetched by the creative download manager on
// the registry's asset service: whatever the path says, every file lands in the cache.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "crosspromo/AssetsDownloadManager.h"
#include "tests/assets/AssetsServiceFixture.h"
#include "tests/crosspromo/ZelkaScriptedServer.h"

namespace hostile_creatives_test {

namespace fs = std::filesystem;

using HostileCreativesTest = assets_test::AssetsServiceFixture;

// One scripted 512-byte reply answers whichever address is requested, so the cases differ just in
// how their paths are spelled. The check then runs from both ends: where each creation says its
// file is, and where files carrying this run's tag really turn up.
TEST_F(HostileCreativesTest, CreativesWithEscapingPathsStayInTheCache) {
    zelka_test::ScriptedServer server;
    server.Script("*", {zelka_test::ScriptedReply{200, std::string(512, 'x')}});
    Start(R"({"CoreAssets":{"timeout": 5000}})");

    // Names no other run uses, so that a file outside the cache would be this run's.
    const std::string tag = "escape-" + DataDir().filename().string();
    // The cases mix upper and lower case escapes of the slash, escaped dots, escaped backslashes,
    // dots in a query, plain dots, an escaped NUL byte and a last part that ends in an escaped
    // parent step.
    const std::vector<std::string> paths = {
        "/..%2F..%2F..%2F" + tag + "-1.bin",
        "/a/..%2f..%2f" + tag + "-2.bin",
        "/dir/%2e%2e/%2e%2e/%2e%2e/" + tag + "-3.bin",
        "/x/..%5C..%5C" + tag + "-4.bin",
        "/q?name=../../" + tag + "-5.bin",
        "/../../../" + tag + "-6.bin",
        "/%00" + tag + "-7.bin",
        "/" + tag + "-8.bin%2F..",
    };
    tessary::AssetsDownloadManager manager;
    std::vector<std::shared_ptr<tessary::AdData>> creations;
    for (const std::string& path : paths) {
        creations.push_back(std::make_shared<tessary::AdData>());
        creations.back()->remoteContentAssetUrl = server.Url(path);
        manager.QueueAssetDownload(creations.back()->remoteContentAssetUrl, true, creations.back(),
                                   2);
    }
    // Zero active downloads alone would also describe a manager that has not started anything yet,
    // so the wait also needs the first address to have left the queue.
    Await(
        [&] { return manager.ActiveDownloads() == 0 && !manager.IsQueued(server.Url(paths[0])); });
    Frames(5);

    // Both sides of the later comparison are canonicalised, so that symbolic links or leftover
    // dots cannot make equal folders look different.
    const fs::path temp = fs::weakly_canonical(DataDir() / "Temp");
    std::size_t stored = 0;
    for (const auto& creation : creations) {
        if (creation->localContentAssetUrl.empty()) continue;  // refused would be fine too
        ++stored;
        const fs::path local = fs::weakly_canonical(creation->localContentAssetUrl);
        EXPECT_EQ(local.parent_path(), temp) << creation->remoteContentAssetUrl;
    }
    EXPECT_EQ(stored, paths.size()) << "the cache names them by their last part and a hash";
    // Searching backwards from position 0 can match just at the start, which makes this a prefix
    // test: Temp/x passes, other/Temp/x does not.
    for (const auto& entry : fs::recursive_directory_iterator(DataDir())) {
        if (!entry.is_regular_file()) continue;
        const std::string relative = fs::relative(entry.path(), DataDir()).string();
        if (relative.find(tag) == std::string::npos) continue;
        EXPECT_EQ(relative.rfind("Temp/", 0), 0u) << relative;
    }
    // These folders are listed one level deep, without descending into them.
    for (const fs::path& outside :
         {DataDir().parent_path(), DataDir().parent_path().parent_path(), fs::path("/tmp")}) {
        for (const auto& entry : fs::directory_iterator(outside))
            EXPECT_EQ(entry.path().filename().string().find(tag), std::string::npos)
                << entry.path();
    }
    EXPECT_GE(server.Received().size(), 1u);
}

}  // namespace hostile_creatives_test
