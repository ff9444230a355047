// Rigid bodies and ray casts. The race is planar: bodies move in x and y; each collider covers
// an interval of z, and only colliders whose intervals overlap interact.
#pragma once

#include <functional>
#include <optional>

#include "platform/math.hpp"

namespace pl {

class GameObject;

/// Writes a turn of a body in the race plane back to its object: `angleDegrees` is the body's
/// new angle in the plane (counter-clockwise), `turnDegrees` how far it turned since the
/// object's pose was last read. The object's position is already written.
using PlaneTurnWriter =
    std::function<void(GameObject& object, float angleDegrees, float turnDegrees)>;

/// The physics body of an object. Velocities are in units per second.
class Rigidbody {
  public:
    virtual ~Rigidbody() = default;
    /// An instant change of momentum: velocity changes by impulse / mass.
    virtual void AddImpulse(Vec3 impulse) = 0;
    virtual Vec3 velocity() const = 0;
    virtual void SetVelocity(Vec3 v) = 0;
    virtual float mass() const = 0;
    /// Chooses how the body's turns reach its object; set it before the first frame. Without
    /// one (or with an empty one) the object's rotation turns about world z.
    virtual void SetPlaneTurnWriter(PlaneTurnWriter writer) = 0;
};

/// The nearest hit of a ray.
struct RayHit {
    GameObject* object = nullptr;
    float distance = 0.0f;
    Vec3 point{};
};

class Physics {
  public:
    virtual ~Physics() = default;
    /// The nearest collider hit by the ray from `origin` along `direction` (normalised here)
    /// within `maxDistance`, among colliders whose z interval holds origin.z. Trigger volumes
    /// are not hit unless `hitTriggers` is set.
    virtual std::optional<RayHit> Raycast(Vec3 origin, Vec3 direction, float maxDistance,
                                          bool hitTriggers = false) = 0;
};

}  // namespace pl
