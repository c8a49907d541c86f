# Writes the header that records the MD5 of the shipped configuration document.
# cmake -DCONFIG_FILE=<config.json> -DOUTPUT=<header> -P GenerateConfigHash.cmake
file(MD5 "${CONFIG_FILE}" hash)
file(WRITE "${OUTPUT}"
"#pragma once
// Generated at build time from the shipped configuration document. Do not edit.
namespace tessary::generated {

struct ShippedConfigHash {
    static constexpr const char* HashValue = \"${hash}\";
};

}  // namespace tessary::generated
")
