// The person-like bots on a course of one block: each answers the block only after its
// reaction time from the moment it comes within its sight of the car's front, and the height
// it passes the block at spreads as its aim error says.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "app/bots/bots.hpp"
#include "app/headless/headless.hpp"
#include "driving/PlayerController.hpp"
#include "game_copy.hpp"
#include "race/GameManager.hpp"
#include "test_support.hpp"

namespace {

constexpr float kDt = 1.0f / 60.0f;
constexpr float kBlockX = 90.0f;  // far enough for the drawer to settle at its cruise height
constexpr int kSeeds = 10;
constexpr float kPlayerSpeed = 22.0f;  // the scene's drawer speed, units per second
constexpr float kCarTrail = 4.8f;      // the scene's car front trails its drawer by about this
constexpr float kNoticedAhead = 16.0f;

/// The front of the player's car as the game draws it.
float CarFront(pl::engine::SceneImpl& scene) {
    pl::GameObject* car = scene.FindWithTag("Player");
    pl::GameObject* chassis = car ? car->FindChild("Chassis") : nullptr;
    return chassis ? car->transform().position().x +
                         0.5f * std::fabs(chassis->transform().lossyScale().z)
                   : NAN;
}

/// What one race of a bot past the block showed.
struct Pass {
    double seenAt = -1;          ///< game time the block's middle came into the phone's view
    double answeredAt = -1;      ///< the first drag after that
    bool draggedBefore = false;  ///< a drag in the half second before the block came into view
    float heightOver = NAN;      ///< the drawer's height as it passed the block's middle
    float seenFromFront = NAN;   ///< how far the sight reached past the car's front then
};

class BotCourse : public ::testing::Test {
  protected:
    void SetUp() override {
        game.LayCourse({driving_test::Block("Floor", kBlockX, -5, 1.9f)});
        file = game.Write();
    }

    /// Races `profile` (none: the perfect autopilot) with `seed` and `sight` until the block is
    /// passed.
    Pass Race(const pl::app::BotProfile* profile, uint64_t seed,
              float sight = pl::layout::kPhoneSightUnits) {
        pl::engine::ContentError error;
        auto engine = pl::engine::Engine::Create(file, pl::test::Registry(), {}, &error);
        EXPECT_NE(engine, nullptr) << error.Message();
        Pass pass;
        if (!engine)
            return pass;
        auto& scene = engine->scene();
        std::unique_ptr<pl::app::HumanSenses> senses;
        if (profile)
            senses = std::make_unique<pl::app::HumanSenses>(*profile, seed, sight);
        pl::app::Autopilot bot(senses.get());
        pl::PointerState pointer;
        auto& drawer = scene.Find<pitchline::PlayerController>()->transform();
        double lastDrag = -1e9;
        for (int frame = 0; frame < 60 * 30 && drawer.position().x < kBlockX + 5; ++frame) {
            const pl::PointerState before = pointer;
            bot.Drive(scene, pointer);
            if (senses && pass.seenAt < 0 && kBlockX <= senses->SeesTo()) {
                pass.seenAt = scene.time();
                pass.draggedBefore = scene.time() - lastDrag < 0.5;
                pass.seenFromFront = senses->SeesTo() - CarFront(scene);
            }
            if (before.held && pointer.held && !pointer.pressed &&
                pointer.position.y != before.position.y) {
                lastDrag = scene.time();
                if (pass.seenAt >= 0 && pass.answeredAt < 0)
                    pass.answeredAt = scene.time();
            }
            scene.SetPointer(pointer);
            engine->Frame(kDt);
            pointer.pressed = false;
            if (std::isnan(pass.heightOver) && drawer.position().x >= kBlockX)
                pass.heightOver = drawer.position().y;
        }
        return pass;
    }

