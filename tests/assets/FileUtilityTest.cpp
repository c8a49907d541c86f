/*
 * Exercises FileUtility with real files under the fixture's DataDir(), a fake package reader for
 * Android package paths, and a file system that fails on demand with a chosen errno. The
 * application paths, the platform and the installed FileSystem are shared settings, so a test puts
 * them in place before the FileUtility calls that depend on them. Results are then compared with
 * the return value, the log and what is left on disk. The last test goes further and drives
 * ConfigTools and Cache on a disk that is really full, and it runs only when the environment names
 * one.
 */
#include "framework/config/FileUtility.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include "assets/cache/Cache.h"
#include "framework/config/ConfigTools.h"
#include "framework/config/FileSystem.h"
#include "framework/util/Application.h"
#include "tests/framework/ConfigTestFixture.h"

namespace tessary {
namespace {

namespace fs = std::filesystem;
using engine::LogLevel;
using testing_support::ConfigFixture;
using testing_support::FaultyFileSystem;
using testing_support::ReadFileText;
using testing_support::WriteFileText;

// Names in this directory resolve below DataDir(), so the tests can prepare and inspect the same
// files directly.
constexpr TargetDirectory Persistent = TargetDirectory::PersistentDataPath;

// Answers for package paths it was given, and records every path it was asked about.
class FakePackage final : public IPackageReader {
  public:
    // Keys are complete paths, including the jar prefix, and must match exactly.
    std::map<std::string, std::string> files;
    // Filled by CanOpen alone, in call order, so it shows the existence lookups and not the reads.
    std::vector<std::string> asked;
    bool CanOpen(const std::string& path) override {
        asked.push_back(path);
        return files.contains(path);
    }
    // An unknown path gives no value, which stays distinct from a stored empty file.
    std::optional<std::string> Read(const std::string& path) override {
        const auto it = files.find(path);
        return it == files.end() ? std::nullopt : std::optional<std::string>(it->second);
    }
};

class FileUtilityTest : public ConfigFixture {};

TEST_F(FileUtilityTest, PathsAreJoinedToTheirRoots) {
    Application::SetDataPath("/data");
    // This root ends in a slash and the data root does not. Both must join with exactly one
    // separator: "/cache/" and "a" give "/cache/a", "/data" and "a/b" give "/data/a/b".
    Application::SetTemporaryCachePath("/cache/");
    Application::SetStreamingAssetsPath("/package");
    // Global has no root, so the name comes back unchanged.
    EXPECT_EQ(FileUtility::GetGlobalPathToFile("a/b", TargetDirectory::Global), "a/b");
    EXPECT_EQ(FileUtility::GetGlobalPathToFile("a/b", TargetDirectory::DataPath), "/data/a/b");
    EXPECT_EQ(FileUtility::GetGlobalPathToFile("a", TargetDirectory::Cache), "/cache/a");
    EXPECT_EQ(FileUtility::GetGlobalPathToFile("a", Persistent), (DataDir() / "a").string());
    EXPECT_EQ(FileUtility::GetGlobalPathToFile("a", TargetDirectory::StreamingAssets),
              "/package/a");
    try {
        // The value 9 matches no directory and must throw instead of falling back to a default
        // root. ADD_FAILURE is reached only when nothing is thrown.
        static_cast<void>(FileUtility::GetGlobalPathToFile("a", static_cast<TargetDirectory>(9)));
        ADD_FAILURE();
    } catch (const std::out_of_range& error) {
        EXPECT_STREQ(error.what(), "targetDirectory");
    }
    // From here on the streaming assets path is built from the data path, as an address inside the
    // apk. The "/package" root set above no longer appears, so the plain check has to come before
    // this switch.
    E().App().SetPlatform(engine::RuntimePlatform::Android);
    Application::SetDataPath("/data/app/com.brindle.zoofold-1/base.apk");
    EXPECT_EQ(
        FileUtility::GetGlobalPathToFile("Core/config.json", TargetDirectory::StreamingAssets),
        "jar:file:///data/app/com.brindle.zoofold-1/base.apk!/assets/Core/config.json");
}

TEST_F(FileUtilityTest, PackageFilesAreLookedUpAgainInTheBasePackage) {
    // Each pair holds a path and its expected base form. Only the split_config name is replaced by
    // base.apk; an apk with another name, the base package itself and a plain path come back as
    // they were.
    const std::vector<std::pair<std::string, std::string>> names = {
        {"jar:file:///data/app/x-1/split_config.arm64_v8a.apk!/assets/a",
         "jar:file:///data/app/x-1/base.apk!/assets/a"},
        {"jar:file:///d/base.apk!/assets/a", "jar:file:///d/base.apk!/assets/a"},
        {"jar:file:///d/my-app.apk!/assets/a", "jar:file:///d/my-app.apk!/assets/a"},
        {"/plain/dir/a", "/plain/dir/a"},
    };
    for (const auto& [path, base] : names) EXPECT_EQ(FileUtility::GetBasePackagePath(path), base);

    E().App().SetPlatform(engine::RuntimePlatform::Android);
    Application::SetDataPath("/data/app/x-1/split_config.arm64_v8a.apk");
    // The test keeps its own pointer so that it can read the recorded paths after handing the
    // reader over. The file is stored under the base package alone, so the first lookup, in the
    // split package, has to miss.
    auto package = std::make_shared<FakePackage>();
    package->files["jar:file:///data/app/x-1/base.apk!/assets/Core/config.json"] = "{}";
    FileSystem::SetPackageReader(package);
    EXPECT_TRUE(FileUtility::FileExists("Core/config.json", TargetDirectory::StreamingAssets));
    // The order matters: the package the application runs from is asked first and the base package
    // second. This is checked before further calls can add to the record.
    EXPECT_EQ(package->asked,
              (std::vector<std::string>{
                  "jar:file:///data/app/x-1/split_config.arm64_v8a.apk!/assets/Core/config.json",
                  "jar:file:///data/app/x-1/base.apk!/assets/Core/config.json"}));
    // Reading falls back in the same way, since the fake holds no text under the split package
    // path.
    EXPECT_EQ(FileUtility::ReadTextFile("Core/config.json", TargetDirectory::StreamingAssets),
              "{}");
    // A miss in both packages is an ordinary negative result, not an exception.
    EXPECT_FALSE(FileUtility::FileExists("missing", TargetDirectory::StreamingAssets));
    EXPECT_FALSE(FileUtility::ReadBinaryFile("missing", TargetDirectory::StreamingAssets));
}

TEST_F(FileUtilityTest, ThePackageIsNeverChanged) {
    const fs::path package = DataDir() / "package";
    WriteFileText(package / "a", "kept");
    // The package is an ordinary directory that was just written to, so the refusals below come
    // from FileUtility and not from file permissions.
    Application::SetStreamingAssetsPath(package.string());
    const std::uint8_t bytes[] = {1, 2};
    EXPECT_FALSE(FileUtility::WriteTextFile("b", "x", TargetDirectory::StreamingAssets));
    EXPECT_FALSE(FileUtility::WriteBinaryFile("b", bytes, TargetDirectory::StreamingAssets));
    // Each refused write logs once, so the text and the binary write make two. Moving, deleting
    // and creating a directory use a different message, counted separately below.
    EXPECT_EQ(Count(LogLevel::Error, "You can't write to Streaming assets in runtime!"), 2u);
    EXPECT_FALSE(FileUtility::MoveFile("a", "c", TargetDirectory::StreamingAssets));
    EXPECT_FALSE(FileUtility::DeleteFile("a", TargetDirectory::StreamingAssets));
    EXPECT_FALSE(FileUtility::CreateDirectory("d", TargetDirectory::StreamingAssets));
    EXPECT_EQ(Count(LogLevel::Error, "You can't modify Streaming Assets in runtime!"), 3u);
    EXPECT_EQ(ReadFileText(package / "a"), "kept");
    EXPECT_FALSE(fs::exists(package / "b") || fs::exists(package / "c") ||
                 fs::exists(package / "d"));
    // Only changes are refused; reading from the same directory still works.
    EXPECT_EQ(FileUtility::ReadTextFile("a", TargetDirectory::StreamingAssets), "kept");
}

TEST_F(FileUtilityTest, WritesCreateParentsAndReplaceWholeFiles) {
    // Includes 0 and 255 to show that a zero byte does not end the data and that high values
    // survive the round trip.
    const std::uint8_t bytes[] = {0, 1, 2, 255};
    // Neither x nor x/y exists yet, so the write has to create both.
    EXPECT_TRUE(FileUtility::WriteBinaryFile("x/y/z.bin", bytes, Persistent));
    EXPECT_EQ(FileUtility::ReadBinaryFile("x/y/z.bin", Persistent),
              (std::vector<std::uint8_t>{0, 1, 2, 255}));
    EXPECT_TRUE(FileUtility::WriteTextFile("x/y/z.bin", "short", Persistent));
    EXPECT_EQ(FileUtility::ReadTextFile("x/y/z.bin", Persistent), "short");
    // A missing file gives no value rather than an empty string, so callers can tell it from an
    // empty file.
    EXPECT_FALSE(FileUtility::ReadTextFile("x/none", Persistent).has_value());
    EXPECT_FALSE(FileUtility::ReadTextFile("x", Persistent).has_value()) << "a directory";

    // The root has no directory above it to create, so the write gives up with a logged error and
    // returns false.
    EXPECT_FALSE(FileUtility::WriteTextFile("/", "x", TargetDirectory::Global));
    EXPECT_TRUE(LogHas(LogLevel::Error, "Can't get parent directory of target path /"));
}

TEST_F(FileUtilityTest, MovesNeedASourceAndAFreeDestination) {
    EXPECT_FALSE(FileUtility::MoveFile("none", "b", Persistent));
    // A missing source is not logged as an error. The check must stand before the occupied move
    // below, which does log one.
    EXPECT_EQ(Log().Count(LogLevel::Error), 0u);
    WriteFileText(DataDir() / "a", "A");
    WriteFileText(DataDir() / "b", "B");
    // A plain POSIX rename would replace b silently, so the occupied destination has to be
    // detected first. The content "B" checked below proves that it survived.
    EXPECT_FALSE(FileUtility::MoveFile("a", "b", Persistent));
    EXPECT_TRUE(LogHas(LogLevel::Error, "Cannot move file to the occupied path."));
    EXPECT_EQ(ReadFileText(DataDir() / "b"), "B");
    // The destination's missing parents are created, as they are for writes.
    EXPECT_TRUE(FileUtility::MoveFile("a", "new/dir/a", Persistent));
    EXPECT_EQ(ReadFileText(DataDir() / "new/dir/a"), "A");
    EXPECT_FALSE(fs::exists(DataDir() / "a"));
}

// A full disk or a file in use makes an operation have no effect; other failures reach the
// caller.
TEST_F(FileUtilityTest, OnlyFullDisksAndFilesInUseAreSwallowed) {
    // Both files are created once and serve all 28 runs, four operations with seven errors each.
    // That works only because a failed operation must leave them untouched.
    WriteFileText(DataDir() / "old", "previous");
    WriteFileText(DataDir() / "src", "moving");
    struct Operation {
        const char* name;
        // Sets the error for the one step this operation is meant to fail at; the other steps keep
        // working.
        std::function<void(FaultyFileSystem&, int)> arm;
        std::function<bool()> run;
    };
    const std::vector<Operation> operations = {
        {"write", [](FaultyFileSystem& f, int e) { f.writeError = e; },
         [] { return FileUtility::WriteTextFile("old", "replacement", Persistent); }},
        {"read", [](FaultyFileSystem& f, int e) { f.readError = e; },
         [] { return FileUtility::ReadTextFile("old", Persistent).has_value(); }},
        {"move", [](FaultyFileSystem& f, int e) { f.renameError = e; },
         [] { return FileUtility::MoveFile("src", "dst", Persistent); }},
        {"create directory", [](FaultyFileSystem& f, int e) { f.createError = e; },
         [] { return FileUtility::CreateDirectory("made", Persistent); }},
    };
    for (const Operation& operation : operations) {
        for (const int error : {ENOSPC, EDQUOT, EBUSY, ETXTBSY, EACCES, EIO, EROFS}) {
            SCOPED_TRACE(std::string(operation.name) + " errno " + std::to_string(error));
            // A new instance for each run starts with no armed error and a failure count of zero,
            // so runs can't affect each other.
            auto faulty = std::make_shared<FaultyFileSystem>();
            operation.arm(*faulty, error);
            FileSystem::Set(faulty);
            // For example, a write failing with ENOSPC returns false, while the same write failing
            // with EACCES throws. The old content must survive in both cases.
            const bool swallowed =
                error == ENOSPC || error == EDQUOT || error == EBUSY || error == ETXTBSY;
            if (swallowed) {
                EXPECT_FALSE(operation.run());
            } else {
                try {
                    static_cast<void>(operation.run());
                    ADD_FAILURE() << "not propagated";
                } catch (const std::system_error& thrown) {
                    // The original errno has to arrive unchanged, so that callers can tell the
                    // causes apart.
                    EXPECT_EQ(thrown.code().value(), error);
                }
            }
            // Takes the faulty file system out before the disk is inspected and before the next
            // run arms another one.
            FileSystem::Set(nullptr);
            // Exactly one failure shows that the armed step was reached and that the operation did
            // not try it again.
            EXPECT_EQ(faulty->failures, 1);
            EXPECT_EQ(ReadFileText(DataDir() / "old"), "previous") << "no effect";
            // A failed write must not leave its temporary file beside the target.
            EXPECT_FALSE(fs::exists(DataDir() / "old.tmp"));
            EXPECT_TRUE(fs::exists(DataDir() / "src"));
            EXPECT_FALSE(fs::exists(DataDir() / "dst"));
            EXPECT_FALSE(fs::exists(DataDir() / "made"));
        }
    }
}

// With ZOOFOLD_FULL_DISK_DIR naming a small, empty file system (for example a 64 KiB tmpfs),
// a real full disk: patches and metadata either complete or leave the saved state as it was.
TEST_F(FileUtilityTest, ARealFullDiskKeepsTheStoredStateConsistent) {
    const char* directory = std::getenv("ZOOFOLD_FULL_DISK_DIR");
    // An unset variable and an empty one both skip the test, so an ordinary run never fills a
    // disk.
    if (directory == nullptr || *directory == '\0') GTEST_SKIP() << "ZOOFOLD_FULL_DISK_DIR not set";
    // The process id gives each run its own directory, which is removed at the end.
    const fs::path root = fs::path(directory) / ("run-" + std::to_string(::getpid()));
    fs::create_directories(root);
    Application::SetPersistentDataPath(root.string());
    ShipDocument(R"({"node":{"x":0}})");
    // The first patch is saved while there is still room and becomes the state that must survive.
    // The assertion below stops the test if it never reached the disk, as the later comparisons
    // would mean nothing.
    ConfigTools::ApplyPatch(R"({"node":{"x":1}})", true);
    ASSERT_TRUE(fs::exists(root / "lastPatch.json"));
    WriteFileText(root / "file", "content");
    // Fill the disk, leaving no room for the next patch.
    {
        // Writes 4096-byte blocks until the stream reports failure. The enclosing scope closes the
        // file before the next patch is tried.
        std::ofstream filler(root / "filler", std::ios::binary);
        const std::string block(4096, 'f');
        while (filler.write(block.data(), static_cast<std::streamsize>(block.size()))) {
        }
    }
    // With 200000 bytes of padding, the patch can't fit into whatever space the last failed block
    // left over.
    const std::string big = R"({"node":{"x":2,"pad":")" + std::string(200000, 'p') + "\"}}";
    ConfigTools::ApplyPatch(big, true);
    EXPECT_TRUE(
        LogHas(LogLevel::Error, "Could not save patch on the disk because of I/O Exception"));
    // The saved patch and the stored id must still describe the same document. A new id beside the
    // old file, or the reverse, would leave the two in disagreement.
    EXPECT_EQ(ReadFileText(root / "lastPatch.json"), R"({"node":{"x":1}})");
    EXPECT_EQ(E().Prefs().GetString(ConfigTools::LastPatchIdKey),
              ConfigTools::GetChecksum(R"({"node":{"x":1}})"));
    // The file itself exists, but 100000 characters of metadata don't fit, so the cache must not
    // report it as contained.
    Cache::CreateFileMeta("file", 1, std::string(100000, 'm'), "");
    EXPECT_FALSE(Cache::ContainsFile("file"));
    for (const auto& entry : fs::directory_iterator(root))
        EXPECT_NE(entry.path().extension(), ".tmp") << entry.path();
    // The error code overload keeps a failed cleanup from throwing.
    std::error_code ignored;
    fs::remove_all(root, ignored);
}

}  // namespace
}  // namespace tessary
