/*
 * Pins down how cache paths are derived from URLs, identifiers, server paths and content types,
 * and that paths which would climb out are refused. The first three tests are pure calls on
 * strings and config structs that compare exact results. The last one needs the fixture, because
 * it reads the log for refusals and plants a metadata file that the URL lookup loads from disk.
 * The exact strings matter, since a changed hash or name rule would make files already in a cache
 * unfindable.
 */
#include "assets/cache/AssetsUtility.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/framework/ConfigTestFixture.h"

namespace tessary {
namespace {

using engine::LogLevel;
using testing_support::ConfigFixture;
using testing_support::WriteFileText;

// Expected hashes computed independently (a separate script over the UTF-16 units), not with
// this code. The last URL was searched for so that its hash is the smallest 32-bit value.
TEST(AssetsUtilityTest, UrlHashAndTemporaryBasePaths) {
    // The hash is signed, while the path carries its magnitude: -1523908162 ends in "_1523908162".
    // INT32_MIN has no positive 32-bit counterpart, so its path keeps the minus sign,
    // "_-2147483648".
    struct Case {
        std::string url;
        std::int32_t hash;
        std::string base;
    };
    const std::vector<Case> cases = {
        {"", 371857150, "Temp/_371857150"},
        {"a", 372029373, "Temp/a_372029373"},
        {"ab", 1093630535, "Temp/ab_1093630535"},
        {"http://cdn.example.com/banner.png", 285641028, "Temp/banner_285641028"},
        {"https://x.y/z/creative.mp4?v=2", -1523908162, "Temp/creative_1523908162"},
        {"http://h/\u00e4\u20ac\U0001F600.gif", 738376838, "Temp/\u00e4\u20ac\U0001F600_738376838"},
        {std::string("http://h/a\0b", 12), 71010086, std::string("Temp/a\0b_71010086", 17)},
        {"http://h/a", 71010086, "Temp/a_71010086"},
        {"http://cdn.example.com/minaa\u37f7\u6bd4", INT32_MIN,
         "Temp/minaa\u37f7\u6bd4_-2147483648"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(AssetsUtility::GetUrlHash(c.url), c.hash) << c.url;
        EXPECT_EQ(AssetsUtility::GetTemporaryCachePathBase(c.url), c.base) << c.url;
    }
    // Same file name, different URL text: different paths.
    EXPECT_NE(AssetsUtility::GetTemporaryCachePathBase("http://a.example/banner.png"),
              AssetsUtility::GetTemporaryCachePathBase("http://b.example/banner.png"));
}

TEST(AssetsUtilityTest, FileNamesAddressesAndContentTypes) {
    // The name starts after the last slash and ends before the last dot, so the dot in the
    // directory "a.b" is ignored and "c.tar.gz" loses just ".gz".
    EXPECT_EQ(AssetsUtility::GetFileNameWithoutExtension("http://h/a.b/c.tar.gz"), "c.tar");
    EXPECT_EQ(AssetsUtility::GetFileNameWithoutExtension("http://h/dir/"), "");
    // The query is not stripped first. Its dot is the last one here, so the cut falls inside "2.5"
    // and ".png" stays in the name.
    EXPECT_EQ(AssetsUtility::GetFileNameWithoutExtension("http://h/img.png?size=2.5"),
              "img.png?size=2");
    EXPECT_EQ(AssetsUtility::GetFileNameWithoutExtension("plain"), "plain");

    // The parts are joined by exactly one slash, whether both sides bring one or neither does. An
    // empty relative part returns the base unchanged, but an empty base throws.
    EXPECT_EQ(AssetsUtility::CombineUri("https://cdn.example.com/assets/", "/maps/hd.bundle"),
              "https://cdn.example.com/assets/maps/hd.bundle");
    EXPECT_EQ(AssetsUtility::CombineUri("https://cdn.example.com/assets", "maps.bundle"),
              "https://cdn.example.com/assets/maps.bundle");
    EXPECT_EQ(AssetsUtility::CombineUri("https://cdn.example.com", ""), "https://cdn.example.com");
    EXPECT_THROW((void)AssetsUtility::CombineUri("", "maps.bundle"), std::invalid_argument);

    // Matching is case-sensitive, and an unknown or empty type gives an empty extension instead of
    // an error. Both JPEG spellings map to ".jpg".
    const std::vector<std::pair<std::string, std::string>> types = {
        {"video/mp4", ".mp4"},
        {"text/html", ".html"},
        {"image/png", ".png"},
        {"image/gif", ".gif"},
        {"image/jpg", ".jpg"},
        {"image/jpeg", ".jpg"},
        {"IMAGE/PNG", ""},
        {"application/octet-stream", ""},
        {"", ""}};
    for (const auto& [type, extension] : types)
        EXPECT_EQ(AssetsUtility::GetExtensionForContentType(type), extension) << type;
}

TEST(AssetsUtilityTest, CachePathsOfResourcesAndVariants) {
    AssetsResource maps;
    maps.identifier = "maps";
    AssetsResourceVariant hd;
    hd.identifier = "hd";
    EXPECT_EQ(AssetsUtility::GetVariantCachePath(maps, hd), "AssetBundles/maps/hd");
    // The default variant adds no path component, so a resource without variants is cached
    // directly under its own identifier.
    EXPECT_EQ(AssetsUtility::GetVariantCachePath(maps, maps.defaultVariant), "AssetBundles/maps");
    EXPECT_EQ(AssetsUtility::GetFilePathInCache("//\\\\maps/x.bundle"),
              "AssetBundles/maps/x.bundle");
    // The former path is built from the server path alone, after dropping its leading slash; the
    // identifier "hd" plays no part.
    hd.serverRelativePath = "/v2/maps_hd.bundle";
    EXPECT_EQ(AssetsUtility::GetFormerVariantCachePath(hd), "AssetBundles/v2/maps_hd.bundle");
}

class AssetsPathSafetyTest : public ConfigFixture {};

// Identifiers and server paths come from remotely patched configuration, URLs and extensions
// from servers: no path built from them may leave its cache directory.
TEST_F(AssetsPathSafetyTest, PathsThatWouldLeaveTheCacheAreRefused) {
    // "a/../../outside" goes down one level and up two, ending one above the cache. Backslashes
    // count as separators and drive prefixes are refused at any depth. "." and "./." are refused
    // too, as they name the directory itself and no file in it. The NUL string has length 10 so
    // that its climbing tail is really passed.
    const std::vector<std::string> escaping = {
        "..",
        "../outside",
        "a/../../outside",
        "a\\..\\..\\outside",
        "C:/Windows",
        "c:outside",
        "a/D:/x",
        std::string("a\0/../../x", 10),
        ".",
        "./.",
        "",
    };
    for (const std::string& part : escaping) {
        // Cleared for each input, so that the error found below was logged for this one.
        Log().Clear();
        EXPECT_FALSE(AssetsUtility::GetFilePathInCache(part).has_value()) << part;
        EXPECT_TRUE(LogHas(LogLevel::Error, "Refused cache path")) << part;
        AssetsResource resource;
        resource.identifier = "ok";
        AssetsResourceVariant variant;
        variant.identifier = part;
        // An empty variant identifier is not expected to be refused, so that pairing is skipped.
        // The empty resource identifier below is still refused, even with the valid variant "hd".
        if (!part.empty()) {
            EXPECT_FALSE(AssetsUtility::GetVariantCachePath(resource, variant).has_value()) << part;
        }
        resource.identifier = part;
        variant.identifier = "hd";
        EXPECT_FALSE(AssetsUtility::GetVariantCachePath(resource, variant).has_value()) << part;
        variant.serverRelativePath = part;
        EXPECT_FALSE(AssetsUtility::GetFormerVariantCachePath(variant).has_value()) << part;
    }
    // Dots are harmless when they are part of a longer name, and leading separators are dropped,
    // so these inputs must not be caught by too strict a check.
    for (const char* inside : {"a", "a/b", "a/./b", "..a", "a..", "a/b..c/d", "/a", "\\a"})
        EXPECT_TRUE(AssetsUtility::GetFilePathInCache(inside).has_value()) << inside;

    // A URL whose file name climbs, and a metadata file whose extension climbs.
    std::optional<AssetMetadata> metadata;
    EXPECT_FALSE(AssetsUtility::GetTemporaryCachePathForUrl("http://h/..\\..\\x", metadata));
    const std::string url = "http://h/banner.png";
    const std::string base = AssetsUtility::GetTemporaryCachePathBase(url);
    // The JSON is well formed and its version valid; just the extension would make base +
    // extension climb. The lookup must then drop the metadata and return the bare base path.
    WriteFileText(DataDir() / (base + ".meta"),
                  R"({"fileVersion":1,"mimeType":"image/png","fileExtension":"/../../../etc/x"})");
    EXPECT_EQ(AssetsUtility::GetTemporaryCachePathForUrl(url, metadata), base);
    EXPECT_FALSE(metadata.has_value()) << "treated as not cached";
}

}  // namespace
}  // namespace tessary
