// The game clock of every front end with a display.
//
// The game always runs in frames of 1/60 s, whatever the screen shows: a road piece, a turn
// of the opponent and a physics step then fit together the same way on every device, so a
// race has one outcome. Each displayed frame runs as many game frames as the real time since
// the previous one holds (none, one or several), and carries the rest over to the next.
// Time is counted in whole numbers, so nothing drifts: real time in nanoseconds, kept scaled
// by 60 so that one game frame (16 666 666 2/3 ns) is itself a whole number.
//
// The clock starts half a game frame ahead. A display of 60 Hz whose frames come early or
// late by less than half a game frame (vsync jitter) then runs exactly one game frame per
// displayed frame, never none followed by two. A microsecond more keeps displays whose frames
// end right on a game frame's end (every other frame at 120 Hz) from being thrown either way
// by timers that round to the nanosecond.
#pragma once

#include <cstdint>

namespace pl::app {

constexpr int64_t NS_PER_SECOND = 1'000'000'000;
constexpr int64_t GAME_FRAMES_PER_SECOND = 60;
/// The length of one game frame, as the engine is given it.
constexpr float GAME_FRAME_SECONDS = 1.0f / static_cast<float>(GAME_FRAMES_PER_SECOND);
/// One game frame in nanoseconds, rounded (the clock itself counts it exactly).
constexpr int64_t GAME_FRAME_NS =
    (NS_PER_SECOND + GAME_FRAMES_PER_SECOND / 2) / GAME_FRAMES_PER_SECOND;
/// The most game frames one displayed frame runs: a display slower than 3 Hz (a stalled
/// machine, a debugger) slows the game down instead of running hundreds of frames at once.
constexpr int MAX_GAME_FRAMES_PER_DISPLAYED_FRAME = 20;
/// The clock counts real time in sixtieths of a nanosecond: one game frame is a whole number
/// of them.
constexpr int64_t CLOCK_UNITS_PER_NS = GAME_FRAMES_PER_SECOND;
constexpr int64_t GAME_FRAME_UNITS = NS_PER_SECOND;
/// A displayed frame longer than this counts as this long, so that no count can overflow,
/// whatever a timer reports.
constexpr int64_t LONGEST_COUNTED_NS = 60 * NS_PER_SECOND;

/// Turns the durations of displayed frames into whole game frames to run.
class GameClock {
  public:
    /// A displayed frame that lasted `displayedNs` nanoseconds has ended: returns how many
    /// game frames to run for it, from 0 to MAX_GAME_FRAMES_PER_DISPLAYED_FRAME. A duration
    /// of 0 or less (a clock that stepped back) runs none and changes nothing.
    int Advance(int64_t displayedNs);

    /// How far the display has got from the last game frame toward the next one, in [0, 1):
    /// the share of a game frame that is owed. The picture blends the last two game frames
    /// by it.
    float Blend() const;

    /// Real time owed to the game, in nanoseconds (rounded down).
    int64_t owedNs() const { return owed_ / GAME_FRAMES_PER_SECOND; }
    /// The same in the clock's own units (CLOCK_UNITS_PER_NS to the nanosecond), exactly.
    int64_t owedUnits() const { return owed_; }

  private:
    // Real time not yet run, in sixtieths of a nanosecond: one game frame is NS_PER_SECOND.
    int64_t owed_ = NS_PER_SECOND / 2 + 1000 * GAME_FRAMES_PER_SECOND;
};

/// The duration of displayed frame `index` (from 0) of a display of `hz` frames a second, in
/// nanoseconds: frame ends fall on the nearest nanosecond to index / hz seconds, so that the
/// durations add up to real time exactly.
int64_t DisplayedFrameNs(int64_t index, int64_t hz);

}  // namespace pl::app
