// The finish: the decision at the crossing, the end shove, the end-platform latch and the
// settling of a won race.
#include <gtest/gtest.h>

#include "driving/AIController.hpp"
#include "driving/Car.hpp"
#include "driving/PlayerController.hpp"
#include "progress/Score.hpp"
#include "race/GameManager.hpp"
#include "small_race.hpp"

namespace {

using pitchline::Car;
using pitchline::GameManager;
using pitchline::PlayerController;
using pitchline::Score;
using pitchline::test::Saved;
using pitchline::test::SmallRace;
using pitchline::test::SmallRaceOptions;
using Writes = std::vector<std::pair<std::string, int>>;

const char* kTotalLabel = "Canvas/gameScreen/Panel/Icon/total";

/// A small race under way, as the count-down leaves it; Level1 pays 10 diamonds and its
/// prize zones start at 0.
struct Finish : SmallRace {
    // A race that failed to load is left untouched, so each test has to assert loaded() before
    // using the accessors, which dereference without a check.
    explicit Finish(const SmallRaceOptions& o = {}) : SmallRace(o) {
        if (!loaded())
            return;
        // One frame lets the scene's start-up work finish before the race flags are forced; the
        // tests do not wait for the count-down.
        Run();
        gm().isStartTriggered = gm().isGameStarted = true;
        // The game screen must be up beforehand, so that hiding it at the crossing is logged as a
        // change.
        Object("Canvas").FindChild("gameScreen")->SetActive(true);
        // Start-up writes and the screen change just made are dropped, so a test sees only what
        // the finish itself causes.
        log.writes.clear();
        log.shown.clear();
    }
    Car& player() { return *Object("PlayerCar").GetComponent<Car>(); }
    Car& opponent() { return *Object("OpponentCar").GetComponent<Car>(); }
    pl::GameObject& line() { return Object("Finish"); }
    GameManager& gm() { return Get<GameManager>(); }
    /// Puts the player's car still at `at`, after it has touched the end platform.
    void RestPlayerAt(pl::Vec3 at) {
        // The collision handler is called directly, which sets the platform latch without waiting
        // for physics to bring the two together. Zeroing the velocity comes last, to remove the
        // speed left by the finish shove; otherwise the car would still count as moving.
        player().transform().SetPosition(at);
        player().OnCollisionEnter(Object("EndPlatform"));
        player().gameObject().rigidbody()->SetVelocity({0, 0, 0});
    }
};

// Calling the trigger handlers by hand makes the order of crossing exact. The opponent's crossing
// only sets its flag; the player's crossing then decides the loss and ends the race.
TEST(FinishDecision, OpponentFirstThenPlayerIsALoss) {
    Finish f;
    ASSERT_TRUE(f.loaded());
    f.opponent().OnTriggerEnter(f.line());
    EXPECT_TRUE(f.gm().isOpponentWon);
    EXPECT_FALSE(f.gm().isGameFinished) << "the race goes on until the player crosses";
    EXPECT_TRUE(f.log.finished.empty());

    f.player().OnTriggerEnter(f.line());
    GameManager& gm = f.gm();
    EXPECT_TRUE(gm.isPlayerFailed);
    EXPECT_TRUE(gm.isGameFinished);
    EXPECT_FALSE(gm.isPlayerWon);
    EXPECT_EQ(f.log.haptics, std::vector<std::string>{"failure"});
    // A loss is reported at the crossing itself, with score 0, whereas a win is reported only
    // after the car has settled.
    ASSERT_EQ(f.log.finished.size(), 1u);
    EXPECT_FALSE(f.log.finished[0].completed);
    EXPECT_EQ(f.log.finished[0].score, 0.0);
    EXPECT_EQ(f.log.finished[0].label, "UserGameLevelNumber1");
    EXPECT_EQ(f.TextAt("Canvas/failScreen/DiamondObject/failScreenEarned"), "0");
    EXPECT_GT(f.player().gameObject().rigidbody()->velocity().x, 0) << "the player is shoved";

    // Even at rest on the platform, a lost race is never settled as a win.
    f.RestPlayerAt({125, 0, 0});
    // The car now rests at x 125, inside zone 3, with the platform touched. Only the lost result
    // keeps it from being paid like a winner.
    f.RunSeconds(2);
    EXPECT_TRUE(f.Object("failScreen").activeSelf());
    // A further direct request to report must be ignored, even though it passes the opposite
    // result.
    gm.OrvaneFinish(true);
    EXPECT_EQ(f.log.finished.size(), 1u) << "one race-finished report per race";
    EXPECT_EQ(f.log.haptics, std::vector<std::string>{"failure"});
    EXPECT_EQ(f.log.writes, Writes{}) << "nothing credited, no index advanced";
    EXPECT_EQ(f.TextAt(kTotalLabel), "0");
    EXPECT_EQ(f.scene().Find("wonScreen"), nullptr);
    EXPECT_EQ(f.scene().Find("claimBtn"), nullptr);
}

// Both opponent indexes are saved at their last place, so the win also shows them wrapping to 0.
// The level pays 10, which brings the label from 100 to 110.
TEST(FinishDecision, PlayerFirstIsAWinDecidedOnce) {
    Finish f(Saved({{"DiamondCount", 100}, {"OpponentIndex", 191}, {"OppoCarIndex", 1}}));
    ASSERT_TRUE(f.loaded());
    f.player().OnTriggerEnter(f.line());
    GameManager& gm = f.gm();
    EXPECT_TRUE(gm.isPlayerWon);
    EXPECT_TRUE(gm.isGameFinished);
    EXPECT_EQ(f.Get<Score>().currentDiamondCounter, 10);
    EXPECT_EQ(f.TextAt(kTotalLabel), "110");
    // DiamondCount is not among the writes: at the crossing the reward exists only in memory and
    // on the label, and it reaches the store when the race settles.
    EXPECT_EQ(f.log.writes, (Writes{{"OpponentIndex", 0}, {"OppoCarIndex", 0}}));
    EXPECT_EQ(f.log.shown,
              (std::vector<std::pair<std::string, bool>>{{"Canvas/gameScreen", false}}));
    EXPECT_TRUE(f.log.finished.empty()) << "a win is reported once it has settled";

    // Crossing again (a bounce back, a second trigger), or the opponent crossing now,
    // changes nothing of the outcome.
    f.player().OnTriggerEnter(f.line());
    // A late opponent still sets isOpponentWon, so that flag and isPlayerWon can both be true. The
    // result has to be read from isPlayerWon and isPlayerFailed, not from isOpponentWon.
    f.opponent().OnTriggerEnter(f.line());
    EXPECT_EQ(f.Get<Score>().currentDiamondCounter, 10);
    EXPECT_EQ(f.log.writes.size(), 2u);
    EXPECT_TRUE(gm.isOpponentWon);
    EXPECT_TRUE(gm.isPlayerWon);
    EXPECT_FALSE(gm.isPlayerFailed);
    EXPECT_TRUE(f.log.haptics.empty());
}

// The factor is 100 below a speed of 50 and 50 from there on, so 49.9 gives 4990 while 50 gives
// only 2500. Speeds 30 and 60 therefore end with the same push of 3000.
TEST(FinishShove, ScalesWithTheDriversSpeedForBothCars) {
    struct Case {
        float speed;
        float impulsePerSecond;  // speed x factor
    } cases[] = {{49.9f, 4990}, {50, 2500}, {60, 3000}, {30, 3000}, {0, 0}};
    for (bool player : {true, false}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(player ? "player" : "opponent") + " at " +
                         std::to_string(c.speed));
            Finish f;
            ASSERT_TRUE(f.loaded());
            Car& car = player ? f.player() : f.opponent();
            // The shove reads the driver's movementSpeed, not the body's velocity, so each car
            // needs it set on its own controller.
            if (player)
                f.Get<PlayerController>().movementSpeed = c.speed;
            else
                f.Get<pitchline::AIController>().movementSpeed = c.speed;
            pl::Rigidbody* body = car.gameObject().rigidbody();
            float before = body->velocity().x;
            car.OnTriggerEnter(f.line());
            // The push is scaled by the frame time and applied as an impulse, so dividing by the
            // mass gives the change in velocity. Comparing the difference keeps any speed the body
            // already had out of the result.
            float expected = c.impulsePerSecond * f.scene().deltaTime() / body->mass();
            EXPECT_NEAR(body->velocity().x - before, expected, 1e-3f);
            EXPECT_NEAR(body->velocity().y, 0, 1e-6f);
        }
    }
}

