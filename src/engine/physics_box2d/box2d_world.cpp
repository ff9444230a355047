// The physics backend over Box2D: the race plane is Box2D's x-y plane, and a contact filter
// keeps colliders apart unless their world z intervals (the lanes) overlap.
#include <box2d/box2d.h>

#include <cmath>
#include <mutex>
#include <unordered_map>
#include <utility>

#include "engine/physics_world.hpp"

namespace pl::engine {
namespace {

constexpr int kVelocityIterations = 8;
constexpr int kPositionIterations = 3;

// An id is a slot index in the low bits and the slot's generation in the high bits, so a
// stale id (of a destroyed body whose slot was reused) names nothing. Generations never
// reach 0, so 0 is never a live id.
constexpr uint32_t kIndexBits = 24;
constexpr uint32_t kIndexMask = (1u << kIndexBits) - 1u;
constexpr uint32_t kGenerationMask = 0xffu;
constexpr uint32_t kNoSlot = 0xffffffffu;

struct ZRange {
    float zMin = 0.0f, zMax = 0.0f;
};

struct Slot {
    b2Body* body = nullptr;
    uint64_t user = 0;
    // The z the body had at creation, and its z now: a collider's world interval is its
    // interval at creation moved by (z - zAtCreation).
    float zAtCreation = 0.0f;
    float z = 0.0f;
    // Indexed by the fixture's user data; kept across reuse of the slot so that a new body
    // with no more colliders than the last one allocates nothing.
    std::vector<ZRange> ranges;
    uint32_t generation = 1;
    uint32_t nextFree = kNoSlot;
};

bool Finite(float v) {
    return std::isfinite(v);
}
float FiniteOr(float v, float fallback) {
    return Finite(v) ? v : fallback;
}

class Box2DWorld final : public PhysicsWorld, private b2ContactFilter, private b2ContactListener {
  public:
    Box2DWorld(float gx, float gy) : world_(b2Vec2(FiniteOr(gx, 0.0f), FiniteOr(gy, 0.0f))) {
        world_.SetContactFilter(this);
        world_.SetContactListener(this);
    }

    BodyId CreateBody(const BodyDesc& desc) override {
        const uint32_t index = AcquireSlot();
        if (index > kIndexMask)
            return 0;  // more live bodies than ids can name
        Slot& slot = slots_[index];

        b2BodyDef def;
        def.type = desc.type == BodyType::Dynamic     ? b2_dynamicBody
                   : desc.type == BodyType::Kinematic ? b2_kinematicBody
                                                      : b2_staticBody;
        def.position.Set(FiniteOr(desc.x, 0.0f), FiniteOr(desc.y, 0.0f));
        def.angle = FiniteOr(desc.angle, 0.0f);
        def.linearDamping = std::fmax(FiniteOr(desc.linearDamping, 0.0f), 0.0f);
        def.angularDamping = std::fmax(FiniteOr(desc.angularDamping, 0.0f), 0.0f);
        def.gravityScale = FiniteOr(desc.gravityScale, 1.0f);
        def.fixedRotation = desc.fixedRotation;
        def.bullet = desc.bullet;
        def.userData.pointer = index;
        slot.body = world_.CreateBody(&def);
        slot.user = desc.user;

        // The body's z is not part of its description: take the middle of its colliders' z
        // extent, which is where the engine puts a body whose colliders are centred on it.
        slot.ranges.clear();
        float lo = 0.0f, hi = 0.0f;
        for (const ColliderDesc& c : desc.colliders) {
            if (!AddCollider(slot, c))
                continue;
            const ZRange& r = slot.ranges.back();
            lo = slot.ranges.size() == 1 ? r.zMin : std::fmin(lo, r.zMin);
            hi = slot.ranges.size() == 1 ? r.zMax : std::fmax(hi, r.zMax);
        }
        slot.zAtCreation = slot.z = Finite(lo + hi) ? 0.5f * (lo + hi) : 0.0f;

        if (def.type == b2_dynamicBody)
            SetTotalMass(*slot.body, desc.mass);
        return (slot.generation << kIndexBits) | index;
    }

