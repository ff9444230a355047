// Nitro boosts, obstacle hits and the stall recovery, on both cars. The contact hooks are
// called directly, so that each step happens at a known moment.
#include <gtest/gtest.h>

#include "driving_scene.hpp"
#include "race/RaceRules.hpp"

using driving_test::DrivingScene;
using driving_test::json;
using driving_test::Obstacle;
using driving_test::Pickup;
using driving_test::SceneOptions;

namespace {

constexpr float kFar = 1000.0f;  // props out of reach of any contact

// Puts the point on the road line at z 0, the player's lane, at height 0 unless a test sets its
// own position.
json At(float x, float z = 0.0f) {
    return {x, 0.0f, z};
}

// Speeds belong to the driver component, not to the car, so a test that handles both cars alike
// needs this common form. The rotation units differ: the scene starts the player at 110 and the
// opponent at 1.9 radians per second.
struct DriverSpeeds {
    float move, rotate;
};

// Returns copies, so a value taken before a hook call can still be compared with the driver's
// speeds after it.
DriverSpeeds Speeds(DrivingScene& s, pitchline::Car& car) {
    if (car.isPlayer())
        return {s.player().movementSpeed, s.player().rotationSpeed};
    return {s.ai().movementSpeed, s.ai().rotationSpeed};
}

// Pickup A comes at 0 s and B at 1 s, each with a 5 s boost. B cancels A's end, so the single
// restore falls at 6 s.
TEST(Nitro, TwoOverlappingPickupsStackAndOnlyTheLatestBoostEnds) {
    SceneOptions o;
    o.extra = {Pickup("A", "Nitro", 15, At(kFar)), Pickup("B", "Nitro", 10, At(kFar + 10))};
    DrivingScene s(o);
    ASSERT_TRUE(s.loaded());
    auto& car = s.playerCar();
    auto& pc = s.player();
    // These repeat the scene's default speeds and must change together with them.
    const float M0 = 30, R0 = 110, W0 = 720;

    car.OnTriggerEnter(s.object("A"));
    // The wheels scale by the new speed over the starting speed: 720 * 45 / 30 = 1080.
    float w1 = W0 * ((M0 + 15) / M0);
    EXPECT_FLOAT_EQ(pc.movementSpeed, M0 + 15);
    EXPECT_FLOAT_EQ(pc.rotationSpeed, R0 + 100);
    EXPECT_FLOAT_EQ(car.wheelRotationSpeed, w1);
    EXPECT_TRUE(car.nitroCollected());
    EXPECT_TRUE(s.shown(car, "NitroEffect"));
    EXPECT_TRUE(s.shown(car, "SpeedUpEffect"));
    EXPECT_EQ(s.scene().Find("A"), nullptr) << "the car destroys the pickup it took";

    s.RunFor(1.0);
    car.OnTriggerEnter(s.object("B"));
    EXPECT_FLOAT_EQ(pc.movementSpeed, M0 + 15 + 10);
    EXPECT_FLOAT_EQ(pc.rotationSpeed, R0 + 200);
    // The factor is again taken against the starting speed 30, but multiplies the wheels as
    // already scaled: 1080 * 55 / 30 = 1980. Wheel speed therefore compounds while movement speed
    // only adds up.
    EXPECT_FLOAT_EQ(car.wheelRotationSpeed, w1 * ((M0 + 15 + 10) / M0));
    EXPECT_EQ(car.nitroPickups(), 2);

    // The first boost would have ended 5 s after the first pickup; it was stopped.
    s.RunFor(4.9);
    // The clock stands at 5.9 s, past the end of A's boost and 0.1 s short of B's.
    EXPECT_FLOAT_EQ(pc.movementSpeed, M0 + 25);
    EXPECT_TRUE(car.nitroCollected());

    s.RunFor(0.2);
    // At 6.1 s movement and wheels are back at their starting values, but rotation loses a single
    // 100: 310 - 100 = 210.
    EXPECT_FLOAT_EQ(pc.movementSpeed, M0);
    EXPECT_FLOAT_EQ(pc.rotationSpeed, R0 + 100) << "each overlapping pickup keeps its +100";
    EXPECT_FLOAT_EQ(car.wheelRotationSpeed, W0);
    EXPECT_FALSE(car.nitroCollected());
    EXPECT_FALSE(s.shown(car, "NitroEffect"));
    EXPECT_FALSE(s.shown(car, "SpeedUpEffect"));
}

// The tag decides sound and haptics, whichever car takes the pickup, while the car decides whether
// the streaks show. The four cases cross both so that neither rule can stand in for the other.
TEST(Nitro, EitherCarTakesEitherTagAndOnlyNitroGivesFeedback) {
    struct Case {
        const char* car;
        const char* tag;
        bool feedback;
    } cases[] = {
        {"PlayerCar", "Nitro", true},
        {"PlayerCar", "Oppo_Nitro", false},
        {"OpponentCar", "Nitro", true},
        {"OpponentCar", "Oppo_Nitro", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.car) + " takes " + c.tag);
        SceneOptions o;
        // The hop is read from the rigid body's velocity, and the scene leaves cars without a body
        // by default.
        o.carBodies = true;
        o.extra = {Pickup("P", c.tag, 12, At(kFar))};
        DrivingScene s(o);
        ASSERT_TRUE(s.loaded());
        auto& car = s.car(c.car);
        auto& other = car.isPlayer() ? s.opponentCar() : s.playerCar();
        DriverSpeeds before = Speeds(s, car), otherBefore = Speeds(s, other);
        // Read straight before the hook with no frame in between, so gravity has no part in the
        // difference checked below.
        float vy = car.gameObject().rigidbody()->velocity().y;

        car.OnTriggerEnter(s.object("P"));

        EXPECT_FLOAT_EQ(Speeds(s, car).move, before.move + 12);
        EXPECT_FLOAT_EQ(Speeds(s, car).rotate, before.rotate + 100);
        EXPECT_FLOAT_EQ(Speeds(s, other).move, otherBefore.move) << "the other driver is untouched";
        EXPECT_EQ(car.nitroPickups(), 1);
        // With a frame of 1/60 s the expected gain is 250 / 60, about 4.17.
        EXPECT_NEAR(car.gameObject().rigidbody()->velocity().y - vy, 250.0f * DrivingScene::kDt,
                    1e-3)
            << "the hop: 250 x frame time, with mass 1";
        EXPECT_TRUE(s.shown(car, "NitroEffect"));
        EXPECT_EQ(s.shown(car, "SpeedUpEffect"), car.isPlayer()) << "the streaks are the player's";
        EXPECT_EQ(s.haptics,
                  c.feedback ? std::vector<std::string>{"light"} : std::vector<std::string>{});
        EXPECT_EQ(s.played(),
                  c.feedback ? std::vector<std::string>{"Nitro"} : std::vector<std::string>{});
    }
}

