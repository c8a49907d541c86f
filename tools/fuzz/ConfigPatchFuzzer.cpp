// Fuzzes the configuration store: a shipped document, two patches (each permanent or not), an
// optional restart and damaged stored files in between. Checks that nothing escapes as an
// exception, that live nodes equal a fresh read of their patched data (or their defaults), that
// the tree writes and reads back unchanged, that the saved patch state stays consistent, and
// that while every patch since the last start was permanent (and nothing was damaged), the live
// configuration equals what a fresh start builds from the stored state.
//
// Input: one flag byte, then document, patch 1, patch 2 and damage bytes separated by 0x01, then
// optionally more patches (0x01 before each), applied permanently after the last restart.
// Flags: bit 0 patch 1 permanent, bit 1 patch 2 permanent, bit 2 restart between the patches,
// bits 3-4 which stored file the damage bytes replace (none, patch, counter-patch, both).
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "assets/config/AssetsConfigNode.h"
#include "engine/core/Engine.h"
#include "framework/config/ConfigTools.h"
#include "framework/config/LoggerConfiguratorConfigNode.h"
#include "framework/util/Application.h"
#include "framework/util/CryptographyUtility.h"
#include "tests/support/ConfigurationEquivalence.h"

namespace {

namespace fs = std::filesystem;
using namespace tessary;

struct Inner {
    std::int32_t level = 2;
    std::vector<std::string> names;
    std::map<std::string, double> weights;
    static constexpr auto Fields() {
        return std::make_tuple(ConfigField("level", &Inner::level),
                               ConfigField("names", &Inner::names),
                               ConfigField("weights", &Inner::weights));
    }
};

class FuzzNode : public ConfigNode {
  public:
    bool flag = true;
    std::uint32_t count = 3;
    std::int64_t wide = -4;
    std::string text = "t";
    std::chrono::seconds period{60};
    std::optional<Inner> maybe;
    Inner inner;
    std::vector<Inner> list;
    std::map<std::string, Inner> byName;
    [[nodiscard]] std::string_view Key() const override { return "fuzz"; }
    static constexpr auto Fields() {
        using N = FuzzNode;
        return std::make_tuple(ConfigField("flag", &N::flag),
                               ConfigField("count", &N::count).FormerlyNamed("n"),
                               ConfigField("wide", &N::wide), ConfigField("text", &N::text),
                               ConfigField("period", &N::period), ConfigField("maybe", &N::maybe),
                               ConfigField("inner", &N::inner), ConfigField("list", &N::list),
                               ConfigField("byName", &N::byName));
    }
};

[[noreturn]] void Fail(const char* what) {
    std::fprintf(stderr, "invariant broken: %s\n", what);
    std::abort();
}

struct World {
    World() {
        root = fs::path("/dev/shm") / ("zoofold-config-fuzz-" + std::to_string(::getpid()));
        if (!fs::is_directory("/dev/shm")) root = fs::temp_directory_path() / root.filename();
        data = root / "data";
        resources = root / "resources";
        fs::create_directories(data);
        fs::create_directories(resources / "Core");
        engine::EngineOptions options;
        options.persistentDataPath = data;
        options.resourcesRoot = resources;
        options.echoLogToStderr = false;
        options.batchMode = true;
        running = std::make_unique<engine::Engine>(options);
        Application::SetIsDevelopmentBuild(true);
    }
    ~World() {
        running.reset();
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }
    fs::path root, data, resources;
    std::unique_ptr<engine::Engine> running;
};

void WriteFile(const fs::path& file, std::string_view bytes) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::shared_ptr<Config> Load() {
    try {
        return ConfigTools::LoadConfig();
    } catch (const ConfigCorruptedError&) {
        return ConfigTools::LoadConfig();
    }
}

// The node equals a fresh read of its data, or its defaults when that data does not read.
template <class T>
void CheckNode(Config& config, const std::shared_ptr<T>& node, std::string_view key) {
    if (!node) Fail("no node");
    const PropertyTree* data = config.Tree().Resolve(key);
    T fresh;
    if (data != nullptr) {
        try {
            ConfigSerializer::Read(fresh, *data);
        } catch (const ConfigReadError&) {
            ConfigSerializer::Reset(fresh);
        }
    }
    if (!ConfigSerializer::Equal(*node, fresh)) Fail("a live node differs from its data");
    // What the node writes reads back as the same node.
    T back;
    ConfigSerializer::Read(back, ConfigSerializer::ToPropertyTree(*node));
    if (!ConfigSerializer::Equal(*node, back)) Fail("a node does not read back what it writes");
}

struct Nodes {
    std::shared_ptr<FuzzNode> fuzz;
    std::shared_ptr<FuzzNode> nested;
    std::shared_ptr<AssetsConfigNode> assets;
    std::shared_ptr<LoggerConfiguratorConfigNode> logger;
};

Nodes Take(Config& config) {
    return Nodes{config.GetDeserializedPropertyTree<FuzzNode>("fuzz"),
                 config.GetDeserializedPropertyTree<FuzzNode>("fuzz/inner"),
                 config.GetDeserializedPropertyTree<AssetsConfigNode>("CoreAssets"),
                 config.GetConfigNode<LoggerConfiguratorConfigNode>()};
}

void Check(Config& config, const Nodes& nodes, const World& world, bool counterReads = true) {
    CheckNode(config, nodes.fuzz, "fuzz");
    CheckNode(config, nodes.nested, "fuzz/inner");
    CheckNode(config, nodes.assets, "CoreAssets");
    CheckNode(config, nodes.logger, JsonConfigNode::KeyFor<LoggerConfiguratorConfigNode>());
    const std::string written = config.Tree().ToJson();
    if (!(PropertyTree::Parse(written) == config.Tree())) Fail("the tree does not read back");

    // The saved state: a stored id names the saved patch, whose counter-patch reads.
    engine::PreferenceStore& prefs = world.running->Prefs();
    const std::string id = prefs.GetString(ConfigTools::LastPatchIdKey);
    const fs::path patch = world.data / ConfigTools::LastPatchFileName;
    if (!id.empty()) {
        if (!fs::exists(patch)) Fail("an id without a saved patch");
        std::ifstream in(patch, std::ios::binary);
        const std::string text{std::istreambuf_iterator<char>(in),
                               std::istreambuf_iterator<char>()};
        if (CryptographyUtility::MD5(text) != id) Fail("the saved patch is not the recorded one");
        if (prefs.GetString(ConfigTools::PatchedConfigHashKey) != ConfigTools::GetConfigHash())
            Fail("the saved patch is recorded for another document");
        std::ifstream counterIn(world.data / ConfigTools::LastCounterPatchFileName,
                                std::ios::binary);
        const std::string counter{std::istreambuf_iterator<char>(counterIn),
                                  std::istreambuf_iterator<char>()};
        // A damaged counter-patch is found (and the saved patch dropped) when the next patch
        // needs it.
        if (counterReads) {
            try {
                static_cast<void>(PropertyTree::Parse(counter));
            } catch (const JsonParseError&) {
                Fail("the saved counter-patch does not read");
            }
        }
    }
    for (const auto& entry : fs::directory_iterator(world.data))
        if (entry.path().extension() == ".new" || entry.path().extension() == ".tmp")
            Fail("a half-saved file was left");
}

// A fresh start from the stored state builds the same tree as the live one. Only meaningful for a
// shipped document that loads: otherwise the saved patch is never applied at a start.
void CheckFreshStart(const Config& live, std::string_view shipped) {
    const std::shared_ptr<Config> fresh =
        ConfigTools::LoadConfig(std::optional<std::string_view>(shipped));
    if (testing_support::FirstDifference(live.Tree(), fresh->Tree()))
        Fail("the live configuration differs from a fresh start");
}

bool Loads(std::string_view document) {
    if (document.empty()) return false;
    try {
        static_cast<void>(PropertyTree::Parse(document));
        return true;
    } catch (const JsonParseError&) {
        return false;
    }
}

}  // namespace

