/*
 * Turns script text into a list of commands, or into one error. ParseScript cuts the text into
 * lines, splits off the command word and gives the rest to ParseLine, which checks the arguments
 * and fills in a ScriptCommand. The helpers pass string views into the script text, and ParseLine
 * copies what a command must keep into strings. An error travels up as a message without its
 * place, and ParseScript puts the file and line in front.
 */
#include "engine/script/ScriptCommand.h"

#include <charconv>
#include <cmath>
#include <optional>

namespace engine {

namespace {

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

// Returns a view into the same text, empty when there is nothing but blanks.
std::string_view Trim(std::string_view s) {
    while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
    return s;
}

// Cuts a comment: `#` at the start or after a blank.
std::string_view StripComment(std::string_view s) {
    // A '#' inside a word stays: "Item#2" is kept whole, while "Item #2" is cut to "Item" and the
    // blank after it, which the caller trims.
    for (std::size_t i = 0; i < s.size(); ++i)
        if (s[i] == '#' && (i == 0 || IsBlank(s[i - 1]))) return s.substr(0, i);
    return s;
}

// Splits off the first blank-separated word.
std::string_view NextWord(std::string_view& s) {
    // Moves s on to the next word, so repeated calls walk through the line: "down 3 4" returns
    // "down" and leaves "3 4". With no word left both are empty.
    s = Trim(s);
    std::size_t end = 0;
    while (end < s.size() && !IsBlank(s[end])) ++end;
    const std::string_view word = s.substr(0, end);
    s = Trim(s.substr(end));
    return word;
}

std::vector<std::string_view> Words(std::string_view s) {
    std::vector<std::string_view> out;
    while (!(s = Trim(s)).empty()) out.push_back(NextWord(s));
    return out;
}

std::optional<long long> ParseCount(std::string_view s) {
    long long v = 0;
    const auto* end = s.data() + s.size();
    const auto r = std::from_chars(s.data(), end, v);
    // The end check refuses "12x", which from_chars would accept as 12. An empty string or a
    // number too big for long long sets ec, and "-1" parses but is turned down by the sign check.
    if (r.ec != std::errc() || r.ptr != end || v < 0) return std::nullopt;
    return v;
}

// A finite number of type T: checked as the type it is stored in, so that a value beyond the
// range of a float (1e39) is refused rather than becoming infinite.
template <class T>
std::optional<T> ParseReal(std::string_view s) {
    T v = 0;
    const auto* end = s.data() + s.size();
    const auto r = std::from_chars(s.data(), end, v);
    // from_chars also reads "inf" and "nan" as numbers, so those have to be refused here.
    if (r.ec != std::errc() || r.ptr != end || !std::isfinite(v)) return std::nullopt;
    return v;
}

// Fills `c` from one line; returns what was wrong, empty when the line is good.
std::string ParseLine(std::string_view command, std::string_view rest, ScriptCommand& c) {
    const std::string cmd(command);
    // Handled before comments are cut, so that the text may hold a '#': "expect-text Score # 5"
    // expects "# 5". The name is a single word here, since the text starts right after it.
    if (cmd == "expect-text") {
        std::string_view r = rest;
        const std::string_view name = NextWord(r);
        const std::string_view text = Trim(r);
        if (name.empty() || text.empty()) return "expect-text needs an object name and a text";
        c.op = ScriptOp::ExpectText;
        c.name = std::string(name);
        c.text = std::string(text);
        return {};
    }
    rest = Trim(StripComment(rest));
    const auto words = Words(rest);
    auto noArgs = [&](ScriptOp op) -> std::string {
        if (!words.empty()) return cmd + " takes no argument, got '" + std::string(rest) + "'";
        c.op = op;
        return {};
    };
    // The name is the whole rest of the line, with its inner blanks, so "tap Main Menu" looks for
    // "Main Menu".
    auto needName = [&](ScriptOp op, const char* what) -> std::string {
        if (rest.empty()) return cmd + " needs " + what;
        c.op = op;
        c.name = std::string(rest);
        return {};
    };
    if (cmd == "frames") {
        if (words.size() != 1) return "frames needs one whole number of frames";
        const auto n = ParseCount(words[0]);
        if (!n) return "frames needs a whole number >= 0, got '" + std::string(words[0]) + "'";
        c.op = ScriptOp::Frames;
        c.frames = *n;
    } else if (cmd == "wait") {
        if (words.size() != 1) return "wait needs one number of seconds";
        const auto s = ParseReal<double>(words[0]);
        if (!s || *s < 0)
            return "wait needs a number of seconds >= 0, got '" + std::string(words[0]) + "'";
        c.op = ScriptOp::Wait;
        c.seconds = *s;
    } else if (cmd == "tap") {
        return needName(ScriptOp::Tap, "a button name");
    } else if (cmd == "pointer") {
        if (words.empty()) return "pointer needs down, move or up";
        const std::string_view sub = words[0];
        if (sub == "up") {
            if (words.size() != 1) return "pointer up takes no position";
            c.op = ScriptOp::PointerUp;
        } else if (sub == "down" || sub == "move") {
            if (words.size() != 3) return "pointer " + std::string(sub) + " needs X and Y";
            const auto x = ParseReal<float>(words[1]);
            const auto y = ParseReal<float>(words[2]);
            // Both numbers are checked before the command is filled in, and the message shows the
            // two as written.
            if (!x || !y)
                return "pointer " + std::string(sub) + " needs numbers, got '" +
                       std::string(words[1]) + " " + std::string(words[2]) + "'";
            c.op = sub == "down" ? ScriptOp::PointerDown : ScriptOp::PointerMove;
            c.point = {*x, *y};
        } else {
            return "pointer needs down, move or up, got '" + std::string(sub) + "'";
        }
    } else if (cmd == "key") {
        if (words.size() != 1) return "key needs one key name";
        c.op = ScriptOp::Key;
        c.name = std::string(words[0]);
    } else if (cmd == "pause") {
        return noArgs(ScriptOp::Pause);
    } else if (cmd == "resume") {
        return noArgs(ScriptOp::Resume);
    } else if (cmd == "focus") {
        if (words.size() != 1 || (words[0] != "on" && words[0] != "off"))
            return "focus needs on or off, got '" + std::string(rest) + "'";
        c.op = words[0] == "on" ? ScriptOp::FocusOn : ScriptOp::FocusOff;
    } else if (cmd == "screenshot") {
        return needName(ScriptOp::Screenshot, "a file name");
    } else if (cmd == "expect-active") {
        return needName(ScriptOp::ExpectActive, "an object name");
    } else if (cmd == "quit") {
        return noArgs(ScriptOp::Quit);
    } else {
        return "unknown command '" + cmd + "'";
    }
    return {};
}

}  // namespace

// Lines are counted before blank and comment lines are skipped, so the numbers in errors and
// commands are those an editor shows.
ScriptParseResult ParseScript(std::string_view text, std::string_view fileName) {
    ScriptParseResult result;
    int lineNo = 0;
    std::size_t pos = 0;
    while (pos < text.size()) {
        ++lineNo;
        const auto nl = text.find('\n', pos);
        std::string_view line =
            text.substr(pos, nl == std::string_view::npos ? std::string_view::npos : nl - pos);
        // Without a last newline the rest of the text is the final line, and moving to the end
        // stops the loop. A newline at the very end adds no further line.
        pos = nl == std::string_view::npos ? text.size() : nl + 1;
        // Trim doesn't take '\r' for a blank, so with Windows line endings it would otherwise
        // stick to the last word and "quit" would be unknown.
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        std::string_view rest = Trim(line);
        if (rest.empty() || rest.front() == '#') continue;
        const std::string_view command = NextWord(rest);
        ScriptCommand c;
        // The first bad line empties the list, so a caller gets a whole script or nothing and
        // can't play the good half of a broken one.
        if (std::string error = ParseLine(command, rest, c); !error.empty()) {
            result.commands.clear();
            result.error = std::string(fileName) + ":" + std::to_string(lineNo) + ": " + error;
            return result;
        }
        c.line = lineNo;
        result.commands.push_back(std::move(c));
    }
    return result;
}

}  // namespace engine
