// Asset bundle files: what is written reads back, damaged files do not load, loads run over
// frames and list the bundle in its engine, and a name loads once.
#include "engine/resources/AssetBundle.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/EngineFixture.h"

namespace {

using engine::AssetBundle;
using Bytes = AssetBundle::Bytes;

// The view made from a literal ends before its terminating zero, so that byte is not part of the
// result.
Bytes B(std::string_view text) {
    return Bytes(text.begin(), text.end());
}

// The map sorts by name, which puts levels/1.json last in the written file. A damage case below
// counts back from the end of the file and relies on that asset being last and 7 bytes long.
std::map<std::string, Bytes, std::less<>> Assets() {
    return {{"Hero.png", B("png bytes")}, {"empty", {}}, {"levels/1.json", B("{\"a\":1}")}};
}

// Binary mode and stream buffer iterators keep each byte, whitespace and line endings included. A
// file that cannot be opened gives an empty result.
Bytes ReadAll(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class AssetBundleTest : public testing_support::EngineFixture {
  protected:
    std::filesystem::path File(std::string_view name) { return DataDir() / name; }
    // Polls the load once per frame, as a routine would, until it is done (a generous bound
    // against a hung loader).
    void Await(AssetBundle::CreateRequest& load) {
        // Running frames is part of the wait, because the main thread has to take up the finished
        // load. The clock is steady, so a change of system time cannot shorten or stretch the
        // limit.
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!load.IsDone() && std::chrono::steady_clock::now() < limit) {
            Frames(1);
            std::this_thread::yield();
        }
        // A fatal failure here leaves only this helper; the calling test goes on.
        ASSERT_TRUE(load.IsDone());
    }
};

TEST_F(AssetBundleTest, WrittenBundleReadsBackWithEveryAsset) {
    ASSERT_TRUE(AssetBundle::Write(File("b.bundle"), "characters", Assets()));
    const auto bundle = AssetBundle::Parse(ReadAll(File("b.bundle")));
    ASSERT_TRUE(bundle);
    EXPECT_EQ(bundle->Name(), "characters");
    EXPECT_EQ(bundle->GetAllAssetNames(),
              (std::vector<std::string>{"Hero.png", "empty", "levels/1.json"}));
    ASSERT_NE(bundle->LoadAsset("levels/1.json"), nullptr);
    EXPECT_EQ(*bundle->LoadAsset("levels/1.json"), B("{\"a\":1}"));
    // An asset of zero bytes is found and empty, whereas an unknown name gives null.
    EXPECT_TRUE(bundle->LoadAsset("empty")->empty());
    EXPECT_EQ(bundle->LoadAsset("hero.png"), nullptr) << "names are case-sensitive";
}

TEST_F(AssetBundleTest, DamagedFilesDoNotParse) {
    ASSERT_TRUE(AssetBundle::Write(File("b.bundle"), "characters", Assets()));
    const Bytes good = ReadAll(File("b.bundle"));
    // Offsets follow the file layout: 8 bytes of magic, 4 of version, 4 of name length, the name,
    // then the asset count. "characters" has 10 letters, so the count starts at 8 + 4 + 4 + 10 =
    // 26. The last asset ends the file with an 8-byte length and 7 bytes of data, so size - 15 is
    // the low byte of that length, and 0xFF claims 255 bytes where 7 remain.
    const struct {
        const char* what;
        std::function<void(Bytes&)> damage;
    } cases[] = {
        {"empty file", [](Bytes& b) { b.clear(); }},
        {"wrong magic", [](Bytes& b) { b[0] = 'X'; }},
        {"unknown version", [](Bytes& b) { b[8] = 2; }},
        {"cut in the middle", [](Bytes& b) { b.resize(b.size() / 2); }},
        {"last byte missing", [](Bytes& b) { b.pop_back(); }},
        {"bytes left over", [](Bytes& b) { b.push_back(0); }},
        {"asset length past the end", [](Bytes& b) { b[b.size() - 8 - 7] = 0xFF; }},
        {"asset count too large", [](Bytes& b) { b[8 + 4 + 4 + 10] = 9; }},
    };
    for (const auto& c : cases) {
        // Each case damages a fresh copy, so faults do not add up.
        Bytes bytes = good;
        c.damage(bytes);
        EXPECT_FALSE(AssetBundle::Parse(bytes)) << c.what;
    }
    // Two assets of one name.
    Bytes twice = B("ZFBUNDLE");
    // Little-endian by hand: version 1, name length 1, the name "n" (110), asset count 2.
    for (std::uint8_t v : {1, 0, 0, 0, 1, 0, 0, 0, 110, 2, 0, 0, 0}) twice.push_back(v);
    // Each entry is a name length of 1, the name "a" (97) and an 8-byte data length of 0.
    for (int i = 0; i < 2; ++i)
        for (std::uint8_t v : {1, 0, 0, 0, 97, 0, 0, 0, 0, 0, 0, 0, 0}) twice.push_back(v);
    EXPECT_FALSE(AssetBundle::Parse(twice));
    twice[8 + 4 + 4 + 1] = 1;  // one asset only: then the rest is left over
    EXPECT_FALSE(AssetBundle::Parse(twice));
}

TEST_F(AssetBundleTest, LoadsOverFramesAndListsTheBundleUntilUnloaded) {
    std::map<std::string, Bytes, std::less<>> big{{"blob", Bytes(3 * 1024 * 1024, 7)}};
    ASSERT_TRUE(AssetBundle::Write(File("big.bundle"), "big", big));
    const auto load = AssetBundle::LoadFromFileAsync(File("big.bundle"));
    // No frame has run yet, so this holds even if the loader has already finished reading.
    EXPECT_EQ(AssetBundle::FindLoaded("big"), nullptr)
        << "listed only once the main thread sees it";
    Await(*load);
    EXPECT_EQ(load->Progress(), 1.0f);
    const auto bundle = load->Bundle();
    ASSERT_NE(bundle, nullptr);
    EXPECT_EQ(AssetBundle::FindLoaded("big"), bundle);
    EXPECT_EQ(AssetBundle::GetAllLoadedAssetBundles().size(), 1u);

    // A second bundle of the same name does not load.
    const auto again = AssetBundle::LoadFromFileAsync(File("big.bundle"));
    Await(*again);
    // The refused load still counts as done; only the null bundle tells the caller.
    EXPECT_EQ(again->Bundle(), nullptr);

    // Unloading keeps assets already taken.
    const auto blob = bundle->LoadAsset("blob");
    // With false the bundle leaves the engine's list, but its object can still hand out assets, as
    // the second LoadAsset shows. With true it gives up those as well.
    bundle->Unload(false);
    EXPECT_EQ(AssetBundle::FindLoaded("big"), nullptr);
    EXPECT_EQ(blob->size(), 3u * 1024 * 1024);
    EXPECT_NE(bundle->LoadAsset("blob"), nullptr);
    bundle->Unload(true);
    EXPECT_EQ(bundle->LoadAsset("blob"), nullptr);

    const auto reloaded = AssetBundle::LoadFromFileAsync(File("big.bundle"));
    Await(*reloaded);
    EXPECT_NE(reloaded->Bundle(), nullptr) << "the name is free again";
}

TEST_F(AssetBundleTest, MissingDamagedAndAbandonedLoadsListNothing) {
    const auto missing = AssetBundle::LoadFromFileAsync(File("none.bundle"));
    Await(*missing);
    // A missing file also ends in a finished load, so callers must check Bundle() and not just
    // IsDone().
    EXPECT_EQ(missing->Bundle(), nullptr);

    // The temporary stream closes at the end of this statement, so the text is on file before the
    // load starts.
    std::ofstream(File("junk.bundle")) << "not a bundle";
    const auto junk = AssetBundle::LoadFromFileAsync(File("junk.bundle"));
    Await(*junk);
    EXPECT_EQ(junk->Bundle(), nullptr);

    ASSERT_TRUE(AssetBundle::Write(File("b.bundle"), "characters", Assets()));
    const auto abandoned = AssetBundle::LoadFromFileAsync(File("b.bundle"));
    // The file is valid, so the null bundle below comes from abandoning the load, which makes it
    // done at once without a frame.
    abandoned->Abandon();
    EXPECT_TRUE(abandoned->IsDone());
    EXPECT_EQ(abandoned->Bundle(), nullptr);
    EXPECT_TRUE(AssetBundle::GetAllLoadedAssetBundles().empty());
}

}  // namespace
