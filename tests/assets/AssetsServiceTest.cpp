// The asset service without a network: its registration, the lookup order (memory, package,
// former cache location, cache), texture decoding and its failures, bundles from the cache,
// temporary files already cached, and addresses and identifiers whose cache path would leave
// the cache.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "assets/cache/AssetsUtility.h"
#include "engine/resources/AssetBundle.h"
#include "tests/assets/AssetsServiceFixture.h"

namespace {

using assets_test::Picture;
using Code = tessary::AssetsRequestStatusCode;
using tessary::AssetRequestState;
using tessary::TextureRequest;
using Level = engine::LogLevel;

// "pics" (variants hd and sd), "single" (no variants), "bundle" (a bundle named "chars"),
// "shipped" (a copy in the package) and one whose identifier climbs out of the cache, all on an
// unreachable server.
constexpr std::string_view Document = R"({"CoreAssets":{
  "timeout": 2000,
  "serverConfig": {"url": "http://127.0.0.1:9/files/"},
  "resources": [
    {"identifier": "pics", "variants": [
      {"identifier": "hd", "requiredVersion": 2, "serverRelativePath": "pics/hd.png"},
      {"identifier": "sd", "requiredVersion": 1, "serverRelativePath": "old/sd.png"}]},
    {"identifier": "single", "defaultVariant": {"serverRelativePath": "single.png"}},
    {"identifier": "bundle", "defaultVariant": {"resourceName": "chars",
      "serverRelativePath": "chars.bundle"}},
    {"identifier": "shipped", "defaultVariant": {"serverRelativePath": "s.png",
      "requiredVersion": 1, "streamingAssetsPath": "Art/s.png", "versionInStreamingAssets": 2}},
    {"identifier": "../../escape", "defaultVariant": {"serverRelativePath": "e.png"}}
  ]}})";

// The configured server cannot be reached, so a request that succeeds here must have been served
// from a local copy or from memory.
class AssetsServiceTest : public assets_test::AssetsServiceFixture {
  protected:
    void SetUp() override {
        AssetsServiceFixture::SetUp();
        Start(Document);
    }
};

TEST_F(AssetsServiceTest, RegisteredInTheServicesTableAfterTheFrameHost) {
    // The registry returns a different base type, so the cast goes across to that base before the
    // two pointers are compared.
    EXPECT_EQ(tessary::Core::Assets(), dynamic_cast<tessary::ICoreServiceBase*>(assets));
    EXPECT_NE(dynamic_cast<tessary::AssetsService*>(assets), nullptr);
    const auto order = tessary::Core::ServiceOrder();
    const auto host = std::find(order.begin(), order.end(), "tessary.FrameHostService");
    const auto service = std::find(order.begin(), order.end(), "tessary.AssetsService");
    // This has to come before the order check: a missing service would yield the end iterator,
    // which compares greater than the host's position and would let the next line pass.
    ASSERT_NE(service, order.end());
    EXPECT_LT(host, service);
}

TEST_F(AssetsServiceTest, CachedPngLoadsInTheSameCallWithProgressOneBeforeFinished) {
    // Version 2 is what "hd" requires; with 1 the copy would count as out of date and the service
    // would turn to the network.
    PutCached("AssetBundles/pics/hd", Picture(true), 2);
    std::vector<std::string> events;
    // The callbacks run before LoadTexture returns, so they have to use their parameter; the local
    // request is not assigned yet at that point.
    const auto request = assets->LoadTexture(
        "pics", "hd",
        [&](TextureRequest& r) { events.push_back("finished " + std::to_string(r.Progress())); },
        [&](TextureRequest& r) { events.push_back("progress " + std::to_string(r.Progress())); });
    ASSERT_TRUE(request->IsDone());
    EXPECT_TRUE(request->IsSuccessful());
    EXPECT_EQ(request->StatusCode(), Code::Success);
    // std::to_string prints six decimals, hence 1.000000. The finish callback already sees the
    // progress at its end value.
    EXPECT_EQ(events, (std::vector<std::string>{"progress 1.000000", "finished 1.000000"}));
    ASSERT_NE(request->LoadedTexture(), nullptr);
    // 6 by 4 are the default measures of the generated picture.
    EXPECT_EQ(request->LoadedTexture()->width, 6);
    EXPECT_EQ(request->LoadedTexture()->height, 4);
    EXPECT_EQ(request->LoadedTexture()->format, engine::TextureFormat::RG32) << "the default args";
    EXPECT_TRUE(
        LogHas(Level::Info, "Loading resource \"pics\" variant \"hd\" from local cache..."));
    EXPECT_TRUE(LogHas(Level::Info, "Loaded Texture from path "));
}

