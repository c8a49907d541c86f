/*
 * Pins down the script language: which lines parse, what a command keeps of its line, and the
 * exact wording of each error. Parse takes the text and a name to use in messages, and returns
 * either commands or an error that starts with the name and line number. The last test carries a
 * parse error on into a ScriptRunner and shows that it ends the script before the first frame.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/script/ScriptRunner.h"
#include "engine/ui/UiFactory.h"
#include "tests/support/EngineFixture.h"

using namespace engine;

namespace {

// Parsing is all or nothing. In the last row two good lines come before the bad one, and still no
// command is returned, so a caller cannot run half a script by mistake.
TEST(ScriptParseTest, BadLinesReportFileLineAndWhatWasWrong) {
    struct Case {
        const char* script;
        const char* error;
    };
    // The rows fix a few general rules. Commands are case sensitive. The number of arguments is
    // judged before their values, so 'frames 1 2' complains about the count, not about the 2. A
    // number has to fill its whole word: '10abc', '1s' and '+3' fail, as do values out of range,
    // infinity and nan. Blank and comment lines count towards the line number, and a CRLF ending
    // counts once and leaves no stray character in the quoted word.
    const Case cases[] = {
        {"jump 3", "t.txt:1: unknown command 'jump'"},
        {"Frames 3", "t.txt:1: unknown command 'Frames'"},
        {"\n\n# comment\nframes x", "t.txt:4: frames needs a whole number >= 0, got 'x'"},
        {"frames -1", "t.txt:1: frames needs a whole number >= 0, got '-1'"},
        {"frames 1.5", "t.txt:1: frames needs a whole number >= 0, got '1.5'"},
        {"frames 10abc", "t.txt:1: frames needs a whole number >= 0, got '10abc'"},
        {"frames +3", "t.txt:1: frames needs a whole number >= 0, got '+3'"},
        {"frames 99999999999999999999",
         "t.txt:1: frames needs a whole number >= 0, got '99999999999999999999'"},
        {"frames", "t.txt:1: frames needs one whole number of frames"},
        {"frames 1 2", "t.txt:1: frames needs one whole number of frames"},
        {"wait -0.5", "t.txt:1: wait needs a number of seconds >= 0, got '-0.5'"},
        {"wait inf", "t.txt:1: wait needs a number of seconds >= 0, got 'inf'"},
        {"wait nan", "t.txt:1: wait needs a number of seconds >= 0, got 'nan'"},
        {"wait 1s", "t.txt:1: wait needs a number of seconds >= 0, got '1s'"},
        {"wait 1e999", "t.txt:1: wait needs a number of seconds >= 0, got '1e999'"},
        {"wait", "t.txt:1: wait needs one number of seconds"},
        {"pointer", "t.txt:1: pointer needs down, move or up"},
        {"pointer drag 1 2", "t.txt:1: pointer needs down, move or up, got 'drag'"},
        {"pointer down 1", "t.txt:1: pointer down needs X and Y"},
        {"pointer move 1 2 3", "t.txt:1: pointer move needs X and Y"},
        {"pointer down 1 y", "t.txt:1: pointer down needs numbers, got '1 y'"},
        {"pointer move nan 4", "t.txt:1: pointer move needs numbers, got 'nan 4'"},
        // Finite as a double, beyond the range of the float a position is kept in.
        {"pointer down 1e39 0", "t.txt:1: pointer down needs numbers, got '1e39 0'"},
        {"pointer move 0 -3.5e38", "t.txt:1: pointer move needs numbers, got '0 -3.5e38'"},
        {"pointer up 3 4", "t.txt:1: pointer up takes no position"},
        {"focus maybe", "t.txt:1: focus needs on or off, got 'maybe'"},
        {"focus", "t.txt:1: focus needs on or off, got ''"},
        {"pause now", "t.txt:1: pause takes no argument, got 'now'"},
        {"quit 0", "t.txt:1: quit takes no argument, got '0'"},
        {"tap", "t.txt:1: tap needs a button name"},
        {"tap # nothing but a comment", "t.txt:1: tap needs a button name"},
        {"expect-active", "t.txt:1: expect-active needs an object name"},
        {"expect-text Score", "t.txt:1: expect-text needs an object name and a text"},
        {"expect-text", "t.txt:1: expect-text needs an object name and a text"},
        {"screenshot", "t.txt:1: screenshot needs a file name"},
        {"key", "t.txt:1: key needs one key name"},
        {"key a b", "t.txt:1: key needs one key name"},
        {"frames 1\r\nbogus\r\n", "t.txt:2: unknown command 'bogus'"},
        {"frames 1\ntap Play\nfly away", "t.txt:3: unknown command 'fly'"},
    };
    for (const auto& c : cases) {
        const ScriptParseResult r = ScriptRunner::Parse(c.script, "t.txt");
        EXPECT_FALSE(r.Ok()) << c.script;
        // The whole message is compared, so a change of wording in the parser needs the same
        // change in this table.
        EXPECT_EQ(r.error, c.error) << c.script;
        EXPECT_TRUE(r.commands.empty()) << c.script;
    }
}

TEST(ScriptParseTest, GoodLinesKeepTheirArgumentsAndLineNumbers) {
    // Covers each form of spacing a line may have: indentation, a line holding just a tab,
    // trailing comments and blanks, one CRLF ending, and a last line without a newline.
    const char* script =
        "# a session\n"
        "\n"
        "frames 10   # let it settle\n"
        "  wait 0.25\n"
        "\t\n"
        "pointer down 10.5 -3\n"
        "pointer move 20 30\n"
        "pointer up\n"
        "tap ListA/Animal:Lion\n"
        "tap Play Button\n"
        "expect-text Score   Level #3 done  \n"
        "expect-active Canvas/Menu\n"
        "key Escape\n"
        "focus off\n"
        "screenshot out/a.png\n"
        "frames 0\r\n"
        "quit";
    const ScriptParseResult r = ScriptRunner::Parse(script, "s.txt");
    ASSERT_TRUE(r.Ok()) << r.error;
    struct Expected {
        ScriptOp op;
        int line;
        std::string name;
    };
    const std::vector<Expected> expected = {
        {ScriptOp::Frames, 3, ""},
        {ScriptOp::Wait, 4, ""},
        {ScriptOp::PointerDown, 6, ""},
        {ScriptOp::PointerMove, 7, ""},
        {ScriptOp::PointerUp, 8, ""},
        {ScriptOp::Tap, 9, "ListA/Animal:Lion"},
        {ScriptOp::Tap, 10, "Play Button"},
        {ScriptOp::ExpectText, 11, "Score"},
        {ScriptOp::ExpectActive, 12, "Canvas/Menu"},
        {ScriptOp::Key, 13, "Escape"},
        {ScriptOp::FocusOff, 14, ""},
        {ScriptOp::Screenshot, 15, "out/a.png"},
        {ScriptOp::Frames, 16, ""},
        {ScriptOp::Quit, 17, ""},
    };
    // Stops the test here on a mismatch, since the loop and the checks after it index the commands
    // directly.
    ASSERT_EQ(r.commands.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(r.commands[i].op, expected[i].op) << i;
        EXPECT_EQ(r.commands[i].line, expected[i].line) << i;
        EXPECT_EQ(r.commands[i].name, expected[i].name) << i;
    }
    EXPECT_EQ(r.commands[0].frames, 10);
    EXPECT_DOUBLE_EQ(r.commands[1].seconds, 0.25);
    // Positions may be fractional and negative; whether a point lies on the screen is not the
    // parser's concern.
    EXPECT_EQ(r.commands[2].point, glm::vec2(10.5f, -3.0f));
    // Blanks around the text are dropped, those within it stay.
    EXPECT_EQ(r.commands[7].text, "Level #3 done");  // comments do not cut expected text
    // Zero is a valid count.
    EXPECT_EQ(r.commands[12].frames, 0);
}

// Needs a suite name of its own, because GoogleTest does not allow TEST and TEST_F under the same
// name.
class ScriptParseRunTest : public testing_support::EngineFixture {};

TEST_F(ScriptParseRunTest, ABadLineStopsTheScriptBeforeAnythingRuns) {
    Canvas& canvas = UiFactory::CreateCanvas(E());
    int clicks = 0;
    UiFactory::CreateButton(canvas.Owner(), "Play").onClick.Add([&] { ++clicks; });
    ScriptRunner runner = ScriptRunner::FromText("tap Play\nframes 5\nframes five\n", "bad.txt");
    // Already finished without a single step; Run then just hands back the stored error.
    EXPECT_TRUE(runner.Finished());
    const ScriptResult result = runner.Run(E());
    EXPECT_EQ(result.status, ScriptRunner::StatusError);
    EXPECT_EQ(result.message, "bad.txt:3: frames needs a whole number >= 0, got 'five'");
    // The two good lines would have run frames and clicked the button, so zeros in both counts
    // show that neither was started.
    EXPECT_EQ(E().GetTime().FrameCount(), 0);
    EXPECT_EQ(clicks, 0);
}

}  // namespace