    driving_test::GameCopy game;
    std::string file;
};

TEST_F(BotCourse, EachProfileAnswersAfterItsReactionTimeAndAimsWithItsSpread) {
    const float perfect = Race(nullptr, 1).heightOver;
    ASSERT_FALSE(std::isnan(perfect));
    for (const char* name : {"novice", "casual", "skilled", "expert"}) {
        SCOPED_TRACE(name);
        const pl::app::BotProfile* documented = pl::app::BotProfileNamed(name);
        ASSERT_NE(documented, nullptr);
        // Each parameter alone: a misjudged height or distance also moves when the first drag
        // is needed, and an overshoot moves where the climb ends.
        pl::app::BotProfile reaction = *documented, aim = *documented;
        reaction.aimError = aim.misreadShare = reaction.misreadShare = 0;
        aim.overshootFrames = reaction.overshootFrames = 0;

        // The block is taken in this far ahead of the drawer, whatever the reaction time, so
        // that the climb over it has to begin at once: the sight reaches that much further.
        const float sight = kPlayerSpeed * documented->reactionSeconds + kNoticedAhead - kCarTrail;
        const Pass pass = Race(&reaction, 1, sight);
        ASSERT_GE(pass.seenAt, 0) << "the block came into sight";
        EXPECT_NEAR(pass.seenFromFront, sight, 1e-3f) << "the sight is measured from the car";
        EXPECT_FALSE(pass.draggedBefore) << "the drawer held still before it";
        ASSERT_GE(pass.answeredAt, 0) << "the block was answered";
        // Noticed in the first frame after the reaction time, answered within two more.
        EXPECT_GE(pass.answeredAt - pass.seenAt, documented->reactionSeconds - 1e-6);
        EXPECT_LE(pass.answeredAt - pass.seenAt,
                  std::ceil(documented->reactionSeconds / kDt) * kDt + 2 * kDt + 1e-6);

        // The aim, with the phone's sight.
        std::vector<float> offsets;
        for (uint64_t seed = 1; seed <= kSeeds; ++seed)
            offsets.push_back(Race(&aim, seed).heightOver - perfect);
        double mean = 0, square = 0;
        for (float o : offsets)
            mean += o / offsets.size();
        for (float o : offsets)
            square += (o - mean) * (o - mean) / (offsets.size() - 1);
        const double spread = std::sqrt(square);
        EXPECT_GT(spread, 0.6 * documented->aimError);
        EXPECT_LT(spread, 1.4 * documented->aimError);
        EXPECT_LT(std::fabs(mean), documented->aimError) << "no side is favoured";
    }
}

// What a bot misjudges of each obstacle and pickup depends on the level, not on what else the
// scene holds: a scene with more objects besides the level (more screens) gives the same race.
TEST(BotSenses, MoreObjectsBesideTheLevelLeaveTheRaceAsItWas) {
    std::vector<std::vector<nlohmann::json>> frames;
    for (int extra : {0, 7}) {
        driving_test::GameCopy game;
        for (int i = 0; i < extra; ++i)
            game.Scene()["objects"].push_back({{"name", "Extra" + std::to_string(i)}});
        const std::string file = game.Write();
        auto trace =
            pl::test::PlayScript(game.dir(), R"({"steps": [{"t": 0.5, "press": "startBtn"}]})",
                                 {"--bot", "novice", "--seed", "7", "--seconds", "40",
                                  "--trace-frames", "--content", file});
        frames.push_back(pl::test::Events(trace, "frame"));
    }
    ASSERT_GT(frames[0].size(), 1000u);
    EXPECT_TRUE(frames[0] == frames[1]) << "the same race with more objects in the scene";
}

TEST(BotProfiles, ComeFromWeakestToStrongestAndUnknownNamesAreRefused) {
    const char* names[] = {"novice", "casual", "skilled", "expert"};
    const pl::app::BotProfile* last = nullptr;
    for (const char* name : names) {
        const pl::app::BotProfile* p = pl::app::BotProfileNamed(name);
        ASSERT_NE(p, nullptr) << name;
        if (last) {
            EXPECT_LT(p->reactionSeconds, last->reactionSeconds) << name;
            EXPECT_LT(p->aimError, last->aimError) << name;
            EXPECT_LE(p->pickupMissChance, last->pickupMissChance) << name;
        }
        last = p;
        EXPECT_EQ(pl::app::HumanSenses(*p, 1).sight(), pl::layout::kPhoneSightUnits)
            << "every profile sees what a phone held upright announces";
    }
    EXPECT_EQ(pl::app::BotProfileNamed("pro"), nullptr);
    pl::app::HeadlessOptions options;
    std::string error;
    EXPECT_TRUE(pl::app::ParseHeadlessOptions({"--bot", "casual"}, options, &error)) << error;
    EXPECT_EQ(options.bot, "casual");
    EXPECT_FALSE(pl::app::ParseHeadlessOptions({"--bot", "pro"}, options, &error));
    EXPECT_EQ(error, "--bot takes novice, casual, skilled or expert");
}

}  // namespace
