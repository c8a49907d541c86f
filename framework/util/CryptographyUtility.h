#pragma once
// Text digests: MD5 (RFC 1321) as 32 lowercase hexadecimal digits.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace tessary {

class CryptographyUtility {
  public:
    // The digest of the text's UTF-8 bytes.
    [[nodiscard]] static std::string MD5(std::string_view input);
    [[nodiscard]] static std::string MD5(std::span<const std::uint8_t> data);
};

}  // namespace tessary
