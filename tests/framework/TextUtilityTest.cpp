// Case conversion with culture rules, sentence and title case, and right-to-left detection.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "framework/services/Exceptions.h"
#include "framework/util/TextUtility.h"
#include "tests/support/EngineFixture.h"

namespace {

using tessary::Culture;
using tessary::TextCaseFormat;
using tessary::TextUtility;

class TextUtilityTest : public testing_support::EngineFixture {
  protected:
    void SetUp() override {
        EngineFixture::SetUp();
        // The current culture is static and one test below switches it to Turkish, so it is put
        // back before each test.
        Culture::SetCurrent(Culture("en-US"));
    }
    const Culture english{"en-US"};
    const Culture turkish{"tr-TR"};
};

TEST_F(TextUtilityTest, CaseTable) {
    struct Case {
        const char* input;
        TextCaseFormat format;
        const char* culture;  // null: the current (en-US)
        const char* expected;
    };
    // Some rows pin down less obvious rules. A final Σ becomes σ, not ς, as neighbours are not
    // considered. ǆ has separate upper (Ǆ) and title (ǅ) forms. Sentence case drops leading white
    // space, and a piece of white space between two delimiters vanishes: "a. .b" gives "A..B". In
    // title case a hyphen or a digit starts a new word, so "1st" becomes "1St", but an apostrophe
    // does not, so "don't" becomes "Don't".
    const Case cases[] = {
        {"Hello, World! 123", TextCaseFormat::Raw, nullptr, "Hello, World! 123"},
        {"Hello, World! 123", TextCaseFormat::UpperCase, nullptr, "HELLO, WORLD! 123"},
        {"Hello, World! 123", TextCaseFormat::LowerCase, nullptr, "hello, world! 123"},
        // one 16-bit unit in, one out: no expansion of ß
        {"straße", TextCaseFormat::UpperCase, nullptr, "STRAßE"},
        {"ΣΑΣ", TextCaseFormat::LowerCase, nullptr, "σασ"},
        {"ǆ", TextCaseFormat::UpperCase, nullptr, "Ǆ"},
        // dotted and dotless i
        {"istanbul ılık", TextCaseFormat::UpperCase, "tr-TR", "İSTANBUL ILIK"},
        {"istanbul ılık", TextCaseFormat::UpperCase, "en-US", "ISTANBUL ILIK"},
        {"İSTANBUL ILIK", TextCaseFormat::LowerCase, "tr-TR", "istanbul ılık"},
        {"İSTANBUL ILIK", TextCaseFormat::LowerCase, "en-US", "istanbul ilik"},
        {"İSTANBUL ILIK", TextCaseFormat::LowerCase, "az", "istanbul ılık"},
        {"😀 emoji ok", TextCaseFormat::UpperCase, nullptr, "😀 EMOJI OK"},
        // sentence case
        {"hELLO world. HOW are YOU.", TextCaseFormat::SentenceCase, nullptr,
         "Hello world. How are you."},
        {"  one. two", TextCaseFormat::SentenceCase, nullptr, "One. Two"},
        {"ONE.", TextCaseFormat::SentenceCase, nullptr, "One."},
        {"a..b", TextCaseFormat::SentenceCase, nullptr, "A..B"},
        {"a. .b", TextCaseFormat::SentenceCase, nullptr, "A..B"},  // white space only: nothing
        {". a", TextCaseFormat::SentenceCase, nullptr, ". A"},
        {"   ", TextCaseFormat::SentenceCase, nullptr, ""},
        {"", TextCaseFormat::SentenceCase, nullptr, ""},
        {"iyi. İYİ", TextCaseFormat::SentenceCase, "tr-TR", "İyi. İyi"},
        {"iyi. İYİ", TextCaseFormat::SentenceCase, "en-US", "Iyi. İyi"},
        // title case
        {"hello wORLD-wide don't 1st", TextCaseFormat::TitleCase, nullptr,
         "Hello World-Wide Don't 1St"},
        {"ǆungla", TextCaseFormat::TitleCase, nullptr, "ǅungla"},
        {"  ", TextCaseFormat::TitleCase, nullptr, "  "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        // A row without a culture passes a null pointer below, which selects the current culture,
        // and this object then goes unused.
        const Culture culture(c.culture ? c.culture : "");
        EXPECT_EQ(TextUtility::ToCase(c.input, c.format, c.culture ? &culture : nullptr),
                  c.expected);
        // None of the inputs holds right-to-left text, so this path has to give the same string as
        // plain case conversion.
        EXPECT_EQ(TextUtility::GetNonWrappedVisualStringFromBdiString(
                      c.input, true, c.format, c.culture ? &culture : nullptr),
                  c.expected);
    }
}

TEST_F(TextUtilityTest, TitleCaseLowersWithTheGivenCultureAndTitlesWithTheCurrentOne) {
    EXPECT_EQ(TextUtility::ToTitleCase("ISTANBUL", &turkish), "Istanbul");  // ı, then I
    Culture::SetCurrent(turkish);
    EXPECT_EQ(TextUtility::ToTitleCase("ISTANBUL", &english), "İstanbul");  // i, then İ
    EXPECT_EQ(TextUtility::ToUpper("i"), "İ");                              // current culture
}

TEST_F(TextUtilityTest, SentenceCaseTakesAnyDelimiter) {
    // The two spaces before "three" are kept, unlike white space at the start of the text, and the
    // next letter is still raised after them.
    EXPECT_EQ(TextUtility::ToSentenceCase("one! TWO!  three", u'!'), "One! Two!  Three");
    // The delimiter is a single 16-bit unit, so it may lie outside ASCII, and no space has to
    // follow it.
    EXPECT_EQ(TextUtility::ToSentenceCase("a。b", u'。'), "A。B");
}

TEST_F(TextUtilityTest, UnsupportedFormatIsAnOutOfRangeError) {
    try {
        (void)TextUtility::ToCase("x", static_cast<TextCaseFormat>(7));
        // FAIL leaves the test function at once. It is reached only if the cast value was accepted
        // without an exception.
        FAIL() << "no error";
    } catch (const tessary::ArgumentOutOfRangeException& e) {
        EXPECT_STREQ(e.what(), "Unsupported TextCaseFormat");
        EXPECT_EQ(e.ParamName(), "format");
    }
}

TEST_F(TextUtilityTest, RightToLeftTableMatchesItsTellingRows) {
    struct Row {
        char32_t first;
        char32_t last;
    };
    // Each row has to be a complete run, because the loop also checks that the code points just
    // before and just after it are not right-to-left. U+FE75, for example, is tested twice: as the
    // one after U+FE74 and as the one before U+FE76.
    const Row rows[] = {{0x05BE, 0x05BE}, {0x05C0, 0x05C0}, {0x05C3, 0x05C3}, {0x05C6, 0x05C6},
                        {0x05D0, 0x05EA}, {0x05F0, 0x05F4}, {0x0608, 0x0608}, {0x060B, 0x060B},
                        {0x060D, 0x060D}, {0x061B, 0x061B}, {0x061E, 0x064A}, {0x200F, 0x200F},
                        {0xFB1D, 0xFB1D}, {0xFE70, 0xFE74}, {0xFE76, 0xFEFC}, {0x10800, 0x10805}};
    for (const auto& row : rows) {
        // Prints the start of the row in hexadecimal on failure, since the expectations below do
        // not name the code point themselves.
        SCOPED_TRACE(testing::Message() << std::hex << "U+" << static_cast<unsigned>(row.first));
        // The last code point belongs to the row, so a single-character row such as U+05BE runs
        // the loop once.
        for (char32_t c = row.first; c <= row.last; ++c)
            EXPECT_TRUE(TextUtility::IsRightToLeftCodePoint(c));
        EXPECT_FALSE(TextUtility::IsRightToLeftCodePoint(row.first - 1));
        EXPECT_FALSE(TextUtility::IsRightToLeftCodePoint(row.last + 1));
    }
    EXPECT_TRUE(TextUtility::IsRightToLeftCodePoint(0x10B7F));  // the table's last entry
    // Right-to-left outside the table's range does not count.
    EXPECT_FALSE(TextUtility::IsRightToLeftCodePoint(0x10C00));
    EXPECT_FALSE(TextUtility::IsRightToLeftCodePoint(0x1EE00));
    EXPECT_FALSE(TextUtility::IsRightToLeftCodePoint(U'A'));
}

TEST_F(TextUtilityTest, RightToLeftDetection) {
    EXPECT_FALSE(TextUtility::IsAnyCharacterRightToLeft(""));
    EXPECT_FALSE(TextUtility::IsAnyCharacterRightToLeft("plain text 123"));
    EXPECT_FALSE(TextUtility::IsAnyCharacterRightToLeft("emoji 😀 only"));
    // One right-to-left character is enough, wherever it stands: here in the middle, in the next
    // line at the very end.
    EXPECT_TRUE(TextUtility::IsAnyCharacterRightToLeft("mixed שלום text"));
    EXPECT_TRUE(TextUtility::IsAnyCharacterRightToLeft("trailing א"));
    EXPECT_TRUE(TextUtility::IsAnyCharacterRightToLeft("عربى"));
    // U+10800 is two 16-bit units, neither of them right-to-left by itself: the pair counts.
    EXPECT_TRUE(TextUtility::IsAnyCharacterRightToLeft("syllable \U00010800"));
    EXPECT_FALSE(TextUtility::IsAnyCharacterRightToLeft("past the table \U00010C00"));
}

TEST_F(TextUtilityTest, PositionsCountSixteenBitUnits) {
    struct Case {
        const char* text;
        std::size_t position;
        const char* outcome;  // "true", "false", "invalid" (a lone half of a pair), "range"
    };
    // 'a' is unit 0, the emoji units 1-2, alef unit 3; then U+10800 (units 4-5) and 'b' (6).
    const char* text = "a😀א\U00010800b";
    // The first half of a pair answers for the whole character, so position 1 is false and 4 is
    // true, while 2 and 5 hit a second half and are invalid. The text has 7 units, so position 7
    // is already out of range. The empty text is the exception: position 0 answers false instead
    // of throwing.
    const Case cases[] = {
        {text, 0, "false"}, {text, 1, "false"}, {text, 2, "invalid"},
        {text, 3, "true"},  {text, 4, "true"},  {text, 5, "invalid"},
        {text, 6, "false"}, {text, 7, "range"}, {"", 0, "false"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.text << " at " << c.position);
        // Copied into a string so that the comparisons below look at the characters and not at
        // pointers.
        const std::string outcome = c.outcome;
        if (outcome == "invalid") {
            EXPECT_THROW((void)TextUtility::IsCharacterRAndAlCat(c.text, c.position),
                         std::invalid_argument);
        } else if (outcome == "range") {
            EXPECT_THROW((void)TextUtility::IsCharacterRAndAlCat(c.text, c.position),
                         std::out_of_range);
        } else {
            EXPECT_EQ(TextUtility::IsCharacterRAndAlCat(c.text, c.position), outcome == "true");
        }
    }
}

// The report for a text that cannot be inspected: the original text and its 16-bit units.
constexpr const char* UndecodableReport =
    "Exception in Right-To-Left text validation.\n"
    "Original string:\na\xF0\x9F\x98\x80\xEF\xBF\xBD"
    "b\nHex string dump:\n61 D83D DE00 FFFD 62\nInner exception:\n";
// The literal is split because a hexadecimal escape takes as many digits as follow: "\xFFb" would
// be read as one escape. The byte FF cannot occur in UTF-8, and the expected report shows it as
// the replacement character FFFD, after the emoji's units D83D DE00.
constexpr const char* UndecodableText =
    "a😀\xFF"
    "b";

TEST_F(TextUtilityTest, UndecodableTextIsLoggedAndAnswersFalseWhileTheRaiseIsOff) {
    std::vector<std::string> notRaised;
    // The handler writes to a local vector by reference, so it is removed again before the test
    // ends and the vector is destroyed.
    const auto token = tessary::Exceptions::WouldThrow().Add(
        [&](const std::exception& e) { notRaised.emplace_back(e.what()); });
    // The rest depends on raising being off, so the test stops here if it is on.
    ASSERT_FALSE(tessary::Exceptions::ThrowExceptions());
    EXPECT_FALSE(TextUtility::IsAnyCharacterRightToLeft(UndecodableText));
    tessary::Exceptions::WouldThrow().Remove(token);

    // The error is handed to the subscribers once, although nothing is thrown and the caller just
    // gets false.
    ASSERT_EQ(notRaised.size(), 1u);
    // Finding the report at position 0 is a prefix test. The text of the inner exception follows
    // it and is left open.
    EXPECT_EQ(notRaised[0].rfind(UndecodableReport, 0), 0u) << notRaised[0];
    ASSERT_EQ(Log().Count(engine::LogLevel::Error), 1u);
    const std::string logged = Log().Entries().back().message;
    // The log entry is the message the subscriber received with a fixed sentence in front, so both
    // describe the same error.
    EXPECT_EQ(logged, std::string("Exception has not been thrown! ") + notRaised[0]);
}

TEST_F(TextUtilityTest, UndecodableTextRaisesWhenThrowExceptionsIsOn) {
    tessary::Exceptions::Initialize(nullptr);  // no diagnostics settings: on
    ASSERT_TRUE(tessary::Exceptions::ThrowExceptions());
    try {
        (void)TextUtility::IsAnyCharacterRightToLeft(UndecodableText);
        // Unlike FAIL, this does not return, so the log is still checked afterwards.
        ADD_FAILURE() << "nothing was raised";
    } catch (const std::runtime_error& error) {
        // The exception carries the same report as in the logged case, again compared by its
        // beginning only.
        EXPECT_EQ(std::string(error.what()).rfind(UndecodableReport, 0), 0u) << error.what();
    }
    // A raised error is not logged as well: the caller gets it in one way or the other.
    EXPECT_EQ(Log().Count(engine::LogLevel::Error), 0u);
}

}  // namespace
