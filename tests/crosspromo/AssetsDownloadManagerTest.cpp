// The creative download manager with a recording downloader: one download per remote file, the
// limit of running downloads, urgency, failures that stay failed, and paths for every waiter.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "crosspromo/AssetsDownloadManager.h"
#include "tests/crosspromo/RecordingDownloader.h"
#include "tests/support/EngineFixture.h"

namespace tessary {
namespace {

class AssetsDownloadManagerTest : public testing_support::EngineFixture {
  protected:
    // Must be declared before the manager, whose initializer takes the downloader from it; members
    // are built in declaration order.
    RecordingDownloader downloads;
    AssetsDownloadManager manager{downloads.Get()};
    static std::shared_ptr<AdData> Creation() { return std::make_shared<AdData>(); }
};

TEST_F(AssetsDownloadManagerTest, SharedFileIsDownloadedOnceAndEveryWaiterGetsThePath) {
    const auto first = Creation();
    const auto second = Creation();
    const auto host = Creation();
    manager.QueueAssetDownload("https://cdn/v.mp4", true, first, 2);
    manager.QueueAssetDownload("https://cdn/v.mp4", true, second, 2);
    manager.QueueAssetDownload("https://cdn/v.mp4", true, first, 2);  // the same one again
    EXPECT_EQ(downloads.Urls(), std::vector<std::string>{"https://cdn/v.mp4"});
    // A file leaves the queue as soon as its download starts, so IsQueued is true only for files
    // still waiting for a slot.
    EXPECT_FALSE(manager.IsQueued("https://cdn/v.mp4")) << "downloading, not waiting";

    // Downloads finish only when the test says so, which keeps the states before and after
    // completion separate.
    downloads.Succeed("https://cdn/v.mp4", "/data/Temp/v_1.mp4");
    EXPECT_EQ(first->localContentAssetUrl, "/data/Temp/v_1.mp4");
    EXPECT_EQ(second->localContentAssetUrl, "/data/Temp/v_1.mp4");
    EXPECT_TRUE(second->ContentAssetReady());
    EXPECT_EQ(manager.ActiveDownloads(), 0);
    EXPECT_TRUE(
        LogHas(engine::LogLevel::Info, "[CP] Received asset https://cdn/v.mp4 /data/Temp/v_1.mp4"));

    // Asked again once on disk: the path at once, as a host page this time, no download.
    manager.QueueAssetDownload("https://cdn/v.mp4", false, host, 2);
    // The flag of each request decides which field gets the path. The same file served as content
    // above and fills the host field here.
    EXPECT_EQ(host->localHostAssetUrl, "/data/Temp/v_1.mp4");
    EXPECT_EQ(downloads.started.size(), 1u);
}

TEST_F(AssetsDownloadManagerTest, AtMostThreeRunAndTheMostUrgentWaitingFileGoesNext) {
    for (const char* url : {"a", "b", "c", "d", "e"})
        manager.QueueAssetDownload(url, true, Creation(), 2);
    // All five have priority 2, so the first three start in the order they were asked for, and d
    // and e wait.
    EXPECT_EQ(downloads.Urls(), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(manager.ActiveDownloads(), 3);
    EXPECT_TRUE(manager.IsQueued("d"));

    // Asking again halves the smaller priority: 2 -> 1 -> 0.5.
    manager.QueueAssetDownload("e", true, Creation(), 2);
    EXPECT_FLOAT_EQ(manager.QueuedPriority("e"), 1.0f);
    manager.QueueAssetDownload("e", true, Creation(), 2);
    // The second repeat compares the stored 1 with the new 2, keeps the 1 and halves it. A smaller
    // number means more urgent.
    EXPECT_FLOAT_EQ(manager.QueuedPriority("e"), 0.5f);

    // One finished download frees one slot. It goes to e at 0.5, although d at 2 has waited
    // longer.
    downloads.Succeed("b", "/b");
    EXPECT_EQ(downloads.Urls(), (std::vector<std::string>{"a", "b", "c", "e"}))
        << "the more urgent e before d";
    // A failure frees its slot just as a success does, so d can start.
    downloads.Fail("a");
    EXPECT_EQ(downloads.Urls(), (std::vector<std::string>{"a", "b", "c", "e", "d"}));
    EXPECT_TRUE(LogHas(engine::LogLevel::Error, "[CP] Could not download asset a"));
}

TEST_F(AssetsDownloadManagerTest, AFailedFileIsNeverAskedForAgain) {
    const auto waiting = Creation();
    waiting->remoteContentAssetUrl = "x";
    manager.QueueAssetDownload("x", true, Creation(), 2);
    downloads.Fail("x");
    manager.QueueAssetDownload("x", true, waiting, 2);
    // The second request still counts one start, so the failed file was not tried again.
    EXPECT_EQ(downloads.started.size(), 1u);
    EXPECT_FALSE(manager.IsQueued("x"));
    EXPECT_FALSE(waiting->ContentAssetReady());
    // Asserted because the lines below dereference the result.
    ASSERT_NE(manager.FindRequest("x"), nullptr);
    // The late creation is still added to the waiters, but it never receives a path.
    EXPECT_EQ(manager.FindRequest("x")->elements.size(), 2u);
    // The flag stays set after the failure, so the request keeps looking as if it were in
    // progress.
    EXPECT_TRUE(manager.FindRequest("x")->isBeingDownloaded);
}

TEST_F(AssetsDownloadManagerTest, StopAllDownloadsEmptiesTheQueueButRunningOnesStillDeliver) {
    const auto running = Creation();
    // With a single slot, r starts at once and w has to wait. The limit must be lowered before
    // anything is queued.
    manager.SetMaximumActiveDownloads(1);
    manager.QueueAssetDownload("r", false, running, 2);
    manager.QueueAssetDownload("w", false, Creation(), 2);
    manager.StopAllDownloads();
    EXPECT_FALSE(manager.IsQueued("w"));
    downloads.Succeed("r", "/r.html");
    EXPECT_EQ(running->localHostAssetUrl, "/r.html");
    // The slot freed by r starts nothing, because w was dropped from the queue and not merely
    // paused.
    EXPECT_EQ(downloads.Urls(), std::vector<std::string>{"r"});
}

}  // namespace
}  // namespace tessary