    void DestroyBody(BodyId id) override {
        Slot* slot = Find(id);
        if (!slot)
            return;
        world_.DestroyBody(slot->body);  // ends its contacts, which keeps the pair counts right
        slot->body = nullptr;
        slot->generation = (slot->generation + 1) & kGenerationMask;
        if (slot->generation == 0)
            slot->generation = 1;
        const uint32_t index = id & kIndexMask;
        slot->nextFree = freeHead_;
        freeHead_ = index;
    }

    void SetTransform(BodyId id, float x, float y, float z, float angle) override {
        Slot* slot = Find(id);
        if (!slot || !Finite(x) || !Finite(y) || !Finite(angle))
            return;
        b2Body& body = *slot->body;
        // Box2D wakes what touched a destroyed body, but not what rested on a moved one: a
        // car asleep on a road piece that is moved away must fall.
        WakeTouching(body);
        if (Finite(z) && z != slot->z) {
            // Refiltering drops contacts that no longer share a lane and makes the broad
            // phase look again for pairs in the new lane, even where x and y stay the same.
            slot->z = z;
            for (b2Fixture* f = body.GetFixtureList(); f; f = f->GetNext())
                f->Refilter();
        }
        body.SetTransform(b2Vec2(x, y), angle);
        body.SetAwake(true);
    }

    BodyState GetTransform(BodyId id) const override {
        const Slot* slot = Find(id);
        if (!slot)
            return {};
        const b2Vec2& p = slot->body->GetPosition();
        return {p.x, p.y, slot->body->GetAngle()};
    }

    void GetVelocity(BodyId id, float& vx, float& vy) const override {
        const Slot* slot = Find(id);
        const b2Vec2 v = slot ? slot->body->GetLinearVelocity() : b2Vec2(0.0f, 0.0f);
        vx = v.x;
        vy = v.y;
    }

    void SetVelocity(BodyId id, float vx, float vy) override {
        Slot* slot = Find(id);
        if (!slot || !Finite(vx) || !Finite(vy))
            return;
        slot->body->SetLinearVelocity(b2Vec2(vx, vy));
        slot->body->SetAwake(true);
    }

    void ApplyImpulse(BodyId id, float ix, float iy) override {
        Slot* slot = Find(id);
        if (!slot || !Finite(ix) || !Finite(iy))
            return;
        slot->body->ApplyLinearImpulseToCenter(b2Vec2(ix, iy), true);
    }

    float Mass(BodyId id) const override {
        const Slot* slot = Find(id);
        return slot ? slot->body->GetMass() : 0.0f;
    }

    void Step(float dt) override {
        if (!Finite(dt) || dt <= 0.0f)
            return;
        world_.Step(dt, kVelocityIterations, kPositionIterations);
    }

    std::vector<ContactEvent> TakeEvents() override { return std::exchange(events_, {}); }

    std::optional<RayResult> RayCast(float x, float y, float z, float dx, float dy,
                                     float maxDistance, bool hitTriggers) const override {
        const float length = std::sqrt(dx * dx + dy * dy);
        if (!Finite(x) || !Finite(y) || !Finite(z) || !Finite(length) || length <= 0.0f ||
            !Finite(maxDistance) || maxDistance <= 0.0f) {
            return std::nullopt;
        }
        const float scale = maxDistance / length;
        const b2Vec2 from(x, y);
        const b2Vec2 to(x + dx * scale, y + dy * scale);
        if (!((to - from).LengthSquared() > 0.0f))
            return std::nullopt;

        Nearest nearest(*this, z, hitTriggers);
        world_.RayCast(&nearest, from, to);
        if (!nearest.hit)
            return std::nullopt;
        return RayResult{nearest.user, nearest.fraction * maxDistance, nearest.point.x,
                         nearest.point.y};
    }

    size_t BodyCount() const override { return static_cast<size_t>(world_.GetBodyCount()); }

