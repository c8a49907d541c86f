/*
 * Plays a parsed script against an engine, in turns with its frames. Step does what is due between
 * two frames: it releases a held key, notices a quit, counts down waiting frames, checks a tap
 * under way, and then executes commands until one needs a frame. A tap spans several Steps, so its
 * phase, target and point are kept in members between StartTap and ContinueTap. Whatever ends the
 * script goes through Finish, which sets finished_ and the result; Step reads that flag after the
 * calls that may fail.
 */
#include "engine/script/ScriptRunner.h"

#include <cmath>
#include <cstdio>

#include "engine/render/RenderHost.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/LayoutRebuilder.h"
#include "engine/ui/Screen.h"
#include "engine/ui/ScrollRect.h"
#include "engine/ui/Selectable.h"
#include "engine/ui/Text.h"

namespace engine {

namespace {

// The object's name is `name`, or its path from its root is `name` or ends with "/name".
bool Matches(const GameObject& o, std::string_view name) {
    if (o.Name() == name) return true;
    const std::string path = o.Path();
    // The character before the match must be a slash: "Menu/Play" fits "Root/Menu/Play" but not
    // "Root/MainMenu/Play". The size test comes first because the index would otherwise wrap below
    // zero.
    return path == name || (path.size() > name.size() && path.ends_with(name) &&
                            path[path.size() - name.size() - 1] == '/');
}

// Inactive objects aren't filtered out, so that callers can tell "inactive" from "not there".
std::vector<GameObject*> FindAll(Engine& engine, std::string_view name) {
    std::vector<GameObject*> out;
    for (auto* o : engine.Objects())
        if (Matches(*o, name)) out.push_back(o);
    return out;
}

// A handle that pointed at an object since destroyed still has a raw pointer, so the null test and
// Exists give different answers. The path is read once both have passed.
std::string Describe(const Handle<GameObject>& h) {
    if (h.Raw() == nullptr) return "nothing";
    if (!h.Exists()) return "an object destroyed meanwhile";
    return "'" + h->Path() + "'";
}

std::string Point(glm::vec2 p) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "(%g, %g)", static_cast<double>(p.x), static_cast<double>(p.y));
    return buf;
}

std::string JoinPaths(const std::vector<GameObject*>& objects) {
    std::string out;
    for (auto* o : objects) out += (out.empty() ? "" : ", ") + o->Path();
    return out;
}

}  // namespace

ScriptParseResult ScriptRunner::Parse(std::string_view text, std::string_view fileName) {
    return ParseScript(text, fileName);
}

ScriptRunner ScriptRunner::FromText(std::string_view text, std::string fileName) {
    ScriptParseResult parsed = ParseScript(text, fileName);
    ScriptRunner runner(std::move(parsed.commands), std::move(fileName));
    // The parser's message already carries file and line, hence Finish and not Fail. The runner
    // starts out finished, so its first Step returns false without a frame.
    if (!parsed.Ok()) runner.Finish(StatusError, parsed.error);
    return runner;
}

ScriptRunner::ScriptRunner(std::vector<ScriptCommand> commands, std::string fileName)
    : commands_(std::move(commands)), fileName_(std::move(fileName)) {}

void ScriptRunner::Finish(int status, std::string message) {
    finished_ = true;
    tapPhase_ = TapPhase::None;
    framesLeft_ = 0;
    result_ = {status, std::move(message)};
}

// Relies on line_ being the line of the current command. Step sets it before Execute, and it stays
// on the tap's line while ContinueTap runs.
void ScriptRunner::Fail(int status, const std::string& what) {
    Finish(status, fileName_ + ":" + std::to_string(line_) + ": " + what);
}

bool ScriptRunner::Step(Engine& engine) {
    if (finished_) return false;
    // The key went down in the previous Step, so one frame has seen it held. The clear is needed
    // because a moved-from string may still hold text, which would release the key again.
    if (!keyToRelease_.empty()) {
        engine.GetInput().InjectKeyUp(std::move(keyToRelease_));
        keyToRelease_.clear();
    }
    // Tested before the tap checks, so a button that quits the game ends the script with status 0.
    if (engine.QuitRequested()) {
        Finish(StatusOk, fileName_ + ":" + std::to_string(line_) + ": the game quit");
        return false;
    }
    // The first frame was asked for by Execute: "frames 3" stores 2, two more Steps count that
    // down, and the fourth goes on to the next command.
    if (framesLeft_ > 0) {
        --framesLeft_;
        return true;
    }
    if (tapPhase_ != TapPhase::None) {
        // False means the tap is over, well or badly; finished_ tells which. After a good tap the
        // next command starts in this same Step.
        if (ContinueTap(engine)) return true;
        if (finished_) return false;
    }
    // Commands that need no frame run one after another here: "pause", "expect-active A" and
    // "frames 1" all take effect before the next frame. next_ moves on before Execute, so a
    // command is started once.
    while (next_ < commands_.size()) {
        const ScriptCommand& c = commands_[next_++];
        line_ = c.line;
        const bool needsFrame = Execute(engine, c);
        if (finished_) return false;
        if (needsFrame) return true;
    }
    Finish(StatusOk, fileName_ + ": finished");
    return false;
}