// An object can carry the platform's name and still be an obstacle; the obstacle rule has to win,
// or hitting one on the road would count as having landed.
TEST(FinishPlatform, LatchesOnTheNameUnlessTheObjectIsAnObstacle) {
    Finish f;
    ASSERT_TRUE(f.loaded());
    const pl::Template* decoy = f.scene().content().FindTemplate("ObstacleNamedEndPlatform");
    ASSERT_NE(decoy, nullptr);
    pl::GameObject* obstacle = f.scene().Instantiate(*decoy, {40, 0, 0}, pl::Quat::Identity());
    f.player().OnCollisionEnter(*obstacle);
    EXPECT_FALSE(f.player().isGrounded);
    EXPECT_TRUE(obstacle->destroyed()) << "treated as an obstacle";

    for (Car* car : {&f.player(), &f.opponent()}) {
        car->OnCollisionEnter(f.Object("EndPlatform"));
        EXPECT_TRUE(car->isGrounded);
        // Touching something else afterwards must not undo the latch, since a car may bounce
        // before it comes to rest.
        car->OnCollisionEnter(f.Object("Finish"));
        EXPECT_TRUE(car->isGrounded) << "nothing clears it";
    }
}

// Each case breaks one condition and leaves the others met. The speed must be strictly below 0.01:
// exactly 0.01 is refused here, while the next test settles at 0.005.
TEST(FinishSettle, WaitsForEveryConditionAndSettlesOnce) {
    struct Blocked {
        const char* name;
        bool won;
        bool grounded;
        float speed;
    } blocked[] = {
        {"still rolling", true, true, 0.02f},
        {"at exactly the rest threshold", true, true, 0.01f},
        {"never touched the platform", true, false, 0.0f},
        {"race not finished", false, true, 0.0f},
    };
    for (const Blocked& b : blocked) {
        SCOPED_TRACE(b.name);
        Finish f;
        ASSERT_TRUE(f.loaded());
        if (b.won)
            f.player().OnTriggerEnter(f.line());
        // Height 3 is well above the platform's top at -8, so the rescue of a car that has dropped
        // below the surface cannot settle the race instead.
        f.player().transform().SetPosition({125, 3, 0});
        f.player().isGrounded = b.grounded;
        for (int i = 0; i < 30; ++i) {
            // The speed is set again before every frame, because a simulated step could otherwise
            // slow the car past the threshold and settle a case meant to stay blocked.
            f.player().gameObject().rigidbody()->SetVelocity({b.speed, 0, 0});
            f.Run();
        }
        EXPECT_FALSE(f.Get<PlayerController>().resultCalculated());
        EXPECT_TRUE(f.log.haptics.empty());
        EXPECT_TRUE(f.log.finished.empty());
    }
}

