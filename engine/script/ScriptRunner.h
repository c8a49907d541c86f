#pragma once
// Plays a running engine from a script, as a player would: taps buttons through the real pointer
// and event system, moves the pointer, presses keys, waits, and checks what is shown. Commands
// take effect between frames: `tap` takes two frames (press, release) and fails when the press or
// the release reaches anything but the button; `pointer ...` and `key` take one frame each (a
// key's release is queued for the following frame); `frames`/`wait` run frames; the others take
// none. Status 0: the script ran to its end (or quit); 2: a bad line, a missing or ambiguous
// object, a tap that something else received; 3: an unmet expect-active/expect-text.
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Engine.h"
#include "engine/script/ScriptCommand.h"

namespace engine {

struct ScriptResult {
    int status = 0;
    std::string message;  // "<file>:<line>: <what was wrong>" on failure
};

class ScriptRunner {
  public:
    static constexpr int StatusOk = 0;
    static constexpr int StatusError = 2;
    static constexpr int StatusUnmet = 3;

    // Checks every line; see ParseScript.
    [[nodiscard]] static ScriptParseResult Parse(std::string_view text, std::string_view fileName);
    // A runner for `text`; when a line is bad it has already finished with status 2.
    [[nodiscard]] static ScriptRunner FromText(std::string_view text, std::string fileName);

    ScriptRunner(std::vector<ScriptCommand> commands, std::string fileName);

    // Carries out what is due before the next frame. True: run one frame, then call again;
    // false: the script has finished (see Result).
    bool Step(Engine& engine);
    // Steps to the end, running a frame whenever the script asks for one: on the virtual clock
    // one frame of the target frame rate each, on a real clock back to back (pace those with Step).
    ScriptResult Run(Engine& engine);

    [[nodiscard]] bool Finished() const noexcept { return finished_; }
    [[nodiscard]] const ScriptResult& Result() const noexcept { return result_; }
    // Line of the command being carried out, 0 before the first.
    [[nodiscard]] int CurrentLine() const noexcept { return line_; }
    [[nodiscard]] const std::vector<ScriptCommand>& Commands() const noexcept { return commands_; }

  private:
    enum class TapPhase { None, Pressed, Released };

    // Starts one command; true when it needs a frame before the next step.
    bool Execute(Engine& engine, const ScriptCommand& c);
    bool StartTap(Engine& engine, const ScriptCommand& c);
    bool ContinueTap(Engine& engine);
    void ExpectActive(Engine& engine, const ScriptCommand& c);
    void ExpectText(Engine& engine, const ScriptCommand& c);
    void Finish(int status, std::string message);
    void Fail(int status, const std::string& what);

    std::vector<ScriptCommand> commands_;
    std::string fileName_;
    std::size_t next_ = 0;
    int line_ = 0;
    long long framesLeft_ = 0;
    std::string keyToRelease_;
    TapPhase tapPhase_ = TapPhase::None;
    std::string tapName_;
    Handle<GameObject> tapTarget_;
    glm::vec2 tapPoint_{0.0f};
    bool finished_ = false;
    ScriptResult result_;
};

}  // namespace engine
