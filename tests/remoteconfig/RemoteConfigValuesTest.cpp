// Typed reads of remote values: defaults for missing and empty keys, "TRUE" flags in any case,
// numbers only when the whole text is one.
#include <gtest/gtest.h>

#include "remoteconfig/RemoteConfigValues.h"

namespace {

using tessary::RemoteConfigMap;
using tessary::RemoteConfigValues;

// The map is declared before the reader and stays in scope for the whole test. It holds one text
// for each way a typed read can succeed or fall back.
TEST(RemoteConfigValues, TypedReadsFallBackOnMissingEmptyAndMalformedTexts) {
    const RemoteConfigMap map{{"flag_on", "TRUE"},   {"flag_lower", "true"}, {"flag_yes", "yes"},
                              {"empty", ""},         {"int", "42"},          {"negative", "-7"},
                              {"int_junk", "42abc"}, {"double", "2.5"},      {"comma", "2,5"},
                              {"text", "hello"}};
    const RemoteConfigValues values(map);
    EXPECT_EQ(values.GetString("text"), "hello");
    EXPECT_EQ(values.GetString("empty", "fallback"), "fallback");
    EXPECT_EQ(values.GetString("missing", "fallback"), "fallback");

    // The fallback counts only for a missing or empty text. Any other text that is not "TRUE"
    // reads as false, so "yes" and "42" give false even though their fallback is true.
    const struct {
        const char* key;
        bool fallback;
        bool expected;
    } flags[] = {{"flag_on", false, true}, {"flag_lower", false, true}, {"flag_yes", true, false},
                 {"empty", true, true},    {"missing", true, true},     {"int", true, false}};
    for (const auto& c : flags) EXPECT_EQ(values.GetBool(c.key, c.fallback), c.expected) << c.key;

    // The fallback passed below is 9, which no text in the map spells, so a 9 can only be the
    // fallback. "42abc" must not read as 42, nor "2.5" as 2.
    const struct {
        const char* key;
        std::int64_t expected;
    } ints[] = {{"int", 42}, {"negative", -7}, {"int_junk", 9}, {"double", 9}, {"missing", 9}};
    for (const auto& c : ints) EXPECT_EQ(values.GetInt(c.key, 9), c.expected) << c.key;

    EXPECT_DOUBLE_EQ(values.GetDouble("double"), 2.5);
    // A parser that stopped at the comma would return 2.0. The whole text has to be a number, so
    // "2,5" gives the fallback.
    EXPECT_DOUBLE_EQ(values.GetDouble("comma", 1.0), 1.0);
    EXPECT_DOUBLE_EQ(values.GetDouble("int"), 42.0);
}

}  // namespace
