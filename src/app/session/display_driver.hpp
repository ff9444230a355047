// A headless run as a display shows the game: the fixed-clock loop that the desktop and web
// front ends use, displayed frame by displayed frame. The script's steps land on displayed
// frames (a recording's in the one that holds its display time, with that time; any other in
// the first one that starts at or after its game time), the autopilot acts once per displayed
// frame on the latest game state, and the game frames of 1/60 s run as the display's time
// holds them.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "app/session/display_loop.hpp"
#include "app/session/script.hpp"

namespace pl::engine {
class Engine;
}

namespace pl::app {

class Autopilot;
class SessionRecorder;

/// The length of each displayed frame: a display of `hz` frames a second when given, else the
/// recorded lengths while they last, then frames of a 60 Hz display.
struct DisplayFrames {
    std::vector<int64_t> recorded;
    std::optional<int> hz;
    int64_t Ns(long index) const;
};

class DisplayDriver {
  public:
    /// `autopilot` and `recorder` may be null; both must outlive the driver.
    DisplayDriver(engine::Engine& game, std::vector<ScriptStep> steps, DisplayFrames frames,
                  Autopilot* autopilot, SessionRecorder* recorder);

    /// Begins displayed frame `index` (from 0): plays the steps due, lets the autopilot act,
    /// and returns how many game frames the frame runs. Run each with RunGameFrame.
    int BeginDisplayedFrame(long index);
    /// Runs the next game frame of the displayed frame begun, and records its input.
    void RunGameFrame();
    /// The inputs the game frame last run was given, in order.
    const std::vector<GameInput>& frameInputs() const { return loop_.frameInputs(); }
    /// The loop it runs the game on.
    DisplayLoop& loop() { return loop_; }
    /// The presses and calls that acted at once when the displayed frame begun began (a plain
    /// script's, the autopilot's start), before its first game frame.
    const std::vector<GameInput>& actedInputs() const { return acted_; }
    /// The loop the game runs on: its poses to draw between game frames.
    const DisplayLoop& loop() const { return loop_; }

  private:
    void Give(std::vector<GameInput>& inputs);
    void Autopilot(std::vector<GameInput>& inputs, int64_t displayedNs);

    engine::Engine& game_;
    DisplayLoop loop_;
    std::vector<ScriptStep> steps_;
    size_t next_ = 0;
    DisplayFrames frames_;
    app::Autopilot* autopilot_;
    SessionRecorder* recorder_;
    PointerState finger_;  // the pointer as the script and the autopilot have moved it
    std::vector<GameInput> acted_;
};

}  // namespace pl::app
