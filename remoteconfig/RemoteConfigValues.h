#pragma once
// Typed reads of the loaded remote configuration. A key that is missing or holds the empty text
// gives the default; flags are the text "TRUE" (any case); numbers must be the whole text, in
// the culture-independent form, else the default.
#include <cstdint>
#include <string>
#include <string_view>

#include "remoteconfig/IFirebaseRemoteConfig.h"

namespace tessary {

class RemoteConfigValues {
  public:
    explicit RemoteConfigValues(const RemoteConfigMap& values) : values_(values) {}

    [[nodiscard]] std::string GetString(std::string_view key, std::string_view fallback = {}) const;
    [[nodiscard]] bool GetBool(std::string_view key, bool fallback = false) const;
    [[nodiscard]] std::int64_t GetInt(std::string_view key, std::int64_t fallback = 0) const;
    [[nodiscard]] double GetDouble(std::string_view key, double fallback = 0.0) const;

  private:
    // The value, or empty when missing.
    [[nodiscard]] std::string_view Find(std::string_view key) const;
    const RemoteConfigMap& values_;
};

}  // namespace tessary
