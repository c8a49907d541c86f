#pragma once
// The one field list of a configuration type: each field's stored name, its member, the names
// it carried earlier and its markers. A type lists its fields in a static Fields() (or in a
// ConfigFieldsOf<T> specialisation for types defined elsewhere); reading, writing, in-place
// updates and metadata files all walk that list.
#include <array>
#include <cstddef>
#include <span>
#include <string_view>
#include <tuple>

namespace tessary {

template <class Owner, class Member>
struct ConfigField {
    using OwnerType = Owner;
    using MemberType = Member;
    static constexpr std::size_t MaxFormerNames = 4;

    constexpr ConfigField(std::string_view fieldName, Member Owner::*fieldMember) noexcept
        : name(fieldName), member(fieldMember) {}

    // Also read under `former` (a name the field carried before).
    [[nodiscard]] constexpr ConfigField FormerlyNamed(std::string_view former) const noexcept {
        ConfigField f = *this;
        if (f.formerCount < MaxFormerNames) f.formerNames[f.formerCount++] = former;
        return f;
    }
    // Read, but not written when the object is saved.
    [[nodiscard]] constexpr ConfigField DontSerializeToConfig() const noexcept {
        ConfigField f = *this;
        f.dontSerializeToConfig = true;
        return f;
    }
    // The object written for this field starts with its instance type ("core_InstanceType").
    [[nodiscard]] constexpr ConfigField EncodeInstanceTypeToJson() const noexcept {
        ConfigField f = *this;
        f.encodeInstanceType = true;
        return f;
    }
    [[nodiscard]] constexpr std::span<const std::string_view> FormerNames() const noexcept {
        return {formerNames.data(), formerCount};
    }

    std::string_view name;
    Member Owner::*member;
    std::array<std::string_view, MaxFormerNames> formerNames{};
    std::size_t formerCount = 0;
    bool dontSerializeToConfig = false;
    bool encodeInstanceType = false;
};

// Field lists of types that cannot declare Fields() themselves: specialise with
// `static constexpr auto Get() { return std::make_tuple(ConfigField(...), ...); }`.
template <class T>
struct ConfigFieldsOf {};

template <class T>
concept HasConfigFields = requires {
    ConfigFieldsOf<T>::Get();
}
|| requires {
    T::Fields();
};

template <HasConfigFields T>
[[nodiscard]] constexpr auto FieldsOf() {
    if constexpr (requires { ConfigFieldsOf<T>::Get(); })
        return ConfigFieldsOf<T>::Get();
    else
        return T::Fields();
}

// Calls f(field) for each field of T in declaration order.
template <HasConfigFields T, class F>
constexpr void ForEachField(F&& f) {
    std::apply([&](const auto&... field) { (f(field), ...); }, FieldsOf<T>());
}

}  // namespace tessary
