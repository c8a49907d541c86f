#pragma once
// One parsed line of a play script, and the parser that checks a whole script before it runs.
#include <string>
#include <string_view>
#include <vector>

#include <glm/vec2.hpp>

namespace engine {

enum class ScriptOp {
    Frames,        // frames N
    Wait,          // wait SECONDS
    Tap,           // tap NAME
    PointerDown,   // pointer down X Y
    PointerMove,   // pointer move X Y
    PointerUp,     // pointer up
    Key,           // key NAME
    Pause,         // pause
    Resume,        // resume
    FocusOn,       // focus on
    FocusOff,      // focus off
    Screenshot,    // screenshot FILE
    ExpectActive,  // expect-active NAME
    ExpectText,    // expect-text NAME TEXT
    Quit,          // quit
};

struct ScriptCommand {
    ScriptOp op = ScriptOp::Frames;
    int line = 0;      // 1-based line in the script
    std::string name;  // object name or path suffix, key name, or file
    std::string text;  // expected text
    long long frames = 0;
    double seconds = 0;
    glm::vec2 point{0.0f};
};

struct ScriptParseResult {
    std::vector<ScriptCommand> commands;
    // "<file>:<line>: <what was wrong>" for the first bad line; empty when every line is good.
    std::string error;
    [[nodiscard]] bool Ok() const noexcept { return error.empty(); }
};

// Parses a script: one command a line, blank lines ignored, `#` at the start of a line or
// after a blank starts a comment (except inside the TEXT of expect-text, which is taken as
// written, trimmed). Numbers are strict: no trailing characters, finite, counts >= 0.
[[nodiscard]] ScriptParseResult ParseScript(std::string_view text, std::string_view fileName);

}  // namespace engine
