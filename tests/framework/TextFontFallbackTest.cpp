// Font fallback: the characters that always count as present, the warning for a missing one, and
// the character map read from a font file.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "framework/util/FontUtility.h"
#include "tests/support/EngineFixture.h"

namespace {

using tessary::Font;
using tessary::FontUtility;

// A font with exactly the given characters.
class SetFont : public Font {
  public:
    // Duplicates collapse in the set: "Cafe au lit" leaves nine characters, the space among them.
    // Lookup is by single 16-bit unit, so a character that needs a surrogate pair can never be
    // found here.
    SetFont(std::string name, std::u16string characters)
        : name_(std::move(name)), characters_(characters.begin(), characters.end()) {}
    [[nodiscard]] std::string Name() const override { return name_; }
    [[nodiscard]] bool HasCharacter(char16_t c) const override { return characters_.contains(c); }

  private:
    std::string name_;
    std::set<char16_t> characters_;
};

class TextFontFallbackTest : public testing_support::EngineFixture {
  protected:
    void SetUp() override {
        EngineFixture::SetUp();
        // The default font is static state, so it is set again before each test of this fixture.
        FontUtility::SetDefaultFont(fallback);
    }
    // Has no characters at all, which shows that the fallback is returned without being checked
    // against the text.
    std::shared_ptr<const Font> fallback = std::make_shared<SetFont>("fallback", u"");
    // Covers all of "Cafe au lait" but not é, so the accent alone decides whether the fallback is
    // used.
    std::shared_ptr<const Font> latin = std::make_shared<SetFont>("latin", u"Cafe au lit");
};

TEST_F(TextFontFallbackTest, MissingCharacterWarnsOnceAndGivesTheDefaultFont) {
    EXPECT_EQ(FontUtility::ValidateText(latin, "Cafe au lait"), latin);
    // None of the control characters, the no-break space or the right single quote is in the set,
    // yet the font is accepted.
    EXPECT_EQ(FontUtility::ValidateText(latin, "Cafe\tau\r\nlait\u00A0\u2019\x7F"), latin);
    EXPECT_EQ(Log().Count(engine::LogLevel::Warning), 0u);

    // é is missing in two places, but one warning is written. It names the character and its code,
    // U+00E9 = 233, and quotes the whole text.
    EXPECT_EQ(FontUtility::ValidateText(latin, "Café au lé"), fallback);
    ASSERT_EQ(Log().Count(engine::LogLevel::Warning), 1u);
    EXPECT_EQ(Log().Entries().back().message,
              "Unsupported character é (233) in text \"Café au lé\"");
    // Surrogates are not asked of the font.
    EXPECT_EQ(FontUtility::ValidateText(latin, "Cafe 😀"), latin);
}

TEST_F(TextFontFallbackTest, AlwaysPresentCharacters) {
    const SetFont empty("empty", u"");
    for (char16_t c : {u'\t', u'\n', u'\r', char16_t{0x7F}, char16_t{0xA0}, char16_t{0x2019}})
        EXPECT_TRUE(FontUtility::FontHasCharacter(empty, c));
    // The space is not among the exempt characters, so a font has to supply it.
    EXPECT_FALSE(FontUtility::FontHasCharacter(empty, u' '));
}

TEST_F(TextFontFallbackTest, TrueTypeCharacterMap) {
    const std::filesystem::path path = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    // The font belongs to the machine and not to the project, so its absence skips the test
    // instead of failing it.
    if (!std::filesystem::exists(path)) GTEST_SKIP() << "no system font";
    const auto font = tessary::TrueTypeFont::FromFile(path);
    ASSERT_TRUE(font);
    EXPECT_TRUE(font->HasCharacter(u'A'));
    EXPECT_TRUE(font->HasCharacter(u'é'));
    EXPECT_TRUE(font->HasCharacter(u'Ω'));
    EXPECT_FALSE(font->HasCharacter(char16_t{0xE000}));  // private use
    EXPECT_FALSE(font->HasCharacter(char16_t{0xFFFF}));
    // Bytes that do not form a font give an empty result rather than an exception.
    EXPECT_FALSE(tessary::TrueTypeFont::FromBytes("junk", {1, 2, 3}));
    EXPECT_FALSE(tessary::TrueTypeFont::FromBytes("empty", {}));
}

// Does not use the fixture above, because its SetUp sets a default font and would hide the loading
// tested here.
TEST(FontUtilityDefaultTest, LoadedOnFirstUseUnlessSet) {
    // Declared before the engine, so the directory outlives it.
    testing_support::TempDir dir;
    engine::EngineOptions options;
    options.echoLogToStderr = false;
    options.persistentDataPath = dir.Path();
    options.resourcesRoot = dir.Path();  // no "Arial.ttf" among the resources
    engine::Engine e(options);
    const auto first = FontUtility::DefaultFont();
    EXPECT_EQ(FontUtility::DefaultFont(), first);  // loaded once
    if (std::filesystem::exists("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf")) {
        // A font is demanded only where the system file exists; elsewhere the test checks just
        // that two calls agree.
        ASSERT_TRUE(first);
        EXPECT_TRUE(first->HasCharacter(u'é'));
    }
}

}  // namespace
