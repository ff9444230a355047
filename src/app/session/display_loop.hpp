// The game as a front end with a display runs it: on the fixed game clock, with the input of
// each displayed frame shared among the game frames it runs. The desktop, the web build and
// the headless `--display-hz` run all go through this one loop, so a race recorded on one of
// them replays on another to the same result.
//
// Input is measured per game frame. Each game frame stands for a stretch of real time: the
// one from the moment the previous game frame fell due on the clock to the moment it did
// itself (the same moments whatever the display's rate), and it gets the input of that
// stretch.
// - Input whose time is known (a recording's, or a browser's pointer events) goes to the game
//   frame whose stretch holds it; what comes after the last game frame a displayed frame runs
//   waits for the next one.
// - Input whose time is not known (a window system that hands over a displayed frame's
//   events all at once) all goes to the game frames its displayed frame runs: presses of
//   controls and calls act in the first; the pointer's moves are spread evenly over them in
//   their order, the path between two moves straight, and each game frame gets the pointer
//   where that path is at its moment; a press or release of the pointer stands where the move
//   before it does. A drag one way thus turns the drawer the same way in every game frame, as
//   fast at 30 Hz as at 60 Hz, and a drag that turns back within a displayed frame turns back in
//   its game frames too.
// - Whatever its time, a press of the pointer has its game frame to itself and a release waits
//   for the game frame after the last move (WaitsForNextFrame): a flick whose press, move and
//   release fall within one displayed frame, or one game frame, steers as the same drag spread
//   over frames does.
// - A displayed frame that runs no game frame passes all it was given on to the next one.
// Every input a game frame gets carries the time it stood for, so a recording of them
// replays to the same game frames on a display of any rate.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "app/session/frame_poses.hpp"
#include "app/session/game_clock.hpp"
#include "app/session/game_input.hpp"

namespace pl::engine {
class Engine;
class SceneImpl;
}  // namespace pl::engine

namespace pl::app {

/// Runs a game for a display, one displayed frame at a time.
class DisplayLoop {
  public:
    explicit DisplayLoop(engine::Engine& game);

    /// Input given during the displayed frame now ending, in order (see above for when it
    /// reaches the game). Presses and calls act on the scene before the game frame they go to.
    void Give(const std::vector<GameInput>& inputs);

    /// A displayed frame that lasted `displayedNs` has ended: returns how many game frames it
    /// runs. Call RunGameFrame that many times, before the next Advance; a front end writes
    /// what it must of each frame between the calls.
    int Advance(int64_t displayedNs);
    /// Runs the next game frame of the displayed frame that Advance began, with its share of
    /// the input. `beforeFrame`, when given, is called once the input is in, just before the
    /// frame runs (a bot that moves the pointer itself).
    void RunGameFrame(const std::function<void(engine::SceneImpl&)>& beforeFrame = nullptr);
    /// Advance and every game frame it asks for, in one call. Returns how many ran.
    int Display(int64_t displayedNs);

    /// The inputs the game frame now running (or the last one) was given, in order, each with
    /// the time it stands for (`atNs`).
    const std::vector<GameInput>& frameInputs() const { return frameInputs_; }
    /// Displayed time so far, in nanoseconds: the sum of the displayed frames' lengths, less
    /// the time the clock dropped (a stall's past the most game frames a displayed frame runs).
    int64_t displayedNs() const { return now_ / CLOCK_UNITS_PER_NS; }
    /// How far the display is between the last two game frames: draw at poses().At(o, blend()).
    float blend() const { return clock_.Blend(); }
    const FramePoses& poses() const { return poses_; }
    /// Whether the poses to draw between frames are kept (a game that is not drawn between
    /// its frames, a ghost's, has no use for them).
    void KeepPoses(bool keep) { keepPoses_ = keep; }
    const GamePointer& pointer() const { return pointer_; }

  private:
    // An input waiting for its game frame, at a time in the clock's units.
    struct Waiting {
        GameInput input;
        int64_t at = 0;
        bool spread = false;  // a move of a drag whose time was not known: the path bends at it
    };
    void Stamp();

    engine::Engine& game_;
    GameClock clock_;
    GamePointer pointer_;
    FramePoses poses_;
    std::vector<GameInput> untimed_;  // given since the last Advance, time not known
    std::vector<Waiting> waiting_;    // in time order
    int64_t now_ = 0;                 // displayed time, clock units
    int64_t start_ = 0;               // when the displayed frame now running began
    std::vector<int64_t> due_;        // when each of its game frames fell due
    // Where the pointer the game was given last stood, and when.
    Vec3 lastAt_{};
    int64_t lastTime_ = 0;
    int frames_ = 0, ran_ = 0;
    bool keepPoses_ = true;
    std::vector<GameInput> frameInputs_;
};

}  // namespace pl::app
