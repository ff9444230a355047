// A player bot for headless races: it steers the player's drawer with pointer drags only,
// exactly what a finger can do.
#pragma once

#include "engine/scene_impl.hpp"

namespace pl::app {

class Autopilot {
public:
    /// Starts the race when it is waiting, then moves `pointer` for this frame.
    void Drive(engine::SceneImpl& scene, PointerState& pointer);

private:
    bool started_ = false;
    float targetY_ = 0.0f;
};

}  // namespace pl::app
