#include "app/session/frame_poses.hpp"

#include <algorithm>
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

// The pose recorded for `id` in `poses` (sorted by id), or null.
const Pose* Find(const std::vector<std::pair<uint64_t, Pose>>& poses, uint64_t id) {
    auto it = std::lower_bound(poses.begin(), poses.end(), id,
                               [](const auto& entry, uint64_t key) { return entry.first < key; });
    return it != poses.end() && it->first == id ? &it->second : nullptr;
}
}  // namespace

// Kept in vectors sorted by id, reused from frame to frame: recording allocates nothing once
// the world has been seen.
void FramePoses::Record(engine::SceneImpl& scene) {
    previous_.swap(current_);
    current_.clear();
    for (GameObject* o : scene.AllObjects()) {
        if (o->isUi() || o->destroyed() || !o->activeInHierarchy()) {
            continue;
        }
        current_.emplace_back(o->id(), Pose{o->transform().position(), o->transform().rotation()});
    }
    auto byId = [](const auto& a, const auto& b) { return a.first < b.first; };
    if (!std::is_sorted(current_.begin(), current_.end(), byId)) {
        std::sort(current_.begin(), current_.end(), byId);
    }
}

Pose FramePoses::At(const GameObject& object, float blend) const {
    const Pose now{object.transform().position(), object.transform().rotation()};
    const Pose* was = Find(previous_, object.id());
    const Pose* is = was ? Find(current_, object.id()) : nullptr;
    if (!was || !is) {
        return now;
    }
    const Pose& a = *was;
    const Pose& b = *is;
    const Vec3 d = b.position - a.position;
    if (std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z) > kLongestStep) {
        return now;
    }
    return {a.position + d * blend, Blend(a.rotation, b.rotation, blend)};
}

}  // namespace pl::app
