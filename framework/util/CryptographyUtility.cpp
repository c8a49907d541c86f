/*
 * Hashes bytes with OpenSSL's EVP interface and spells the digest in hexadecimal; the text
 * overload passes its bytes on unchanged.
 */
#include "framework/util/CryptographyUtility.h"

#include <openssl/evp.h>

#include <array>
#include <memory>
#include <stdexcept>

namespace tessary {

std::string CryptographyUtility::MD5(std::string_view input) {
    return MD5(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(input.data()),
                                             input.size()));
}

std::string CryptographyUtility::MD5(std::span<const std::uint8_t> data) {
    const std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(),
                                                                          &EVP_MD_CTX_free);
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
    unsigned int length = 0;
    // The steps must run in this order, each returning 1 on success. A failure throws, and the
    // unique_ptr still frees the context.
    if (!context || EVP_DigestInit_ex(context.get(), EVP_md5(), nullptr) != 1 ||
        EVP_DigestUpdate(context.get(), data.data(), data.size()) != 1 ||
        EVP_DigestFinal_ex(context.get(), digest.data(), &length) != 1)
        throw std::runtime_error("MD5 digest failed");
    static constexpr char Hex[] = "0123456789abcdef";
    std::string text(static_cast<std::size_t>(length) * 2, '0');
    // Each byte gives two digits, high half first: 0xAF becomes "af", and 16 bytes fill 32
    // characters.
    for (unsigned int i = 0; i < length; ++i) {
        text[2 * i] = Hex[digest[i] >> 4];
        text[2 * i + 1] = Hex[digest[i] & 0x0F];
    }
    return text;
}

}  // namespace tessary
