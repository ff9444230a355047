// The scene's clock, read by every part of the scene: game time, the frame time that gameplay
// sees and the number of frames run.
#pragma once

#include <cstdint>

namespace pl::engine {

struct FrameClock {
    /// Game time in seconds since the first scene load.
    double time = 0.0;
    /// The front end's time: game time and the time the race stood paused. The same as `time`
    /// for as long as the race was never paused.
    double unpausedTime = 0.0;
    /// The frame time gameplay sees; inside contact hooks, the length of the physics step.
    float deltaTime = 0.0f;
    /// The frame time before the pause takes it to 0.
    float unpausedDeltaTime = 0.0f;
    /// The race is paused: game time stands still.
    bool paused = false;
    /// Frames run so far.
    uint64_t frame = 0;
};

}  // namespace pl::engine
