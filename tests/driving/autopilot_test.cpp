// The headless player bot on a course of its own, laid into the game's first level: it may
// only do what a finger can, and it must get the car past every obstacle.
#include <gtest/gtest.h>

#include <cmath>

#include "app/bots/autopilot.hpp"
#include "driving/PlayerController.hpp"
#include "game_copy.hpp"
#include "race/GameManager.hpp"

namespace {

/// The first level with its own obstacles and pickups in the player's lane replaced by a
/// course: a floor, a ceiling, a gate and a block in the middle, and two pickups.
class AutopilotCourse : public ::testing::Test {
  protected:
    void SetUp() override {
        using driving_test::Block, driving_test::Can;
        game.LayCourse({Block("Floor", 80, -8, 0.5f), Can("CanA", 115, 0),
                        Block("Ceiling", 160, -2, 6.5f), Block("GateLow", 240, -8, -1),
                        Block("GateHigh", 240, 4.5f, 6.5f), Can("CanB", 275, 1),
                        Block("Middle", 310, -2, 0)});
        engine = pl::engine::Engine::Create(game.Write(), pl::test::Registry(), {}, &error);
        ASSERT_NE(engine, nullptr) << error.Message();
    }
    pl::engine::SceneImpl& scene() { return engine->scene(); }
    int InLane(const char* tag) {
        int n = 0;
        for (pl::GameObject* o : scene().FindAllWithTag(tag))
            n += std::fabs(o->transform().position().z) < 1;
        return n;
    }

    driving_test::GameCopy game;
    pl::engine::ContentError error;
    std::unique_ptr<pl::engine::Engine> engine;
    static constexpr float kDt = 1.0f / 60.0f;
    static constexpr float kCourseEnd = 330.0f;
};

float PitchTurn(float before, float after) {
    float d = std::fmod(after - before + 540.0f, 360.0f) - 180.0f;
    return std::fabs(d);
}

TEST_F(AutopilotCourse, DragsLikeAFingerAndClearsEveryObstacle) {
    pl::app::Autopilot bot;
    pl::PointerState pointer;
    auto& pc = *scene().Find<pitchline::PlayerController>();
    auto& gm = *scene().Find<pitchline::GameManager>();
    pl::Transform& drawer = pc.transform();
    int presses = 0, turns = 0;
    float hitAt = -1;
    for (int frame = 0; frame < 60 * 60 && drawer.position().x < kCourseEnd; ++frame) {
        SCOPED_TRACE("frame " + std::to_string(frame) + " at x " +
                     std::to_string(drawer.position().x));
        const pl::PointerState before = pointer;
        const float pitch = drawer.eulerAngles().x, step = pc.rotationSpeed * kDt;
        const bool racing = gm.isGameStarted && !gm.isGameFinished;
        if (racing && hitAt < 0 && InLane("Obstacle") < 5)
            hitAt = drawer.position().x;

        bot.Drive(scene(), pointer);
        const bool down = pointer.pressed, held = pointer.held;
        if (down) {
            EXPECT_FALSE(before.held) << "the finger goes down only when it is up";
            ++presses;
        } else if (before.held && pointer.held) {
            EXPECT_EQ(pointer.position.x, before.position.x) << "a drag is vertical";
        }
        scene().SetPointer(pointer);
        engine->Frame(kDt);
        pointer.pressed = false;

        float turned = PitchTurn(pitch, drawer.eulerAngles().x);
        float y = drawer.position().y;
        if (!racing || y <= -7.0f || y >= 5.0f)
            continue;  // levelled at the height limits
        if (held && !down && turned > 1e-4f) {
            // The boost's end may lower the rate after the drawer's turn in the same frame.
            float after = pc.rotationSpeed * kDt;
            EXPECT_TRUE(std::fabs(turned - step) < 1e-3f || std::fabs(turned - after) < 1e-3f)
                << "turned " << turned << " for a step of " << step;
            ++turns;
        }
        if (down || !held) {
            EXPECT_LT(turned, 1e-4f) << "no turn without a drag";
        }
    }
    EXPECT_GE(drawer.position().x, kCourseEnd) << "the course was driven to its end";
    EXPECT_EQ(hitAt, -1) << "an obstacle was hit with the drawer at x " << hitAt;
    EXPECT_LT(InLane("Nitro"), 2) << "a pickup on the way was taken";
    EXPECT_GE(presses, 1);
    EXPECT_GT(turns, 20);
}

}  // namespace

namespace {

TEST(Autopilot, TheSameRaceGivesTheSameTrace) {
    std::vector<std::string> args = {"--autopilot", "--ai",     "easy", "--seed",
                                     "4",           "--frames", "900",  "--trace-frames"};
    auto first = pl::test::Headless(args), second = pl::test::Headless(args);
    ASSERT_GT(first.size(), 900u);
    EXPECT_EQ(first, second);
}

}  // namespace