  private:
    // Keeps the nearest fixture that the ray may hit; Box2D then only looks nearer.
    struct Nearest final : b2RayCastCallback {
        Nearest(const Box2DWorld& w, float rayZ, bool triggers)
            : world(w), z(rayZ), hitTriggers(triggers) {}

        float ReportFixture(b2Fixture* fixture, const b2Vec2& p, const b2Vec2&, float f) override {
            if (fixture->IsSensor() && !hitTriggers)
                return -1.0f;
            const ZRange r = world.RangeOf(fixture);
            if (!(r.zMin <= z && z <= r.zMax))
                return -1.0f;
            if (!hit || f < fraction) {
                hit = true;
                fraction = f;
                point = p;
                user = world.SlotOf(fixture->GetBody()).user;
            }
            return fraction;
        }

        const Box2DWorld& world;
        float z;
        bool hitTriggers;
        bool hit = false;
        float fraction = 1.0f;
        b2Vec2 point{0.0f, 0.0f};
        uint64_t user = 0;
    };

    uint32_t AcquireSlot() {
        if (freeHead_ != kNoSlot) {
            const uint32_t index = freeHead_;
            freeHead_ = slots_[index].nextFree;
            slots_[index].nextFree = kNoSlot;
            return index;
        }
        if (slots_.size() > kIndexMask)
            return kNoSlot;
        slots_.emplace_back();
        return static_cast<uint32_t>(slots_.size() - 1);
    }

    Slot* Find(BodyId id) {
        const uint32_t index = id & kIndexMask;
        if (index >= slots_.size())
            return nullptr;
        Slot& slot = slots_[index];
        if (!slot.body || slot.generation != (id >> kIndexBits))
            return nullptr;
        return &slot;
    }
    const Slot* Find(BodyId id) const { return const_cast<Box2DWorld*>(this)->Find(id); }

    // Box2D's user data has no const access; these only read it.
    const Slot& SlotOf(b2Body* body) const {
        return slots_[static_cast<size_t>(body->GetUserData().pointer)];
    }

    ZRange RangeOf(b2Fixture* fixture) const {
        const Slot& slot = SlotOf(fixture->GetBody());
        const ZRange& r = slot.ranges[static_cast<size_t>(fixture->GetUserData().pointer)];
        const float shift = slot.z - slot.zAtCreation;
        return {r.zMin + shift, r.zMax + shift};
    }

    // Adds one collider; a degenerate one (no area, or numbers that are not finite) is left
    // out rather than handed to Box2D.
    static bool AddCollider(Slot& slot, const ColliderDesc& c) {
        const float cx = c.centerX, cy = c.centerY;
        if (!Finite(cx) || !Finite(cy))
            return false;
        b2PolygonShape box;
        b2CircleShape circle;
        b2FixtureDef def;
        if (c.shape == ColliderDesc::Shape::Circle) {
            const float r = std::fabs(c.radius);
            if (!Finite(r) || r < b2_linearSlop)
                return false;
            circle.m_radius = r;
            circle.m_p.Set(cx, cy);
            def.shape = &circle;
        } else {
            const float hw = std::fabs(c.halfWidth), hh = std::fabs(c.halfHeight);
            if (!Finite(hw) || !Finite(hh) || hw < b2_linearSlop || hh < b2_linearSlop) {
                return false;
            }
            box.SetAsBox(hw, hh, b2Vec2(cx, cy), 0.0f);
            def.shape = &box;
        }
        ZRange range{c.zMin, c.zMax};
        if (range.zMin > range.zMax)
            std::swap(range.zMin, range.zMax);
        // Trigger volumes weigh nothing; solid colliders share the mass by area (see
        // SetTotalMass).
        def.density = c.trigger ? 0.0f : 1.0f;
        def.isSensor = c.trigger;
        def.friction = std::fmax(FiniteOr(c.friction, 0.0f), 0.0f);
        def.restitution = std::fmax(FiniteOr(c.restitution, 0.0f), 0.0f);
        def.userData.pointer = slot.ranges.size();
        slot.ranges.push_back(range);
        slot.body->CreateFixture(&def);
        return true;
    }

