#pragma once
// The application configuration: the shipped "Core/config" document, loaded once per start and
// patched at run time. A permanent patch is saved with its counter-patch in the persistent data
// directory and applied again at the next start, while the shipped document is the one it was
// made for (its MD5 is recorded at build time).
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "framework/config/Config.h"

namespace tessary {

// The shipped document is not valid JSON.
class ConfigCorruptedError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

class ConfigTools {
  public:
    static constexpr std::string_view ConfigResourcePath = "Core/config";
    static constexpr std::string_view ConfigFileName = "Core/config.json";
    static constexpr std::string_view LastPatchFileName = "lastPatch.json";
    static constexpr std::string_view LastCounterPatchFileName = "lastCounterPatch.json";
    static constexpr std::string_view LastPatchIdKey = "Core_LastPatchId";
    static constexpr std::string_view PatchedConfigHashKey = "Core_PatchedConfigHash";

    // The application configuration, built from LoadConfigText(false) on first use (or when
    // forced) and cached. A corrupt document logs an error and throws ConfigCorruptedError; the
    // cache then holds an empty configuration.
    static std::shared_ptr<Config> LoadConfig(bool forceReload = false);
    // A configuration built from a text (empty for none), with the saved patch applied when it
    // belongs to the shipped document, or discarded when it does not. Throws
    // ConfigCorruptedError.
    static std::shared_ptr<Config> LoadConfig(std::optional<std::string_view> configText);
    static std::shared_ptr<Config> LoadConfig(const char*) = delete;
    // From the package file "Core/config.json" when there is one, else the resource.
    static std::shared_ptr<Config> LoadConfigFromFile();
    static void ResetConfigCache();

    // The package file (when asked and present), else the resource "Core/config"; nothing, with
    // a warning, when that is missing or empty.
    [[nodiscard]] static std::optional<std::string> LoadConfigText(bool checkStreamingAssets);

    // Merges a patch into the application configuration. A permanent one replaces the saved
    // patch (undoing it in the same step) and is saved with its counter-patch.
    static void ApplyPatch(std::string_view patchText, bool permanent);
    // Whether ApplyPatch would leave every live node readable: false, with an error line naming
    // the node, when the patch gives one of them a value of the wrong kind. A text that does not
    // parse passes (ApplyPatch reports it and changes nothing).
    [[nodiscard]] static bool CheckPatch(std::string_view patchText);

    // MD5 of the shipped document as recorded at build time ("" when none was).
    [[nodiscard]] static std::string GetConfigHash();
    [[nodiscard]] static bool ValidateHash(std::string_view configText);
    [[nodiscard]] static std::string GetChecksum(std::string_view data);
    // Whether the last loaded shipped text matched the recorded hash.
    [[nodiscard]] static bool IsConfigFileUnchanged();

    // Replaces the recorded hash for the running engine (tests that play a new build); nullopt
    // restores it.
    static void SetConfigHashForTesting(std::optional<std::string> hash);

  private:
    static std::optional<std::string> ReadSavedPatch();
    static void ApplySavedPatch(Config& config);
    static void DiscardSavedPatch();
    static void SavePatch(const PropertyTree& counterPatch, std::string_view patchText,
                          const std::string& patchId, const std::string& configHash);
};

}  // namespace tessary