TEST_F(AssetsServiceTest, ShippedCopyFormerLocationAndDefaultVariantsDecideWhereAFileComesFrom) {
    // The package copy, newer than required.
    Put(Packed() / "Art/s.png", Picture(false));
    // The packed file holds JPEG data under a ".png" name and still loads, so decoding goes by the
    // content. The package has version 2 and 1 is required, which is accepted with a warning.
    const auto shipped = assets->LoadTexture("shipped");
    EXPECT_TRUE(shipped->IsSuccessful()) << shipped->Error();
    EXPECT_TRUE(
        LogHas(Level::Warning,
               "Resource \"shipped\" version in streaming assets is higher than required."));
    EXPECT_TRUE(LogHas(Level::Info, "Loading resource \"shipped\" from streaming assets..."));

    // The former location ("AssetBundles"/serverRelativePath) moves to the cache path; an
    // out-of-date file there gives way.
    PutCached("AssetBundles/old/sd.png", Picture(true), 1);
    // Version 0 lies below the required 1, so this file at the new path does not block the move
    // from the former location.
    PutCached("AssetBundles/pics/sd", "stale", 0);
    // No variant is named in the call below, so the choice falls to the default list, where "sd"
    // is the one entry that "pics" contains.
    assets->AddDefaultVariant("sd");
    const auto moved = assets->LoadTexture("pics");
    EXPECT_TRUE(moved->IsSuccessful()) << moved->Error();
    EXPECT_TRUE(LogHas(Level::Info, "Moving resource \"pics\" variant \"sd\" to the new path..."));
    EXPECT_FALSE(There("AssetBundles/old/sd.png"));
    EXPECT_TRUE(There("AssetBundles/pics/sd.meta"));
    // A width of 6 proves that the moved picture was read and not the "stale" text it replaced.
    EXPECT_EQ(moved->LoadedTexture()->width, 6);
    EXPECT_TRUE(assets->IsResourceUpToDate("pics", "sd"));
    EXPECT_FALSE(assets->IsResourceUpToDate("pics", "hd"));
    // Nothing has been cached for "hd", so the path of a configured resource is returned whether
    // or not a file is there.
    EXPECT_EQ(assets->GetCachedResourcePath("pics", "hd"),
              (DataDir() / "AssetBundles/pics/hd").string());

    assets->DeleteCachedResource("pics", "sd");
    // The listing covers the former folder as well, so an empty result also means that the move
    // left no metadata behind.
    EXPECT_EQ(CacheFiles(), std::vector<std::string>{}) << "file, metadata and empty folders gone";
}