ScriptResult ScriptRunner::Run(Engine& engine) {
    while (Step(engine)) {
        if (engine.GetVirtualClock())
            engine.StepFrame();
        else
            engine.RunFrame();
    }
    return result_;
}

// False means either go on with the next command or that this one ended the script, which Step
// finds out from finished_.
bool ScriptRunner::Execute(Engine& engine, const ScriptCommand& c) {
    Input& input = engine.GetInput();
    switch (c.op) {
        case ScriptOp::Frames:
        case ScriptOp::Wait: {
            // Seconds become frames at the target rate, rounded to the nearest: at 60 frames a
            // second 0.5 s gives 30, and 0.005 s gives 0.3, which rounds to no frame at all.
            const long long n = c.op == ScriptOp::Frames
                                    ? c.frames
                                    : std::llround(c.seconds * engine.GetTime().TargetFrameRate());
            if (n <= 0) return false;
            framesLeft_ = n - 1;
            return true;
        }
        case ScriptOp::Tap:
            return StartTap(engine, c);
        case ScriptOp::PointerDown:
            // Moved first, so the pointer is already at the point when the press arrives.
            input.InjectPointerMove(c.point);
            input.InjectPointerDown(c.point);
            return true;
        case ScriptOp::PointerMove:
            input.InjectPointerMove(c.point);
            return true;
        case ScriptOp::PointerUp:
            input.InjectPointerUp();
            return true;
        case ScriptOp::Key:
            input.InjectKeyDown(c.name);
            keyToRelease_ = c.name;
            return true;
        case ScriptOp::Pause:
            engine.SetPaused(true);
            return false;
        case ScriptOp::Resume:
            engine.SetPaused(false);
            return false;
        case ScriptOp::FocusOn:
            engine.SetFocus(true);
            return false;
        case ScriptOp::FocusOff:
            engine.SetFocus(false);
            return false;
        case ScriptOp::Screenshot: {
            RenderHost& host = RenderHost::Of(engine);
            // Without a renderer the script goes on after a warning, so it can also run headless;
            // a file that can't be written ends it.
            if (host.Headless()) {
                engine.Log().Warning("screenshot " + c.name + ": no renderer");
            } else if (!host.Screenshot(c.name)) {
                Fail(StatusError, "screenshot " + c.name + ": could not be written");
            }
            return false;
        }
        case ScriptOp::ExpectActive:
            ExpectActive(engine, c);
            return false;
        case ScriptOp::ExpectText:
            ExpectText(engine, c);
            return false;
        case ScriptOp::Quit:
            engine.RequestQuit();
            Finish(StatusOk, fileName_ + ":" + std::to_string(line_) + ": quit");
            return false;
    }
    return false;
}

// Looks for exactly one usable button, brings it into view and presses its centre. The release
// follows in ContinueTap after a frame.
bool ScriptRunner::StartTap(Engine& engine, const ScriptCommand& c) {
    // The rectangles read below depend on the layout, so pending changes are worked in first.
    LayoutRebuilder::RebuildDirty(engine);
    std::vector<GameObject*> usable;
    std::vector<std::string> unusable;
    for (GameObject* o : FindAll(engine, c.name)) {
        for (auto* s : o->GetComponents<Selectable>()) {
            // Controls that don't handle clicks are passed over and not listed in the error
            // either.
            if (!dynamic_cast<IPointerClickHandler*>(s)) continue;
            if (s->IsInteractable()) {
                usable.push_back(o);
                // One usable control is enough; going on could list the same object twice and make
                // the name look ambiguous.
                break;
            }
            unusable.push_back("'" + o->Path() + "' is " +
                               (o->ActiveInHierarchy()
                                    ? (s->Enabled() ? "not interactable" : "disabled")
                                    : "inactive"));
        }
    }
    if (usable.size() > 1) {
        Fail(StatusError, "tap " + c.name + ": " + std::to_string(usable.size()) +
                              " buttons match: " + JoinPaths(usable));
        return false;
    }
    if (usable.empty()) {
        std::string why;
        for (const auto& u : unusable) why += (why.empty() ? " (" : ", ") + u;
        if (!why.empty()) why += ")";
        Fail(StatusError,
             "tap " + c.name + ": no active, interactable button named '" + c.name + "'" + why);
        return false;
    }
    tapName_ = c.name;
    tapTarget_ = usable.front();
    // A button scrolled out of its list is scrolled into view first, innermost list first.
    for (GameObject* p = usable.front()->Parent(); p; p = p->Parent())
        if (auto* scroll = p->GetComponent<ScrollRect>())
            scroll->ScrollIntoView(RectTransform::FrameOf(*usable.front()).ScreenRect());
    // Read again here because scrolling may have moved the button since its rectangle was passed
    // on. The centre alone decides, so a button partly off the screen can still be tapped.
    tapPoint_ = RectTransform::FrameOf(*usable.front()).ScreenRect().Center();
    const Screen& screen = Screen::Of(engine);
    const Rect screenRect{0, 0, static_cast<float>(screen.Width()),
                          static_cast<float>(screen.Height())};
    if (!screenRect.Contains(tapPoint_)) {
        Fail(StatusError,
             "tap " + c.name + ": its centre " + Point(tapPoint_) + " is off the screen");
        return false;
    }
    engine.GetInput().InjectPointerMove(tapPoint_);
    engine.GetInput().InjectPointerDown(tapPoint_);
    tapPhase_ = TapPhase::Pressed;
    return true;
}

