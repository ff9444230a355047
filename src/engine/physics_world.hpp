// The engine's view of a physics backend: bodies by id, a fixed step, contact events
// collected during the step and handed over after it.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace pl::engine {

enum class BodyType { Static, Kinematic, Dynamic };

/// One collider of a body, in the body's own frame (x, y), covering world z in [zMin, zMax].
struct ColliderDesc {
    enum class Shape { Box, Circle } shape = Shape::Box;
    float centerX = 0.0f, centerY = 0.0f;
    float halfWidth = 0.5f, halfHeight = 0.5f;  // Box
    float radius = 0.5f;                        // Circle
    float zMin = -0.5f, zMax = 0.5f;
    bool trigger = false;
    float friction = 0.6f;
    float restitution = 0.0f;
};

struct BodyDesc {
    BodyType type = BodyType::Static;
    float x = 0.0f, y = 0.0f;
    float angle = 0.0f;  // radians, counter-clockwise about +z
    float mass = 1.0f;   // dynamic bodies: total mass, spread over the colliders by area
    float linearDamping = 0.0f;
    float angularDamping = 0.05f;
    float gravityScale = 1.0f;
    bool fixedRotation = false;
    bool bullet = false;
    std::vector<ColliderDesc> colliders;
    uint64_t user = 0;  // the owning object's id, handed back in events and ray hits
};

using BodyId = uint32_t;

/// A contact that began during the last step, once per pair of bodies: `trigger` when one of
/// the touching colliders is a trigger volume (then `triggerUser` names the body that has it).
struct ContactEvent {
    uint64_t userA = 0;
    uint64_t userB = 0;
    bool trigger = false;
    uint64_t triggerUser = 0;
};

struct RayResult {
    uint64_t user = 0;
    float distance = 0.0f;
    float pointX = 0.0f, pointY = 0.0f;
};

struct BodyState {
    float x = 0.0f, y = 0.0f, angle = 0.0f;
};

class PhysicsWorld {
  public:
    virtual ~PhysicsWorld() = default;
    virtual BodyId CreateBody(const BodyDesc& desc) = 0;
    virtual void DestroyBody(BodyId id) = 0;
    /// Teleports a body; `z` moves its colliders' z intervals along with it.
    virtual void SetTransform(BodyId id, float x, float y, float z, float angle) = 0;
    virtual BodyState GetTransform(BodyId id) const = 0;
    virtual void GetVelocity(BodyId id, float& vx, float& vy) const = 0;
    virtual void SetVelocity(BodyId id, float vx, float vy) = 0;
    virtual void ApplyImpulse(BodyId id, float ix, float iy) = 0;
    virtual float Mass(BodyId id) const = 0;
    /// Advances the world by `dt` seconds. Never calls back into the engine.
    virtual void Step(float dt) = 0;
    /// The contacts that began during the steps since the last call, in the order found.
    virtual std::vector<ContactEvent> TakeEvents() = 0;
    /// Nearest hit of a ray at world z `z` from (x, y) along the unit (dx, dy).
    virtual std::optional<RayResult> RayCast(float x, float y, float z, float dx, float dy,
                                             float maxDistance, bool hitTriggers) const = 0;
    virtual size_t BodyCount() const = 0;
};

/// The Box2D backend, with gravity (gx, gy).
std::unique_ptr<PhysicsWorld> CreateBox2DWorld(float gx, float gy);

}  // namespace pl::engine
