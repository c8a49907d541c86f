#pragma once
// Reads and writes the cross-promotion server's JSON records from their field lists (the same
// ConfigField lists the configuration uses). Writing puts every member in, absent texts as null.
// Reading matches names exactly and ignores members the record does not name; a member of the
// wrong type fails the record (WireTypeError naming its path), except in records marked
// `SkipsWrongMembers`, which note the problem and leave that member empty. An element of a
// record array that fails is noted and left out; the others are kept in order.
#include <cstdint>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "framework/config/ConfigField.h"

namespace tessary::wire {

// A member whose value has the wrong type; what() names its path and the expected type.
class WireTypeError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// What reading left out, one line each ("ad_units.banner[2]: \"app_id\" is a number, expected
// text; element skipped").
using WireProblems = std::vector<std::string>;

template <class T>
concept WireRecord = HasConfigFields<T>;

namespace detail {

template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {};
template <class T>
struct IsVector : std::false_type {};
template <class T>
struct IsVector<std::vector<T>> : std::true_type {};

[[nodiscard]] inline std::string_view KindName(const nlohmann::json& value) {
    switch (value.type()) {
        case nlohmann::json::value_t::null:
            return "null";
        case nlohmann::json::value_t::object:
            return "an object";
        case nlohmann::json::value_t::array:
            return "an array";
        case nlohmann::json::value_t::string:
            return "a text";
        case nlohmann::json::value_t::boolean:
            return "a flag";
        default:
            return "a number";
    }
}

// Where a value sits in the document, kept as a chain on the stack and spelled out only when a
// problem names it ("ad_units.banner[2].app_id").
struct WirePath {
    const WirePath* parent = nullptr;
    std::string_view member;  // empty for an array element
    std::size_t index = 0;

