/*
 * Exercises the on-disk cache against a real data directory, where a file counts as cached when a
 * readable ".meta" file stands beside it. The fixture's helpers plant files, metadata and access
 * times; the tests then call the static Cache functions and look at the disk and the log. Reading,
 * listing, deleting, moving and clean-up are covered first in normal use, then with corrupt
 * metadata, refused paths, planted links and failing file operations. Fault injection replaces the
 * process-wide FileSystem, so those tests put it back before they check results.
 */
#include "assets/cache/Cache.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "assets/cache/AssetsUtility.h"
#include "framework/config/Config.h"
#include "framework/config/FileSystem.h"
#include "tests/framework/ConfigTestFixture.h"

namespace tessary {
namespace {

namespace fs = std::filesystem;
using engine::LogLevel;
using testing_support::ConfigFixture;
using testing_support::FaultyFileSystem;
using testing_support::ReadFileText;
using testing_support::WriteFileText;

// Helper paths are relative to DataDir(), the same form that the Cache functions take, so one
// string serves both for planting a file and for querying it.
class CacheTest : public ConfigFixture {
  public:
    void Put(std::string_view relative, std::string_view content = "data") {
        WriteFileText(DataDir() / relative, content);
    }
    // The extension goes on the data file but not on the metadata's name: ("Temp/banner_123", 1,
    // ".png") writes "Temp/banner_123.png" and "Temp/banner_123.meta", which records ".png". The
    // extension is pasted into the JSON unescaped, so it must not contain quotes or backslashes.
    void PutCached(std::string_view relative, std::uint32_t version,
                   std::string_view extension = "") {
        Put(std::string(relative) + std::string(extension));
        Put(std::string(relative) + ".meta", R"({"fileVersion":)" + std::to_string(version) +
                                                 R"(,"mimeType":null,"fileExtension":")" +
                                                 std::string(extension) + "\"}");
    }
    [[nodiscard]] bool There(std::string_view relative) const {
        return fs::exists(DataDir() / relative);
    }
    // Sets a file's last access time to `age` before now.
    void Age(std::string_view relative, std::chrono::hours age) {
        const auto when = std::chrono::system_clock::now() - age;
        const auto since =
            std::chrono::duration_cast<std::chrono::seconds>(when.time_since_epoch());
        // The first entry is the access time and the second the modification time. UTIME_OMIT
        // leaves the latter as it is, so a file aged here is old by access alone.
        const timespec times[2] = {{static_cast<time_t>(since.count()), 0}, {0, UTIME_OMIT}};
        ASSERT_EQ(::utimensat(AT_FDCWD, (DataDir() / relative).c_str(), times, 0), 0);
    }
    static std::vector<std::string> Sorted(std::vector<std::string> list) {
        std::sort(list.begin(), list.end());
        return list;
    }
};

TEST_F(CacheTest, AFileCountsAsCachedOnlyWithItsMetadata) {
    // A data file without metadata, as an interrupted download could leave it, must not be served.
    Put("AssetBundles/maps/hd");
    EXPECT_FALSE(Cache::ContainsFile("AssetBundles/maps/hd"));
    EXPECT_FALSE(Cache::IsCachedVersionUpToDate("AssetBundles/maps/hd", 1));
    // Metadata whose file is gone is no cached file either.
    Put("AssetBundles/maps/sd.meta", R"({"fileVersion":1,"mimeType":null,"fileExtension":""})");
    EXPECT_FALSE(Cache::ContainsFile("AssetBundles/maps/sd"));
    EXPECT_FALSE(Cache::IsCachedVersionUpToDate("AssetBundles/maps/sd", 1));
    Cache::CreateFileMeta("AssetBundles/maps/hd", 3, std::string("application/octet-stream"), "");
    EXPECT_EQ(ReadFileText(DataDir() / "AssetBundles/maps/hd.meta"),
              R"({"fileVersion":3,"mimeType":"application/octet-stream","fileExtension":""})");
    EXPECT_TRUE(Cache::ContainsFile("AssetBundles/maps/hd"));

    // With version 3 cached, requests for 2 and 3 are satisfied and 4 is not. A cached version
    // above the required one is accepted, with a warning.
    EXPECT_TRUE(Cache::IsCachedVersionUpToDate("AssetBundles/maps/hd", 2));
    EXPECT_TRUE(LogHas(LogLevel::Warning,
                       "Cached resource 'AssetBundles/maps/hd' version is higher than required. It "
                       "can cause unexpected error in future updates."));
    EXPECT_TRUE(Cache::IsCachedVersionUpToDate("AssetBundles/maps/hd", 3));
    EXPECT_FALSE(Cache::IsCachedVersionUpToDate("AssetBundles/maps/hd", 4));

    // Caught by hand because the message is compared too; ADD_FAILURE covers the case where
    // nothing is thrown.
    try {
        Cache::CreateFileMeta("AssetBundles/none", 1, std::nullopt, "");
        ADD_FAILURE();
    } catch (const InvalidOperationError& error) {
        EXPECT_STREQ(error.what(),
                     "Meta file cannot be created for non existing file: \"AssetBundles/none\".");
    }
    EXPECT_FALSE(There("AssetBundles/none.meta"));
}

TEST_F(CacheTest, MetadataIsReadByKeyNameAndTheFormerVersionKey) {
    // The keys are out of order and the version uses its former name, "version". Both must be
    // readable, while ToJson() writes the fixed order and the name "fileVersion".
    Put("a.meta", R"({"fileExtension":".png","version":4,"mimeType":"image/png"})");
    const auto metadata = Cache::LoadFileMeta("a.meta");
    // A fatal assertion, because the lines below dereference the optional.
    ASSERT_TRUE(metadata.has_value());
    EXPECT_EQ(metadata->fileVersion, 4u);
    EXPECT_EQ(metadata->mimeType, "image/png");
    EXPECT_EQ(metadata->fileExtension, ".png");
    EXPECT_EQ(metadata->ToJson(),
              R"({"fileVersion":4,"mimeType":"image/png","fileExtension":".png"})");
    // A missing MIME type reads as nullopt and a missing extension as an empty string; neither
    // makes the metadata invalid.
    Put("b.meta", R"({"fileVersion":2})");
    EXPECT_EQ(Cache::LoadFileMeta("b.meta"), (AssetMetadata{2, std::nullopt, ""}));
}

TEST_F(CacheTest, CorruptMetadataMeansNotCached) {
    // 4294967296 is one more than a 32-bit unsigned version can hold, so it must be rejected and
    // not wrap to 0. The binary text starts with a NUL and needs its explicit length of 4 to be
    // more than an empty string.
    const std::vector<std::pair<std::string, std::string>> corrupt = {
        {"empty", ""},
        {"not JSON", "{\"fileVersion\":"},
        {"array", "[1]"},
        {"negative version", R"({"fileVersion":-1})"},
        {"version too large", R"({"fileVersion":4294967296})"},
        {"version text", R"({"fileVersion":"three"})"},
        {"extension object", R"({"fileVersion":1,"fileExtension":{}})"},
        {"binary", std::string("\x00\xff\xfe{", 4)},
    };
    for (const auto& [name, text] : corrupt) {
        SCOPED_TRACE(name);
        Log().Clear();
        // Writes a valid pair first, so that the data file exists and the corrupt text that
        // replaces its metadata is the sole reason for "not cached".
        PutCached("AssetBundles/r", 1);
        Put("AssetBundles/r.meta", text);
        EXPECT_FALSE(Cache::LoadFileMeta("AssetBundles/r.meta").has_value());
        EXPECT_FALSE(Cache::IsCachedVersionUpToDate("AssetBundles/r", 1));
        EXPECT_TRUE(LogHas(LogLevel::Warning,
                           "Checking version of file AssetBundles/r, but it does not exist!"));
        EXPECT_TRUE(Cache::GetFilesInDirectory("AssetBundles").empty());
    }
    // The regular file has to go first, since a directory cannot be created under a name that is
    // taken.
    fs::remove(DataDir() / "AssetBundles/r.meta");
    fs::create_directories(DataDir() / "AssetBundles/r.meta");
    EXPECT_FALSE(Cache::ContainsFile("AssetBundles/r")) << "a directory is not metadata";
    EXPECT_FALSE(Cache::LoadFileMeta("AssetBundles/r.meta").has_value());
}

TEST_F(CacheTest, TemporaryFilesAreFoundByTheirUrl) {
    const std::string url = "http://cdn.example.com/banner.png";
    const std::string base = AssetsUtility::GetTemporaryCachePathBase(url);
    // Starts as true so that the check below proves the lookup resets it when nothing is found.
    bool upToDate = true;
    EXPECT_FALSE(Cache::GetCachedFilePathForUrl(url, 1, upToDate).has_value());
    EXPECT_FALSE(upToDate);

    PutCached(base, 2, ".png");
    EXPECT_EQ(Cache::GetCachedFilePathForUrl(url, 2, upToDate), base + ".png");
    EXPECT_TRUE(upToDate);
    // The path and the flag are separate answers: version 2 is cached and 3 is wanted, so the
    // caller gets the old file together with upToDate == false and can decide whether to use it.
    EXPECT_EQ(Cache::GetCachedFilePathForUrl(url, 3, upToDate), base + ".png")
        << "an out-of-date file is still returned";
    EXPECT_FALSE(upToDate);
    EXPECT_EQ(Cache::GetCachedFilePathForUrl(url, 1, upToDate), base + ".png");
    EXPECT_TRUE(upToDate);
    EXPECT_TRUE(LogHas(LogLevel::Warning,
                       "Cached resource for URL '" + url + "' version is higher than required."));
    // The metadata is still there, but without its data file the lookup must return no path.
    fs::remove(DataDir() / (base + ".png"));
    EXPECT_FALSE(Cache::GetCachedFilePathForUrl(url, 1, upToDate).has_value());
}

TEST_F(CacheTest, DeletingAFileTakesItsMetadataAndOptionallyEmptyParents) {
    PutCached("Temp/banner_123", 1, ".png");
    // The caller passes the name with its extension, while the metadata is stored without it, so
    // deletion has to derive "Temp/banner_123.meta" from "Temp/banner_123.png".
    Cache::DeleteFile("Temp/banner_123.png", false);
    EXPECT_FALSE(There("Temp/banner_123.png"));
    EXPECT_FALSE(There("Temp/banner_123.meta")) << "the metadata named without the extension";
    EXPECT_TRUE(There("Temp"));

    PutCached("AssetBundles/maps/hd/inner", 1);
    // Gives the upward removal a place to stop: "hd" and "maps" become empty and go, but
    // "AssetBundles" still holds this file.
    Put("AssetBundles/other");
    Cache::DeleteFile("AssetBundles/maps/hd/inner", true);
    EXPECT_FALSE(There("AssetBundles/maps"));
    EXPECT_TRUE(There("AssetBundles/other"));
    EXPECT_TRUE(fs::exists(DataDir())) << "the root stays";

    // This file has no metadata, and deleting it must work all the same.
    Put("AssetBundles/x");
    Cache::DeleteExistedFile("AssetBundles/x");
    EXPECT_FALSE(There("AssetBundles/x"));
}

TEST_F(CacheTest, DeletionFailuresAreLoggedAndSkipped) {
    PutCached("AssetBundles/locked", 1);
    auto faulty = std::make_shared<FaultyFileSystem>();
    faulty->removeError = EIO;
    // Limits the fault to metadata, so the data file's own removal succeeds and the test can tell
    // a skipped failure from an aborted operation.
    faulty->affects = [](const std::string& path) { return path.ends_with(".meta"); };
    FileSystem::Set(faulty);
    Cache::DeleteFile("AssetBundles/locked", true);
    // Ends the fault before the checks; left in place, it would leak into later tests.
    FileSystem::Set(nullptr);
    EXPECT_TRUE(LogHas(LogLevel::Warning,
                       "Error while deleting file 'AssetBundles/locked.meta', because of I/O "
                       "Exception."));
    EXPECT_FALSE(There("AssetBundles/locked")) << "the operation goes on";
    EXPECT_TRUE(There("AssetBundles/locked.meta"));
}

TEST_F(CacheTest, MovingNeedsBothTheFileAndItsMetadata) {
    // Without metadata this is not a cached file, so the move must leave it where it is and create
    // nothing at the destination.
    Put("AssetBundles/v2/old.bundle");
    Cache::MoveFile("AssetBundles/v2/old.bundle", "AssetBundles/maps");
    EXPECT_TRUE(There("AssetBundles/v2/old.bundle"));
    EXPECT_FALSE(There("AssetBundles/maps"));
    PutCached("AssetBundles/v2/old.bundle", 5);
    // The directory "AssetBundles/maps" does not exist yet, as checked above, so the move has to
    // create it.
    Cache::MoveFile("AssetBundles/v2/old.bundle", "AssetBundles/maps/sd");
    EXPECT_TRUE(Cache::ContainsFile("AssetBundles/maps/sd"));
    EXPECT_FALSE(There("AssetBundles/v2/old.bundle.meta"));
    EXPECT_EQ(Cache::LoadFileMeta("AssetBundles/maps/sd.meta")->fileVersion, 5u);
}

// A move that cannot finish leaves the source cached as it was and the destination untouched.
TEST_F(CacheTest, AMoveThatCannotFinishMovesNeitherTheFileNorItsMetadata) {
    struct Case {
        const char* name;
        std::string destination;
        // What occupies the destination before the move.
        std::vector<std::pair<std::string, std::string>> occupants;
    };
    // File names are commonly limited to 255 bytes. 252 fits, but with ".meta" it becomes 257, so
    // the data file could be moved while its metadata could not. That is the half-finished state
    // this test rules out.
    const std::string longName(252, 'n');  // fits; with ".meta" it does not
    const std::vector<Case> cases = {
        {"the file's place is taken", "AssetBundles/taken", {{"AssetBundles/taken", "occupant"}}},
        {"the metadata's place is taken",
         "AssetBundles/taken",
         {{"AssetBundles/taken.meta", R"({"fileVersion":1})"}}},
        {"both places are taken",
         "AssetBundles/taken",
         {{"AssetBundles/taken", "occupant"}, {"AssetBundles/taken.meta", R"({"fileVersion":1})"}}},
        {"the metadata's name is too long", "AssetBundles/" + longName, {}},
        {"the file's name is too long", "AssetBundles/" + std::string(300, 'n'), {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from an empty bundle directory, or occupants of the previous one would
        // block this move and spoil the file count.
        std::error_code ignored;
        fs::remove_all(DataDir() / "AssetBundles", ignored);
        PutCached("AssetBundles/source", 4);
        for (const auto& [path, content] : c.occupants) Put(path, content);
        // Starts as true, so a call that throws before assigning also fails the next check.
        bool moved = true;
        EXPECT_NO_THROW(moved = Cache::MoveFile("AssetBundles/source", c.destination));
        EXPECT_FALSE(moved);
        EXPECT_TRUE(Cache::ContainsFile("AssetBundles/source"));
        EXPECT_EQ(Cache::LoadFileMeta("AssetBundles/source.meta")->fileVersion, 4u);
        for (const auto& [path, content] : c.occupants)
            EXPECT_EQ(ReadFileText(DataDir() / path), content) << path;
        // Counts regular files to catch leftovers under unexpected names: the source and its
        // metadata make 2, plus the occupants. With both places taken, the total must be 4.
        std::size_t files = 0;
        for (const auto& entry : fs::recursive_directory_iterator(DataDir() / "AssetBundles"))
            files += entry.is_regular_file() ? 1 : 0;
        EXPECT_EQ(files, 2 + c.occupants.size()) << "nothing moved, nothing left behind";
    }
    // The counterpart that must succeed: 247 characters plus ".meta" is 252, within the limit, so
    // long names are not refused as such.
    PutCached("AssetBundles/free", 2);
    EXPECT_TRUE(Cache::MoveFile("AssetBundles/free", "AssetBundles/" + longName.substr(5)));
}

// Every file below `root`, with its bytes; links are listed by their target.
std::map<std::string, std::string> TreeOf(const fs::path& root) {
    std::map<std::string, std::string> tree;
    // The directory iterator would throw on a missing root; an empty map lets the caller compare
    // it like any other tree.
    if (!fs::exists(root)) return tree;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        const std::string name = fs::relative(entry.path(), root).string();
        // Links are tested first because is_regular_file() follows them, and a link to a file
        // would otherwise be recorded with its target's content. Directories get a trailing slash,
        // so that a created or removed empty one also changes the result.
        if (entry.is_symlink())
            tree[name] = "-> " + fs::read_symlink(entry.path()).string();
        else if (entry.is_regular_file())
            tree[name] = ReadFileText(entry.path());
        else
            tree[name + "/"] = "";
    }
    return tree;
}

// Symbolic links planted inside the cache never let an operation act outside it.
TEST_F(CacheTest, PlantedLinksNeverLetAnOperationActOutsideTheCache) {
    // A sibling of the data directory, so it is reachable from the cache only through the planted
    // links. The test removes it itself at the end.
    const fs::path outside = DataDir().parent_path() / (DataDir().filename().string() + "-outside");
    const std::string victimMeta = R"({"fileVersion":1,"mimeType":null,"fileExtension":""})";
    // With no resources configured, each cached bundle is undefined and thus a candidate for
    // removal, which makes the clean-up try the file behind the link.
    Config config(PropertyTree::Parse(R"({"CoreAssets":{"resources":[]}})"));
    const auto node = config.GetDeserializedPropertyTree<AssetsConfigNode>("CoreAssets");
    // Seen from a year ahead, files created moments ago are stale, so clean-up has a reason to
    // delete what lies behind a linked "Temp".
    const auto later = std::chrono::system_clock::now() + std::chrono::hours(24 * 365);
    // Tells the setup where to plant the link: at the temporary name used while metadata is
    // written, at a directory inside "AssetBundles", or in place of "Temp" itself.
    enum class Link { MetaTemporary, BundleDirectory, TemporaryDirectory };
    struct Case {
        const char* name;
        Link link;
        std::function<void(CacheTest&)> run;
    };
    // Captures the path by value, as the returned function runs after this call ends. The
    // exception is swallowed because a refused path may throw; what counts is whether the outside
    // tree changed.
    const auto createMeta = [](std::string path) {
        return [path](CacheTest&) {
            try {
                Cache::CreateFileMeta(path, 2, std::nullopt, "");
            } catch (const InvalidOperationError&) {
            }
        };
    };
    const std::vector<Case> cases = {
        {"CreateFileMeta through a linked X.meta.tmp", Link::MetaTemporary,
         createMeta("AssetBundles/X")},
        {"CreateFileMeta below a directory link", Link::BundleDirectory,
         createMeta("AssetBundles/linked/victim")},
        {"CreateFileMeta below a linked Temp", Link::TemporaryDirectory, createMeta("Temp/victim")},
        {"DeleteFile below a directory link", Link::BundleDirectory,
         [](CacheTest&) { Cache::DeleteFile("AssetBundles/linked/victim", true); }},
        {"DeleteFile below a linked Temp", Link::TemporaryDirectory,
         [](CacheTest&) { Cache::DeleteFile("Temp/victim", false); }},
        {"MoveFile from below a directory link", Link::BundleDirectory,
         [](CacheTest&) { Cache::MoveFile("AssetBundles/linked/victim", "AssetBundles/taken"); }},
        {"MoveFile from below a linked Temp", Link::TemporaryDirectory,
         [](CacheTest&) { Cache::MoveFile("Temp/victim", "AssetBundles/taken"); }},
        {"MoveFile to below a directory link", Link::BundleDirectory,
         [](CacheTest&) { Cache::MoveFile("AssetBundles/own", "AssetBundles/linked/new"); }},
        {"MoveFile to below a linked Temp", Link::TemporaryDirectory,
         [](CacheTest&) { Cache::MoveFile("AssetBundles/own", "Temp/new"); }},
        {"CleanUp of a listing through a directory link", Link::BundleDirectory,
         [&](CacheTest&) { Cache::CleanUp(*node, later); }},
        {"CleanUp of a linked Temp", Link::TemporaryDirectory,
         [&](CacheTest&) { Cache::CleanUp(*node, later); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::error_code ignored;
        // remove_all() deletes a symbolic link and not its target, so links from the previous case
        // go without touching the outside directory, which is then rebuilt from scratch.
        for (const char* directory : {"AssetBundles", "Temp"})
            fs::remove_all(DataDir() / directory, ignored);
        fs::remove_all(outside, ignored);
        WriteFileText(outside / "victim", "outside");
        WriteFileText(outside / "victim.meta", victimMeta);
        PutCached("AssetBundles/own", 1);
        switch (c.link) {
            case Link::MetaTemporary:
                // The data file must exist, or CreateFileMeta would throw before it reached the
                // temporary name. Opening that name through the link would overwrite the outside
                // victim.
                Put("AssetBundles/X");
                fs::create_symlink(outside / "victim", DataDir() / "AssetBundles/X.meta.tmp");
                break;
            case Link::BundleDirectory:
                // "victim" and its metadata lie behind this link, so "AssetBundles/linked/victim"
                // looks like a properly cached file to code that follows links.
                fs::create_directory_symlink(outside, DataDir() / "AssetBundles/linked");
                // Metadata that lists a file below the link, for the clean-up.
                Put("AssetBundles/linked.meta",
                    R"({"fileVersion":1,"mimeType":null,"fileExtension":"/victim"})");
                break;
            case Link::TemporaryDirectory:
                fs::create_directory_symlink(outside, DataDir() / "Temp");
                break;
        }
        // Taken after the setup, so any difference later comes from the operation under test.
        const auto before = TreeOf(outside);
        c.run(*this);
        EXPECT_EQ(TreeOf(outside), before);
        // This case ends differently from the others: the path itself is legitimate, so the
        // operation must succeed by replacing the link and not by refusing.
        if (c.link == Link::MetaTemporary) {
            // The metadata is written in the cache, and the link is gone.
            EXPECT_TRUE(Cache::ContainsFile("AssetBundles/X"));
            EXPECT_FALSE(fs::is_symlink(DataDir() / "AssetBundles/X.meta.tmp"));
        } else {
            EXPECT_TRUE(LogHas(LogLevel::Error, "Refused cache path"));
        }
        // Checked for moves alone, since a clean-up with an empty configuration may rightly delete
        // "AssetBundles/own".
        if (std::string_view(c.name).starts_with("MoveFile")) {
            EXPECT_TRUE(Cache::ContainsFile("AssetBundles/own"));
            EXPECT_FALSE(There("AssetBundles/taken"));
        }
    }
    std::error_code ignored;
    fs::remove_all(outside, ignored);
}

TEST_F(CacheTest, ListsCachedFilesFromTheirMetadata) {
    PutCached("AssetBundles/maps/hd", 1);
    // "maps" is already a directory here, so no data file can be written under that name and just
    // "maps.meta" is added. That is enough for the listing.
    PutCached("AssetBundles/maps", 1);
    PutCached("AssetBundles/deep/a/b/c", 2, ".gif");
    Put("AssetBundles/orphan.meta", "");
    Put("AssetBundles/gone.meta", R"({"fileVersion":1,"fileExtension":".mp4"})");  // file absent
    Put("AssetBundles/nometa");
    // The listing is derived from metadata: "gone.mp4" appears although its file is absent, while
    // "nometa" and the unreadable "orphan.meta" yield nothing. Directory order is unspecified,
    // hence the sorting.
    EXPECT_EQ(Sorted(Cache::GetFilesInDirectory("AssetBundles")),
              (std::vector<std::string>{"AssetBundles/deep/a/b/c.gif", "AssetBundles/gone.mp4",
                                        "AssetBundles/maps", "AssetBundles/maps/hd"}));
    // A directory that does not exist and one that is refused both give an empty list and no
    // exception.
    EXPECT_TRUE(Cache::GetFilesInDirectory("Temp").empty());
    EXPECT_TRUE(Cache::GetFilesInDirectory("../").empty());
}

TEST_F(CacheTest, CleanUpRemovesUndefinedResourcesAndStaleTemporaryFiles) {
    // Defines "maps/hd", "maps/sd" and "music" as paths to keep. "../escape" has no usable path;
    // it must be logged and must not stop the clean-up.
    Config config(PropertyTree::Parse(R"({"CoreAssets":{"resources":[
        {"identifier":"maps","variants":[{"identifier":"hd"},{"identifier":"sd"}]},
        {"identifier":"music"},
        {"identifier":"../escape"}]}})"));
    const auto node = config.GetDeserializedPropertyTree<AssetsConfigNode>("CoreAssets");
    PutCached("AssetBundles/maps/hd", 1);
    PutCached("AssetBundles/maps/sd", 1);
    PutCached("AssetBundles/music", 1);
    PutCached("AssetBundles/maps", 1);  // the resource has variants: its bare path is undefined
    PutCached("AssetBundles/old/thing", 1);
    PutCached("Temp/fresh_1", 1, ".png");
    PutCached("Temp/stale_2", 1, ".png");
    // Metadata whose ".gif" is missing has no access time to judge by, and it must be removed too.
    Put("Temp/lost_3.meta", R"({"fileVersion":1,"fileExtension":".gif"})");
    Put("outside.keep");
    // Six and eight days lie on either side of the age limit, so one file must stay and the other
    // go. Their modification times are fresh, which shows that the last access decides.
    Age("Temp/fresh_1.png", std::chrono::hours(6 * 24));
    Age("Temp/stale_2.png", std::chrono::hours(8 * 24));

    Cache::CleanUp(*node);
    EXPECT_TRUE(Cache::ContainsFile("AssetBundles/maps/hd"));
    EXPECT_TRUE(Cache::ContainsFile("AssetBundles/maps/sd"));
    EXPECT_TRUE(Cache::ContainsFile("AssetBundles/music"));
    // Looks at the metadata and not at "AssetBundles/maps", because that directory still holds the
    // two variants and must survive.
    EXPECT_FALSE(There("AssetBundles/maps.meta"));
    EXPECT_FALSE(There("AssetBundles/old")) << "empty parents go with the file";
    EXPECT_TRUE(There("Temp/fresh_1.png") && There("Temp/fresh_1.meta"));
    EXPECT_FALSE(There("Temp/stale_2.png"));
    EXPECT_FALSE(There("Temp/stale_2.meta"));
    EXPECT_FALSE(There("Temp/lost_3.meta"));
    EXPECT_TRUE(There("Temp")) << "temporary directories are kept";
    EXPECT_TRUE(There("outside.keep"));
    EXPECT_TRUE(LogHas(LogLevel::Info,
                       "Removed undefined assets resource from the cache: AssetBundles/old/thing"));
    EXPECT_TRUE(LogHas(LogLevel::Info,
                       "Removed unused assets temporary file from the cache: Temp/stale_2.png"));
    EXPECT_FALSE(LogHas(LogLevel::Info, "Temp/fresh_1.png"));
    EXPECT_TRUE(LogHas(LogLevel::Error, "Refused cache path '../escape'"));
}

TEST_F(CacheTest, RefusedPathsAreNeverTouched) {
    // Planted where a climbing path would land if it were cut off at the root and not refused:
    // "../outside" would then become "outside".
    Put("outside");
    Put("outside.meta", R"({"fileVersion":9})");
    Put("AssetBundles/inside");
    for (const std::string path : {"../outside", "AssetBundles/../../outside", "/tmp/outside",
                                   "C:/outside", "AssetBundles/..\\..\\outside"}) {
        SCOPED_TRACE(path);
        Log().Clear();
        EXPECT_FALSE(Cache::ContainsFile(path));
        EXPECT_FALSE(Cache::IsCachedVersionUpToDate(path, 1));
        EXPECT_FALSE(Cache::LoadFileMeta(path + ".meta").has_value());
        // A refused path is reported with the same exception type as a missing file, so callers
        // need a single handler.
        EXPECT_THROW(Cache::CreateFileMeta(path, 1, std::nullopt, ""), InvalidOperationError);
        // These calls report nothing that is checked here; the files examined after the loop show
        // whether one of them acted.
        Cache::DeleteFile(path, true);
        Cache::DeleteExistedFile(path);
        Cache::MoveFile(path, "AssetBundles/moved");
        Cache::MoveFile("AssetBundles/inside", path);
        Cache::RemoveEmptyParentDirectories(path);
        EXPECT_FALSE(Cache::GetLastAccessTimeToFile(path).has_value());
        EXPECT_TRUE(LogHas(LogLevel::Error, "Refused cache path"));
    }
    EXPECT_TRUE(There("outside"));
    EXPECT_TRUE(There("outside.meta"));
    EXPECT_TRUE(There("AssetBundles/inside"));
    EXPECT_FALSE(There("AssetBundles/moved"));
}

TEST_F(CacheTest, AFullDiskLeavesTheFileUncached) {
    Put("AssetBundles/maps");
    auto faulty = std::make_shared<FaultyFileSystem>();
    faulty->writeError = ENOSPC;
    FileSystem::Set(faulty);
    // Must return normally although the write fails, since an exception here would end the test.
    Cache::CreateFileMeta("AssetBundles/maps", 1, std::nullopt, "");
    FileSystem::Set(nullptr);
    // Proves that the fault was really hit, and once, so there was no retry. Without this, the
    // checks below could pass for another reason.
    EXPECT_EQ(faulty->failures, 1);
    EXPECT_FALSE(Cache::ContainsFile("AssetBundles/maps"));
    // Metadata is first written under this temporary name, so a failed write has to remove it as
    // well as leave the final name absent.
    EXPECT_FALSE(There("AssetBundles/maps.meta.tmp")) << "no half-written metadata stays";
}

}  // namespace
}  // namespace tessary
