/*
 * Checks one UTF-8 sequence in two steps: the lead byte fixes the length, then the assembled value
 * is tested for the forms that the lead byte alone cannot rule out.
 */
#include "framework/util/Utf8.h"

namespace tessary::utf8 {

std::size_t Decode(const unsigned char* s, std::size_t available, char32_t& codePoint) noexcept {
    if (available == 0) return 0;
    const unsigned char lead = s[0];
    if (lead < 0x80) {
        codePoint = lead;
        return 1;
    }
    std::size_t length = 0;
    char32_t value = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        value = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        value = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        value = lead & 0x07;
    } else {
        return 0;
    }
    if (available < length) return 0;
    for (std::size_t i = 1; i < length; ++i) {
        if ((s[i] & 0xC0) != 0x80) return 0;
        value = (value << 6) | (s[i] & 0x3F);
    }
    // E0 80 80 assembles to 0, below 0x800, and is refused here. On a refusal codePoint is left
    // unwritten.
    if ((length == 3 && (value < 0x800 || (value >= 0xD800 && value <= 0xDFFF))) ||
        (length == 4 && (value < 0x10000 || value > 0x10FFFF)))
        return 0;
    codePoint = value;
    return length;
}

}  // namespace tessary::utf8
