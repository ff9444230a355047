// The game as a front end with a display runs it: on the fixed game clock, with the input of
// each displayed frame shared among the game frames it runs. The desktop, the web build and
// the headless `--display-hz` run all go through this one loop, so a race recorded on one of
// them replays on another to the same result.
//
// Input is measured per game frame. A press or release acts in the next game frame that
// runs. A displayed frame's drag (the pointer's moves while it is held) is shared evenly
// among the game frames it runs, each moving the same way, so a drag steers as fast on a
// 30 Hz display as on a 60 Hz one; a displayed frame that runs no game frame passes all it
// was given on to the next game frame.
#pragma once

#include <cstdint>
#include <vector>

#include "app/common/frame_poses.hpp"
#include "app/common/game_clock.hpp"
#include "app/common/game_input.hpp"

namespace pl::engine {
class Engine;
}

namespace pl::app {

/// Runs a game for a display, one displayed frame at a time.
class DisplayLoop {
  public:
    explicit DisplayLoop(engine::Engine& game);

    /// Input given during the displayed frame now ending, in order. It reaches the game with
    /// the next game frame that runs (presses and calls act then, before that frame).
    void Give(const std::vector<GameInput>& inputs);

    /// A displayed frame that lasted `displayedNs` has ended: returns how many game frames it
    /// runs. Call RunGameFrame that many times, before the next Advance; a front end writes
    /// what it must of each frame between the calls.
    int Advance(int64_t displayedNs);
    /// Runs the next game frame of the displayed frame that Advance began, with its share of
    /// the input.
    void RunGameFrame();
    /// Advance and every game frame it asks for, in one call. Returns how many ran.
    int Display(int64_t displayedNs);

    /// The inputs the game frame now running (or the last one) was given, in order.
    const std::vector<GameInput>& frameInputs() const { return frameInputs_; }
    /// How far the display is between the last two game frames: draw at poses().At(o, blend()).
    float blend() const { return clock_.Blend(); }
    const FramePoses& poses() const { return poses_; }
    const GamePointer& pointer() const { return pointer_; }

  private:
    engine::Engine& game_;
    GameClock clock_;
    GamePointer pointer_;
    FramePoses poses_;
    std::vector<GameInput> pending_;  // given since the last game frame ran
    // The input of the displayed frame now running: all of it but the drag goes to its first
    // game frame; the drag moves the pointer on from `dragFrom_` to `dragTo_` in even shares.
    std::vector<GameInput> first_;
    bool drag_ = false;
    Vec3 dragFrom_{}, dragTo_{};
    int frames_ = 0, ran_ = 0;
    std::vector<GameInput> frameInputs_;
};

}  // namespace pl::app