// Two conditions must hold together: at least three pickups and a speed above 50. A pickup of size
// 0 raises the count without changing the speed, so 30 + 5 + 25 + 0 stays at 60, and 30 + 10 + 10
// + 0 lands exactly on the excluded limit.
TEST(Nitro, TheLiftActsFromTheThirdPickupAboveSpeedFifty) {
    // The player's drawer stands at height 2; the car is put at `carY` and placed once.
    struct Case {
        std::vector<float> pickups;
        float carY, expectY;
    } cases[] = {
        {{5, 25}, 2.7f, 2.7f},       // speed 60, but only the second pickup
        {{5, 25, 0}, 2.7f, 3.0f},    // third pickup: lifted to the drawer's height + 1
        {{5, 25, 0}, 2.75f, 2.75f},  // not below the drawer's height + 0.75
        {{10, 10, 0}, 2.7f, 2.7f},   // speed exactly 50
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("pickups " + std::to_string(c.pickups.size()) + ", car at " +
                     std::to_string(c.carY));
        SceneOptions o;
        for (size_t i = 0; i < c.pickups.size(); ++i)
            o.extra.push_back(Pickup("P" + std::to_string(i), "Nitro", c.pickups[i], At(kFar + i)));
        DrivingScene s(o);
        ASSERT_TRUE(s.loaded());
        auto& car = s.playerCar();
        // No frame runs between the pickups and the placing below, so no boost can end and the car
        // stays exactly where it is put.
        for (size_t i = 0; i < c.pickups.size(); ++i)
            car.OnTriggerEnter(s.object("P" + std::to_string(i)));
        pl::GameObject& drawer = s.player().gameObject();
        drawer.transform().SetPosition({0, 2, 0});
        car.transform().SetPosition({-6, c.carY, 0});
        // With the drawer at 2 the threshold is 2.75: a car at 2.7 is raised to 3.0, and one at
        // exactly 2.75 is left alone.
        car.ClampCar_Position_Rotation(&drawer);
        EXPECT_FLOAT_EQ(car.transform().position().y, c.expectY);
    }
}

