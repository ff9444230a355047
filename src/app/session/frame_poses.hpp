// Where the world's objects stood after the last two game frames, so that a displayed frame
// that falls between two game frames can show each object between the two.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "platform/math.hpp"

namespace pl {
class GameObject;
namespace engine {
class SceneImpl;
}
}  // namespace pl

namespace pl::app {

/// An object's place in the world: position and rotation.
struct Pose {
    Vec3 position{};
    Quat rotation{};
};

/// The world poses of the scene's objects after the last two game frames.
class FramePoses {
  public:
    /// After a game frame: what was current becomes the previous frame's, and every shown
    /// object of the world is taken as it stands now.
    void Record(engine::SceneImpl& scene);

    /// Where to show `object` at `blend` (0: after the previous game frame, 1: after the last
    /// one). An object that was not in both frames, or that jumped (a recycled piece of
    /// scenery, a car put back on its road), is shown where it stands now.
    Pose At(const GameObject& object, float blend) const;

  private:
    std::vector<std::pair<uint64_t, Pose>> previous_, current_;  // sorted by id
};

}  // namespace pl::app