TEST_F(AssetsServiceTest, TexturesThatCannotBeReadOrDecodedFailWithResourceLoadFailed) {
    // One row for each way a texture can be unreadable. The request ends the same way in all four,
    // so the log warning is what tells the causes apart.
    const struct {
        const char* what;
        std::string content;  // empty: no file
        const char* warning;
    } cases[] = {
        {"missing file", "", "is read as null, please check if file exist."},
        {"not an image", "plain text, no picture", "could not be decoded as an image"},
        {"a GIF", "GIF89a\x01\x00\x01\x00",
         "could not be decoded as an image: neither PNG nor JPEG"},
        {"a cut PNG", Picture(true).substr(0, 40), "could not be decoded as an image"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Three rows share the start of their warning, so without clearing the log an earlier row
        // could satisfy the check of a later one.
        Log().Clear();
        if (c.content.empty()) {
            // The metadata claims version 2 while the file itself is absent. Removing a file that
            // does not exist is no error for std::filesystem.
            Put(DataDir() / "AssetBundles/pics/hd.meta", R"({"fileVersion":2,"fileExtension":""})");
            std::filesystem::remove(DataDir() / "AssetBundles/pics/hd");
        } else {
            PutCached("AssetBundles/pics/hd", c.content, 2);
        }
        // Cached without the file: downloads instead, so read through the loader directly.
        const auto request = std::make_shared<TextureRequest>();
        // The loader fills the request it is given and finishes it within the call. The path is
        // relative, and the last argument says which root directory it belongs to.
        tessary::TextureLoader::LoadTexture(*request, "AssetBundles/pics/hd",
                                            tessary::TargetDirectory::PersistentDataPath);
        EXPECT_TRUE(request->IsDone());
        EXPECT_FALSE(request->IsSuccessful());
        EXPECT_EQ(request->StatusCode(), Code::ResourceLoadFailed);
        EXPECT_EQ(request->Error(),
                  "Requested texture cannot be loaded. Make sure it is encoded as jpg or png.");
        // A failed request carries no texture, so callers must check for success before they use
        // the pointer.
        EXPECT_EQ(request->LoadedTexture(), nullptr);
        EXPECT_TRUE(LogHas(Level::Warning, c.warning));
    }
}

TEST_F(AssetsServiceTest, AFormatTheDeviceLacksIsDecompressedWithAWarning) {
    // The file is stored with its extension and the metadata names it, because the base path
    // derived from the address does not include one.
    PutCached(tessary::AssetsUtility::GetTemporaryCachePathBase("https://cdn/x/banner.png"),
              Picture(true, 3, 2), 1, ".png");
    // The format, the 1 and the true are texture options; the last two come back below as the mip
    // count and the linear flag.
    const auto request = assets->LoadTemporaryTexture("https://cdn/x/banner.png", 1,
                                                      engine::TextureFormat::ETC2_RGBA8, 1, true);
    // A format that cannot be used is no failure: the load succeeds with a decompressed texture,
    // and the warning is the sign of it.
    ASSERT_TRUE(request->IsSuccessful()) << request->Error();
    EXPECT_TRUE(LogHas(Level::Warning,
                       "Current platform does not support this format ETC2_RGBA8. The texture will "
                       "be decompressed."));
    EXPECT_EQ(request->LoadedTexture()->width, 3);
    EXPECT_EQ(request->LoadedTexture()->mipCount, 1);
    EXPECT_TRUE(request->LoadedTexture()->linear);
    EXPECT_TRUE(
        LogHas(Level::Info, "Will load resource 'https://cdn/x/banner.png' from local cache"));
}

TEST_F(AssetsServiceTest, BundlesComeFromMemoryOrLoadFromTheCacheOverFrames) {
    std::map<std::string, engine::AssetBundle::Bytes, std::less<>> content{{"lion", {1, 2, 3}}};
    // No cached file has been placed in this test so far, so the folder is created before the
    // bundle is written into it.
    std::filesystem::create_directories(DataDir() / "AssetBundles");
    ASSERT_TRUE(engine::AssetBundle::Write(DataDir() / "AssetBundles/bundle", "chars", content));
    // The metadata is written by hand because the bundle writer produces just the bundle. Version
    // 1 is enough here, since the resource states no required version.
    Put(DataDir() / "AssetBundles/bundle.meta", R"({"fileVersion":1,"fileExtension":""})");

    std::vector<float> progress;
    int finished = 0;
    const auto request = assets->LoadBundle(
        "bundle", {}, [&](tessary::BundleRequest&) { ++finished; },
        [&](tessary::BundleRequest& r) { progress.push_back(r.Progress()); });
    // Unlike a cached texture, a cached bundle is not ready when the call returns; it loads over
    // the following frames, so the test has to wait.
    EXPECT_EQ(request->State(), AssetRequestState::Loading);
    Await([&] { return request->IsDone(); });
    ASSERT_TRUE(request->IsSuccessful()) << request->Error();
    EXPECT_EQ(finished, 1);
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.back(), 1.0f);
    ASSERT_NE(request->Bundle(), nullptr);
    EXPECT_EQ(request->Bundle()->Name(), "chars");

    // Now loaded: the next request is served from memory, even with the file gone.
    std::filesystem::remove(DataDir() / "AssetBundles/bundle");
    // The file has been removed, so success can only come from the bundle already in memory. The
    // request is done within the call and shares the same bundle object.
    const auto fromMemory = assets->LoadBundle("bundle");
    EXPECT_TRUE(fromMemory->IsDone());
    EXPECT_EQ(fromMemory->Bundle(), request->Bundle());
    EXPECT_TRUE(LogHas(Level::Info, "Loading asset bundle \"chars\" from memory..."));

    // A temporary bundle of the same name cannot load a second time.
    const std::string url = "https://cdn/b/chars.bundle";
    const auto base = tessary::AssetsUtility::GetTemporaryCachePathBase(url);
    std::filesystem::create_directories(DataDir() / "Temp");
    // The address and the cache path are new, but the bundle inside is again named "chars", and
    // that name is what clashes with the loaded one.
    ASSERT_TRUE(engine::AssetBundle::Write(DataDir() / base, "chars", content));
    Put(DataDir() / (base + ".meta"), R"({"fileVersion":1,"fileExtension":""})");
    const auto twice = assets->LoadTemporaryBundle(url, 1);
    // The clash is found while loading, so this failure also arrives over frames and not inside
    // the call.
    Await([&] { return twice->IsDone(); });
    EXPECT_EQ(twice->StatusCode(), Code::ResourceLoadFailed);
    EXPECT_EQ(twice->Error(),
              "Requested asset bundle cannot be loaded. Make sure it has not been loaded already.");
}

