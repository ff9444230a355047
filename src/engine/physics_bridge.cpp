/*
 * Keeps the poses of tracked objects and their bodies in agreement, in both directions. Track only
 * registers an object; its body is made by EnsureBody, called from the sync before a step or from
 * a Rigidbody call that needs the body sooner. Gameplay moves mark bodies dirty through
 * NotifyTransform, and Advance repeats one fixed order: objects to bodies, step, bodies to
 * objects, contacts. The flags `bodyCreated` and `bodyDirty` in ObjectData link these stages.
 */
#include "engine/physics_bridge.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

#include "engine/object_data.hpp"
#include "engine/object_store.hpp"
#include "platform/component.hpp"

namespace pl::engine {

namespace {

class PhysicsFacade final : public Physics {
  public:
    PhysicsFacade(PhysicsWorld& world, const ObjectStore& store) : world_(world), store_(store) {}
    // Drops the direction's z and normalises the rest, so (3, 4, 12) becomes (0.6, 0.8) and
    // `maxDistance` is measured in the plane. A direction along z, or a `maxDistance` that is
    // zero, negative or NaN, gives no hit.
    std::optional<RayHit> Raycast(Vec3 origin, Vec3 direction, float maxDistance,
                                  bool hitTriggers) override {
        float len = std::sqrt(direction.x * direction.x + direction.y * direction.y);
        if (len < 1e-9f || !(maxDistance > 0))
            return std::nullopt;
        float dx = direction.x / len, dy = direction.y / len;
        auto r = world_.RayCast(origin.x, origin.y, origin.z, dx, dy, maxDistance, hitTriggers);
        if (!r)
            return std::nullopt;
        GameObject* o = store_.ObjectById(r->user);
        if (!o)
            return std::nullopt;
        return RayHit{o, r->distance, {r->pointX, r->pointY, origin.z}};
    }

