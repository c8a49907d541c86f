/*
 * Loads the JSON configuration from the engine's resources, lays a saved patch over it and keeps
 * the result as one shared Config. A permanent patch is stored as two files, its text and a
 * counter-patch that undoes it, with two preference entries: the patch's checksum and the hash of
 * the shipped document. Loading goes through ReadSavedPatch, which accepts the patch only when
 * both entries match. ApplyPatch loads the configuration first, saves the patch if asked, and only
 * then changes the live Config, because the counter-patch is worked out from the tree before the
 * change.
 */
#include "framework/config/ConfigTools.h"

#include <system_error>

#include "engine/core/Engine.h"
#include "framework/config/ConfigLog.h"
#include "framework/config/EngineState.h"
#include "framework/config/FileSystem.h"
#include "framework/config/FileUtility.h"
#include "framework/config/LoggerConfiguratorConfigNode.h"
#include "framework/util/CryptographyUtility.h"

#if __has_include("tessary_generated/ShippedConfigHash.h")
#include "tessary_generated/ShippedConfigHash.h"
// Without the generated header GetConfigHash falls back to an empty string, unless an override is
// set.
#define TESSARY_SHIPPED_CONFIG_HASH 1
#endif

namespace tessary {

namespace {

struct ConfigToolsState {
    std::shared_ptr<Config> config;
    // Result of the last comparison in LoadConfigText; false until a resource text has matched the
    // expected hash.
    bool isConfigFileUnchanged = false;
    std::optional<std::string> hashOverride;
    // The text last checked against the shipped hash, and the hash it was checked against: the
    // same text is not hashed again.
    std::string checkedText;
    std::string checkedAgainst;
};

ConfigToolsState& State() {
    return EngineState<ConfigToolsState>();
}

// Null when no engine is running. Loading then finds no saved patch, and SavePatch refuses to
// write one.
engine::PreferenceStore* Prefs() {
    engine::Engine* running = engine::Engine::Current();
    return running != nullptr ? &running->Prefs() : nullptr;
}

constexpr TargetDirectory Persistent = TargetDirectory::PersistentDataPath;

// The file's text, or nothing when it is missing or cannot be read.
std::optional<std::string> ReadStored(std::string_view name) {
    try {
        return FileUtility::ReadTextFile(name, Persistent);
    } catch (const std::system_error&) {
        return std::nullopt;
    }
}

bool StoredFileExists(std::string_view name) {
    return FileUtility::FileExists(name, Persistent);
}

// A failed delete is only logged, so DiscardSavedPatch still goes on to its second file.
void DeleteStored(std::string_view name) {
    try {
        FileUtility::DeleteFile(name, Persistent);
    } catch (const std::system_error&) {
        ConfigLog::WarningFormat("Error while deleting file '{0}', because of I/O Exception.",
                                 FileUtility::GetGlobalPathToFile(name, Persistent));
    }
}

void ReportInvalidPatch(std::string_view details) {
    ConfigLog::ErrorFormat("Unable to apply patch. Invalid json format. Details in exception:\n{0}",
                           details);
}

}  // namespace

// Returns the cached configuration unless a reload is forced. If the document is corrupt, an empty
// Config is cached before the exception leaves, so the next unforced call returns that one instead
// of throwing again. ApplyPatch and CheckPatch rely on this in their catch blocks.
std::shared_ptr<Config> ConfigTools::LoadConfig(bool forceReload) {
    ConfigToolsState& state = State();
    if (state.config && !forceReload) return state.config;
    const std::optional<std::string> text = LoadConfigText(false);
    try {
        state.config = text ? LoadConfig(std::optional<std::string_view>(*text))
                            : LoadConfig(std::optional<std::string_view>());
    } catch (const ConfigCorruptedError&) {
        state.config = std::make_shared<Config>();
        LoggerConfiguratorConfigNode::ConnectToLogger();
        throw;
    }
    // The local copy fixes what is returned, even if the cached pointer changes while the logger
    // connects.
    const std::shared_ptr<Config> loaded = state.config;
    LoggerConfiguratorConfigNode::ConnectToLogger();
    return loaded;
}

std::shared_ptr<Config> ConfigTools::LoadConfig(std::optional<std::string_view> configText) {
    if (!configText) {
        // Called for its side effect: a saved patch that is stale or does not match its id is
        // deleted here.
        static_cast<void>(ReadSavedPatch());  // checked, not applied (see below)
        return std::make_shared<Config>();
    }
    PropertyTree tree;
    try {
        tree = PropertyTree::Parse(*configText);
    } catch (const JsonParseError& error) {
        ConfigLog::Error("Corrupted config file. Check config.json.");
        // Not applied to a document that does not load, but still checked, so that a damaged
        // saved state does not outlive this start.
        static_cast<void>(ReadSavedPatch());
        throw ConfigCorruptedError(error.what());
    }
    auto config = std::make_shared<Config>(std::move(tree));
    ApplySavedPatch(*config);
    return config;
}

// Prefers the streaming assets over the engine resource and builds a new Config on each call. The
// cached one is neither read nor replaced, and ConfigCorruptedError goes straight to the caller.
std::shared_ptr<Config> ConfigTools::LoadConfigFromFile() {
    const std::optional<std::string> text = LoadConfigText(true);
    return text ? LoadConfig(std::optional<std::string_view>(*text))
                : LoadConfig(std::optional<std::string_view>());
}

// Drops only the cached pointer: holders of the old Config keep it, and the record of the checked
// text stays.
void ConfigTools::ResetConfigCache() {
    State().config.reset();
}

std::optional<std::string> ConfigTools::LoadConfigText(bool checkStreamingAssets) {
    // Text found here is returned before the hash check, so IsConfigFileUnchanged describes the
    // resource only. An I/O error falls through to the resource.
    if (checkStreamingAssets) {
        try {
            if (FileUtility::FileExists(ConfigFileName, TargetDirectory::StreamingAssets))
                if (auto text =
                        FileUtility::ReadTextFile(ConfigFileName, TargetDirectory::StreamingAssets))
                    return text;
        } catch (const std::system_error&) {
        }
    }
    std::optional<std::string> text;
    if (engine::Engine* running = engine::Engine::Current())
        text = running->GetResources().LoadText(ConfigResourcePath);
    if (!text || text->empty()) {
        ConfigLog::Warning("Local config not found");
        return std::nullopt;
    }
    ConfigToolsState& state = State();
    std::string expected = GetConfigHash();
    // The hash is compared too because an override can change it while the text stays the same. On
    // the first load checkedText is empty and the text is not, so the check does run.
    if (*text != state.checkedText || expected != state.checkedAgainst) {
        state.isConfigFileUnchanged = GetChecksum(*text) == expected;
        state.checkedText = *text;
        state.checkedAgainst = std::move(expected);
    }
    return text;
}

std::optional<std::string> ConfigTools::ReadSavedPatch() {
    engine::PreferenceStore* prefs = Prefs();
    if (prefs == nullptr || !StoredFileExists(LastPatchFileName)) return std::nullopt;
    if (prefs->GetString(PatchedConfigHashKey) != GetConfigHash()) {
        // The shipped document has changed since the patch was made.
        DiscardSavedPatch();
        return std::nullopt;
    }
    std::optional<std::string> text = ReadStored(LastPatchFileName);
    // An unreadable file is not discarded, so a later load can try it again.
    if (!text) return std::nullopt;
    if (GetChecksum(*text) != prefs->GetString(LastPatchIdKey)) {
        // Saving was interrupted, or the file was changed: the counter-patch cannot be trusted.
        ConfigLog::Error("The saved patch does not match its recorded id. It is discarded.");
        DiscardSavedPatch();
        return std::nullopt;
    }
    return text;
}

// Updates the Config directly instead of going through ApplyPatch, since the patch and its
// counter-patch are already on disk and need no new save.
void ConfigTools::ApplySavedPatch(Config& config) {
    const std::optional<std::string> text = ReadSavedPatch();
    if (!text || text->empty()) return;
    try {
        config.Update(PropertyTree::Parse(*text));
    } catch (const JsonParseError& error) {
        ReportInvalidPatch(error.what());
        DiscardSavedPatch();
    }
}

void ConfigTools::DiscardSavedPatch() {
    // The entries are cleared before the files are deleted. If the patch file cannot be removed,
    // its checksum still cannot equal the empty id, so ReadSavedPatch will not return it.
    if (engine::PreferenceStore* prefs = Prefs()) {
        prefs->SetString(PatchedConfigHashKey, "");
        prefs->SetString(LastPatchIdKey, "");
    }
    DeleteStored(LastPatchFileName);
    DeleteStored(LastCounterPatchFileName);
}

// patchId must be the GetChecksum value of patchText, because ReadSavedPatch computes it again
// from the file. I/O failures are logged and not passed on, so the caller goes on to update the
// live Config even when nothing was saved.
void ConfigTools::SavePatch(const PropertyTree& counterPatch, std::string_view patchText,
                            const std::string& patchId, const std::string& configHash) {
    engine::PreferenceStore* prefs = Prefs();
    IFileSystem& files = FileSystem::Current();
    const std::string counterPath =
        FileUtility::GetGlobalPathToFile(LastCounterPatchFileName, Persistent);
    const std::string patchPath = FileUtility::GetGlobalPathToFile(LastPatchFileName, Persistent);
    const std::string counterNew = counterPath + ".new";
    const std::string patchNew = patchPath + ".new";
    // Each removal has its own try block, so a failure on the first file does not keep the second
    // from being removed.
    auto removeNew = [&] {
        for (const std::string* path : {&counterNew, &patchNew}) {
            try {
                files.RemoveFile(*path);
            } catch (const std::system_error&) {
            }
        }
    };
    if (prefs == nullptr) {
        ConfigLog::Error("Could not save patch on the disk because of I/O Exception");
        return;
    }
    // Both files are written aside first; the saved state changes only when both are complete.
    try {
        const std::string root = FileUtility::GetRootPath(Persistent);
        if (!root.empty() && !files.IsDirectory(root)) files.CreateDirectories(root);
        files.WriteFile(counterNew, counterPatch.ToJson());
        files.WriteFile(patchNew, patchText);
    } catch (const std::system_error&) {
        ConfigLog::Error("Could not save patch on the disk because of I/O Exception");
        // Nothing of the earlier saved patch has been touched yet, so it stays in force.
        removeNew();
        return;
    }
    try {
        // Until the id is stored again, the files do not count as a saved patch.
        prefs->SetString(LastPatchIdKey, "");
        // A stop between the two renames leaves a new counter-patch beside the old patch. The id
        // is empty at that moment, so the next load discards the pair.
        files.Rename(counterNew, counterPath);
        files.Rename(patchNew, patchPath);
        prefs->SetString(LastPatchIdKey, patchId);
        // If a stop leaves the older hash here, it either equals the current one and is right, or
        // differs and makes the next load discard the patch.
        prefs->SetString(PatchedConfigHashKey, configHash);
    } catch (const std::system_error&) {
        ConfigLog::Error("Could not save patch on the disk because of I/O Exception");
        removeNew();
        // One of the files may already be replaced, so the old pair cannot be restored and the
        // whole saved state goes.
        DiscardSavedPatch();
    }
}

// Applies a patch to the live Config and, if permanent, saves it for later starts. A patch saved
// earlier is undone in the same step, so patches replace each other and do not pile up. Text that
// does not parse changes neither the Config nor the saved state.
void ConfigTools::ApplyPatch(std::string_view patchText, bool permanent) {
    engine::PreferenceStore* prefs = Prefs();
    const std::string storedId =
        prefs != nullptr ? prefs->GetString(LastPatchIdKey) : std::string();
    std::string patchId;
    // The checksum is needed only to save the patch or to compare it with a stored id.
    if (permanent || !storedId.empty()) patchId = GetChecksum(patchText);
    if (!storedId.empty() && storedId == patchId && StoredFileExists(LastPatchFileName)) {
        ConfigLog::Info("New patch is identical to currently applied one");
        return;
    }

    PropertyTree patch;
    try {
        patch = PropertyTree::Parse(patchText);
    } catch (const JsonParseError& error) {
        ReportInvalidPatch(error.what());
        return;
    }

    std::shared_ptr<Config> config;
    try {
        config = LoadConfig();
    } catch (const ConfigCorruptedError&) {
        config = State().config;  // the empty configuration that replaced the corrupt one
    }
    const std::string configHash = GetConfigHash();
    // Evaluated after LoadConfig, because a load may have just discarded the saved patch.
    const bool previous = prefs != nullptr && StoredFileExists(LastPatchFileName) &&
                          prefs->GetString(PatchedConfigHashKey) == configHash;
    if (!previous) {
        if (permanent) {
            // Must run before Update. With a = 1 in the tree and a = 2 in the patch, the tree
            // would afterwards show 2, and the value to go back to would be lost.
            SavePatch(PropertyTree::ThreeWayMerge(patch, config->Tree(), config->Tree()), patchText,
                      patchId, configHash);
        }
        config->Update(patch);
        return;
    }

    const std::optional<std::string> counterText = ReadStored(LastCounterPatchFileName);
    PropertyTree counterPatch;
    // An empty counter-patch file counts as not loaded, like a missing or malformed one.
    bool counterLoaded = counterText && !counterText->empty();
    if (counterLoaded) {
        try {
            counterPatch = PropertyTree::Parse(*counterText);
        } catch (const JsonParseError&) {
            counterLoaded = false;
        }
    }
    if (!counterLoaded) {
        ConfigLog::Error(
            "Can't load last patch's counter-patch. To prevent data corruption, merge won't "
            "happen!");
        // The saved patch can never be undone: drop it, so the next start begins from the
        // shipped document and the next patch applies cleanly.
        DiscardSavedPatch();
        return;
    }
    if (permanent) {
        // The tree still holds the old patch's values, so the old counter-patch is merged in as
        // well. With a shipped a = 1, an old patch a = 2 and a new one a = 3, undoing must lead
        // back to 1, which only the old counter-patch knows.
        SavePatch(PropertyTree::ThreeWayMerge(patch, counterPatch, config->Tree()), patchText,
                  patchId, configHash);
    }
    // The old patch undone and the new one applied, with one refresh of the live nodes.
    config->Replace(counterPatch, patch);
}

// Tests whether the patch's values would deserialize, without applying it. Text that is not JSON
// also gives true; ApplyPatch reports and ignores such text itself.
bool ConfigTools::CheckPatch(std::string_view patchText) {
    PropertyTree patch;
    try {
        patch = PropertyTree::Parse(patchText);
    } catch (const JsonParseError&) {
        return true;
    }
    std::shared_ptr<Config> config;
    try {
        config = LoadConfig();
    } catch (const ConfigCorruptedError&) {
        config = State().config;
    }
    const std::optional<Config::UpdateError> error = config->CheckUpdate(patch);
    if (!error) return true;
    ConfigLog::ErrorFormat(
        "Unable to apply patch. Error while deserializing config for key {0}:\n{1}\n{2}\n{3}",
        error->key, error->message, error->path, error->value);
    return false;
}

// An override wins over the generated hash. With neither, the result is empty: no checksum equals
// it, so the document never counts as unchanged, yet a patch saved under the empty hash still
// matches it on the next load.
std::string ConfigTools::GetConfigHash() {
    if (const auto& hash = State().hashOverride) return *hash;
#ifdef TESSARY_SHIPPED_CONFIG_HASH
    return std::string(generated::ShippedConfigHash::HashValue);
#else
    return std::string();
#endif
}

bool ConfigTools::ValidateHash(std::string_view configText) {
    return GetChecksum(configText) == GetConfigHash();
}

// Serves for both patch ids and the document hash. Another algorithm would make every stored id
// mismatch, so saved patches would be discarded, and the generated hash would have to change with
// it.
std::string ConfigTools::GetChecksum(std::string_view data) {
    return CryptographyUtility::MD5(data);
}

bool ConfigTools::IsConfigFileUnchanged() {
    return State().isConfigFileUnchanged;
}

// Passing nullopt brings back the generated hash. The unchanged flag follows only when the
// resource text is next loaded, and a cached Config stays as it is.
void ConfigTools::SetConfigHashForTesting(std::optional<std::string> hash) {
    State().hashOverride = std::move(hash);
}

}  // namespace tessary
