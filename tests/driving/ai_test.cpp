// The opponent driver: the obstacle rays, the random targets of Easy, the nitro seeking of
// Medium and Hard, the turning step and the clamps.
#include <gtest/gtest.h>

#include <cmath>

#include "driving_scene.hpp"
#include "platform/random.hpp"

using driving_test::DrivingScene;
using driving_test::json;
using driving_test::Obstacle;
using driving_test::Pickup;
using driving_test::SceneOptions;
using pl::Vec3;

namespace {

/// A plain solid box that is not an obstacle.
json Wall(const std::string& name, json pos) {
    return {{"name", name},
            {"position", pos},
            {"body", {{"type", "static"}, {"colliders", {driving_test::Box(0.5f, 4, 2)}}}}};
}

// The position is relative to the car, so senders differ only in height and their rays all start
// at the car's own x and z.
json Sender(const char* name, float y = 0.0f) {
    return {{"name", name}, {"position", {0, y, 0}}};
}

/// The opponent's car stands at (0, 0, 5) facing +x; its rays start there.
void ParkOpponentAtOrigin(DrivingScene& s) {
    // The ray tests query the car straight after this, with no frame run in between, so the car is
    // still here when its rays are cast.
    s.opponentCar().transform().SetPosition({0, 0, 5});
}

// Maps a pitch of 0 to 360 onto a signed one, so that climbing counts down through zero: 350
// becomes -10, while 180 stays 180.
float SignedPitch(float p) {
    return p > 180.0f ? p - 360.0f : p;
}

TEST(RayCheck, CountsObstaclesStrictlyBetweenATenthAndTenUnits) {
    // A thin obstacle puts its near face exactly at `face` along the ray.
    constexpr float kHalf = 1.0f / 128;
    struct Case {
        float face;
        bool detected;
    } cases[] = {{10.0f, false}, {0.1f, false}, {9.99f, true}, {0.11f, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE("face at " + std::to_string(c.face));
        SceneOptions o;
        o.raySenders = json::array({Sender("Ray")});
        // The centre lies half a thickness behind the face. As kHalf is a power of two and no sum
        // here crosses one (0.1f + 1/128 stays below 0.125), subtracting it again gives back the
        // same float, which the exact distance comparison below needs.
        o.extra = {Obstacle("Holder", {c.face + kHalf, 0, 5}, {0, 0, 0}, 2 * kHalf, 2)};
        DrivingScene s(o);
        ASSERT_TRUE(s.loaded());
        ParkOpponentAtOrigin(s);
        // Checks the set-up apart from the driver: the reach of 250 is far beyond ten units, so a
        // face at exactly 10 is still hit and measured.
        auto hit = s.scene().physics().Raycast({0, 0, 5}, {1, 0, 0}, 250);
        ASSERT_TRUE(hit);
        ASSERT_EQ(hit->distance, c.face) << "the ray measures the face where it was put";
        EXPECT_EQ(s.opponentCar().IsBlockDetected(0.0f), c.detected);
    }
}

// Wall and obstacle both lie within ten units, so the first case can be false only because the
// nearer hit is no obstacle. In the second, a miss by the first sender must not end the search.
TEST(RayCheck, OnlyTheNearestHitOfEachRayCounts) {
    struct Case {
        const char* what;
        json senders;
        json props;
        bool detected;
    } cases[] = {
        {"a wall in front hides the obstacle",
         json::array({Sender("Ray")}),
         {Wall("Wall", {3, 0, 5}), Obstacle("Holder", {6, 0, 5})},
         false},
        {"a ray passing over is followed by one that hits",
         json::array({Sender("High", 3), Sender("Low", 0)}),
         {Obstacle("Holder", {6, 0, 5})},
         true},
        {"the other lane's obstacle is not seen",
         json::array({Sender("Ray")}),
         {Obstacle("Holder", {6, 0, 0})},
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SceneOptions o;
        o.raySenders = c.senders;
        o.extra = c.props;
        DrivingScene s(o);
        ASSERT_TRUE(s.loaded());
        ParkOpponentAtOrigin(s);
        EXPECT_EQ(s.opponentCar().IsBlockDetected(0.0f), c.detected);
    }
}

TEST(RayCheck, TheAvoidingHeightComesFromTheObstaclesParent) {
    // The target is not a fixed offset from the parent: a parent at 2 sends the car 5 below it, to
    // -3, while parents at 0 and -3 send it 5 above, to 5 and 2.
    struct Case {
        float parentY, target;
    } cases[] = {{2, -3}, {0, 5}, {-3, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE("parent at " + std::to_string(c.parentY));
        SceneOptions o;
        o.raySenders = json::array({Sender("Ray")});
        // The block itself stays on the ray, whatever its parent's height.
        o.extra = {Obstacle("Holder", {6, c.parentY, 5}, {0, -c.parentY, 0})};
        DrivingScene s(o);
        ASSERT_TRUE(s.loaded());
        ParkOpponentAtOrigin(s);
        // This call also stores the avoiding height, so it has to come before newTargetPoint_y is
        // read.
        ASSERT_TRUE(s.opponentCar().IsBlockDetected(0.0f));
        EXPECT_FLOAT_EQ(s.opponentCar().newTargetPoint_y, c.target);
    }
}

TEST(OpponentDriver, EasyDrawsDistanceThenHeightAndTurnsOncePerTarget) {
    SceneOptions o;
    o.aiLevel = "Easy";
    o.minDistance = 2;
    o.maxDistance = 4;
    o.seed = 7;
    DrivingScene s(o);
    ASSERT_TRUE(s.loaded());
    s.Race();
    auto& ai = s.ai();
    pl::Transform& drawer = ai.gameObject().transform();
    const float step = ai.rotationSpeed * DrivingScene::kDt;  // radians per frame

    // The same generator, seeded alike, gives the draws the driver must make, in order.
    pl::Random expected(o.seed);
    bool reached = false;
    Vec3 target{};
    int targets = 0;
    for (int frame = 0; frame < 240; ++frame) {
        SCOPED_TRACE("frame " + std::to_string(frame));
        // Position and heading are taken before the frame runs, because the new target is measured
        // from where the drawer stood when the frame began.
        Vec3 start = drawer.position();
        Vec3 forward = drawer.forward();
        s.Run(1);
        bool turned = Vec3(drawer.forward()) != forward;
        if (reached) {
            if (start.x >= target.x)
                reached = false;  // cleared, no new target yet
            EXPECT_FALSE(turned);
            continue;
        }
        // Distance must be drawn before height, and nothing drawn in frames that keep a target;
        // one draw more or less would shift every later expectation.
        float d = expected.Range(o.minDistance, o.maxDistance);
        float h = expected.Range(-7.0f, 5.0f);
        target = {start.x + d, h, start.z};
        reached = true;
        ++targets;
        EXPECT_EQ(ai.target(), target);
        EXPECT_TRUE(ai.reached());
        // Rounding can push the dot product of two unit vectors just past 1, where acos would
        // return NaN.
        float turn = std::acos(std::clamp(pl::Dot(forward, drawer.forward()), -1.0f, 1.0f));
        EXPECT_LE(turn, step + 1e-4f) << "at most rotationSpeed x frame time radians";
        EXPECT_TRUE(turned);
        EXPECT_EQ(drawer.eulerAngles().y, 90.0f) << "the heading is forced back to the race axis";
    }
    // Keeps the test from passing on a run in which hardly any target was drawn and the checks
    // above were mostly skipped.
    EXPECT_GE(targets, 10);
}

TEST(OpponentDriver, SeeksNitroAheadWithinReach) {
    // The drawer stands at (0, 0, 5); one pickup at `offset` from it.
    struct Case {
        const char* level;
        Vec3 offset;
        bool targeted;
    } cases[] = {
        {"Medium", {3, 4, 0}, true},  // exactly 5 away, drawer below: 1.5 under the pickup
        {"Medium", {5.01f, 0, 0}, false}, {"Medium", {4, 0, 0}, true},  // level with it: 2.0 under
        {"Medium", {3, -4, 0}, true},                                   // drawer above: 2.0 under
        {"Medium", {0, 1, 0}, false},                                   // at the drawer's x
        {"Medium", {-1, 0, 0}, false},                                  // behind
        {"Hard", {9, 12, 0}, true},                                     // exactly 15 away
        {"Hard", {15.01f, 0, 0}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.level) + " pickup at " + std::to_string(c.offset.x) + ", " +
                     std::to_string(c.offset.y));
        SceneOptions o;
        o.aiLevel = c.level;
        Vec3 at = Vec3{0, 0, 5} + c.offset;
        o.extra = {Pickup("Can", "Oppo_Nitro", 15, {at.x, at.y, at.z})};
        DrivingScene s(o);
        ASSERT_TRUE(s.loaded());
        s.Race();
        // One frame only: further ones would carry the drawer forward and bring the pickups placed
        // just out of reach within it.
        s.Run(1);
        EXPECT_EQ(s.ai().reached(), c.targeted);
        // Only a pickup strictly above the drawer gets the smaller gap. With offset (3, 4, 0) the
        // pickup is at (3, 4, 5) and the target at (3, 2.5, 5); a level one counts as not above.
        float under = c.offset.y > 0 ? 1.5f : 2.0f;
        Vec3 expect = c.targeted ? Vec3{at.x, at.y - under, at.z} : Vec3{};
        EXPECT_EQ(s.ai().target(), expect);
    }
}

TEST(OpponentDriver, MediumTurnsEveryFrameWhileAnObstacleIsAhead) {
    SceneOptions o;
    o.seed = 3;
    // The ray runs above the road pieces that the drawer lays ahead of the car.
    o.raySenders = json::array({Sender("Ray", 2)});
    o.extra = {Obstacle("Holder", {3, 0, 5}, {0, 2, 0})};  // 9 units ahead, parent at 0
    DrivingScene s(o);
    ASSERT_TRUE(s.loaded());
    s.Race();
    auto& ai = s.ai();
    pl::Random expected(o.seed);
    float pitch = 0;
    for (int frame = 0; frame < 3; ++frame) {
        float x = ai.gameObject().transform().position().x;
        s.Run(1);
        // A single draw per frame: the height comes from the obstacle's parent at 0, which gives
        // 5, so no random height is taken from the sequence.
        float d = expected.Range(o.minDistance, o.maxDistance);
        EXPECT_EQ(ai.target(), (Vec3{x + d, 5, 5})) << "a fresh distance every frame";
        EXPECT_FALSE(ai.reached()) << "avoiding targets leave the flag alone";
        // The climb starts from pitch 0 and wraps to just under 360, so the raw angle would seem
        // to jump up instead of falling.
        float now = SignedPitch(ai.gameObject().transform().eulerAngles().x);
        EXPECT_LT(now, pitch) << "climbing toward height 5";
        pitch = now;
    }
}

TEST(OpponentDriver, ClampsPitchAndHeight) {
    // Standing still with nothing around, so that only the clamps act.
    struct Case {
        // Pitches of exactly 30 and 330 pass, but beyond them the result lands just inside: 45
        // becomes 29.9 and 300 becomes 330.1, while 180 is left alone. A height past its limit is
        // set to the limit and the pitch levelled, so 5.3 at 350 ends as 5 at 0, whereas 4.99
        // keeps both values.
        float y, pitch, expectY, expectPitch;
    } cases[] = {
        {0, 45, 0, 29.9f}, {0, 300, 0, 330.1f}, {0, 30, 0, 30},           {0, 330, 0, 330},
        {0, 180, 0, 180},  {5.3f, 350, 5, 0},   {4.99f, 350, 4.99f, 350}, {-7.5f, 10, -7, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("y " + std::to_string(c.y) + ", pitch " + std::to_string(c.pitch));
        SceneOptions o;
        o.speeds.opponentMove = 0;
        DrivingScene s(o);
        ASSERT_TRUE(s.loaded());
        s.Race();
        pl::Transform& drawer = s.ai().gameObject().transform();
        // Placed after the race has started and right before the single frame, so the values read
        // below show one pass of the clamps.
        drawer.SetPosition({0, c.y, 5});
        drawer.SetEulerAngles({c.pitch, 90, 0});
        s.Run(1);
        EXPECT_FLOAT_EQ(drawer.position().y, c.expectY);
        EXPECT_FLOAT_EQ(drawer.eulerAngles().x, c.expectPitch);
    }
}

}  // namespace
