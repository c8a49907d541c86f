// Fuzzes remote values on their way into the configuration: the fetched map's framework diff,
// applied by the remote-configuration handler to the shipped document, with the services' nodes
// live. Checks that nothing escapes as an exception; that a diff the handler refuses (it does not
// parse, or gives a live node a value of the wrong kind) leaves the tree, every live node and the
// saved patch exactly as they were; and that after an applied diff every live node equals a fresh
// read of its data and the saved patch is the one recorded.
//
// Input: one flag byte (bit 0: apply a second diff after the first; bit 1: restart between
// them), then the diffs separated by 0x01.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "analytics/facebook/FacebookConfigNode.h"
#include "engine/core/Engine.h"
#include "framework/config/ConfigTools.h"
#include "framework/services/ServicesFacadeConfigNode.h"
#include "framework/util/Application.h"
#include "framework/util/CryptographyUtility.h"
#include "metadata/ApplicationMetadataConfigNode.h"
#include "privacy/consent/ConsentConfigNode.h"
#include "privacy/popup/PrivacyPolicyViewConfigNode.h"
#include "remoteconfig/FirebaseRemoteConfigConfigNode.h"
#include "remoteconfig/FirebaseRemoteConfigHandler.h"

namespace {

namespace fs = std::filesystem;
using namespace tessary;

[[noreturn]] void Fail(const char* what) {
    std::fprintf(stderr, "invariant broken: %s\n", what);
    std::abort();
}

struct World {
    World() {
        root = fs::path("/dev/shm") / ("zoofold-remote-fuzz-" + std::to_string(::getpid()));
        if (!fs::is_directory("/dev/shm")) root = fs::temp_directory_path() / root.filename();
        data = root / "data";
        fs::create_directories(data);
        Application::SetIsDevelopmentBuild(true);
    }
    ~World() {
        running.reset();
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }
    // A new engine on the same data directory, reading the shipped resources.
    void Start() {
        running.reset();
        engine::EngineOptions options;
        options.persistentDataPath = data;
        options.resourcesRoot = fs::path(ZOOFOLD_RESOURCES_DIR);
        options.echoLogToStderr = false;
        options.batchMode = true;
        running = std::make_unique<engine::Engine>(options);
    }
    fs::path root, data;
    std::unique_ptr<engine::Engine> running;
};

// The nodes the services hold while they run.
struct Nodes {
    std::shared_ptr<ConsentConfigNode> consent;
    std::shared_ptr<PrivacyPolicyViewConfigNode> popup;
    std::shared_ptr<ApplicationMetadataConfigNode> metadata;
    std::shared_ptr<FirebaseRemoteConfigConfigNode> remote;
    std::shared_ptr<FacebookConfigNode> facebook;
    std::shared_ptr<ServicesFacadeConfigNode> facade;
};

Nodes Take(Config& config) {
    return Nodes{
        config.GetDeserializedPropertyTree<ConsentConfigNode>("consent"),
        config.GetDeserializedPropertyTree<PrivacyPolicyViewConfigNode>("core.default_pp_screen"),
        config.GetDeserializedPropertyTree<ApplicationMetadataConfigNode>(
            "core_applicationMetadata"),
        config.GetDeserializedPropertyTree<FirebaseRemoteConfigConfigNode>(
            "core_firebaseRemoteConfig"),
        config.GetDeserializedPropertyTree<FacebookConfigNode>("facebook"),
        config.GetDeserializedPropertyTree<ServicesFacadeConfigNode>("servicesFacade")};
}

template <class T>
std::string Written(const T& node) {
    return ConfigSerializer::ToPropertyTree(node).ToJson();
}

// Every live node as text, in one string.
std::string Snapshot(const Nodes& nodes) {
    return Written(*nodes.consent) + Written(*nodes.popup) + Written(*nodes.metadata) +
           Written(*nodes.remote) + Written(*nodes.facebook) + Written(*nodes.facade);
}

template <class T>
void CheckNode(Config& config, const std::shared_ptr<T>& node, std::string_view key) {
    const PropertyTree* data = config.Tree().Resolve(key);
    T fresh;
    if (data != nullptr) {
        try {
            ConfigSerializer::Read(fresh, *data);
        } catch (const ConfigReadError&) {
            Fail("an applied diff left a node that does not read");
        }
    }
    if (!ConfigSerializer::Equal(*node, fresh)) Fail("a live node differs from its data");
}

std::string SavedState(const World& world) {
    engine::PreferenceStore& prefs = world.running->Prefs();
    std::string state = prefs.GetString(ConfigTools::LastPatchIdKey) + "|" +
                        prefs.GetString(ConfigTools::PatchedConfigHashKey) + "|";
    for (std::string_view name :
         {ConfigTools::LastPatchFileName, ConfigTools::LastCounterPatchFileName}) {
        std::ifstream in(world.data / name, std::ios::binary);
        state += std::string{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        state += "|";
    }
    return state;
}

void CheckSaved(const World& world) {
    engine::PreferenceStore& prefs = world.running->Prefs();
    const std::string id = prefs.GetString(ConfigTools::LastPatchIdKey);
    if (id.empty()) return;
    std::ifstream in(world.data / ConfigTools::LastPatchFileName, std::ios::binary);
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (CryptographyUtility::MD5(text) != id) Fail("the saved patch is not the recorded one");
}

void ApplyOne(World& world, std::string_view diff) {
    const std::shared_ptr<Config> config = ConfigTools::LoadConfig();
    const Nodes nodes = Take(*config);
    const std::string treeBefore = config->Tree().ToJson();
    const std::string nodesBefore = Snapshot(nodes);
    const std::string savedBefore = SavedState(world);
    const bool accepted = ConfigTools::CheckPatch(diff);
    try {
        FirebaseRemoteConfigHandler::ApplyRemoteDiff(diff);
    } catch (...) {
        Fail("applying a remote diff threw");
    }
    bool parses = true;
    try {
        static_cast<void>(PropertyTree::Parse(diff));
    } catch (const JsonParseError&) {
        parses = false;
    }
    if (!accepted || !parses || diff.empty()) {
        if (config->Tree().ToJson() != treeBefore) Fail("a refused diff changed the tree");
        if (Snapshot(nodes) != nodesBefore) Fail("a refused diff changed a live node");
        if (SavedState(world) != savedBefore) Fail("a refused diff changed the saved patch");
        return;
    }
    CheckNode(*config, nodes.consent, "consent");
    CheckNode(*config, nodes.popup, "core.default_pp_screen");
    CheckNode(*config, nodes.metadata, "core_applicationMetadata");
    CheckNode(*config, nodes.remote, "core_firebaseRemoteConfig");
    CheckNode(*config, nodes.facebook, "facebook");
    CheckNode(*config, nodes.facade, "servicesFacade");
    CheckSaved(world);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static World world;
    if (size == 0) return 0;
    const std::uint8_t flags = data[0];
    const std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
    const std::size_t split = rest.find('\x01');
    const std::string_view first = rest.substr(0, split);
    const std::string_view second =
        split == std::string_view::npos ? std::string_view() : rest.substr(split + 1);

    // Each input starts from the shipped document with nothing saved.
    std::error_code ignored;
    fs::remove_all(world.data, ignored);
    fs::create_directories(world.data);
    world.Start();
    ApplyOne(world, first);
    if ((flags & 1) != 0) {
        if ((flags & 2) != 0) world.Start();
        ApplyOne(world, second);
    }
    return 0;
}