// Called once after the press frame and once after the release frame, and compares what the event
// system recorded with the target. True asks for the frame that handles the release.
bool ScriptRunner::ContinueTap(Engine& engine) {
    EventSystem& events = EventSystem::Of(engine);
    const std::int64_t frame = engine.GetTime().FrameCount();
    const std::string what = "tap " + tapName_ + ": ";
    if (tapPhase_ == TapPhase::Pressed) {
        // Queued before the checks, so a tap that fails below doesn't leave the pointer held down.
        engine.GetInput().InjectPointerUp();
        const PressRecord& press = events.LastPress();
        // The record may be from an earlier press; its frame number shows whether it belongs to
        // the frame just run.
        if (press.frame != frame) {
            Fail(StatusError,
                 what + "the press at " + Point(tapPoint_) + " reached no event system");
            return false;
        }
        // The receiver of the click decides, while the object that was hit is named in the message
        // to show what was in the way.
        if (press.clickReceiver.Raw() != tapTarget_.Raw()) {
            Fail(StatusError, what + "the tap at " + Point(tapPoint_) + " hit " +
                                  Describe(press.hit) + " instead");
            return false;
        }
        tapPhase_ = TapPhase::Released;
        return true;
    }
    tapPhase_ = TapPhase::None;
    // Raw pointers are compared, so a button destroyed by its own click still counts as clicked.
    // The phase is reset above, which lets the next Step go on whatever the outcome.
    if (events.LastClickFrame() != frame || events.LastClicked().Raw() != tapTarget_.Raw()) {
        Fail(StatusError, what + "the release at " + Point(tapPoint_) +
                              " did not click it (it went to " +
                              Describe(Handle<GameObject>(events.Hovered())) + ")");
        return false;
    }
    return false;
}

void ScriptRunner::ExpectActive(Engine& engine, const ScriptCommand& c) {
    const auto found = FindAll(engine, c.name);
    if (found.empty()) {
        Fail(StatusError, "expect-active " + c.name + ": no object named '" + c.name + "'");
        return;
    }
    // One active match is enough, even when others of that name are inactive. A missing object is
    // an error (2), an inactive one an unmet expectation (3).
    for (auto* o : found)
        if (o->ActiveInHierarchy()) return;
    Fail(StatusUnmet, "expect-active " + c.name + ": '" + found.front()->Path() + "' is inactive");
}

void ScriptRunner::ExpectText(Engine& engine, const ScriptCommand& c) {
    const std::string what = "expect-text " + c.name + ": ";
    const auto found = FindAll(engine, c.name);
    if (found.empty()) {
        Fail(StatusError, what + "no object named '" + c.name + "'");
        return;
    }
    std::vector<GameObject*> active;
    for (auto* o : found)
        if (o->ActiveInHierarchy()) active.push_back(o);
    if (active.empty()) {
        Fail(StatusUnmet, what + "'" + found.front()->Path() + "' is inactive");
        return;
    }
    // Stricter than expect-active: with two active matches it would be unclear whose text to
    // compare. Inactive ones don't count.
    if (active.size() > 1) {
        Fail(StatusError,
             what + std::to_string(active.size()) + " objects match: " + JoinPaths(active));
        return;
    }
    const Text* text = active.front()->GetComponentInChildren<Text>();
    if (!text) {
        Fail(StatusError, what + "'" + active.front()->Path() + "' has no text");
        return;
    }
    // The comparison is exact, including case and inner blanks. The message names the object that
    // holds the text, which may lie below the one in the script.
    if (text->text != c.text)
        Fail(StatusUnmet, what + "'" + text->Owner().Path() + "' shows '" + text->text +
                              "', expected '" + c.text + "'");
}

}  // namespace engine
