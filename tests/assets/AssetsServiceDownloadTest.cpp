// The asset service against real servers on loopback (nginx and the fault server): downloads
// into the cache with metadata and extensions, failures that end with their status and leave the
// cache clean, cancellation at every stage, one download per variant however many ask, and
// patches of "CoreAssets" while downloads of the same variants run.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "assets/cache/AssetsUtility.h"
#include "engine/resources/AssetBundle.h"
#include "framework/config/ConfigTools.h"
#include "tests/assets/AssetsServiceFixture.h"
#include "tests/support/servers/FaultServer.h"
#include "tests/support/servers/NginxServer.h"

namespace {

namespace fs = std::filesystem;
using assets_test::Picture;
using Code = tessary::AssetsRequestStatusCode;
using tessary::AssetFileDownloadRequest;
using tessary::AssetRequestState;
using tessary::TextureRequest;
using test_servers::FaultServer;
using test_servers::NginxServer;
using Level = engine::LogLevel;

// Started once per test process when first needed, stopped at its end.
struct Servers {
    // Both statics are initialised once, in this order, so the directory exists before the lambda
    // writes into it. Later calls just return the path.
    static const fs::path& Files() {
        static const test_servers::ScratchDir dir("zoofold-asset-files");
        static const bool written = [] {
            std::ofstream(dir.Path() / "pic.png", std::ios::binary) << Picture(true, 8, 5);
            std::ofstream(dir.Path() / "photo.jpg", std::ios::binary) << Picture(false, 4, 4);
            // The name promises a PNG but the content is plain text, so the download succeeds and
            // the decoding fails.
            std::ofstream(dir.Path() / "junk.png", std::ios::binary) << "no picture";
            // The bundle's own name differs from its file name, which lets a test tell which of
            // the two the loaded bundle is known by.
            engine::AssetBundle::Write(dir.Path() / "chars.bundle", "web-chars",
                                       {{"lion", engine::AssetBundle::Bytes(300000, 9)}});
            return true;
        }();
        (void)written;
        return dir.Path();
    }
    static NginxServer& Nginx() {
        // Calling Files() here makes sure the files are written before the server that offers them
        // starts.
        static NginxServer server(Files(), 300);
        return server;
    }
    static FaultServer& Faults() {
        static FaultServer server;
        return server;
    }
};

// Resources on the fault server, one on nginx, with a short time-out.
std::string Document(std::string_view extraResources = "") {
    // The paths carry the behaviour wanted from the fault server: 6000 in chunks of 500 makes
    // twelve chunks, 20000 makes forty, which leaves time to cancel or patch in the middle. "pic"
    // overrides the server and goes to nginx. The extra resources are pasted straight after the
    // last entry, so a non-empty value must begin with a comma.
    return R"({"CoreAssets":{"timeout": 600, "serverConfig": {"url": ")" +
           Servers::Faults().Url("/") + R"("}, "resources": [
      {"identifier": "data", "variants": [
        {"identifier": "a", "serverRelativePath": "trickle/6000?chunk=500&every=20"},
        {"identifier": "b", "serverRelativePath": "trickle/7000?chunk=500&every=20"}]},
      {"identifier": "slow", "defaultVariant": {"serverRelativePath": "trickle/20000?chunk=500&every=20"}},
      {"identifier": "missing", "defaultVariant": {"serverRelativePath": "status/404"}},
      {"identifier": "broken", "defaultVariant": {"serverRelativePath": "status/500"}},
      {"identifier": "cut", "defaultVariant": {"serverRelativePath": "short/100000"}},
      {"identifier": "stalled", "defaultVariant": {"serverRelativePath": "stall/100000?after=2048"}},
      {"identifier": "pic", "defaultVariant": {"serverRelativePath": "pic.png",
        "customServerConfig": {"url": ")" +
           Servers::Nginx().HttpUrl("") + R"("}}})" + std::string(extraResources) + R"(
    ]}})";
}

class AssetsServiceDownloadTest : public assets_test::AssetsServiceFixture {
  protected:
    // The base fixture is set up first, because Start ships the document into the directories it
    // provides.
    void SetUp() override {
        AssetsServiceFixture::SetUp();
        Start(Document());
    }
};

