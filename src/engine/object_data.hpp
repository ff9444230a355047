// The engine's own state of a scene object: its body and audio sources, and its label's
// last reported text.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/content.hpp"
#include "engine/physics_world.hpp"
#include "platform/audio.hpp"
#include "platform/physics.hpp"

namespace pl::engine {

class PhysicsBridge;

/// The platform's rigid body of one object: a view of its body in the physics world.
class RigidbodyImpl final : public Rigidbody {
  public:
    void AddImpulse(Vec3 impulse) override;
    Vec3 velocity() const override;
    void SetVelocity(Vec3 v) override;
    float mass() const override;
    void SetPlaneTurnWriter(PlaneTurnWriter writer) override;

    PhysicsBridge* physics = nullptr;
    GameObject* object = nullptr;
};

/// Engine-side state of an object.
struct ObjectData {
    const BodyDef* bodyDef = nullptr;
    bool bodyCreated = false;
    bool bodyDirty = false;  // moved by gameplay since the last step: teleport before the next
    BodyId body = 0;
    BodyType bodyType = BodyType::Static;
    PlaneTurnWriter planeTurn;  // empty: turns about world z
    RigidbodyImpl rigidbody;
    Vec3 bodyScale{1, 1, 1};
    float bodyZ = 0.0f;
    std::vector<std::unique_ptr<AudioSource>> sources;
    std::string reportedText;  // the label's text as last reported to the observer
    bool textDirty = false;
    uint64_t createdSeq = 0;
};

}  // namespace pl::engine
