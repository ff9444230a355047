// A headless script: the timed actions of a run (`{"steps": [...]}`) and, for a recorded
// session, the length of each of its frames (`"frameTimes"`).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/content.hpp"

namespace pl::app {

/// One timed action of a script; it acts in the first frame that starts at or after `t`.
struct ScriptStep {
    double t = 0;  // seconds of game time since the first scene load
    enum class Kind { Call, Press, Pointer, Reload } kind = Kind::Call;
    std::string name;     // the operation (Call) or the control (Press)
    std::string pointer;  // down, move, up
    float x = 0, y = 0;   // the pointer's position in screen pixels, origin bottom-left
    /// A recording made on a display: when it happened, in nanoseconds of displayed time
    /// (`"ns"`); -1 when not given.
    int64_t ns = -1;
};

struct Script {
    std::vector<ScriptStep> steps;  // in the order given
    /// The length in seconds of each frame in order, used instead of 1/fps while they last;
    /// the steps' times are game times as these frames add them up.
    std::vector<float> frameTimes;
    /// A recording made on a display: the length of each displayed frame in nanoseconds. The
    /// run then goes through the fixed game clock (game frames of 1/60 s), as the display did.
    std::vector<int64_t> displayedFrameNs;
};

/// A script read from text, or why it was refused.
struct ScriptResult {
    bool ok = false;
    Script script;
    std::string error;  // "NAME: steps[3].pointer: must be down, move or up"
    /// Keys the game does not read, each said once ("NAME: key 'note' of a step is not read
    /// by the game (steps[2], and 3 more; ignored)"): accepted, but worth a line on stderr.
    std::vector<std::string> unreadKeys;
};

/// Reads a script from its JSON text; `name` (the file) starts every error message. Never
/// throws: any text at all gives a script or an error.
ScriptResult ReadScript(std::string_view text, const std::string& name);

/// Reads the script file at `path`.
ScriptResult LoadScript(const std::string& path);

/// True when some step presses a control, so that checking the names needs the content.
bool PressesControls(const Script& script);

/// Every operation a control can be bound to, as "Type.Operation".
std::vector<std::string> OperationNames(const ComponentRegistry& registry);

/// The names of the controls of the scene and of its templates (hidden ones included).
std::vector<std::string> ControlNames(const engine::Content& content);

/// Checks that every step names what the game has: an operation a control can be bound to
/// ("Type.Operation") for a call, and a control of the scene (or of a template) for a press.
/// Returns the first step that does not, as "NAME: steps[2].press: ...", or "" when all do.
/// `content` may be null when no step presses a control.
std::string CheckScriptNames(const Script& script, const std::string& name,
                             const ComponentRegistry& registry, const engine::Content* content);

}  // namespace pl::app