TEST(Obstacle, AHitDuringABoostCutsItShort) {
    SceneOptions o;
    o.extra = {Pickup("P", "Nitro", 15, At(kFar)), Obstacle("Holder", {kFar + 20, 1, 0})};
    DrivingScene s(o);
    ASSERT_TRUE(s.loaded());
    auto& car = s.playerCar();
    auto& pc = s.player();
    car.OnTriggerEnter(s.object("P"));
    s.RunFor(1.0);
    // Holds 1080 here, 720 * 45 / 30, as the base for the scaling that the hit applies.
    const float boostedWheels = car.wheelRotationSpeed;
    // Driving for a second has moved the car, so it is put at a known point, far from the
    // obstacle, to tell the two effects' positions apart.
    car.transform().SetPosition({-6, 0.5f, 0});

    car.OnCollisionEnter(s.object("HolderBlock"));

    // A hit takes 25 off movement and 100 off rotation, counted from the boosted values and not
    // from the starting ones.
    EXPECT_FLOAT_EQ(pc.movementSpeed, 45 - 25);
    EXPECT_FLOAT_EQ(pc.rotationSpeed, 210 - 100);
    // The divisor is 720 although the wheels turn at 1080, which gives 1080 * 20 / 720 = 30.
    EXPECT_FLOAT_EQ(car.wheelRotationSpeed, boostedWheels * (20.0f / 720.0f));
    EXPECT_TRUE(car.nitroCollected()) << "a cut-short boost stays collected";
    EXPECT_FALSE(s.shown(car, "NitroEffect"));
    EXPECT_FALSE(s.shown(car, "SpeedUpEffect"));
    EXPECT_EQ(s.haptics, (std::vector<std::string>{"light", "selection"}));
    EXPECT_EQ(s.played(), (std::vector<std::string>{"Nitro", "Blocked"}));
    EXPECT_EQ(s.scene().Find("HolderBlock"), nullptr);
    pl::GameObject* fx = s.scene().Find("ObstacleFx");
    pl::GameObject* boom = s.scene().Find("ExplosionFx");
    ASSERT_NE(fx, nullptr);
    ASSERT_NE(boom, nullptr);
    EXPECT_EQ(fx->transform().position(), (pl::Vec3{kFar + 20, 1, 0})) << "at the obstacle";
    EXPECT_EQ(boom->transform().position(), (pl::Vec3{-6, 0.5f, 0})) << "at the car";

    // The boost's end never comes: the speeds stay where the hit left them.
    s.RunFor(6.0);
    // The boost had 4 s left at the hit. Had its end still been pending, these 6 s would have
    // brought the speed back to 30.
    EXPECT_FLOAT_EQ(pc.movementSpeed, 20);
    EXPECT_FLOAT_EQ(pc.rotationSpeed, 110);
    EXPECT_TRUE(car.nitroCollected());
}