TEST_F(AssetsServiceDownloadTest, DownloadedPngIsCachedWithMetadataAndDecodedOnTheMainThread) {
    int finished = 0;
    std::vector<float> progress;
    // The empty second argument names no variant, which suits "pic" since it has just a default
    // one. The callbacks capture locals by reference, so the test must not return before the
    // request has ended.
    const auto request = assets->LoadTexture(
        "pic", {}, [&](TextureRequest&) { ++finished; },
        [&](TextureRequest& r) { progress.push_back(r.Progress()); });
    EXPECT_EQ(request->State(), AssetRequestState::Downloading);
    EXPECT_FALSE(request->IsDone()) << "reports arrive at a later pump, never inside the call";
    EXPECT_TRUE(assets->IsDownloadingResource("pic"));
    // The service hands out the very request the caller holds, so a second party can follow or
    // cancel the same download.
    EXPECT_EQ(assets->GetCurrentDownloadRequest("pic"), request);
    Await([&] { return request->IsDone(); });
    ASSERT_TRUE(request->IsSuccessful()) << request->Error();
    EXPECT_EQ(finished, 1);
    EXPECT_EQ(request->LoadedTexture()->width, 8);
    // The last report is exactly 1, so a caller can treat it as complete without a tolerance.
    EXPECT_EQ(progress.back(), 1.0f);
    EXPECT_FALSE(assets->IsDownloadingResource("pic"));
    // Served as image/png: the file takes the extension, its metadata keeps the base name.
    EXPECT_EQ(CacheFiles(),
              (std::vector<std::string>{"AssetBundles/pic.meta", "AssetBundles/pic.png"}));
    EXPECT_EQ(testing_support::ReadFileText(DataDir() / "AssetBundles/pic.meta"),
              R"({"fileVersion":1,"mimeType":"image/png","fileExtension":".png"})");
    // This location is relative to the data directory and includes the extension, unlike
    // DestinationPath, which is absolute.
    EXPECT_EQ(request->FileDownloadRequest()->DownloadedFileLocation(), "AssetBundles/pic.png");

    // A temporary JPEG, then again from the cache without the network.
    const std::string url = Servers::Nginx().HttpUrl("photo.jpg");
    // A temporary resource is not in the configuration, so the caller supplies both the address
    // and the version it requires.
    const auto photo = assets->LoadTemporaryTexture(url, 3);
    Await([&] { return photo->IsDone(); });
    ASSERT_TRUE(photo->IsSuccessful()) << photo->Error();
    // The base path has no extension; the cache adds ".jpg" for the file and ".meta" for the
    // metadata, and the checks do the same.
    const std::string base = tessary::AssetsUtility::GetTemporaryCachePathBase(url);
    EXPECT_TRUE(There(base + ".jpg"));
    EXPECT_TRUE(assets->IsTemporaryResourceUpToDate(url, 3));
    // The cached version 3 satisfies the requested 3, so the result is read without stepping a
    // frame.
    const auto again = assets->LoadTemporaryTexture(url, 3);
    EXPECT_TRUE(again->IsSuccessful()) << "from the cache, in the same call";

    // A newer version is downloaded over the old one.
    const auto newer = assets->LoadTemporaryTexture(url, 4);
    // Asking for 4 while 3 is cached makes the copy out of date, so this request needs frames
    // again.
    Await([&] { return newer->IsDone(); });
    ASSERT_TRUE(newer->IsSuccessful()) << newer->Error();
    EXPECT_EQ(testing_support::ReadFileText(DataDir() / (base + ".meta")),
              R"({"fileVersion":4,"mimeType":"image/jpeg","fileExtension":".jpg"})");
    // The existing file already ends in ".jpg". Its replacement must start from the base path, or
    // the extension would be added a second time.
    EXPECT_FALSE(There(base + ".jpg.jpg"));
}

