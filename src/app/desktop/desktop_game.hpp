// The desktop front end: the game in a window, with sound, saves, analytics and recording.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

namespace pl::desktop {

struct DesktopOptions {
    std::string content;    // the game file; empty: the content the game was built with
    std::string store;      // the SQLite store; empty: engine::DefaultStorePath()
    std::string analytics;  // the analytics log; empty: DefaultAnalyticsPath()
    std::string record;     // write the session as a headless script here; empty: do not
    std::string state;      // keep the game's state in this file; empty: do not
    std::string watch;      // a recording or shared race to watch; empty: play
    uint64_t seed = 1;      // the game's random generator (a headless replay uses the same)
    int width = 1280, height = 720;  // the window, in screen units
    int displayHz = 0;  // show at most this many frames a second (a slow display); 0: no limit
};

/// Parses the options after "--desktop" (the word itself may come first, and "--record" may
/// come without it). `--display-hz N` shows at most N frames a second, as a slow display
/// would; the game clock runs the game frames that each displayed frame's time holds.
/// `--state FILE` keeps the game's state in FILE for tools that watch a session: after every
/// displayed frame that ran game frames, the headless run's final line (its "frame" the game
/// frame last run) with "displayedFrames" added, replaced whole (written aside, then renamed).
/// `--watch FILE` watches the race recorded in FILE (a shared race, a best run, a recording
/// of `--record`) with pause, restart and three speeds, and offers to race it; watching and
/// racing it save nothing. A FILE that would not replay the same race is refused with one
/// line, on standard error and on screen over the game, which is then played as usual.
/// Returns false with `error` set on a bad option.
bool ParseDesktopOptions(const std::vector<std::string>& args, DesktopOptions& out,
                         std::string* error);

/// Opens the window and runs the game until the window is closed (or the process is asked to
/// stop by SIGINT or SIGTERM, which ends the session as cleanly). Returns the exit code. When
/// no window or no GLES 3 context can be had, returns at once with `noWindow` set and the
/// reason written to `err`: nothing has run then, so the caller can fall back to the headless
/// game. One notice line each goes to `err` when there is no sound device, when the store or
/// the analytics log cannot be used, and, with a recording, the command that replays it.
int RunDesktop(const DesktopOptions& options, std::ostream& err, bool* noWindow = nullptr);

}  // namespace pl::desktop