// Follows one win from rest to the next race. At x 125 the car is in zone 3 and the report scores
// 30; at x -20 there is no zone, so the multiplier stays 1 and the score is 10.
TEST(FinishSettle, SetsTheMultiplierReportsOpensTheWonScreenAndAdvances) {
    struct Case {
        float x;
        int multiplier;
        bool claimable;
    } cases[] = {
        {125, 3, true},
        // Bounced off the platform and came to rest before it: settled there, no zone.
        {-20, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("at rest at x " + std::to_string(c.x));
        Finish f(Saved({{"DiamondCount", 100}, {"UI_LevelCount", 4}}));
        ASSERT_TRUE(f.loaded());
        f.player().OnTriggerEnter(f.line());
        // Removes the opponent index writes made at the crossing, leaving the list below to the
        // settling alone.
        f.log.writes.clear();
        f.RestPlayerAt({c.x, 3, 0});
        // Slow enough to count as rest but not zero, so the later check for a velocity of 0 proves
        // that settling stops the car.
        f.player().gameObject().rigidbody()->SetVelocity({0.005f, 0, 0});
        f.Run();

        EXPECT_TRUE(f.Get<PlayerController>().resultCalculated());
        EXPECT_EQ(f.log.haptics, std::vector<std::string>{"success"});
        EXPECT_EQ(f.log.sounds, std::vector<std::string>{"Success"});
        EXPECT_EQ(f.player().gameObject().rigidbody()->velocity().x, 0);
        EXPECT_EQ(f.Get<Score>().prizeMultiplier, c.multiplier);
        ASSERT_EQ(f.log.finished.size(), 1u);
        EXPECT_TRUE(f.log.finished[0].completed);
        EXPECT_EQ(f.log.finished[0].score, 10.0 * c.multiplier);
        EXPECT_EQ(f.log.finished[0].label, "UserGameLevelNumber4") << "the level just raced";
        // DiamondCount appears twice: once when the total is saved, and again as the last write of
        // the level advance. Both hold the plain 110, because the multiplier is applied only by
        // the claim.
        EXPECT_EQ(f.log.writes, (Writes{{"DiamondCount", 110},
                                        {"LevelCount", 2},
                                        {"UI_LevelCount", 5},
                                        {"MaterialCount", 1},
                                        {"GradientCount", 2},
                                        {"DiamondCount", 110}}));
        std::vector<pl::GameObject*> confetti = f.scene().FindAllWithTag("Confetti");
        ASSERT_EQ(confetti.size(), 2u);
        // The two bursts stand 2.5 to either side of the car and 2.5 above its height of 3. The
        // comparison relies on the tag search returning the left one first.
        const pl::Vec3 at[] = {{c.x - 2.5f, 5.5f, -5}, {c.x + 2.5f, 5.5f, -5}};
        const float yaw[] = {45, 135};
        for (int i = 0; i < 2; ++i) {
            pl::Vec3 p = confetti[static_cast<size_t>(i)]->transform().position();
            EXPECT_NEAR(p.x, at[i].x, 1e-3);
            EXPECT_NEAR(p.y, at[i].y, 1e-3);
            EXPECT_NEAR(p.z, at[i].z, 1e-3);
            EXPECT_NEAR(confetti[static_cast<size_t>(i)]->transform().eulerAngles().y, yaw[i],
                        1e-2);
        }

        // With 60 frames to the second, the screen is due on the 120th frame after settling;
        // stopping one short shows that it does not open early.
        f.Run(119);
        EXPECT_EQ(f.scene().Find("wonScreen"), nullptr);
        f.Run();
        EXPECT_NE(f.scene().Find("wonScreen"), nullptr) << "two seconds after settling";
        // The won screen first shows the reward without the multiplier; the claim is what raises
        // it.
        EXPECT_EQ(f.TextAt("Canvas/wonScreen/DiamondObject/wonScreenEarned"), "10");

        // Never again, however long the car stays at rest.
        f.RestPlayerAt({c.x, 3, 0});
        f.RunSeconds(1);
        EXPECT_EQ(f.log.haptics.size(), 1u);
        EXPECT_EQ(f.log.finished.size(), 1u);

        // With a zone the claim control is up; without one, the won screen's own replay
        // control still lets the player go on.
        EXPECT_EQ(f.scene().Press("claimBtn"), c.claimable);
        // After a claim in zone 3 the store holds 100 + 30. Without a zone the press is refused,
        // and the 110 saved at settling already matches the same formula.
        EXPECT_EQ(f.Stored("DiamondCount"), 100 + 10 * c.multiplier);
        ASSERT_TRUE(f.scene().Press("wonScreenReplay"));
        f.Run(2);
        // The replay starts a new race, whose controller must be able to settle again.
        EXPECT_FALSE(f.Get<PlayerController>().resultCalculated());
        // The 2 matches the LevelCount just written; UI_LevelCount stands at 5 by now.
        EXPECT_EQ(f.log.started.back(), "UserGameLevelNumber2");
    }
}

// Each car is put in the middle of a zone: x 130 lies in 100 to 150, so it goes to 125 with
// multiplier 3, and 337 goes to 325 with 7. A car at -12 is before the first zone and is moved
// forward to 25. The latch is not required here, as two of the cases never touched the platform.
TEST(FinishSettle, AWonCarThatLeftThePlatformIsSetDownInTheZoneUnderWhereItLeft) {
    // The platform's top is at y -8 and its zones start at x 0, 50 units each.
    struct Case {
        const char* name;
        bool landed;     // it had touched the platform before
        pl::Vec3 at, v;  // where it is and how it moves when it is seen below the surface
        float zoneMiddle;
        int multiplier;
    } cases[] = {
        {"dropped below the surface after landing", true, {130, -9.5f, 0}, {4, -3, 0}, 125, 3},
        {"launched over the platform, never on it", false, {337, -30, 0}, {20, -40, 0}, 325, 7},
        {"fell short of the platform", false, {-12, -15, 0}, {2, -20, 0}, 25, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Finish f;
        ASSERT_TRUE(f.loaded());
        f.player().OnTriggerEnter(f.line());
        f.player().isGrounded = c.landed;
        // Just above the surface it is not yet given up on: it may still come down there.
        f.player().transform().SetPosition({c.at.x, -8.5f, 0});
        f.player().gameObject().rigidbody()->SetVelocity(c.v);
        // Update is called directly and not through a frame, so no physics step can move the car
        // away from the position and speed just set.
        f.Get<PlayerController>().Update();
        EXPECT_FALSE(f.Get<PlayerController>().resultCalculated());

        f.player().transform().SetPosition(c.at);
        f.player().gameObject().rigidbody()->SetVelocity(c.v);
        f.Get<PlayerController>().Update();
        ASSERT_TRUE(f.Get<PlayerController>().resultCalculated());
        const pl::Vec3 p = f.player().transform().position();
        EXPECT_EQ(p.x, c.zoneMiddle);
        EXPECT_GT(p.y, -8.0f) << "on the platform";
        EXPECT_EQ(f.player().gameObject().rigidbody()->velocity().x, 0);
        EXPECT_EQ(f.Get<Score>().prizeMultiplier, c.multiplier);
        ASSERT_EQ(f.log.finished.size(), 1u);
        EXPECT_TRUE(f.log.finished[0].completed);
        EXPECT_EQ(f.log.finished[0].score, 10.0 * c.multiplier);
        EXPECT_EQ(f.log.haptics, std::vector<std::string>{"success"});

        // A little over the two seconds the won screen waits, so rounding of the frame count
        // cannot matter.
        f.RunSeconds(2.1);
        EXPECT_NE(f.scene().Find("wonScreen"), nullptr);
        EXPECT_TRUE(f.scene().Press("claimBtn"));
        // The store started without diamonds, so it holds just the claimed reward: 30, 70 or 10.
        EXPECT_EQ(f.Stored("DiamondCount"), 10 * c.multiplier);
    }
}

// The opponent is removed by height alone, with a margin below the lowest surface: at -10 it is
// already under the platform's bottom but stays active, and at -15 it is switched off.
TEST(FinishSettle, TheReleasedOpponentIsTakenOutOnceBelowEverythingItCouldLandOn) {
    Finish f;
    ASSERT_TRUE(f.loaded());
    f.player().OnTriggerEnter(f.line());
    // The road floor is at -7 and the platform's bottom at -9: the car may still land above
    // that, and is out of the world well below it.
    f.gm().isOpponentCreated = true;
    // The reference is taken once and kept, so the object can still be examined after it has been
    // switched off.
    pl::GameObject& car = f.opponent().gameObject();
    car.transform().SetPosition({200, -10, 5});
    f.Run();
    EXPECT_TRUE(car.activeSelf());
    car.transform().SetPosition({200, -15, 5});
    f.Run();
    EXPECT_FALSE(car.activeSelf());
    f.Run(5);
    // The height is exactly the one set above: neither the frame that removed the car nor the five
    // after it moved it.
    EXPECT_EQ(car.transform().position().y, -15.0f) << "it no longer falls";
}

}  // namespace