TEST_F(AssetsServiceDownloadTest, DownloadedBundleLoadsOverLaterFrames) {
    int finished = 0;
    std::vector<tessary::AssetRequestState> states;
    // The progress callback records the state and not the number, so that the order of the phases
    // can be checked afterwards.
    const auto request = assets->LoadTemporaryBundle(
        Servers::Nginx().HttpUrl("chars.bundle"), 1, [&](tessary::BundleRequest&) { ++finished; },
        [&](tessary::BundleRequest& r) { states.push_back(r.State()); });
    EXPECT_EQ(request->State(), AssetRequestState::Downloading);
    Await([&] { return request->IsDone(); });
    ASSERT_TRUE(request->IsSuccessful()) << request->Error();
    EXPECT_EQ(finished, 1);
    ASSERT_NE(request->Bundle(), nullptr);
    EXPECT_EQ(request->Bundle()->Name(), "web-chars");
    EXPECT_EQ(request->Bundle()->LoadAsset("lion")->size(), 300000u);
    // A loaded bundle can be found by its own name, and the lookup returns the same object that
    // the request holds.
    EXPECT_EQ(engine::AssetBundle::FindLoaded("web-chars"), request->Bundle());
    // Download progress, then the load's progress, then the end.
    ASSERT_FALSE(states.empty());
    EXPECT_EQ(states.front(), AssetRequestState::Downloading);
    // Loading is searched for anywhere in the list, because the number of reports in each phase
    // depends on how the transfer and the load fall into frames.
    EXPECT_NE(std::find(states.begin(), states.end(), AssetRequestState::Loading), states.end());
}

// One row of the failure table: the resource to ask for and how its request has to end.
struct FailureCase {
    const char* resource;
    Code status;
    const char* error;  // a part of the request's error text
};

TEST_F(AssetsServiceDownloadTest, FailedDownloadsEndWithTheirStatusAndLeaveTheCacheClean) {
    // An out-of-date copy is replaced by the download, so a failure removes it too.
    PutCached("AssetBundles/broken", "old", 0);
    // The first two get a complete answer with an HTTP error, 404 giving BadWebRequest and 500
    // giving ServerError. The other two break off during the transfer, one by ending short and one
    // by stalling until the time-out, so there is no HTTP error to map and both end as
    // UnknownError.
    const FailureCase cases[] = {
        {"missing", Code::BadWebRequest, "404"},
        {"broken", Code::ServerError, "500"},
        {"cut", Code::UnknownError, "bytes remaining"},
        {"stalled", Code::UnknownError, "Request timed out."},
    };
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.resource);
        int finished = 0;
        const auto request =
            assets->LoadTexture(c.resource, {}, [&](TextureRequest&) { ++finished; });
        Await([&] { return request->IsDone(); });
        EXPECT_FALSE(request->IsSuccessful());
        EXPECT_EQ(request->StatusCode(), c.status);
        // A part of the text is enough, since the rest of the message may depend on the transfer
        // library.
        EXPECT_NE(request->Error().find(c.error), std::string::npos) << request->Error();
        EXPECT_EQ(finished, 1);
        // The state returns to Idle after a failure, so it cannot tell a failed request from one
        // not yet started; IsDone and the status code do that.
        EXPECT_EQ(request->State(), AssetRequestState::Idle);
        EXPECT_FALSE(assets->IsDownloadingResource(c.resource)) << "the variant is free again";
        EXPECT_TRUE(LogHas(Level::Error, "Asset request finished with an error: \""));
    }
    // Two more frames give a late write or removal the chance to show before the files are listed.
    Frames(2);
    EXPECT_EQ(CacheFiles(), std::vector<std::string>{});

    // A file that is served but is no picture fails as a load failure; the file stays cached.
    const auto junk = assets->LoadTemporaryTexture(Servers::Nginx().HttpUrl("junk.png"), 1);
    Await([&] { return junk->IsDone(); });
    // The status separates the two kinds of failure: the transfer itself was fine here, and the
    // decoder refused the content.
    EXPECT_EQ(junk->StatusCode(), Code::ResourceLoadFailed);
    EXPECT_EQ(junk->Error(),
              "Requested texture cannot be loaded. Make sure it is encoded as jpg or png.");
}

