#pragma once
// How each type of stored value is written as text and read back: bool as "True"/"False", int in
// decimal, float and double in shortest decimal form, text as is, JSON nodes as their JSON text,
// other records as their JSON serialisation.
#include <charconv>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <type_traits>

#include <nlohmann/json.hpp>

#include "framework/util/JsonReader.h"

namespace zoofold {

// A stored text, or none (nullopt) when the stored or default text is empty.
using NullableText = std::optional<std::string>;

namespace detail {

inline std::string_view TrimSpace(std::string_view s) {
    constexpr std::string_view space = " \t\r\n\v\f";
    const auto first = s.find_first_not_of(space);
    if (first == std::string_view::npos) return {};
    const auto last = s.find_last_not_of(space);
    return s.substr(first, last - first + 1);
}

inline bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const auto ca = static_cast<unsigned char>(a[i]);
        const auto cb = static_cast<unsigned char>(b[i]);
        const auto la = (ca >= 'A' && ca <= 'Z') ? ca + 32 : ca;
        const auto lb = (cb >= 'A' && cb <= 'Z') ? cb + 32 : cb;
        if (la != lb) return false;
    }
    return true;
}

template <class F>
bool ParseFloating(std::string_view text, F& out) {
    auto s = TrimSpace(text);
    if (!s.empty() && s.front() == '+') {
        s.remove_prefix(1);
        if (!s.empty() && (s.front() == '+' || s.front() == '-')) return false;
    }
    if (s.empty()) return false;
    F value{};
    const auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
    if (ec != std::errc() || ptr != s.data() + s.size()) return false;
    out = value;
    return true;
}

template <class F>
std::string FormatFloating(F value) {
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

}  // namespace detail

// Conversion rules for one stored type; specialised for every type the store accepts.
template <class T>
struct StoredValue;

template <>
struct StoredValue<bool> {
    static constexpr const char* TypeName = "bool";
    static bool Empty() { return false; }
    static std::string ToText(bool v) { return v ? "True" : "False"; }
    static bool FromText(std::string_view text, bool& out) {
        const auto s = detail::TrimSpace(text);
        if (detail::EqualsIgnoreCase(s, "true"))
            out = true;
        else if (detail::EqualsIgnoreCase(s, "false"))
            out = false;
        else
            return false;
        return true;
    }
};

template <>
struct StoredValue<int> {
    static constexpr const char* TypeName = "int";
    static int Empty() { return 0; }
    static std::string ToText(int v) { return std::to_string(v); }
    static bool FromText(std::string_view text, int& out) {
        auto s = detail::TrimSpace(text);
        bool negative = false;
        if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
            negative = s.front() == '-';
            s.remove_prefix(1);
        }
        if (s.empty()) return false;
        std::int64_t magnitude = 0;
        for (char c : s) {
            if (c < '0' || c > '9') return false;
            magnitude = magnitude * 10 + (c - '0');
            if (magnitude > std::int64_t{std::numeric_limits<int>::max()} + 1) return false;
        }
        const std::int64_t value = negative ? -magnitude : magnitude;
        if (value > std::numeric_limits<int>::max() || value < std::numeric_limits<int>::min())
            return false;
        out = static_cast<int>(value);
        return true;
    }
};

template <>
struct StoredValue<float> {
    static constexpr const char* TypeName = "float";
    static float Empty() { return 0.0f; }
    static std::string ToText(float v) { return detail::FormatFloating(v); }
    static bool FromText(std::string_view text, float& out) {
        return detail::ParseFloating(text, out);
    }
};

template <>
struct StoredValue<double> {
    static constexpr const char* TypeName = "double";
    static double Empty() { return 0.0; }
    static std::string ToText(double v) { return detail::FormatFloating(v); }
    static bool FromText(std::string_view text, double& out) {
        return detail::ParseFloating(text, out);
    }
};

template <>
struct StoredValue<NullableText> {
    static constexpr const char* TypeName = "text";
    static NullableText Empty() { return std::nullopt; }
    static std::string ToText(const NullableText& v) { return v.value_or(std::string()); }
    static bool FromText(std::string_view text, NullableText& out) {
        out = std::string(text);
        return true;
    }
};

namespace detail {

// The JSON text of a value, refusing (as a programming error) values nested deeper than any
// reader accepts: writing them would exhaust the stack.
inline std::string JsonText(const nlohmann::json& v) {
    if (tessary::JsonDepth(v) > tessary::JsonMaxDepth)
        throw std::invalid_argument("A JSON value nested deeper than " +
                                    std::to_string(tessary::JsonMaxDepth) +
                                    " levels cannot be stored");
    return v.dump();
}

// A stored JSON text, read with the nesting cap of every JSON reader.
inline std::optional<nlohmann::json> ParseJsonText(std::string_view text) {
    return tessary::ReadJson<nlohmann::json>(text).document;
}

}  // namespace detail

template <>
struct StoredValue<nlohmann::json> {
    static constexpr const char* TypeName = "JSON";
    static nlohmann::json Empty() { return nullptr; }
    static std::string ToText(const nlohmann::json& v) { return detail::JsonText(v); }
    static bool FromText(std::string_view text, nlohmann::json& out) {
        auto parsed = detail::ParseJsonText(text);
        if (!parsed) return false;
        out = std::move(*parsed);
        return true;
    }
};

// Records stored as their JSON serialisation (to_json/from_json); none is a null pointer.
template <class U>
struct StoredValue<std::shared_ptr<U>> {
    static constexpr const char* TypeName = "object";
    static std::shared_ptr<U> Empty() { return nullptr; }
    static std::string ToText(const std::shared_ptr<U>& v) {
        return v ? detail::JsonText(nlohmann::json(*v)) : std::string("null");
    }
    static bool FromText(std::string_view text, std::shared_ptr<U>& out) {
        auto read = detail::ParseJsonText(text);
        if (!read) return false;
        const nlohmann::json& parsed = *read;
        if (parsed.is_null()) {
            out = nullptr;
            return true;
        }
        try {
            auto value = std::make_shared<U>();
            parsed.get_to(*value);
            out = std::move(value);
            return true;
        } catch (const nlohmann::json::exception&) {
            return false;
        }
    }
};

// A type the stored-values layer can write and read.
template <class T>
concept StoredType = requires(const T& v, std::string_view s, T& out) {
    { StoredValue<T>::ToText(v) } -> std::convertible_to<std::string>;
    { StoredValue<T>::FromText(s, out) } -> std::same_as<bool>;
    { StoredValue<T>::Empty() } -> std::convertible_to<T>;
};

}  // namespace zoofold
