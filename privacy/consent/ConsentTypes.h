#pragma once
// The consent vocabulary shared by the consent service, its views and its consumers: the consent
// types (bit flags), the answer per type, a state pair and the result of showing a view.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessary {

enum class ConsentType : std::int32_t {
    None = 0,
    PrivacyPolicy = 1,
    Analytics = 2,
    Profiling = 4,
    AdvertisingIdentifier = 8,
    Over16YearsOld = 16,
    All = 31,
};

[[nodiscard]] constexpr ConsentType operator|(ConsentType a, ConsentType b) noexcept {
    return static_cast<ConsentType>(static_cast<std::int32_t>(a) | static_cast<std::int32_t>(b));
}
[[nodiscard]] constexpr ConsentType operator&(ConsentType a, ConsentType b) noexcept {
    return static_cast<ConsentType>(static_cast<std::int32_t>(a) & static_cast<std::int32_t>(b));
}
[[nodiscard]] constexpr ConsentType operator~(ConsentType a) noexcept {
    return static_cast<ConsentType>(~static_cast<std::int32_t>(a));
}
constexpr ConsentType& operator|=(ConsentType& a, ConsentType b) noexcept {
    return a = a | b;
}

// Whether every bit of `part` lies in `mask` (None is in every mask).
[[nodiscard]] constexpr bool Contains(ConsentType mask, ConsentType part) noexcept {
    return (mask & part) == part;
}
[[nodiscard]] constexpr bool Intersects(ConsentType a, ConsentType b) noexcept {
    return (a & b) != ConsentType::None;
}
// Exactly one bit set.
[[nodiscard]] constexpr bool IsSingle(ConsentType type) noexcept {
    const auto bits = static_cast<std::uint32_t>(type);
    return bits != 0 && (bits & (bits - 1)) == 0;
}

// The single types, in declaration order (every member except None and All).
inline constexpr std::array<ConsentType, 5> SingleConsentTypes{
    ConsentType::PrivacyPolicy, ConsentType::Analytics, ConsentType::Profiling,
    ConsentType::AdvertisingIdentifier, ConsentType::Over16YearsOld};

// The member name; a combination as the member names joined by ", " ("PrivacyPolicy,
// Analytics"); All and None by name; bits outside All as their number.
[[nodiscard]] std::string ToString(ConsentType type);

enum class ConsentStatus : std::int32_t { Unknown = 0, Granted = 1, Denied = 2 };

[[nodiscard]] std::string_view ToString(ConsentStatus status) noexcept;

// One type and its answer.
class ConsentState {
  public:
    ConsentState(tessary::ConsentType type, tessary::ConsentStatus status) noexcept
        : consentType_(type), consentStatus_(status) {}
    [[nodiscard]] tessary::ConsentType ConsentType() const noexcept { return consentType_; }
    [[nodiscard]] tessary::ConsentStatus ConsentStatus() const noexcept { return consentStatus_; }
    friend bool operator==(const ConsentState&, const ConsentState&) = default;

  private:
    tessary::ConsentType consentType_;
    tessary::ConsentStatus consentStatus_;
};

// What a consent view answered: the new states, or an error text.
class ConsentViewResult {
  public:
    explicit ConsentViewResult(std::vector<ConsentState> states)
        : consentsStates_(std::move(states)) {}
    explicit ConsentViewResult(std::string error) : error_(std::move(error)) {}

    [[nodiscard]] const std::optional<std::string>& Error() const noexcept { return error_; }
    [[nodiscard]] const std::optional<std::vector<ConsentState>>& ConsentsStates() const noexcept {
        return consentsStates_;
    }

  private:
    std::optional<std::string> error_;
    std::optional<std::vector<ConsentState>> consentsStates_;
};

}  // namespace tessary