TEST_F(AssetsServiceDownloadTest, CancellingAtOnceMidTransferAndAfterCompletion) {
    // At 0 %: finished at once with 499, then the download's own failure at a later pump.
    std::vector<Code> finishes;
    // The finish callback runs twice on this path, so the codes are collected in order. A callback
    // that frees something or counts completions has to allow for that when a download is
    // cancelled.
    const auto first = assets->LoadTexture(
        "slow", {}, [&](TextureRequest& r) { finishes.push_back(r.StatusCode()); });
    assets->CancelDownload("slow");
    EXPECT_TRUE(first->IsDone());
    EXPECT_EQ(first->StatusCode(), Code::ClientClosedRequest);
    EXPECT_EQ(first->Error(), "Client closed the request.");
    // No frame has been stepped yet, so this first report must have come from inside
    // CancelDownload.
    EXPECT_EQ(finishes, std::vector<Code>{Code::ClientClosedRequest});
    EXPECT_TRUE(assets->IsDownloadingResource("slow")) << "until the cancelled download reports";
    // Waiting on the request would return at once, as it is already done. The variant's lock is
    // what shows that the transfer has really ended.
    Await([&] { return !assets->IsDownloadingResource("slow"); });
    EXPECT_EQ(finishes, (std::vector<Code>{Code::ClientClosedRequest, Code::WebRequestCanceled}));
    // The later report overwrites both the status and the error text set by the cancellation.
    EXPECT_EQ(first->Error(), "Request has been cancelled.");

    // Mid-transfer, through the request.
    const auto second = assets->LoadTexture("slow");
    // Progress above zero means that data has arrived, so this cancellation has a partly received
    // file to clean up, unlike the one before.
    Await([&] { return second->Progress() > 0.0f; });
    second->CancelDownload();
    EXPECT_EQ(second->StatusCode(), Code::ClientClosedRequest);
    Await([&] { return !assets->IsDownloadingResource("slow"); });
    EXPECT_EQ(second->StatusCode(), Code::WebRequestCanceled);
    Frames(2);
    EXPECT_EQ(CacheFiles(), std::vector<std::string>{});

    // After completion: only a warning.
    const auto done = assets->LoadTexture("pic");
    Await([&] { return done->IsDone(); });
    // The request keeps its successful result, because there is no transfer left to stop.
    done->CancelDownload();
    EXPECT_TRUE(done->IsSuccessful());
    EXPECT_TRUE(
        LogHas(Level::Warning, "Cannot cancel request which is currently not downloading file."));

    // Every download of the service at once.
    const auto a = assets->LoadTexture("data", "a");
    const auto b = assets->LoadTexture("data", "b");
    assets->CancelAllDownloads();
    EXPECT_EQ(a->StatusCode(), Code::ClientClosedRequest);
    EXPECT_EQ(b->StatusCode(), Code::ClientClosedRequest);
    // Both requests already count as done, so the wait is for the locks, which are released when
    // the cancelled transfers report.
    Await([&] {
        return !assets->IsDownloadingResource("data", "a") &&
               !assets->IsDownloadingResource("data", "b");
    });
    Frames(2);
    // What remains is the finished picture from the step before; neither cancelled variant left a
    // file.
    EXPECT_EQ(CacheFiles(),
              (std::vector<std::string>{"AssetBundles/pic.meta", "AssetBundles/pic.png"}));
}

TEST_F(AssetsServiceDownloadTest, TwoRequestsForOneVariantMakeOneDownloadAndBothAreTold) {
    // The server is shared by the tests of this process, so its counter is read first and the
    // checks use the difference.
    const std::size_t before = Servers::Faults().Requests();
    std::vector<std::string> told;
    assets->DownloadResource(
        "data", "a", {},
        [&](AssetFileDownloadRequest* r) { told.push_back("first " + r->DestinationPath()); },
        [&](AssetFileDownloadRequest*) { told.push_back("first failed"); });
    // The status is recorded as a number, and 402 is what a refusal for a variant already in
    // transfer gives. The failure callback runs inside this call, before a frame is stepped.
    assets->DownloadResource(
        "data", "a", {}, [&](AssetFileDownloadRequest*) { told.push_back("second succeeded"); },
        [&](AssetFileDownloadRequest* r) {
            told.push_back("second failed " + std::to_string(static_cast<int>(r->StatusCode())));
        });
    // A load is refused like a plain download, but the caller still gets a request object, already
    // finished and carrying the reason.
    const auto load = assets->LoadTexture("data", "a");
    EXPECT_EQ(told, std::vector<std::string>{"second failed 402"}) << "refused at once";
    EXPECT_TRUE(load->IsDone());
    EXPECT_EQ(load->StatusCode(), Code::AlreadyDownloading);
    EXPECT_EQ(load->Error(),
              "Another request is already downloading the resource variant. Check if any request "
              "is downloading the variant before starting the download. ");
    // The refusal is the first entry, so a size of 2 means that the owner of the download has been
    // told as well.
    Await([&] { return told.size() == 2; });
    // A resource with variants gets a folder of its own with the variant as the file name, while
    // one without is stored directly, as "AssetBundles/pic" is.
    EXPECT_EQ(told[1], "first " + (DataDir() / "AssetBundles/data/a").string());
    // Three calls led to a single request at the server.
    EXPECT_EQ(Servers::Faults().Requests() - before, 1u);
    EXPECT_TRUE(assets->IsResourceUpToDate("data", "a"));

    // Now cached: a further download-only call succeeds without the network.
    bool cached = false;
    // The flag is checked without stepping a frame, so the success callback must run inside this
    // call.
    assets->DownloadResource("data", "a", {}, [&](AssetFileDownloadRequest*) { cached = true; });
    EXPECT_TRUE(cached);
    EXPECT_EQ(Servers::Faults().Requests() - before, 1u);
}