TEST(Obstacle, AStallCrawlsAtFiveForTwoSecondsThenRestores) {
    SceneOptions o;
    // Both values equal what a hit takes off, so one hit brings the driver to exactly 0, the state
    // that starts the recovery.
    o.speeds.playerMove = 25;
    o.speeds.playerRotate = 100;
    o.extra = {Obstacle("First", {kFar, 0, 0}), Obstacle("Second", {kFar + 10, 0, 0})};
    DrivingScene s(o);
    ASSERT_TRUE(s.loaded());
    auto& car = s.playerCar();
    auto& pc = s.player();

    car.OnCollisionEnter(s.object("FirstBlock"));
    EXPECT_FLOAT_EQ(pc.movementSpeed, 0);
    EXPECT_FLOAT_EQ(pc.rotationSpeed, 0);
    EXPECT_FLOAT_EQ(car.wheelRotationSpeed, 0) << "scaled by 0 / 720";

    s.Run(1);  // the drawer's frame restarts the recovery routines
    EXPECT_FLOAT_EQ(pc.movementSpeed, 5);
    EXPECT_FLOAT_EQ(pc.rotationSpeed, 5);
    EXPECT_FLOAT_EQ(car.wheelRotationSpeed, 0) << "scaling stopped wheels leaves them stopped";

    // A hit while crawling changes no speed, but still sounds.
    car.OnCollisionEnter(s.object("SecondBlock"));
    // Taking the usual 25 off would give -20, so the crawl speed must be left alone by a hit.
    EXPECT_FLOAT_EQ(pc.movementSpeed, 5);
    EXPECT_FLOAT_EQ(pc.rotationSpeed, 5);
    EXPECT_EQ(s.played(), (std::vector<std::string>{"Blocked", "Blocked"}));

    // The restarts of every frame find the crawl above 0: one stall, one restore.
    s.RunFor(1.9);
    EXPECT_FLOAT_EQ(pc.movementSpeed, 5);
    s.RunFor(0.2);
    EXPECT_FLOAT_EQ(pc.movementSpeed, 25);
    EXPECT_FLOAT_EQ(pc.rotationSpeed, 100);
    // Multiplying stopped wheels can't start them again, so the restore has to set the starting
    // value itself.
    EXPECT_FLOAT_EQ(car.wheelRotationSpeed, 720);
}

// One hit leaves 40 - 25 = 15 and 150 - 100 = 50. Neither is 0, so the recovery does not start,
// and the 3 s run outlasts the 2 s crawl to show that nothing is restored later.
TEST(Obstacle, AHitAboveTheStallLeavesTheDriverSlowWithoutRecovery) {
    // Starting speeds 40 and 150 on both drivers; only the player's car gives feedback.
    for (const char* name : {"PlayerCar", "OpponentCar"}) {
        SCOPED_TRACE(name);
        SceneOptions o;
        o.speeds.playerMove = o.speeds.opponentMove = 40;
        o.speeds.playerRotate = o.speeds.opponentRotate = 150;
        o.extra = {Obstacle("Holder", {kFar, 0, 0})};
        DrivingScene s(o);
        ASSERT_TRUE(s.loaded());
        s.gm().isOpponentCreated = true;  // the opponent's car is placed and polled too
        auto& car = s.car(name);

        car.OnCollisionEnter(s.object("HolderBlock"));
        s.RunFor(3.0);

        EXPECT_FLOAT_EQ(Speeds(s, car).move, 15);
        EXPECT_FLOAT_EQ(Speeds(s, car).rotate, 50);
        EXPECT_FLOAT_EQ(car.wheelRotationSpeed, 720 * (15.0f / 720.0f));
        bool player = car.isPlayer();
        // For obstacles the car decides on feedback, unlike nitro, where the tag does.
        EXPECT_EQ(s.haptics,
                  player ? std::vector<std::string>{"selection"} : std::vector<std::string>{});
        EXPECT_EQ(s.played(),
                  player ? std::vector<std::string>{"Blocked"} : std::vector<std::string>{});
    }
}

}  // namespace

