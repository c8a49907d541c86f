#pragma once
// Strict UTF-8 decoding for code that counts or escapes by code point or by 16-bit unit.
#include <cstddef>
#include <string_view>

namespace tessary::utf8 {

// Length of the well-formed UTF-8 sequence at `s` (at most `available` bytes) and its code
// point; 0 when malformed (overlong forms, surrogates and values past U+10FFFF included).
// ASCII bytes are sequences of length 1.
[[nodiscard]] std::size_t Decode(const unsigned char* s, std::size_t available,
                                 char32_t& codePoint) noexcept;

// Calls f(unit) for each UTF-16 unit of a UTF-8 text, a malformed byte counting as U+FFFD;
// stops early when f returns false.
template <class F>
void ForEachUtf16Unit(std::string_view text, F&& f) {
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t size = text.size();
    std::size_t i = 0;
    while (i < size) {
        char32_t value = 0;
        const std::size_t length = Decode(s + i, size - i, value);
        if (length == 0) {
            if (!f(u'\uFFFD')) return;
            ++i;
            continue;
        }
        if (value >= 0x10000) {
            value -= 0x10000;
            if (!f(static_cast<char16_t>(0xD800 + (value >> 10)))) return;
            if (!f(static_cast<char16_t>(0xDC00 + (value & 0x3FF)))) return;
        } else if (!f(static_cast<char16_t>(value))) {
            return;
        }
        i += length;
    }
}

}  // namespace tessary::utf8