// Patches after the damage bytes, at most.
constexpr std::size_t MorePatches = 4;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static World world;
    if (size == 0) return 0;
    const std::uint8_t flags = data[0];
    std::vector<std::string_view> parts;
    const std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
    std::size_t start = 0;
    while (parts.size() < 3 + MorePatches) {
        const auto split = rest.find('\x01', start);
        if (split == std::string_view::npos) break;
        parts.push_back(rest.substr(start, split - start));
        start = split + 1;
    }
    parts.push_back(rest.substr(start));
    while (parts.size() < 4) parts.emplace_back();

    // A fresh start: no saved patch, the document shipped.
    world.running->Log().Clear();
    world.running->Prefs().DeleteAll();
    std::error_code ignored;
    fs::remove(world.data / ConfigTools::LastPatchFileName, ignored);
    fs::remove(world.data / ConfigTools::LastCounterPatchFileName, ignored);
    WriteFile(world.resources / "Core" / "config.json", parts[0]);
    ConfigTools::ResetConfigCache();

    std::shared_ptr<Config> config = Load();
    Nodes nodes = Take(*config);
    Check(*config, nodes, world);

    const bool shippedLoads = Loads(parts[0]);
    if (shippedLoads) CheckFreshStart(*config, parts[0]);

    ConfigTools::ApplyPatch(parts[1], (flags & 1) != 0);
    Check(*config, nodes, world);
    // Temporary changes live until the next start.
    bool onlyPermanent = (flags & 1) != 0;
    if (shippedLoads && onlyPermanent) CheckFreshStart(*config, parts[0]);

    const int damage = (flags >> 3) & 3;
    if (damage & 1) WriteFile(world.data / ConfigTools::LastPatchFileName, parts[3]);
    if (damage & 2) WriteFile(world.data / ConfigTools::LastCounterPatchFileName, parts[3]);
    if ((flags & 4) != 0) {
        ConfigTools::ResetConfigCache();
        config = Load();
        nodes = Take(*config);
        onlyPermanent = true;
        if (damage == 0) Check(*config, nodes, world);
        if (damage == 0 && shippedLoads) CheckFreshStart(*config, parts[0]);
    }

    ConfigTools::ApplyPatch(parts[2], (flags & 2) != 0);
    onlyPermanent = onlyPermanent && (flags & 2) != 0;
    if (damage == 0) {
        Check(*config, nodes, world);
        if (shippedLoads && onlyPermanent) CheckFreshStart(*config, parts[0]);
    } else {
        // Damaged files may leave an id without its patch only until the next load repairs it.
        CheckNode(*config, nodes.fuzz, "fuzz");
        CheckNode(*config, nodes.assets, "CoreAssets");
    }

    // The next start applies the saved patch (or discards it) without failing.
    ConfigTools::ResetConfigCache();
    config = Load();
    nodes = Take(*config);
    Check(*config, nodes, world, damage == 0);
    if (shippedLoads) CheckFreshStart(*config, parts[0]);

    // A longer chain of permanent patches: each undoes the one before.
    for (std::size_t i = 4; i < parts.size(); ++i) {
        ConfigTools::ApplyPatch(parts[i], true);
        if (damage != 0) continue;
        Check(*config, nodes, world);
        if (shippedLoads) CheckFreshStart(*config, parts[0]);
    }
    return 0;
}