namespace {

using driving_test::Box;

TEST(Stranded, AWedgedCarIsSetBackOnItsRoadBlinkingAndRacesOn) {
    for (const char* name : {"PlayerCar", "OpponentCar"}) {
        SCOPED_TRACE(name);
        SceneOptions o;
        // The slab can hold the car down only if the car has a physics body.
        o.carBodies = true;
        // A slab under both lanes' roads, with room beneath it: a car put under it is stuck.
        o.extra = {{{"name", "Wedge"},
                    {"position", {60, -2.5, 2.5}},
                    {"body", {{"type", "static"}, {"colliders", {Box(200, 1, 10)}}}}}};
        DrivingScene s(o);
        ASSERT_TRUE(s.loaded());
        auto& car = s.car(name);
        const pl::Vec3 at = car.transform().position();
        car.transform().SetPosition({at.x, 1.0f, at.z});  // on its road, not inside it
        s.Race();
        // Taken before any slowing, as the speeds the car must return to at the end.
        const DriverSpeeds start = Speeds(s, car);
        s.RunFor(1.5);
        // The control: the car must not count as stranded while it drives normally, or the later
        // count of 1 would prove nothing.
        ASSERT_EQ(car.SetBackCount(), 0) << "ordinary driving on a flat road";
        const float drawerY =
            (car.isPlayer() ? s.object("PlayerDrawer") : s.object("OpponentDrawer"))
                .transform()
                .position()
                .y;
        pl::Vec3 p = car.transform().position();
        // The slab spans heights -3 to -2 and z -2.5 to 7.5, which covers both lanes. Only the
        // height changes, so the car starts below the slab in its own lane.
        car.transform().SetPosition({p.x, -5.0f, p.z});

        // Stuck under the slab until the rule's time has passed, then set back on the road.
        const double wedgedAt = s.scene().time();
        bool blinked = false;
        double setBackAt = -1;
        // The extra 1.5 s gives the blink time to end, yet stays within the 2 s crawl, so the
        // speed of 5 can still be read after the loop.
        while (s.scene().time() - wedgedAt < pitchline::rules::kStrandedSeconds + 1.5) {
            s.Run(1);
            // Keeps the first frame that shows the set-back. It is recorded before the height
            // check, so that frame is no longer expected to be wedged.
            if (car.SetBackCount() == 1 && setBackAt < 0)
                setBackAt = s.scene().time();
            if (setBackAt < 0) {
                EXPECT_LT(car.transform().position().y, -2.5f) << "still wedged";
            }
            // Sampled every frame, because the chassis is hidden only for moments and is shown
            // again by the end.
            blinked = blinked || !car.gameObject().FindChild("Chassis")->activeSelf();
        }
        ASSERT_GT(setBackAt, 0) << "never set back";
        EXPECT_NEAR(setBackAt - wedgedAt, pitchline::rules::kStrandedSeconds, 0.05);
        EXPECT_TRUE(blinked);
        EXPECT_TRUE(car.gameObject().FindChild("Chassis")->activeSelf()) << "the blink ends shown";
        EXPECT_NEAR(car.transform().position().y, drawerY + 1, 0.3) << "back on its road";
        // The opponent starts at 29, where taking 25 off would leave 4, so 5 is the crawl speed
        // for both cars.
        EXPECT_FLOAT_EQ(Speeds(s, car).move, 5) << "slowed as by a hit";
        if (car.isPlayer()) {
            EXPECT_EQ(s.played(), std::vector<std::string>{"Blocked"});
            EXPECT_EQ(s.haptics, std::vector<std::string>{"selection"});
        }

        // And it races on: its starting speeds again, on its road, moving with its drawer.
        const float x = car.transform().position().x;
        s.RunFor(3.0);
        EXPECT_FLOAT_EQ(Speeds(s, car).move, start.move);
        EXPECT_FLOAT_EQ(Speeds(s, car).rotate, start.rotate);
        EXPECT_NEAR(car.transform().position().y, drawerY + 1, 0.3);
        // Three seconds at crawl speed would cover only 15, less than the 30 or 29 asked for here,
        // so the car must really have sped up again.
        EXPECT_GT(car.transform().position().x, x + start.move);
        EXPECT_EQ(car.SetBackCount(), 1);
    }
}

}  // namespace