// Patches replace every resource and variant object of the node while downloads of the same
// variants run; the downloads end normally and free their variants.
TEST_F(AssetsServiceDownloadTest, PatchingCoreAssetsWhileItsVariantsDownload) {
    // Two loads and one plain download are started, so the patches meet both kinds of request in
    // mid-transfer.
    const auto a = assets->LoadTexture("data", "a");
    const auto slow = assets->LoadTexture("slow");
    bool downloaded = false;
    assets->DownloadResource("data", "b", {},
                             [&](AssetFileDownloadRequest*) { downloaded = true; });
    Frames(1);

    // The same variants, rebuilt (and one more), a changed time-out, then the resource list
    // without "slow".
    tessary::ConfigTools::ApplyPatch(
        R"({"CoreAssets":{"timeout": 5000, "resources": [
          {"identifier": "data", "variants": [
            {"identifier": "a", "serverRelativePath": "trickle/6000?chunk=500&every=20"},
            {"identifier": "b", "serverRelativePath": "trickle/7000?chunk=500&every=20"},
            {"identifier": "c", "serverRelativePath": "file/100"}]},
          {"identifier": "slow", "defaultVariant": {"serverRelativePath": "trickle/20000?chunk=500&every=20"}}]}})",
        false);
    // The raw pointer is read again after the second patch. That works because a patch changes the
    // live node in place and does not swap it for a new one.
    const auto* node = dynamic_cast<tessary::AssetsService*>(assets)->ConfigNode().get();
    EXPECT_EQ(node->timeout, 5000);
    // A list in a patch replaces the old one as a whole: seven resources were configured, and the
    // two named here remain.
    EXPECT_EQ(node->resources.size(), 2u);
    EXPECT_TRUE(assets->IsDownloadingResource("data", "a")) << "the lock survives the rebuild";
    EXPECT_TRUE(assets->IsDownloadingResource("data", "b"));
    // The variant object has been rebuilt, yet the download is still refused, so the lock cannot
    // depend on the identity of that object.
    const auto refused = assets->LoadTexture("data", "b");
    EXPECT_EQ(refused->StatusCode(), Code::AlreadyDownloading);

    tessary::ConfigTools::ApplyPatch(
        R"({"CoreAssets":{"resources": [{"identifier": "data", "variants": [
            {"identifier": "a", "serverRelativePath": "trickle/6000?chunk=500&every=20"},
            {"identifier": "b", "serverRelativePath": "trickle/7000?chunk=500&every=20"}]}]}})",
        false);
    EXPECT_EQ(node->resources.size(), 1u);

    // The plain download has no request object here, so its success callback stands in for it
    // through the flag.
    Await([&] { return a->IsDone() && slow->IsDone() && downloaded; });
    // Octet streams are no pictures: the loads fail at decoding, after complete downloads.
    EXPECT_EQ(a->StatusCode(), Code::ResourceLoadFailed);
    // "slow" left the configuration in mid-transfer but still got as far as decoding, so a running
    // download does not look its resource up again in a way that could fail.
    EXPECT_EQ(slow->StatusCode(), Code::ResourceLoadFailed);
    EXPECT_FALSE(assets->IsDownloadingResource("data", "a"));
    EXPECT_FALSE(assets->IsDownloadingResource("data", "b"));
    EXPECT_TRUE(There("AssetBundles/slow.meta")) << "finished although no longer configured";
    // The lookup by identifier now throws, which is why the wait above asks the request itself and
    // not the service.
    EXPECT_THROW((void)assets->IsDownloadingResource("slow"), std::invalid_argument);
}

}  // namespace
