// The Box2D backend: lanes, contact events, ray casts, mass and teleports.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "engine/physics_world.hpp"

namespace pl::engine {
namespace {

// Drives the physics backend purely through the PhysicsWorld interface, so what is checked is
// behaviour that callers can see: transforms, velocities, contact events and ray hits. Small
// builders turn sizes and lanes into collider and body descriptions, and each test creates its own
// world from them, so no state passes between tests. Time moves only when a test steps the world,
// and events pile up inside it until they are taken; StepFor does both in a loop. Bodies are told
// apart in events and ray hits by the user number given at creation, not by BodyId.
constexpr float kStep = 1.0f / 60.0f;
constexpr float kGravity = -9.81f;
constexpr float kPlayerLane = 0.0f;
constexpr float kOpponentLane = 5.0f;

// Sizes are half extents, and the centre is an offset from the body's origin, not a world
// position.
ColliderDesc Box(float hw, float hh, float lane, float cx = 0.0f, float cy = 0.0f) {
    ColliderDesc c;
    c.shape = ColliderDesc::Shape::Box;
    c.halfWidth = hw;
    c.halfHeight = hh;
    c.centerX = cx;
    c.centerY = cy;
    c.zMin = lane - 0.5f;
    c.zMax = lane + 0.5f;
    return c;
}

ColliderDesc Circle(float r, float lane, float cx = 0.0f, float cy = 0.0f) {
    // Box is used only to fill in the lane and the centre; the 0.5 half extents are left over and
    // the shape and radius set below take their place.
    ColliderDesc c = Box(0.5f, 0.5f, lane, cx, cy);
    c.shape = ColliderDesc::Shape::Circle;
    c.radius = r;
    return c;
}

ColliderDesc Trigger(ColliderDesc c) {
    c.trigger = true;
    return c;
}

// Mass and angle are left at BodyDesc's defaults; a test that needs others sets them on the result
// before CreateBody.
BodyDesc Body(BodyType type, float x, float y, uint64_t user, std::vector<ColliderDesc> cs) {
    BodyDesc d;
    d.type = type;
    d.x = x;
    d.y = y;
    d.user = user;
    d.colliders = std::move(cs);
    return d;
}

// A wide static slab whose top is at y = 0.
BodyId Ground(PhysicsWorld& w, float lane, uint64_t user, float x = 0.0f) {
    // Centre at -0.5 plus a half height of 0.5 puts the top at 0, so a ball of radius 0.5 rests
    // with its centre at y = 0.5. The slab reaches 20 to each side of x.
    return w.CreateBody(Body(BodyType::Static, x, -0.5f, user, {Box(20.0f, 0.5f, lane)}));
}

BodyId Ball(PhysicsWorld& w, float y, float lane, uint64_t user, float x = 0.0f) {
    return w.CreateBody(Body(BodyType::Dynamic, x, y, user, {Circle(0.5f, lane)}));
}

// Chassis and two wheels: three colliders on one body.
BodyDesc Car(float x, float y, float lane, uint64_t user) {
    // The body's origin lies on the line between the wheel centres, so on ground at y = 0 the car
    // rests at y = 0.3, the wheel radius. The chassis spans y 0.25 to 0.75 above that origin and
    // clears the ground by 0.55 when level.
    BodyDesc d = Body(BodyType::Dynamic, x, y, user,
                      {Box(1.0f, 0.25f, lane, 0.0f, 0.5f), Circle(0.3f, lane, -0.7f, 0.0f),
                       Circle(0.3f, lane, 0.7f, 0.0f)});
    d.mass = 100.0f;
    return d;
}

// Runs whole fixed steps and returns the events of all of them in step order. Events still waiting
// from earlier steps come out with the first batch, so a test that wants only new ones must have
// drained the world before.
std::vector<ContactEvent> StepFor(PhysicsWorld& w, float seconds) {
    std::vector<ContactEvent> all;
    // Adding 0.5 rounds to the nearest step count: 0.05 s gives 3 steps and 1 s gives 60. Plain
    // truncation could lose a step when the float division lands just under a whole number.
    for (int i = 0; i < static_cast<int>(seconds / kStep + 0.5f); ++i) {
        w.Step(kStep);
        for (const ContactEvent& e : w.TakeEvents())
            all.push_back(e);
    }
    return all;
}

// Which body is reported as A and which as B is not part of the contract, so both orders count.
bool Involves(const ContactEvent& e, uint64_t a, uint64_t b) {
    return (e.userA == a && e.userB == b) || (e.userA == b && e.userB == a);
}

TEST(Box2DWorld, CollidersInteractOnlyWithinTheirLane) {
    // The ball is the same in each case; only the slab's lane and trigger flag change. An event
    // and a resting ball are separate expectations because a trigger reports the touch without
    // holding the ball up.
    struct Case {
        const char* name;
        float groundLane;
        bool groundIsTrigger;
        bool expectEvent;
        bool expectResting;
    };
    const Case cases[] = {
        {"same lane collides", kPlayerLane, false, true, true},
        {"other lane passes through", kOpponentLane, false, false, false},
        {"same lane trigger fires and lets through", kPlayerLane, true, true, false},
        {"other lane trigger stays silent", kOpponentLane, true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto w = CreateBox2DWorld(0.0f, kGravity);
        ColliderDesc slab = Box(20.0f, 0.5f, c.groundLane);
        slab.trigger = c.groundIsTrigger;
        w->CreateBody(Body(BodyType::Static, 0.0f, -0.5f, 1, {slab}));
        BodyId ball = Ball(*w, 1.0f, kPlayerLane, 2);

        std::vector<ContactEvent> events = StepFor(*w, 1.0f);
        // Fatal on purpose: events[0] is read below and must exist.
        ASSERT_EQ(events.size(), c.expectEvent ? 1u : 0u);
        if (c.expectEvent) {
            EXPECT_TRUE(Involves(events[0], 1, 2));
            EXPECT_EQ(events[0].trigger, c.groundIsTrigger);
        }
        const float y = w->GetTransform(ball).y;
        if (c.expectResting) {
            EXPECT_NEAR(y, 0.5f, 0.02f);
        } else {
            // With nothing to stop it, the ball falls about 4.9 in one second, from 1 to near
            // -3.9, so -1 leaves a wide margin.
            EXPECT_LT(y, -1.0f);
        }
    }
}

TEST(Box2DWorld, OneEventPerBodyPairAndAFreshOneAfterSeparating) {
    auto w = CreateBox2DWorld(0.0f, kGravity);
    Ground(*w, kPlayerLane, 1);
    BodyId car = w->CreateBody(Car(0.0f, 0.5f, kPlayerLane, 2));

    // Both wheels land, and the chassis too if it tips: still one pair of bodies.
    std::vector<ContactEvent> events = StepFor(*w, 1.0f);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_TRUE(Involves(events[0], 1, 2));
    EXPECT_FALSE(events[0].trigger);

    // Lifted clear, every fixture pair ends; landing again is a new touch.
    w->SetTransform(car, 0.0f, 3.0f, kPlayerLane, 0.0f);
    // Clears any motion left from the landing, so the second fall starts at rest. The wheels then
    // have 2.7 to fall, which takes about 0.74 s and fits well within the 2 s.
    w->SetVelocity(car, 0.0f, 0.0f);
    events = StepFor(*w, 2.0f);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_TRUE(Involves(events[0], 1, 2));
}

TEST(Box2DWorld, EventsWaitForTakeEventsAndAreHandedOverOnce) {
    auto w = CreateBox2DWorld(0.0f, 0.0f);
    // Overlapping from the start: the touches begin in the first step, not at creation.
    w->CreateBody(Body(BodyType::Static, 0.0f, 0.0f, 1, {Trigger(Box(1.0f, 1.0f, kPlayerLane))}));
    // Two overlaps are set up: ball 2 sits inside the trigger, while balls 3 and 4 are 0.9 apart
    // with radii adding up to 1. That makes one trigger event and one solid event.
    Ball(*w, 0.0f, kPlayerLane, 2);
    Ball(*w, 0.0f, kPlayerLane, 3, 10.0f);
    Ball(*w, 0.0f, kPlayerLane, 4, 10.9f);
    EXPECT_TRUE(w->TakeEvents().empty());

    // Two steps before the hand-over: both steps' events come, in the order found.
    w->Step(kStep);
    w->Step(kStep);
    std::vector<ContactEvent> events = w->TakeEvents();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_TRUE(w->TakeEvents().empty());
    // The trigger overlap still lasts here, so this step shows that a continuing touch is not
    // reported again.
    w->Step(kStep);
    EXPECT_TRUE(w->TakeEvents().empty());
}

TEST(Box2DWorld, TriggerEventNamesTheBodyThatOwnsTheTrigger) {
    // The trigger on the moving body and on the still one, so that it is fixture A in one
    // case and B in the other.
    for (bool triggerOnBall : {false, true}) {
        SCOPED_TRACE(triggerOnBall ? "trigger on the ball" : "trigger on the gate");
        auto w = CreateBox2DWorld(0.0f, 0.0f);
        ColliderDesc gate = Box(0.5f, 2.0f, kPlayerLane);
        ColliderDesc ball = Circle(0.5f, kPlayerLane);
        (triggerOnBall ? ball : gate).trigger = true;
        w->CreateBody(Body(BodyType::Static, 3.0f, 0.0f, 10, {gate}));
        BodyId b = w->CreateBody(Body(BodyType::Dynamic, 0.0f, 0.0f, 20, {ball}));
        // No gravity acts, so the ball goes straight along x at 5 and would reach x = 10 in 2 s.
        // It first meets the gate's near face, at 2.5, when its centre is at 2. A solid gate would
        // hold it there, well short of the 5 asked for below.
        w->SetVelocity(b, 5.0f, 0.0f);

        std::vector<ContactEvent> events = StepFor(*w, 2.0f);
        ASSERT_EQ(events.size(), 1u);
        EXPECT_TRUE(Involves(events[0], 10, 20));
        EXPECT_TRUE(events[0].trigger);
        EXPECT_EQ(events[0].triggerUser, triggerOnBall ? 20u : 10u);
        EXPECT_GT(w->GetTransform(b).x, 5.0f);  // went through
    }
}

// Solid and trigger touches between the same two bodies are counted apart. The trigger box reaches
// down to y = -0.5, into the slab, while the circle just rests on its top, so both kinds begin
// almost at once.
TEST(Box2DWorld, ABodyWithATriggerAndASolidColliderGetsOneEventOfEachKind) {
    auto w = CreateBox2DWorld(0.0f, kGravity);
    Ground(*w, kPlayerLane, 1);
    w->CreateBody(Body(BodyType::Dynamic, 0.0f, 0.5f, 2,
                       {Circle(0.5f, kPlayerLane), Trigger(Box(1.0f, 1.0f, kPlayerLane))}));
    std::vector<ContactEvent> events = StepFor(*w, 0.5f);
    ASSERT_EQ(events.size(), 2u);
    // The order of the two events is left open; they only have to be of different kinds.
    EXPECT_NE(events[0].trigger, events[1].trigger);
    for (const ContactEvent& e : events) {
        EXPECT_TRUE(Involves(e, 1, 2));
        if (e.trigger) {
            EXPECT_EQ(e.triggerUser, 2u);
        }
    }
}

TEST(Box2DWorld, TeleportMovesTheBodyAndItsLane) {
    auto w = CreateBox2DWorld(0.0f, kGravity);
    Ground(*w, kPlayerLane, 1);
    Ground(*w, kOpponentLane, 2, 100.0f);
    // Created in the opponent's lane; a teleport to that same z keeps it there.
    BodyId ball = Ball(*w, 0.5f, kOpponentLane, 3, 100.0f);
    // The z argument selects the lane. Passing the lane the ball already has must leave it resting
    // on the opponent's slab, not shift it out of reach.
    w->SetTransform(ball, 100.0f, 0.5f, kOpponentLane, 0.0f);
    StepFor(*w, 0.5f);
    BodyState s = w->GetTransform(ball);
    EXPECT_NEAR(s.x, 100.0f, 1e-4f);
    EXPECT_NEAR(s.y, 0.5f, 0.02f);

    // Over the player's ground but still in the opponent's lane: falls through.
    w->SetTransform(ball, 0.0f, 3.0f, kOpponentLane, 0.5f);
    s = w->GetTransform(ball);
    // The position is compared exactly because a teleport must store what it was given. The angle
    // gets a tolerance because a rotation may be kept as sine and cosine and converted back.
    EXPECT_EQ(s.x, 0.0f);
    EXPECT_EQ(s.y, 3.0f);
    EXPECT_NEAR(s.angle, 0.5f, 1e-6f);
    w->SetVelocity(ball, 0.0f, 0.0f);
    EXPECT_TRUE(StepFor(*w, 1.5f).empty());
    EXPECT_LT(w->GetTransform(ball).y, -1.0f);

    // Changing only z, where the ball already overlaps the player's slab, makes it interact.
    w->SetTransform(ball, 0.0f, 0.45f, kOpponentLane, 0.0f);
    w->SetVelocity(ball, 0.0f, 0.0f);
    StepFor(*w, 0.05f);
    w->SetTransform(ball, 0.0f, 0.45f, kPlayerLane, 0.0f);
    std::vector<ContactEvent> events = StepFor(*w, 0.5f);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_TRUE(Involves(events[0], 1, 3));
    EXPECT_NEAR(w->GetTransform(ball).y, 0.5f, 0.02f);

    // And leaving the lane in place ends the touch: the ball drops.
    w->SetTransform(ball, 0.0f, 0.5f, kOpponentLane, 0.0f);
    StepFor(*w, 1.5f);
    EXPECT_LT(w->GetTransform(ball).y, -1.0f);
}

TEST(Box2DWorld, MovingAPieceAwayFromUnderASleepingBodyLetsItFall) {
    auto w = CreateBox2DWorld(0.0f, kGravity);
    BodyId ground = Ground(*w, kPlayerLane, 1);
    BodyId ball = Ball(*w, 0.5f, kPlayerLane, 2);
    StepFor(*w, 3.0f);  // long enough to fall asleep
    // Box2D does not simulate a sleeping body, so taking away its support must also wake it.
    // Otherwise the ball would stay hanging at y = 0.5.
    w->SetTransform(ground, 100.0f, -0.5f, kPlayerLane, 0.0f);
    StepFor(*w, 1.0f);
    EXPECT_LT(w->GetTransform(ball).y, -1.0f);
}

TEST(Box2DWorld, ATriggerAddsNoWeight) {
    // A ball with a trigger far off to one side: if the trigger weighed anything, the centre
    // of mass would leave the contact point and the ball would roll off.
    auto w = CreateBox2DWorld(0.0f, kGravity);
    Ground(*w, kPlayerLane, 1);
    // The trigger is in the opponent's lane so that it cannot touch the ground and blur the
    // result. At equal density its area of 4 against the circle's 0.785 would pull the centre of
    // mass to about x = 3.3, far from the contact point.
    BodyId ball = w->CreateBody(
        Body(BodyType::Dynamic, 0.0f, 0.5f, 2,
             {Circle(0.5f, kPlayerLane), Trigger(Box(1.0f, 1.0f, kOpponentLane, 4.0f, 2.0f))}));
    StepFor(*w, 2.0f);
    EXPECT_NEAR(w->GetTransform(ball).x, 0.0f, 1e-3f);
    EXPECT_NEAR(w->GetTransform(ball).angle, 0.0f, 1e-3f);
}

// The mass in BodyDesc is the total for the body, however many colliders share it and whatever
// their areas. A body with only a trigger must still get its full mass, although that trigger adds
// no weight of its own.
TEST(Box2DWorld, MassIsTheBodysAndAnImpulseChangesVelocityByImpulseOverMass) {
    struct Case {
        const char* name;
        std::vector<ColliderDesc> colliders;
        float mass;
    };
    const Case cases[] = {
        {"box", {Box(1.0f, 0.5f, 0.0f)}, 3.0f},
        {"circle", {Circle(0.25f, 0.0f)}, 0.5f},
        {"car", Car(0, 0, 0, 0).colliders, 100.0f},
        {"trigger weighs nothing", {Box(1.0f, 1.0f, 0.0f), Trigger(Box(5.0f, 5.0f, 0.0f))}, 2.0f},
        {"only a trigger", {Trigger(Box(1.0f, 1.0f, 0.0f))}, 4.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto w = CreateBox2DWorld(0.0f, 0.0f);
        BodyDesc d = Body(BodyType::Dynamic, 0.0f, 0.0f, 1, c.colliders);
        d.mass = c.mass;
        BodyId id = w->CreateBody(d);
        EXPECT_NEAR(w->Mass(id), c.mass, c.mass * 1e-5f);
        w->ApplyImpulse(id, 6.0f, -3.0f);
        float vx = 0, vy = 0;
        w->GetVelocity(id, vx, vy);
        // The tolerance scales with the measured speed, since the cases differ widely: the circle
        // of mass 0.5 reaches vx = 12, the car of mass 100 only 0.06.
        EXPECT_NEAR(vx, 6.0f / c.mass, 1e-4f * std::fabs(vx));
        EXPECT_NEAR(vy, -3.0f / c.mass, 1e-4f * std::fabs(vy));
        // At the centre of mass: no spin, whatever the colliders' layout.
        w->Step(kStep);
        // The car shows this best. Its chassis sits above the wheels, so its centre of mass is
        // above the body's origin, and an impulse applied at the origin would turn it.
        EXPECT_NEAR(w->GetTransform(id).angle, 0.0f, 1e-6f);
    }
    // Static bodies have no mass and ignore impulses.
    auto w = CreateBox2DWorld(0.0f, 0.0f);
    BodyId ground = Ground(*w, kPlayerLane, 1);
    w->ApplyImpulse(ground, 5.0f, 5.0f);
    // Starting from 1 proves that GetVelocity writes the zeros; with 0 here, a call that left them
    // alone would pass too.
    float vx = 1, vy = 1;
    w->GetVelocity(ground, vx, vy);
    EXPECT_EQ(w->Mass(ground), 0.0f);
    EXPECT_EQ(vx, 0.0f);
    EXPECT_EQ(vy, 0.0f);
}

// A ray sees only the lane its z falls in, skips triggers unless asked for them, and reports the
// closest hit, not the first one the engine happens to visit.
TEST(Box2DWorld, RayCastFindsTheNearestHitItMayHit) {
    auto w = CreateBox2DWorld(0.0f, 0.0f);
    // Along +x from the origin: a trigger at 2..3, a wall at 5..6 (the player's lane), a wall
    // at 8..9, and an opponent-lane wall at 1..1.5.
    w->CreateBody(Body(BodyType::Static, 2.5f, 0.0f, 1, {Trigger(Box(0.5f, 1.0f, kPlayerLane))}));
    w->CreateBody(Body(BodyType::Static, 5.5f, 0.0f, 2, {Box(0.5f, 1.0f, kPlayerLane)}));
    w->CreateBody(Body(BodyType::Static, 8.5f, 0.0f, 3, {Box(0.5f, 1.0f, kPlayerLane)}));
    w->CreateBody(Body(BodyType::Static, 1.25f, 0.0f, 4, {Box(0.25f, 1.0f, kOpponentLane)}));

    struct Case {
        const char* name;
        float z, dx, maxDistance;
        bool hitTriggers;
        // Empty means that no hit is expected; the distance of such a case is never read.
        std::optional<uint64_t> user;
        float distance;
    };
    const Case cases[] = {
        {"nearer wall hides the farther one", kPlayerLane, 1.0f, 20.0f, false, 2, 5.0f},
        {"trigger when asked", kPlayerLane, 1.0f, 20.0f, true, 1, 2.0f},
        {"only what is in the ray's lane", kOpponentLane, 1.0f, 20.0f, true, 4, 1.0f},
        {"nothing within reach", kPlayerLane, 1.0f, 4.5f, false, std::nullopt, 0.0f},
        {"nothing that way", kPlayerLane, -1.0f, 20.0f, true, std::nullopt, 0.0f},
        {"a lane with nothing", 2.5f, 1.0f, 20.0f, true, std::nullopt, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<RayResult> r =
            w->RayCast(0.0f, 0.0f, c.z, c.dx, 0.0f, c.maxDistance, c.hitTriggers);
        ASSERT_EQ(r.has_value(), c.user.has_value());
        if (!r)
            continue;
        EXPECT_EQ(r->user, *c.user);
        EXPECT_NEAR(r->distance, c.distance, 1e-4f);
        // The ray starts at x = 0 and runs along +x, so the hit's x equals its distance.
        EXPECT_NEAR(r->pointX, c.distance, 1e-4f);
        EXPECT_NEAR(r->pointY, 0.0f, 1e-4f);
    }
}

TEST(Box2DWorld, DestroyingABodyInContactKeepsLaterTouchesFresh) {
    auto w = CreateBox2DWorld(0.0f, kGravity);
    BodyId ground = Ground(*w, kPlayerLane, 1);
    BodyId ball = Ball(*w, 0.5f, kPlayerLane, 2);
    ASSERT_EQ(StepFor(*w, 3.0f).size(), 1u);  // long enough for the ball to fall asleep

    // The replacement reuses the destroyed body's slot: its touch must still count as new.
    w->DestroyBody(ground);
    // Created before the next step, so the ball has had no time to fall and touches the new slab
    // at once. If the old pair were still on record, this touch would look like a continuing one
    // and no event would come.
    BodyId again = Ground(*w, kPlayerLane, 5);
    std::vector<ContactEvent> events = StepFor(*w, 0.1f);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_TRUE(Involves(events[0], 2, 5));

    // A sleeping body that loses what it rested on falls.
    StepFor(*w, 3.0f);
    w->DestroyBody(again);
    StepFor(*w, 1.0f);
    EXPECT_LT(w->GetTransform(ball).y, -1.0f);
    // Only the ball is left: both slabs were destroyed, and each must have left the count.
    EXPECT_EQ(w->BodyCount(), 1u);
}

TEST(Box2DWorld, EventsOfABodyDestroyedBeforeTheHandOverAreStillReturned) {
    auto w = CreateBox2DWorld(0.0f, kGravity);
    BodyId ground = Ground(*w, kPlayerLane, 1);
    Ball(*w, 0.5f, kPlayerLane, 2);
    w->Step(kStep);
    // The event already waits in the world at this point. It must still name user 1 afterwards, so
    // it cannot depend on looking the body up at hand-over.
    w->DestroyBody(ground);
    std::vector<ContactEvent> events = w->TakeEvents();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_TRUE(Involves(events[0], 1, 2));
}

TEST(Box2DWorld, StaleAndUnknownIdsNameNothing) {
    auto w = CreateBox2DWorld(0.0f, kGravity);
    BodyId old = Ball(*w, 0.0f, kPlayerLane, 1);
    w->DestroyBody(old);
    BodyId reused = Ball(*w, 7.0f, kPlayerLane, 2);
    // An id must not come back for a later body, or a caller holding the old one would move or
    // destroy the wrong body.
    EXPECT_NE(old, reused);
    // Covers an id that was once valid, zero, one never handed out, and the largest value. Setters
    // must do nothing and getters must return zeros.
    for (BodyId id : {old, BodyId{0}, BodyId{12345}, ~BodyId{0}}) {
        w->DestroyBody(id);
        w->SetTransform(id, 1.0f, 1.0f, 0.0f, 0.0f);
        w->SetVelocity(id, 1.0f, 1.0f);
        w->ApplyImpulse(id, 1.0f, 1.0f);
        EXPECT_EQ(w->Mass(id), 0.0f);
        EXPECT_EQ(w->GetTransform(id).y, 0.0f);
    }
    EXPECT_EQ(w->BodyCount(), 1u);
    // No step has run, so the new ball must be exactly where it was created. A stale SetTransform
    // reaching it would show as y = 1.
    EXPECT_EQ(w->GetTransform(reused).y, 7.0f);
    EXPECT_NEAR(w->Mass(reused), 1.0f, 1e-5f);
}

TEST(Box2DWorld, BadNumbersAreRefusedWithoutHarm) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    auto w = CreateBox2DWorld(0.0f, kGravity);
    // Three of the four colliders have a zero, infinite or NaN size and must be dropped, leaving
    // the circle of radius 0.5. The bad x falls back to 0 while the valid y = 1 is kept.
    BodyDesc d =
        Body(BodyType::Dynamic, nan, 1.0f, 1,
             {Box(0.0f, 1.0f, 0.0f), Circle(inf, 0.0f), Box(nan, 1.0f, 0.0f), Circle(0.5f, 0.0f)});
    d.mass = -2.0f;
    d.angle = inf;
    BodyId id = w->CreateBody(d);
    EXPECT_EQ(w->GetTransform(id).x, 0.0f);
    EXPECT_GT(w->Mass(id), 0.0f);

    // The whole call is refused, not just the bad number: y is 0 here, yet it must still be 1
    // below.
    w->SetTransform(id, nan, 0.0f, 0.0f, 0.0f);
    w->SetVelocity(id, inf, 0.0f);
    w->ApplyImpulse(id, nan, 0.0f);
    // None of these may advance time; under gravity, any real step would move the body off y = 1.
    w->Step(nan);
    w->Step(-1.0f);
    w->Step(0.0f);
    BodyState s = w->GetTransform(id);
    EXPECT_EQ(s.x, 0.0f);
    EXPECT_EQ(s.y, 1.0f);
    // In turn: no direction, no length, and a start that is not a number. The same downward ray
    // with good values does hit, below.
    EXPECT_FALSE(w->RayCast(0.0f, 5.0f, 0.0f, 0.0f, 0.0f, 10.0f, true));
    EXPECT_FALSE(w->RayCast(0.0f, 5.0f, 0.0f, 0.0f, -1.0f, 0.0f, true));
    EXPECT_FALSE(w->RayCast(nan, 5.0f, 0.0f, 0.0f, -1.0f, 10.0f, true));
    // The one good collider is there.
    std::optional<RayResult> r = w->RayCast(0.0f, 5.0f, 0.0f, 0.0f, -1.0f, 10.0f, false);
    ASSERT_TRUE(r);
    // The circle is centred at y = 1, so its top is at 1.5, and a ray going down from 5 meets it
    // after 3.5.
    EXPECT_NEAR(r->distance, 3.5f, 1e-4f);
}

// Two fresh worlds get the same calls in the same order, and every recorded value must agree. Each
// step records seven floats, x, y and angle for both cars plus the event count, so a difference at
// any moment shows, not only one at the end.
TEST(Box2DWorld, SameCallsGiveTheSameResults) {
    auto run = [] {
        auto w = CreateBox2DWorld(0.0f, kGravity);
        Ground(*w, kPlayerLane, 1);
        Ground(*w, kOpponentLane, 2);
        BodyId a = w->CreateBody(Car(0.0f, 2.0f, kPlayerLane, 3));
        BodyId b = w->CreateBody(Car(0.3f, 2.5f, kOpponentLane, 4));
        std::vector<float> trace;
        // The kicks come at different intervals, 20 and 30 steps, to keep both cars moving and
        // landing. Car a gains 1.5 in x and 0.8 in y from each kick, its impulse over its mass of
        // 100.
        for (int i = 0; i < 240; ++i) {
            if (i % 20 == 0)
                w->ApplyImpulse(a, 150.0f, 80.0f);
            if (i % 30 == 0)
                w->ApplyImpulse(b, 120.0f, 200.0f);
            w->Step(kStep);
            for (BodyId id : {a, b}) {
                BodyState s = w->GetTransform(id);
                trace.insert(trace.end(), {s.x, s.y, s.angle});
            }
            trace.push_back(static_cast<float>(w->TakeEvents().size()));
        }
        return trace;
    };
    std::vector<float> first = run(), second = run();
    ASSERT_EQ(first.size(), second.size());
    // Compares bits, so even a difference in the last digit fails.
    EXPECT_EQ(std::memcmp(first.data(), second.data(), first.size() * sizeof(float)), 0);
}

// The road is a row of small static pieces; the game moves the car along it by teleporting
// it 0.5 a step at 60 Hz. The car must ride on top, never sink through a seam.
TEST(Box2DWorld, CarTeleportedAlongARowOfSmallBoxesStaysOnTop) {
    auto w = CreateBox2DWorld(0.0f, kGravity);
    // Pieces are 0.5 wide and 0.5 apart, so their edges just meet and their tops line up at y = 0.
    // The row ends near x = 150, past the car's last position of about 127 after 250 moves of 0.5.
    for (int i = 0; i < 300; ++i) {
        w->CreateBody(Body(BodyType::Static, 0.5f * static_cast<float>(i), -0.25f, 1000 + i,
                           {Box(0.25f, 0.25f, kPlayerLane)}));
    }
    BodyId car = w->CreateBody(Car(2.0f, 0.3f, kPlayerLane, 1));
    StepFor(*w, 1.0f);
    const float restY = w->GetTransform(car).y;
    ASSERT_NEAR(restY, 0.3f, 0.05f);

    float lowest = restY, highest = restY;
    for (int i = 1; i <= 250; ++i) {
        BodyState s = w->GetTransform(car);
        // Only x is changed; y and angle are passed back as read, so any sinking or tilting adds
        // up from step to step and is not reset by the teleport.
        w->SetTransform(car, s.x + 0.5f, s.y, kPlayerLane, s.angle);
        w->Step(kStep);
        w->TakeEvents();
        const float y = w->GetTransform(car).y;
        lowest = std::fmin(lowest, y);
        highest = std::fmax(highest, y);
    }
    RecordProperty("restY", std::to_string(restY));
    RecordProperty("lowestY", std::to_string(lowest));
    RecordProperty("highestY", std::to_string(highest));
    // The bounds are uneven: sinking is held to 0.05, while small hops at the seams may reach 0.3.
    EXPECT_GT(lowest, restY - 0.05f);
    EXPECT_LT(highest, restY + 0.3f);
    EXPECT_NEAR(w->GetTransform(car).angle, 0.0f, 0.1f);
}

}  // namespace
}  // namespace pl::engine