    [[nodiscard]] std::string Text() const {
        std::string text = parent ? parent->Text() : std::string();
        if (!member.empty()) {
            if (!text.empty()) text.push_back('.');
            text.append(member);
        } else if (parent) {
            text += "[" + std::to_string(index) + "]";
        }
        return text;
    }
};

[[noreturn]] inline void Fail(const WirePath& path, const nlohmann::json& value,
                              std::string_view expected) {
    std::string where = path.Text();
    if (where.empty()) where = "the document";
    throw WireTypeError(where + ": " + std::string(KindName(value)) + ", expected " +
                        std::string(expected));
}

template <class T>
void ReadInto(T& out, const nlohmann::json& value, const WirePath& path, WireProblems& problems);

template <WireRecord T>
void ReadRecordInto(T& out, const nlohmann::json& value, const WirePath& path,
                    WireProblems& problems) {
    if (!value.is_object()) Fail(path, value, "an object");
    const auto& members = value.template get_ref<const nlohmann::json::object_t&>();
    ForEachField<T>([&](const auto& field) {
        const auto found = members.find(field.name);
        if (found == members.end()) return;
        const WirePath memberPath{&path, field.name, 0};
        auto& member = out.*(field.member);
        if constexpr (requires { T::SkipsWrongMembers; }) {
            try {
                ReadInto(member, found->second, memberPath, problems);
            } catch (const WireTypeError& error) {
                member = {};
                problems.push_back(std::string(error.what()) + "; ignored");
            }
        } else {
            ReadInto(member, found->second, memberPath, problems);
        }
    });
}

template <class T>
void ReadInto(T& out, const nlohmann::json& value, const WirePath& path, WireProblems& problems) {
    if constexpr (IsOptional<T>::value) {
        if (value.is_null()) {
            out.reset();
            return;
        }
        typename T::value_type inner{};
        ReadInto(inner, value, path, problems);
        out = std::move(inner);
    } else if constexpr (std::is_same_v<T, std::string>) {
        if (!value.is_string()) Fail(path, value, "a text");
        out = value.template get_ref<const std::string&>();
    } else if constexpr (std::is_same_v<T, bool>) {
        if (!value.is_boolean()) Fail(path, value, "a flag");
        out = value.template get<bool>();
    } else if constexpr (std::is_integral_v<T>) {
        using Limits = std::numeric_limits<T>;
        if (value.is_number_unsigned()) {
            const auto number = value.template get<std::uint64_t>();
            if (number > static_cast<std::uint64_t>(Limits::max()))
                Fail(path, value, "a whole number in range");
            out = static_cast<T>(number);
        } else if (value.is_number_integer()) {
            const auto number = value.template get<std::int64_t>();
            if constexpr (std::is_unsigned_v<T>) {
                if (number < 0) Fail(path, value, "a whole number in range");
                if (static_cast<std::uint64_t>(number) > static_cast<std::uint64_t>(Limits::max()))
                    Fail(path, value, "a whole number in range");
            } else {
                if (number < static_cast<std::int64_t>(Limits::min()) ||
                    number > static_cast<std::int64_t>(Limits::max()))
                    Fail(path, value, "a whole number in range");
            }
            out = static_cast<T>(number);
        } else {
            Fail(path, value, "a whole number");
        }
    } else if constexpr (IsVector<T>::value) {
        using Element = typename T::value_type;
        if (!value.is_array()) Fail(path, value, "an array");
        out.clear();
        out.reserve(value.size());
        for (std::size_t i = 0; i < value.size(); ++i) {
            const WirePath elementPath{&path, {}, i};
            Element element{};
            if constexpr (WireRecord<Element>) {
                // A bad element is left out; the rest of the array still counts.
                try {
                    ReadRecordInto(element, value[i], elementPath, problems);
                } catch (const WireTypeError& error) {
                    problems.push_back(std::string(error.what()) + "; element skipped");
                    continue;
                }
            } else {
                ReadInto(element, value[i], elementPath, problems);
            }
            out.push_back(std::move(element));
        }
    } else {
        static_assert(WireRecord<T>, "no JSON reading for this member type");
        ReadRecordInto(out, value, path, problems);
    }
}

template <class T>
[[nodiscard]] nlohmann::json Write(const T& value);

template <WireRecord T>
[[nodiscard]] nlohmann::json WriteRecord(const T& record) {
    nlohmann::json object = nlohmann::json::object();
    ForEachField<T>([&](const auto& field) {
        object[std::string(field.name)] = Write(record.*(field.member));
    });
    return object;
}

template <class T>
nlohmann::json Write(const T& value) {
    if constexpr (IsOptional<T>::value) {
        return value ? Write(*value) : nlohmann::json(nullptr);
    } else if constexpr (std::is_same_v<T, std::string> || std::is_arithmetic_v<T>) {
        return nlohmann::json(value);
    } else if constexpr (IsVector<T>::value) {
        nlohmann::json array = nlohmann::json::array();
        for (const auto& element : value) array.push_back(Write(element));
        return array;
    } else {
        static_assert(WireRecord<T>, "no JSON writing for this member type");
        return WriteRecord(value);
    }
}

}  // namespace detail

// The record as a JSON object.
template <WireRecord T>
[[nodiscard]] nlohmann::json ToJson(const T& record) {
    return detail::WriteRecord(record);
}

// The record as compact JSON text in UTF-8 (bytes that are not UTF-8 become U+FFFD).
template <WireRecord T>
[[nodiscard]] std::string ToJsonText(const T& record) {
    return ToJson(record).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// Reads a record from a JSON object. Throws WireTypeError when `value` is no object or a member
// has the wrong type (see above); `problems` receives what was left out.
template <WireRecord T>
[[nodiscard]] T FromJson(const nlohmann::json& value, WireProblems& problems) {
    T record{};
    detail::ReadRecordInto(record, value, detail::WirePath{}, problems);
    return record;
}
// The same into an existing record (for records that cannot be moved).
template <WireRecord T>
void FromJson(const nlohmann::json& value, T& record, WireProblems& problems) {
    detail::ReadRecordInto(record, value, detail::WirePath{}, problems);
}

}  // namespace tessary::wire
