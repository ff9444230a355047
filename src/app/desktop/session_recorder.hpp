// Recording a desktop session as a script for the headless front end, so that what a player
// saw can be run again without a window.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "app/desktop/desktop_controls.hpp"

namespace pl::desktop {

/// Collects every frame's time and inputs. The saved script holds "steps" (each input with the
/// game time of the frame it acted in: pointer steps as "pointer" down/move/up with x and y,
/// presses as "press", calls as "call") and "frameTimes" (the time of every frame, in order),
/// so that `pitchline --headless --script FILE --frames N` replays the session frame for
/// frame. It also notes the seed, the frame count and the store as it was at the start.
class SessionRecorder {
  public:
    SessionRecorder(uint64_t seed, std::map<std::string, int32_t> startStore);

    /// One frame that started at game time `t`, lasted `dt` seconds and was given `inputs`.
    void Frame(double t, float dt, const std::vector<GameInput>& inputs);

    /// Writes the script to `path`. False with the reason in `error` when it cannot.
    bool Save(const std::string& path, std::string* error) const;

    size_t frames() const { return frameTimes_.size(); }
    /// The command line that replays the saved script at `path`.
    std::string ReplayCommand(const std::string& path) const;

  private:
    struct Step {
        double t;
        GameInput input;
    };
    uint64_t seed_;
    std::map<std::string, int32_t> startStore_;
    std::vector<float> frameTimes_;
    std::vector<Step> steps_;
};

}  // namespace pl::desktop