TEST_F(AssetsServiceTest, CachedTemporaryDownloadSucceedsWithoutNetworkAndEmptyUrlFails) {
    const std::string url = "http://127.0.0.1:9/c/banner.png";
    const auto base = tessary::AssetsUtility::GetTemporaryCachePathBase(url);
    // Version 3 is cached and the call below asks for 2, so a copy newer than required is
    // accepted.
    PutCached(base, "png", 3, ".png");
    std::vector<float> progress;
    // The start value "none" makes a callback that did not run distinguishable from one that
    // reported an empty location.
    std::string destination = "none", location = "none";
    assets->DownloadTemporaryResource(
        url, 2, [&](float p) { progress.push_back(p); },
        [&](tessary::AssetFileDownloadRequest* r) {
            destination = r->DestinationPath();
            location = r->DownloadedFileLocation();
        },
        [&](tessary::AssetFileDownloadRequest*) { ADD_FAILURE() << "failed"; });
    // A cached file still produces one progress report of 1, so a progress display reaches its end
    // without a transfer.
    EXPECT_EQ(progress, std::vector<float>{1.0f});
    // The destination is absolute and includes the extension, while the downloaded location is
    // empty because nothing was transferred.
    EXPECT_EQ(destination, (DataDir() / (base + ".png")).string());
    EXPECT_EQ(location, "");
    // The stored version must be at least the one asked for: 3 meets 3 but not 4.
    EXPECT_TRUE(assets->IsTemporaryResourceUpToDate(url, 3));
    EXPECT_FALSE(assets->IsTemporaryResourceUpToDate(url, 4));
    EXPECT_EQ(assets->GetCachedTemporaryResourcePath(url), (DataDir() / (base + ".png")).string());
    assets->DeleteTemporaryResource(url);
    EXPECT_EQ(CacheFiles(), std::vector<std::string>{});
    // Without a cached file a temporary resource has no path at all, whereas a configured one
    // still gets its path.
    EXPECT_EQ(assets->GetCachedTemporaryResourcePath(url), std::nullopt);

    progress.clear();
    bool failedWithoutRequest = false;
    // With an empty address there is no request to hand over, so the failure callback receives
    // null and must check for it. The progress callback still reports 1, and the empty success
    // callback is accepted.
    assets->DownloadTemporaryResource(
        "", 1, [&](float p) { progress.push_back(p); }, {},
        [&](tessary::AssetFileDownloadRequest* r) { failedWithoutRequest = r == nullptr; });
    EXPECT_TRUE(failedWithoutRequest);
    EXPECT_EQ(progress, std::vector<float>{1.0f});
    EXPECT_TRUE(LogHas(Level::Error, "Invalid url ``."));
}

