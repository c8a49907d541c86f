/*
 * Converts configuration texts on demand, caching nothing, so a refilled map shows at the next
 * call. The getters share Find, which turns a missing key and an empty text into the same empty
 * view.
 */
#include "remoteconfig/RemoteConfigValues.h"

#include <cctype>
#include <charconv>

namespace tessary {

// The view points into the map and is valid until that entry is removed, as a refill does.
std::string_view RemoteConfigValues::Find(std::string_view key) const {
    const auto it = values_.find(std::string(key));
    return it != values_.end() ? std::string_view(it->second) : std::string_view();
}

std::string RemoteConfigValues::GetString(std::string_view key, std::string_view fallback) const {
    const std::string_view value = Find(key);
    return std::string(value.empty() ? fallback : value);
}

bool RemoteConfigValues::GetBool(std::string_view key, bool fallback) const {
    const std::string_view value = Find(key);
    if (value.empty()) return fallback;
    constexpr std::string_view True = "TRUE";
    // A present text other than "TRUE" is false, not the fallback: "1" and "yes" both give false.
    if (value.size() != True.size()) return false;
    for (std::size_t i = 0; i < True.size(); ++i)
        if (std::toupper(static_cast<unsigned char>(value[i])) != True[i]) return false;
    return true;
}

std::int64_t RemoteConfigValues::GetInt(std::string_view key, std::int64_t fallback) const {
    const std::string_view value = Find(key);
    std::int64_t parsed = 0;
    // from_chars stops at the first character it cannot use, so the end is compared too: "12abc"
    // stops after 2 of 5 characters and gives the fallback, as does a number too large for 64
    // bits.
    const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), parsed);
    return !value.empty() && error == std::errc() && end == value.data() + value.size() ? parsed
                                                                                        : fallback;
}

double RemoteConfigValues::GetDouble(std::string_view key, double fallback) const {
    const std::string_view value = Find(key);
    double parsed = 0.0;
    // "1.5" is read whole, while "1,5" stops at the comma and gives the fallback.
    const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), parsed);
    return !value.empty() && error == std::errc() && end == value.data() + value.size() ? parsed
                                                                                        : fallback;
}

}  // namespace tessary
