// Recording a session on a display as a script for the headless front end, so that what a
// player saw can be run again without a window.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "app/session/game_input.hpp"

namespace pl::app {

/// Collects every displayed frame's length and every input. The saved script holds "steps"
/// (each input with the game time at which it was given, "t", and the time on the display it
/// stands for, "ns": pointer steps as "pointer" down/move/up with x and y, presses as
/// "press", calls as "call") and "displayedFrameNs"
/// (the length of every displayed frame that ran the game clock, in nanoseconds, in order),
/// which says that it was made on a display: `pitchline --headless --script FILE --frames N`
/// replays it on the same fixed-clock loop, displayed frame for displayed frame. It also
/// notes the seed, the game frame count and the store as it was at the start.
class SessionRecorder {
  public:
    /// `recordedBy` names the front end in the script ("pitchline desktop").
    SessionRecorder(uint64_t seed, std::map<std::string, int32_t> startStore,
                    std::string recordedBy = "pitchline desktop");

    /// `inputs` were given at game time `t` (to the game frame that starts then, or before the
    /// displayed frame that comes next), each with its display time when it has one.
    void Given(double t, const std::vector<GameInput>& inputs);
    /// A displayed frame of `ns` nanoseconds ran the game clock, and `gameFrames` with it.
    void Displayed(int64_t ns, int gameFrames);

    /// Writes the script to `path`. False with the reason in `error` when it cannot.
    bool Save(const std::string& path, std::string* error) const;
    /// Writes the script to `path` and tells `err` how to replay it, or why it could not be
    /// written (then false).
    bool SaveAndSay(const std::string& path, std::ostream& err) const;

    /// The version of the content the session runs on (engine::Content::version()), which
    /// the saved recording names so that it is never replayed on other content.
    void SetContentVersion(std::string version) { contentVersion_ = std::move(version); }

    /// Where the random generator stood when the recorded race's scene loaded, when it is not
    /// where the seed puts it (a race after others of its session).
    void SetRandomState(uint64_t state) { randomState_ = state; }
    /// The recording as saved, as JSON text.
    std::string Text() const;

    /// The game frames run so far.
    long frames() const { return gameFrames_; }
    /// The command line that replays the saved script at `path`.
    std::string ReplayCommand(const std::string& path) const;

  private:
    struct Step {
        double t;
        GameInput input;
    };
    uint64_t seed_;
    std::string recordedBy_;
    std::string contentVersion_;
    std::optional<uint64_t> randomState_;
    std::map<std::string, int32_t> startStore_;
    std::vector<int64_t> displayedNs_;
    long gameFrames_ = 0;
    std::vector<Step> steps_;
};

}  // namespace pl::app