    // Scales the mass that the colliders give at unit density to `mass`, keeping the centre
    // of mass where the shapes put it.
    static void SetTotalMass(b2Body& body, float mass) {
        if (!Finite(mass) || mass <= 0.0f)
            mass = 1.0f;
        b2MassData md;
        body.GetMassData(&md);
        if (md.mass > 0.0f) {
            const float c2 = b2Dot(md.center, md.center);
            const float aboutCenter = md.I - md.mass * c2;
            md.I = aboutCenter * (mass / md.mass) + mass * c2;
        } else {
            md.center.SetZero();
            md.I = 0.0f;
        }
        md.mass = mass;
        body.SetMassData(&md);
    }

    static void WakeTouching(b2Body& body) {
        for (b2ContactEdge* e = body.GetContactList(); e; e = e->next) {
            if (e->contact->IsTouching())
                e->other->SetAwake(true);
        }
    }

    // b2ContactFilter: colliders interact only where their lanes overlap.
    bool ShouldCollide(b2Fixture* a, b2Fixture* b) override {
        const ZRange ra = RangeOf(a), rb = RangeOf(b);
        return ra.zMin <= rb.zMax && rb.zMin <= ra.zMax;
    }

    // A body pair and whether the touch is through a trigger: a body with both a trigger and
    // a solid collider on the same other body gets one trigger and one collision event.
    static uint64_t PairKey(b2Contact* contact, bool trigger) {
        uint64_t a = contact->GetFixtureA()->GetBody()->GetUserData().pointer;
        uint64_t b = contact->GetFixtureB()->GetBody()->GetUserData().pointer;
        if (a > b) {
            std::swap(a, b);
        }
        return (a << 32) | (b << 1) | (trigger ? 1u : 0u);
    }

    // b2ContactListener: called during Step and from DestroyBody; only records.
    void BeginContact(b2Contact* contact) override {
        b2Fixture* fa = contact->GetFixtureA();
        b2Fixture* fb = contact->GetFixtureB();
        const bool trigger = fa->IsSensor() || fb->IsSensor();
        if (++touching_[PairKey(contact, trigger)] != 1)
            return;
        ContactEvent e;
        e.userA = SlotOf(fa->GetBody()).user;
        e.userB = SlotOf(fb->GetBody()).user;
        e.trigger = trigger;
        if (trigger)
            e.triggerUser = fa->IsSensor() ? e.userA : e.userB;
        events_.push_back(e);
    }

    void EndContact(b2Contact* contact) override {
        const bool trigger =
            contact->GetFixtureA()->IsSensor() || contact->GetFixtureB()->IsSensor();
        auto it = touching_.find(PairKey(contact, trigger));
        if (it == touching_.end())
            return;
        if (--it->second == 0)
            touching_.erase(it);
    }

    std::vector<Slot> slots_;
    uint32_t freeHead_ = kNoSlot;
    std::unordered_map<uint64_t, uint32_t> touching_;  // touching fixture pairs per body pair
    std::vector<ContactEvent> events_;
    b2World world_;  // last: destroyed before the filter and listener it points to
};

/// Box2D fills its table of contact kinds, shared by every world of the process, the first
/// time any world makes a contact. Filling it once here, before the first world of ours
/// exists, lets worlds step on several threads at once.
void FillBox2DContactTable() {
    b2World world(b2Vec2(0.0f, 0.0f));
    b2CircleShape circle;
    circle.m_radius = 1.0f;
    b2BodyDef def;
    def.type = b2_dynamicBody;
    world.CreateBody(&def)->CreateFixture(&circle, 1.0f);
    world.CreateBody(&def)->CreateFixture(&circle, 1.0f);
    world.Step(1.0f / 60.0f, 1, 1);
}

}  // namespace

std::unique_ptr<PhysicsWorld> CreateBox2DWorld(float gx, float gy) {
    static std::once_flag contactTableFilled;
    std::call_once(contactTableFilled, FillBox2DContactTable);
    return std::make_unique<Box2DWorld>(gx, gy);
}

}  // namespace pl::engine
