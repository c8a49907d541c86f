// The creative download manager on the registry's asset service against the local nginx: files
// land in the temporary cache, a shared creative is fetched once, a missing one stays missing.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "crosspromo/AssetsDownloadManager.h"
#include "tests/assets/AssetsServiceFixture.h"
#include "tests/support/servers/NginxServer.h"

namespace {

namespace fs = std::filesystem;

// The statics are set up once, in this order: the directory, its files, then the server, which
// therefore starts with everything in place. They are destroyed in reverse, so the server goes
// before the directory it serves.
test_servers::NginxServer& Nginx() {
    static const test_servers::ScratchDir files("zoofold-creatives");
    static const bool written = [] {
        // Every file has its own length, so a size identifies it: c0.bin has 4096 bytes and c5.bin
        // has 4101.
        for (int i = 0; i < 6; ++i)
            std::ofstream(files.Path() / ("c" + std::to_string(i) + ".bin"), std::ios::binary)
                << std::string(4096 + static_cast<std::size_t>(i), 'c');
        return true;
    }();
    (void)written;
    static test_servers::NginxServer server(files.Path(), 300);
    return server;
}

using AssetsDownloadManagerServiceTest = assets_test::AssetsServiceFixture;

TEST_F(AssetsDownloadManagerServiceTest, CreativesArriveInTheCacheOnceEach) {
    Start(R"({"CoreAssets":{"timeout": 5000}})");
    tessary::AssetsDownloadManager manager;
    std::vector<std::shared_ptr<tessary::AdData>> creations;
    // Seven creations ask for six files, because i = 5 and i = 6 both give c5.bin.
    for (int i = 0; i < 7; ++i) {
        creations.push_back(std::make_shared<tessary::AdData>());
        // The last two share a creative.
        const std::string url = Nginx().HttpUrl("c" + std::to_string(std::min(i, 5)) + ".bin");
        creations.back()->remoteContentAssetUrl = url;
        manager.QueueAssetDownload(url, true, creations.back(), 2);
    }
    const auto missing = std::make_shared<tessary::AdData>();
    missing->remoteHostAssetUrl = Nginx().HttpUrl("gone.html");
    // The false flag asks for a host page, so this request concerns the host fields and not the
    // content fields used above.
    manager.QueueAssetDownload(missing->remoteHostAssetUrl, false, missing, 2);
    EXPECT_LE(manager.ActiveDownloads(), 3);

    // The missing creative never becomes ready, so its failure can only be awaited through the
    // count of running downloads reaching zero.
    Await([&] {
        for (const auto& creation : creations)
            if (!creation->ContentAssetReady()) return false;
        return manager.ActiveDownloads() == 0;
    });
    for (int i = 0; i < 7; ++i) {
        const std::string& path = creations[static_cast<std::size_t>(i)]->localContentAssetUrl;
        ASSERT_TRUE(fs::exists(path)) << path;
        // Comparing sizes shows that each creation received its own file and not a neighbour's.
        EXPECT_EQ(fs::file_size(path), 4096u + static_cast<std::size_t>(std::min(i, 5)));
        EXPECT_EQ(fs::path(path).parent_path(), DataDir() / "Temp");
    }
    EXPECT_EQ(creations[5]->localContentAssetUrl, creations[6]->localContentAssetUrl);
    EXPECT_FALSE(missing->HostAssetReady());
    EXPECT_TRUE(LogHas(engine::LogLevel::Error,
                       "[CP] Could not download asset " + missing->remoteHostAssetUrl));
    // Six distinct files with one metadata entry each make 12. The shared creative adds no second
    // copy and the missing one leaves nothing behind.
    EXPECT_EQ(CacheFiles().size(), 12u) << "six files and their metadata";
}

}  // namespace
