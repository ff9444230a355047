// What each frame of a headless run is made of: its length, and the input the game sees in
// it (the script's actions due by its start, the pointer, a bot's drags). The run's loop asks
// the driver before every frame and tells it when the frame has run.
#pragma once

#include <cstddef>
#include <utility>
#include <vector>

#include "app/session/script.hpp"
#include "engine/scene_impl.hpp"

namespace pl::app {

/// Moves the pointer for a frame as a player's finger would: the autopilot, a bot.
class Steering {
  public:
    virtual ~Steering() = default;
    /// Called before each frame, after the script's actions of that frame have been played.
    virtual void Steer(engine::SceneImpl& scene, PointerState& pointer) = 0;
};

/// The length of each frame: the script's recorded frame times while they last, then 1/fps.
class FrameClock {
  public:
    FrameClock(std::vector<float> recorded, int fps)
        : recorded_(std::move(recorded)), fixed_(1.0f / static_cast<float>(fps)) {}
    /// Seconds of frame `index`, counted from 0.
    float FrameSeconds(long index) const {
        return static_cast<size_t>(index) < recorded_.size() ? recorded_[index] : fixed_;
    }

  private:
    std::vector<float> recorded_;
    float fixed_;
};

/// Plays a script's steps into the scene, each in the first frame that starts at or after
/// its time, and keeps the pointer they move.
class ScriptPlayer {
  public:
    explicit ScriptPlayer(std::vector<ScriptStep> steps) : steps_(std::move(steps)) {}
    /// Plays the steps due by `frameStart` (seconds of the front end: game time and the time
    /// the race stood paused) and updates `pointer`; a pointer step that must wait for the
    /// next frame (WaitsForNextFrame) waits with the steps after it.
    void PlayDue(engine::SceneImpl& scene, double frameStart, PointerState& pointer);
    /// After the frame: a press lasts one frame, and a release in the frame of its press
    /// takes effect after it, so that the press is seen.
    void FrameDone(PointerState& pointer);

  private:
    std::vector<ScriptStep> steps_;
    size_t next_ = 0;
    bool releaseAfter_ = false;
};

/// Decides each frame of a headless run: the script's actions, then the steering, then the
/// pointer handed to the scene, and the frame's length.
class FrameDriver {
  public:
    /// `steering` may be null (the script alone moves the pointer); it must outlive the driver.
    FrameDriver(Script script, int fps, Steering* steering)
        : clock_(std::move(script.frameTimes), fps),
          player_(std::move(script.steps)),
          steering_(steering) {}

    /// Applies the input of frame `index` (counted from 0) to `scene`; returns its seconds.
    float BeginFrame(engine::SceneImpl& scene, long index);
    /// Called once the frame has run.
    void EndFrame() { player_.FrameDone(pointer_); }

  private:
    FrameClock clock_;
    ScriptPlayer player_;
    Steering* steering_;
    PointerState pointer_;
};

}  // namespace pl::app