  private:
    PhysicsWorld& world_;
    const ObjectStore& store_;
};

}  // namespace

// Below 0.5 the forward leans more than 60 degrees away from z, so its projection is long enough
// to give a heading: (0, 1, 0) yields pi/2. Otherwise the right axis is used, and the identity
// yields 0.
float PlaneAngle(const Quat& q) {
    Vec3 f = q.Rotate({0, 0, 1});
    if (std::fabs(f.z) < 0.5f)
        return std::atan2(f.y, f.x);
    Vec3 r = q.Rotate({1, 0, 0});
    return std::atan2(r.y, r.x);
}

// ---- Rigidbody ---------------------------------------------------------------------------

void RigidbodyImpl::AddImpulse(Vec3 impulse) {
    // Making the body first keeps an impulse given before the first step from being lost. If there
    // is still no body, the call does nothing.
    physics->EnsureBody(*object);
    auto& d = *object->data_;
    if (d.bodyCreated)
        physics->world().ApplyImpulse(d.body, impulse.x, impulse.y);
}
Vec3 RigidbodyImpl::velocity() const {
    physics->EnsureBody(*object);
    auto& d = *object->data_;
    if (!d.bodyCreated)
        return {};
    float vx = 0, vy = 0;
    physics->world().GetVelocity(d.body, vx, vy);
    return {vx, vy, 0};
}
void RigidbodyImpl::SetVelocity(Vec3 v) {
    physics->EnsureBody(*object);
    auto& d = *object->data_;
    if (d.bodyCreated)
        physics->world().SetVelocity(d.body, v.x, v.y);
}
float RigidbodyImpl::mass() const {
    physics->EnsureBody(*object);
    auto& d = *object->data_;
    return d.bodyCreated ? physics->world().Mass(d.body) : 0.0f;
}
// SyncObjectsFromBodies calls this writer instead of turning the object itself.
void RigidbodyImpl::SetPlaneTurnWriter(PlaneTurnWriter writer) {
    object->data_->planeTurn = std::move(writer);
}

// ---- The bridge --------------------------------------------------------------------------

PhysicsBridge::PhysicsBridge(const Content& content, FrameClock& clock, const ObjectStore& store)
    : clock_(clock), store_(store) {
    world_ = CreateBox2DWorld(0.0f, content.gravity());
    // The rate must be positive, or the loop in Advance could not end; 50 steps per second give
    // 0.02 s.
    physicsStep_ = 1.0f / content.physicsRate();
    facade_ = std::make_unique<PhysicsFacade>(*world_, store_);
}

PhysicsBridge::~PhysicsBridge() = default;

// Stores the address of `def`, which must stay valid because each rebuild of the body reads it
// again.
void PhysicsBridge::Track(GameObject& o, const BodyDef& def) {
    ObjectData& d = *o.data_;
    d.bodyDef = &def;
    d.bodyType = def.desc.type;
    d.rigidbody.physics = this;
    d.rigidbody.object = &o;
    bodied_.push_back(&o);
}

void PhysicsBridge::EnsureBody(GameObject& o) {
    ObjectData& d = *o.data_;
    if (!d.bodyDef || d.bodyCreated || o.destroyed_ || !o.activeInHierarchy())
        return;
    const BodyDef& def = *d.bodyDef;
    BodyDesc desc = def.desc;
    Vec3 pos = o.transform_.position();
    Vec3 s = o.transform_.lossyScale();
    desc.x = pos.x;
    desc.y = pos.y;
    desc.angle = PlaneAngle(o.transform_.rotation());
    desc.user = o.id_;
    // A negative scale mirrors the centre but sizes stay positive: with scale (-2, 3), centre x
    // 0.5 becomes -1, half width 0.5 becomes 1 and radius 0.5 becomes 1.5, from the larger factor.
    // `centersZ` and `depths` need an entry for each collider.
    for (size_t i = 0; i < desc.colliders.size(); ++i) {
        ColliderDesc& c = desc.colliders[i];
        c.centerX *= s.x;
        c.centerY *= s.y;
        c.halfWidth *= std::fabs(s.x);
        c.halfHeight *= std::fabs(s.y);
        c.radius *= std::max(std::fabs(s.x), std::fabs(s.y));
        float zc = pos.z + def.centersZ[i] * s.z;
        float half = 0.5f * def.depths[i] * std::fabs(s.z);
        c.zMin = zc - half;
        c.zMax = zc + half;
    }
    d.body = world_->CreateBody(desc);
    d.bodyCreated = true;
    d.bodyDirty = false;
    // The shapes have this scale built in, so a later sync compares against it to tell a move from
    // a rebuild.
    d.bodyScale = s;
    d.bodyZ = pos.z;
}

void PhysicsBridge::DestroyBody(GameObject& o) {
    ObjectData& d = *o.data_;
    if (!d.bodyCreated)
        return;
    world_->DestroyBody(d.body);
    d.bodyCreated = false;
}

// Ignores the moves that SyncObjectsFromBodies makes itself; otherwise each simulated body would
// be teleported before the next step.
void PhysicsBridge::NotifyTransform(GameObject& o) {
    if (syncingFromBodies_)
        return;
    if (o.data_->bodyCreated)
        o.data_->bodyDirty = true;
    for (GameObject* c : o.children_)
        NotifyTransform(*c);
}

void PhysicsBridge::SyncBodiesFromObjects() {
    for (GameObject* o : bodied_) {
        if (o->destroyed_)
            continue;
        ObjectData& d = *o->data_;
        bool shouldExist = o->activeInHierarchy();
        if (d.bodyCreated && !shouldExist) {
            DestroyBody(*o);
        } else if (!d.bodyCreated && shouldExist) {
            EnsureBody(*o);
        } else if (d.bodyCreated && d.bodyDirty) {
            Vec3 s = o->transform_.lossyScale();
            // New scale means new shapes, so the body is made again from its definition, without
            // its old velocity.
            if (!(s == d.bodyScale)) {
                DestroyBody(*o);
                EnsureBody(*o);
            } else {
                Vec3 p = o->transform_.position();
                world_->SetTransform(d.body, p.x, p.y, p.z, PlaneAngle(o->transform_.rotation()));
                d.bodyZ = p.z;
            }
            d.bodyDirty = false;
        }
    }
}

void PhysicsBridge::SyncObjectsFromBodies() {
    syncingFromBodies_ = true;
    for (GameObject* o : bodied_) {
        if (o->destroyed_)
            continue;
        ObjectData& d = *o->data_;
        if (!d.bodyCreated || d.bodyType == BodyType::Static)
            continue;
        BodyState st = world_->GetTransform(d.body);
        Transform& t = o->transform_;
        Vec3 p = t.position();
        t.SetPosition({st.x, st.y, p.z});
        float before = PlaneAngle(t.rotation());
        // PlaneAngle lies within -pi to pi and the difference is not wrapped: going from 3.1 to
        // -3.1 gives about -355 degrees, which as a rotation equals +5.
        float turn = (st.angle - before) * kRadToDeg;
        if (std::fabs(turn) > 1e-6f) {
            if (d.planeTurn) {
                d.planeTurn(*o, st.angle * kRadToDeg, turn);
            } else {
                t.SetRotation(Quat::AngleAxis(turn, {0, 0, 1}) * t.rotation());
            }
        }
    }
    syncingFromBodies_ = false;
}

void PhysicsBridge::DispatchContacts() {
    std::vector<ContactEvent> events = world_->TakeEvents();
    if (events.empty())
        return;
    float saved = clock_.deltaTime;
    // Contact hooks belong to a fixed step, so they see its length as `deltaTime` until the
    // frame's value is restored below.
    clock_.deltaTime = physicsStep_;
    // A hook may destroy either object (a pickup removes itself, a car the obstacle it hit):
    // delivery stops for a pair as soon as one of them is gone.
    auto deliver = [&](GameObject* self, GameObject* other, bool trigger) {
        if (self->destroyed_ || other->destroyed_)
            return;
        // The hooks run over a copy of the list, since one may change the object's components.
        std::vector<Component*> comps;
        for (auto& c : self->components_)
            comps.push_back(c.get());
        for (Component* c : comps) {
            if (self->destroyed_ || other->destroyed_)
                return;
            if (trigger) {
                c->OnTriggerEnter(*other);
            } else {
                c->OnCollisionEnter(*other);
            }
        }
    };
    for (const ContactEvent& e : events) {
        GameObject* a = store_.ObjectById(e.userA);
        GameObject* b = store_.ObjectById(e.userB);
        if (!a || !b)
            continue;
        deliver(a, b, e.trigger);
        deliver(b, a, e.trigger);
    }
    clock_.deltaTime = saved;
}

void PhysicsBridge::Advance(float dt) {
    physicsAccumulator_ += dt;
    while (physicsAccumulator_ + 1e-9 >= physicsStep_) {
        SyncBodiesFromObjects();
        world_->Step(physicsStep_);
        SyncObjectsFromBodies();
        DispatchContacts();
        physicsAccumulator_ -= physicsStep_;
    }
}

// Has to run before destroyed objects are freed, because `bodied_` holds plain pointers to them.
void PhysicsBridge::Compact() {
    std::erase_if(bodied_, [](GameObject* o) { return o->destroyed_; });
}

}  // namespace pl::engine
