#pragma once
// A composite format ("{0}", "{1:X4}", "{2,-8}") and the arguments it refers to, kept unformatted
// until an output has accepted the message. Arguments are referred to, not copied: a MessageArgs
// lives no longer than the call that made it.
#include <fmt/compile.h>
#include <fmt/format.h>

#include <concepts>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>

namespace tessary {

class MessageArg;

namespace detail {
// Appends the argument; `spec` holds format options in fmt's syntax, empty for the default form.
using ArgFormatter = void (*)(const MessageArg& arg, std::string_view spec,
                              fmt::memory_buffer& out);
template <class T>
void FormatObjectArg(const MessageArg& arg, std::string_view spec, fmt::memory_buffer& out);
template <class T>
void FormatValueArg(const MessageArg& arg, std::string_view spec, fmt::memory_buffer& out);
void FormatTextArg(const MessageArg& arg, std::string_view spec, fmt::memory_buffer& out);
// Formats `value` with format options: "{:" + spec + "}".
template <class T>
void FormatWithSpec(const T& value, std::string_view spec, fmt::memory_buffer& out);
}  // namespace detail

// One argument of a message: any value fmt can format, and how to format it. Numbers and enums
// are copied; texts and other objects are referred to. Making one formats nothing.
class MessageArg {
  public:
    template <class T>
    requires(!std::same_as<std::remove_cvref_t<T>, MessageArg> &&
             !std::is_convertible_v<const T&, std::span<const MessageArg>>)
        MessageArg(const T& value)
    noexcept {  // NOLINT(google-explicit-constructor)
        if constexpr (std::is_convertible_v<const T&, const char*>) {
            const char* chars = value;
            text_ = chars ? std::string_view(chars) : std::string_view();
            formatter_ = &detail::FormatTextArg;
        } else if constexpr (std::is_convertible_v<const T&, std::string_view>) {
            text_ = std::string_view(value);
            formatter_ = &detail::FormatTextArg;
        } else if constexpr ((std::is_arithmetic_v<T> || std::is_enum_v<T>)&&sizeof(T) <=
                             sizeof(value_)) {
            std::memcpy(value_, &value, sizeof(T));
            formatter_ = &detail::FormatValueArg<T>;
        } else {
            object_ = &value;
            formatter_ = &detail::FormatObjectArg<T>;
        }
    }

    [[nodiscard]] const void* Object() const noexcept { return object_; }
    [[nodiscard]] std::string_view Text() const noexcept { return text_; }
    // The copied value of a number or enum.
    template <class T>
    [[nodiscard]] T Value() const noexcept {
        T value;
        std::memcpy(&value, value_, sizeof(T));
        return value;
    }
    // Appends the argument formatted with format options in fmt's syntax (empty: default).
    void Format(std::string_view spec, fmt::memory_buffer& out) const {
        formatter_(*this, spec, out);
    }

  private:
    const void* object_ = nullptr;
    std::string_view text_;
    alignas(8) unsigned char value_[8];
    detail::ArgFormatter formatter_ = nullptr;
};

class MessageArgs {
  public:
    // argsCount value selecting the `parameters` array.
    static constexpr std::int16_t ParametersCount = 32767;

    explicit MessageArgs(std::string_view text) noexcept : format(text), argsCount(0) {}
    MessageArgs(std::string_view text, MessageArg a1) noexcept
        : format(text), arg1(a1), argsCount(1) {}
    MessageArgs(std::string_view text, MessageArg a1, MessageArg a2) noexcept
        : format(text), arg1(a1), arg2(a2), argsCount(2) {}
    MessageArgs(std::string_view text, MessageArg a1, MessageArg a2, MessageArg a3) noexcept
        : format(text), arg1(a1), arg2(a2), arg3(a3), argsCount(3) {}
    MessageArgs(std::string_view text, std::span<const MessageArg> args) noexcept
        : format(text), argsCount(ParametersCount), parameters(args) {}

    // The format unchanged for no arguments (and any unknown count), otherwise the formatted
    // text. A format that does not fit its arguments gives the format unchanged.
    [[nodiscard]] std::string GetMessage() const;
    // The same, appended to `out` (no allocation for short texts).
    void FormatTo(fmt::memory_buffer& out) const;

    std::string_view format;
    MessageArg arg1 = MessageArg(std::string_view());
    MessageArg arg2 = MessageArg(std::string_view());
    MessageArg arg3 = MessageArg(std::string_view());
    std::int16_t argsCount = 0;
    std::span<const MessageArg> parameters;
};

// Appends a composite format item's options in fmt's syntax: alignment ",-8" becomes
// "<8", "X4" "04X", "F2" ".2f", "D3" "03d", "E2" ".2E"; other specifications pass through.
void TranslateFormatSpec(std::string_view alignment, std::string_view spec,
                         fmt::memory_buffer& out);

namespace detail {
template <class T>
void FormatWithSpec(const T& value, std::string_view spec, fmt::memory_buffer& out) {
    if (spec.empty()) {
        fmt::format_to(fmt::appender(out), FMT_COMPILE("{}"), value);
        return;
    }
    fmt::memory_buffer pattern;
    pattern.append(std::string_view("{:"));
    pattern.append(spec);
    pattern.push_back('}');
    fmt::vformat_to(fmt::appender(out), fmt::string_view(pattern.data(), pattern.size()),
                    fmt::make_format_args(value));
}
template <class T>
void FormatObjectArg(const MessageArg& arg, std::string_view spec, fmt::memory_buffer& out) {
    FormatWithSpec(*static_cast<const T*>(arg.Object()), spec, out);
}
template <class T>
void FormatValueArg(const MessageArg& arg, std::string_view spec, fmt::memory_buffer& out) {
    FormatWithSpec(arg.Value<T>(), spec, out);
}
}  // namespace detail

}  // namespace tessary
