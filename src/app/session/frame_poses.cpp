#include "app/session/frame_poses.hpp"

#include <cmath>

#include "engine/scene_impl.hpp"

namespace pl::app {
namespace {
// No object of the game moves this far in one game frame (a car at full boost goes about
// one unit): a longer step is a jump, shown at once.
constexpr float kLongestStep = 8.0f;

Quat Blend(Quat a, Quat b, float t) {
    // The shorter way round, then normalised: the turns between two game frames are small.
    float dot = a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
    const float sign = dot < 0 ? -1.0f : 1.0f;
    Quat q{a.x + (sign * b.x - a.x) * t, a.y + (sign * b.y - a.y) * t, a.z + (sign * b.z - a.z) * t,
           a.w + (sign * b.w - a.w) * t};
    const float n = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
    return n > 0 ? Quat{q.x / n, q.y / n, q.z / n, q.w / n} : b;
}
}  // namespace

void FramePoses::Record(engine::SceneImpl& scene) {
    previous_.swap(current_);
    current_.clear();
    for (GameObject* o : scene.AllObjects()) {
        if (o->isUi() || o->destroyed() || !o->activeInHierarchy()) {
            continue;
        }
        current_[o->id()] = {o->transform().position(), o->transform().rotation()};
    }
}

Pose FramePoses::At(const GameObject& object, float blend) const {
    const Pose now{object.transform().position(), object.transform().rotation()};
    auto was = previous_.find(object.id());
    auto is = current_.find(object.id());
    if (was == previous_.end() || is == current_.end()) {
        return now;
    }
    const Pose& a = was->second;
    const Pose& b = is->second;
    const Vec3 d = b.position - a.position;
    if (std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z) > kLongestStep) {
        return now;
    }
    return {a.position + d * blend, Blend(a.rotation, b.rotation, blend)};
}

}  // namespace pl::app
