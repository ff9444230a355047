// The bridge between scene objects and the physics world: bodies made, moved and removed as
// their objects are, the fixed-step loop, the write-back of body poses and the delivery of
// contacts to components.
#pragma once

#include <memory>
#include <vector>

#include "engine/content.hpp"
#include "engine/frame_clock.hpp"
#include "engine/physics_world.hpp"
#include "platform/physics.hpp"

namespace pl::engine {

class ObjectStore;

/// The angle of an object in the race plane, radians counter-clockwise: for objects facing
/// along the race axis the heading of their forward, for the others the turn of their right
/// axis. It is the angle their physics body takes.
float PlaneAngle(const Quat& q);

class PhysicsBridge {
  public:
    /// A world with the content's gravity, stepped at its physics rate.
    PhysicsBridge(const Content& content, FrameClock& clock, const ObjectStore& store);
    PhysicsBridge(const PhysicsBridge&) = delete;
    PhysicsBridge& operator=(const PhysicsBridge&) = delete;
    ~PhysicsBridge();

    /// Gives `o` a body of `def`, made once the object is active (at the next step at the
    /// latest).
    void Track(GameObject& o, const BodyDef& def);
    /// Makes the body of `o` now if it should exist and does not yet.
    void EnsureBody(GameObject& o);
    void DestroyBody(GameObject& o);
    /// Gameplay moved `o` (and so its children): their bodies follow before the next step.
    void NotifyTransform(GameObject& o);
    /// Runs the fixed steps that `dt` seconds hold (the rest carries over): each moves the
    /// bodies of moved objects, steps, writes the bodies' poses back and delivers contacts.
    void Advance(float dt);
    /// Drops destroyed objects from the bodies walked every step.
    void Compact();
    /// Removes every body (the world goes first when the scene is torn down).
    void Shutdown() { world_.reset(); }

    PhysicsWorld& world() { return *world_; }
    Physics& facade() { return *facade_; }

  private:
    void SyncBodiesFromObjects();
    void SyncObjectsFromBodies();
    void DispatchContacts();

    FrameClock& clock_;
    const ObjectStore& store_;
    std::unique_ptr<PhysicsWorld> world_;
    std::unique_ptr<Physics> facade_;
    std::vector<GameObject*> bodied_;  // objects with a body, created or pending
    bool syncingFromBodies_ = false;
    float physicsStep_ = 1.0f / 60.0f;
    double physicsAccumulator_ = 0.0;
};

}  // namespace pl::engine