TEST_F(AssetsServiceTest, CachePathsThatWouldLeaveTheCacheFailAsBadRequestsAndTouchNothing) {
    // This place lies outside the test's own directory and may exist from elsewhere, so its state
    // is noted now and compared at the end.
    const auto outsideBefore = std::filesystem::exists(DataDir().parent_path() / "evil_");
    // The escaped backslashes give "..\..\..\evil.png" as the last part of the address, so the
    // climb uses backslashes rather than the slashes that separate the rest.
    const std::string url = "http://127.0.0.1:9/x/..\\..\\..\\evil.png";
    int failed = 0;
    tessary::AssetsRequestStatusCode code = Code::Success;
    // The failure callback does get a request here, unlike with an empty address, and can read the
    // status from it.
    assets->DownloadTemporaryResource(url, 1, {}, {}, [&](tessary::AssetFileDownloadRequest* r) {
        ++failed;
        code = r->StatusCode();
    });
    // Exactly one report, and no frame has been stepped: the path is refused before a transfer
    // starts.
    EXPECT_EQ(failed, 1);
    EXPECT_EQ(code, Code::BadWebRequest);

    const auto texture = assets->LoadTemporaryTexture(url, 1);
    EXPECT_TRUE(texture->IsDone());
    EXPECT_EQ(texture->StatusCode(), Code::BadWebRequest);

    // The identifier becomes part of the cache path, so one that climbs upwards is refused just
    // like an address.
    const auto configured = assets->LoadTexture("../../escape");
    EXPECT_TRUE(configured->IsDone());
    EXPECT_EQ(configured->StatusCode(), Code::BadWebRequest);
    // The refusal must not leave the variant locked, or later requests for it would be turned away
    // as already downloading.
    EXPECT_FALSE(assets->IsDownloadingResource("../../escape"));

    // Three frames would let a transfer started by mistake write its file before the checks look
    // for one.
    Frames(3);
    EXPECT_EQ(CacheFiles(), std::vector<std::string>{});
    EXPECT_EQ(std::filesystem::exists(DataDir().parent_path() / "evil_"), outsideBefore);
}

TEST_F(AssetsServiceTest, ProgrammingErrorsThrowAndIdleCancellationOnlyWarns) {
    // An unknown resource, an unknown variant and a missing default are the caller's errors, so
    // they throw and no request is returned.
    EXPECT_THROW((void)assets->LoadTexture("nope"), std::invalid_argument);
    EXPECT_THROW((void)assets->LoadTexture("pics", "xl"), std::invalid_argument);
    EXPECT_THROW((void)assets->LoadTexture("pics"), std::invalid_argument) << "no default variant";
    // A patch empties the server: the next download address is refused.
    tessary::ConfigTools::ApplyPatch(R"({"CoreAssets":{"serverConfig":{"url":""}}})", false);
    try {
        assets->DownloadResource("single");
        ADD_FAILURE() << "no error";
    } catch (const std::invalid_argument& error) {
        // The exception comes straight out of the call, so a caller that passes a failure callback
        // still has to expect it.
        EXPECT_STREQ(error.what(), "Server url cannot be empty.");
    }
    // The variant has to be free after the exception, since no transfer exists whose end could
    // release it.
    EXPECT_FALSE(assets->IsDownloadingResource("single"));

    assets->CancelDownload("pics", "hd");
    EXPECT_TRUE(LogHas(Level::Warning,
                       "There is no asset download request being active for the resource: pics "
                       "with variant hd."));
    // With the picture cached, the load below needs no address and succeeds although the server's
    // url is now empty.
    PutCached("AssetBundles/single", Picture(true), 1);
    const auto done = assets->LoadTexture("single");
    done->CancelDownload();
    EXPECT_TRUE(
        LogHas(Level::Warning, "Cannot cancel request which is currently not downloading file."));
    // The cancellation leaves the finished request's status as it was.
    EXPECT_EQ(done->StatusCode(), Code::Success);
}

}  // namespace
