// Fuzzes the play-script parser. Checks that a script either parses into commands whose numbers
// are finite and in range, with increasing line numbers inside the text, or fails with
// "<file>:<line>: ..." and no commands; and that the commands, written back one a line, parse
// into the same commands.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "engine/script/ScriptCommand.h"

namespace {

using engine::ScriptCommand;
using engine::ScriptOp;

[[noreturn]] void Fail(const char* what, std::string_view detail = {}) {
    std::fprintf(stderr, "invariant broken: %s: %.*s\n", what, static_cast<int>(detail.size()),
                 detail.data());
    std::abort();
}

std::string Number(double value, int digits) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.*g", digits, value);
    return buffer;
}

// The command as a script line that reads back as it.
std::string Line(const ScriptCommand& c) {
    switch (c.op) {
        case ScriptOp::Frames:
            return "frames " + std::to_string(c.frames);
        case ScriptOp::Wait:
            return "wait " + Number(c.seconds, 17);
        case ScriptOp::Tap:
            return "tap " + c.name;
        case ScriptOp::PointerDown:
            return "pointer down " + Number(c.point.x, 9) + " " + Number(c.point.y, 9);
        case ScriptOp::PointerMove:
            return "pointer move " + Number(c.point.x, 9) + " " + Number(c.point.y, 9);
        case ScriptOp::PointerUp:
            return "pointer up";
        case ScriptOp::Key:
            return "key " + c.name;
        case ScriptOp::Pause:
            return "pause";
        case ScriptOp::Resume:
            return "resume";
        case ScriptOp::FocusOn:
            return "focus on";
        case ScriptOp::FocusOff:
            return "focus off";
        case ScriptOp::Screenshot:
            return "screenshot " + c.name;
        case ScriptOp::ExpectActive:
            return "expect-active " + c.name;
        case ScriptOp::ExpectText:
            return "expect-text " + c.name + " " + c.text;
        case ScriptOp::Quit:
            return "quit";
    }
    Fail("unknown op");
}

bool NeedsName(ScriptOp op) {
    return op == ScriptOp::Tap || op == ScriptOp::Key || op == ScriptOp::Screenshot ||
           op == ScriptOp::ExpectActive || op == ScriptOp::ExpectText;
}

bool Same(const ScriptCommand& a, const ScriptCommand& b) {
    // Floats print with 9 significant digits and doubles with 17, which read back exactly.
    return a.op == b.op && a.name == b.name && a.text == b.text && a.frames == b.frames &&
           a.seconds == b.seconds && a.point == b.point;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto parsed = engine::ParseScript(text, "fuzz.script");
    std::size_t lines = 1;
    for (const char c : text) lines += c == '\n' ? 1 : 0;

    if (!parsed.Ok()) {
        if (!parsed.commands.empty()) Fail("a failed parse kept commands");
        const std::string_view prefix = "fuzz.script:";
        if (!parsed.error.starts_with(prefix)) Fail("error without the file", parsed.error);
        const auto colon = parsed.error.find(": ", prefix.size());
        if (colon == std::string::npos) Fail("error without a line", parsed.error);
        const std::string number = parsed.error.substr(prefix.size(), colon - prefix.size());
        if (number.empty() || number.find_first_not_of("0123456789") != std::string::npos ||
            std::stoul(number) < 1 || std::stoul(number) > lines)
            Fail("error line out of the text", parsed.error);
        return 0;
    }

    int previous = 0;
    std::string written;
    for (const auto& c : parsed.commands) {
        if (c.line <= previous || static_cast<std::size_t>(c.line) > lines)
            Fail("line numbers out of order or outside the text");
        previous = c.line;
        if (c.frames < 0) Fail("negative frames");
        if (!std::isfinite(c.seconds) || c.seconds < 0) Fail("bad seconds");
        if (!std::isfinite(c.point.x) || !std::isfinite(c.point.y)) Fail("position not finite");
        if (NeedsName(c.op) && c.name.empty()) Fail("command without its name");
        if (c.op == ScriptOp::ExpectText && c.text.empty()) Fail("expect-text without text");
        // Each line ends in "\r\n": the parser drops one "\r" before the line end, so a name
        // that itself ends in "\r" keeps it.
        written += Line(c) + "\r\n";
    }

    const auto again = engine::ParseScript(written, "fuzz.script");
    if (!again.Ok()) Fail("the written-back script does not parse", again.error);
    if (again.commands.size() != parsed.commands.size()) Fail("written back: another count");
    for (std::size_t i = 0; i < again.commands.size(); ++i)
        if (!Same(again.commands[i], parsed.commands[i]))
            Fail("written back: another command", Line(parsed.commands[i]));
    return 0;
}
