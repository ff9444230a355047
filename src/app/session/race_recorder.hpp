// Each race of a session recorded on its own, from the load of its scene, so that the race
// can be replayed alone (a ghost, a watch): on a display of 60 Hz that runs one game frame
// per displayed frame, each input in the game frame it went to, with the store and the random
// generator as they stood when the scene loaded.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/session/game_input.hpp"
#include "app/session/session_recorder.hpp"

namespace pl::engine {
class SceneImpl;
}

namespace pl::app {

/// A won race as it is kept: the level, its race time and its recording.
struct WonRace {
    int level = 0;
    double raceSeconds = 0;
    std::string recording;
};

/// A race that has just ended for the player, won or lost: its level, how long the player
/// raced (to the line when won; to the moment the race was lost otherwise), and its recording
/// up to that frame.
struct FinishedRace {
    int level = 0;
    double raceSeconds = 0;
    bool won = false;
    std::string recording;
};

class RaceRecorder {
  public:
    /// `recordedBy` names the front end; `contentVersion` the content it plays.
    RaceRecorder(uint64_t seed, std::string contentVersion, std::string recordedBy);

    /// Before the first game frame of a scene: the engine just made, or the frame in which
    /// the scene was reloaded just ended. The race recorded so far is dropped.
    void Begin(engine::SceneImpl& scene);
    /// After each game frame, with the inputs that frame was given (in order). Starts a new
    /// race by itself when the frame reloaded the scene.
    void Frame(engine::SceneImpl& scene, const std::vector<GameInput>& inputs);
    /// The race just won by the player, once, in the frame its car crossed the line.
    std::optional<WonRace> TakeWon() { return std::exchange(won_, std::nullopt); }
    /// The race of the scene, once it has ended for the player (won or lost); null before
    /// that, and again from the next scene on.
    const FinishedRace* finished() const { return finished_ ? &*finished_ : nullptr; }

  private:
    uint64_t seed_;
    std::string contentVersion_, recordedBy_;
    std::unique_ptr<SessionRecorder> race_;
    uint64_t raceId_ = 0;
    long frames_ = 0;
    int64_t displayedNs_ = 0;
    double raceStart_ = -1;
    bool crossed_ = false;
    std::optional<WonRace> won_;
    std::optional<FinishedRace> finished_;
};

/// Which race the scene holds: its race controller's object; another after each reload (0
/// without one).
uint64_t RaceOf(engine::SceneImpl& scene);

/// The number of the level the scene races (from 1), or 0 when it races none.
int RacedLevel(engine::SceneImpl& scene);

/// True when `time` beats the kept best `best` (negative: none kept): a shorter race; a tie
/// keeps the earlier run.
inline bool BeatsBest(double time, double best) {
    return best < 0 || time < best;
}

}  // namespace pl::app
