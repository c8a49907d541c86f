// MD5 digests against the RFC 1321 test suite and digests of UTF-8 texts computed elsewhere.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "framework/util/CryptographyUtility.h"

namespace {

using tessary::CryptographyUtility;

// Compares CryptographyUtility::MD5 with known digests written as 32 lower-case hexadecimal
// digits. The function takes text or a vector of bytes, and the second test ties the two forms
// together by hashing the same bytes through each.
TEST(CryptographyUtilityTest, Md5Vectors) {
    struct Case {
        const char* input;
        const char* digest;
    };
    const Case cases[] = {
        // RFC 1321, appendix A.5
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
         "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
        // UTF-8 texts
        {"é", "66ddcd97cfdeabb2f6fb8a999b4bc76f"},
        {"İstanbul", "ce941560c5a7ba9ff5cd24f5f9d75065"},
        {"Zoofold – ‘hybrid’ 🦁", "0b1bb601250530e4c8ba4ee65a05063c"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        EXPECT_EQ(CryptographyUtility::MD5(c.input), c.digest);
    }
}

TEST(CryptographyUtilityTest, BytesAndEmbeddedZeros) {
    // Holds every byte value once, element i being i, so values from 128 up are covered as well.
    std::vector<std::uint8_t> all(256);
    for (int i = 0; i < 256; ++i) all[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i);
    EXPECT_EQ(CryptographyUtility::MD5(all), "e2c865db4162bed963bfaa9ef6ac18f0");
    // The length is needed: without it the constructor would stop at the zero and keep only "a".
    const std::string withZero("a\0b", 3);
    const std::vector<std::uint8_t> sameBytes = {'a', 0, 'b'};
    EXPECT_EQ(CryptographyUtility::MD5(withZero), CryptographyUtility::MD5(sameBytes));
    // Equal digests here would mean that hashing stopped at the embedded zero.
    EXPECT_NE(CryptographyUtility::MD5(withZero), CryptographyUtility::MD5("a"));
}

}  // namespace
