// The person-like bots on courses of one block or one pickup: each answers the block after a
// reaction time drawn around its profile's from the moment the block comes into its sight,
// the height it passes the block at spreads as its aim error says, it holds the finger still
// after a hit it sees but not after a boost's end, and its mistakes leave the course and the
// opponent as they were.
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
constexpr float kBlockX = 90.0f;   // far enough for the drawer to settle at its cruise height
constexpr int kSeeds = 20;         // races a profile's reaction time is measured over
constexpr int kAimSeeds = 10;      // and its aim
constexpr float kNoMarker = 1.0f;  // an edge marker that announces nothing beyond the view

/// The front of the player's car as the game draws it.
float CarFront(pl::engine::SceneImpl& scene) {
    pl::GameObject* car = scene.FindWithTag("Player");
    pl::GameObject* chassis = car ? car->FindChild("Chassis") : nullptr;
    return chassis ? car->transform().position().x +
                         0.5f * std::fabs(chassis->transform().lossyScale().z)
                   : NAN;
}

/// What one race of a bot along a course showed.
struct Pass {
    double seenAt = -1;          ///< game time the block's near end came into the bot's sight
    double answeredAt = -1;      ///< the first drag after that
    bool draggedBefore = false;  ///< a drag in the half second before the block came into sight
    float heightOver = NAN;      ///< the drawer's height as it passed the block's middle
    float seenFromFront = NAN;   ///< how far the sight reached past the car's front then
    int hesitatingFrames = 0;    ///< frames the finger was held still after a hit
    bool boosted = false;        ///< the drawer ran faster than its start speed at some time
};

/// A profile with every mistake but those kept taken away.
pl::app::BotProfile Only(const pl::app::BotProfile& p, bool reaction, bool aim) {
    pl::app::BotProfile q = p;
    if (!reaction)
        q.reactionSpread = 0;
    if (!aim)
        q.aimError = 0;
    q.misreadShare = 0;
    q.overshootFrames = 0;
    q.dragSpeedSpread = 0;
    q.lapseChance = 0;
    return q;
}

class BotCourse : public ::testing::Test {
  protected:
    /// Lays `course` in the player's lane of the first level.
    void Lay(const std::vector<nlohmann::json>& course) {
        game = std::make_unique<driving_test::GameCopy>();
        game->LayCourse(course);
        file = game->Write();
    }

    /// Races `profile` (none: the perfect autopilot) with `seed` and an edge marker reaching
    /// `markerRange` until the drawer is past `untilX` (or, `toAnswer`, the block is answered).
    Pass Race(const pl::app::BotProfile* profile, uint64_t seed,
              float markerRange = pl::layout::MarkerRange(), float untilX = kBlockX + 5,
              bool toAnswer = false) {
        pl::engine::ContentError error;
        auto engine = pl::engine::Engine::Create(file, pl::test::Registry(), {}, &error);
        EXPECT_NE(engine, nullptr) << error.Message();
        Pass pass;
        if (!engine)
            return pass;
        auto& scene = engine->scene();
        std::unique_ptr<pl::app::HumanSenses> senses;
        if (profile)
            senses = std::make_unique<pl::app::HumanSenses>(*profile, seed, markerRange);
        pl::app::Autopilot bot(senses.get());
        pl::PointerState pointer;
        auto* pc = scene.Find<pitchline::PlayerController>();
        auto& drawer = pc->transform();
        float startSpeed = NAN;
        double lastDrag = -1e9;
        for (int frame = 0;
             frame < 60 * 40 && drawer.position().x < untilX && !(toAnswer && pass.answeredAt >= 0);
             ++frame) {
            const pl::PointerState before = pointer;
            bot.Drive(scene, pointer);
            if (senses && pass.seenAt < 0 && kBlockX - 0.7f <= senses->SeesTo()) {
                pass.seenAt = scene.time();
                pass.draggedBefore = scene.time() - lastDrag < 0.5;
                pass.seenFromFront = senses->SeesTo() - CarFront(scene);
            }
            if (senses && senses->Hesitating())
                ++pass.hesitatingFrames;
            if (before.held && pointer.held && !pointer.pressed &&
                pointer.position.y != before.position.y) {
                lastDrag = scene.time();
                if (pass.seenAt >= 0 && pass.answeredAt < 0)
                    pass.answeredAt = scene.time();
            }
            scene.SetPointer(pointer);
            engine->Frame(kDt);
            pointer.pressed = false;
            if (std::isnan(startSpeed) && scene.Find<pitchline::GameManager>()->isGameStarted)
                startSpeed = pc->movementSpeed;
            pass.boosted = pass.boosted || pc->movementSpeed > startSpeed + 1;
            if (std::isnan(pass.heightOver) && drawer.position().x >= kBlockX)
                pass.heightOver = drawer.position().y;
        }
        return pass;
    }

    std::unique_ptr<driving_test::GameCopy> game;
    std::string file;
};

double Mean(const std::vector<double>& v) {
    double m = 0;
    for (double x : v)
        m += x / v.size();
    return m;
}
double Deviation(const std::vector<double>& v) {
    const double m = Mean(v);
    double square = 0;
    for (double x : v)
        square += (x - m) * (x - m) / (v.size() - 1);
    return std::sqrt(square);
}

TEST_F(BotCourse, EachProfileAnswersAfterItsReactionTimeAndAimsWithItsSpread) {
    Lay({driving_test::Block("Floor", kBlockX, -5, 1.9f)});
    const float perfect = Race(nullptr, 1).heightOver;
    ASSERT_FALSE(std::isnan(perfect));
    for (const char* name : {"novice", "casual", "skilled", "expert"}) {
        SCOPED_TRACE(name);
        const pl::app::BotProfile* documented = pl::app::BotProfileNamed(name);
        ASSERT_NE(documented, nullptr);
        // Each figure alone: a misjudged height or distance also moves when the first drag is
        // needed, and an overshoot moves where the climb ends.
        const pl::app::BotProfile reaction = Only(*documented, true, false);
        const pl::app::BotProfile aim = Only(*documented, false, true);

        // Without the edge marker the block comes into sight at the view's edge, near enough
        // that the climb over it begins as soon as it is taken in.
        std::vector<double> delays;
        for (uint64_t seed = 1; seed <= kSeeds; ++seed) {
            const Pass pass = Race(&reaction, seed, kNoMarker, kBlockX + 5, true);
            ASSERT_GE(pass.seenAt, 0) << "the block came into sight";
            EXPECT_GT(pass.seenFromFront, kNoMarker) << "the view shows road ahead of the car";
            EXPECT_FALSE(pass.draggedBefore) << "the drawer held still before it";
            ASSERT_GE(pass.answeredAt, 0) << "the block was answered";
            delays.push_back(pass.answeredAt - pass.seenAt);
        }
        // Answered in the first frame after the reaction time, or the one after that.
        EXPECT_NEAR(Mean(delays), documented->reactionSeconds + 1.5 * kDt, 0.05);
        EXPECT_GT(Deviation(delays), 0.6 * documented->reactionSpread);
        EXPECT_LT(Deviation(delays), 1.4 * documented->reactionSpread);

        // The aim, with the phone's sight.
        std::vector<double> offsets;
        for (uint64_t seed = 1; seed <= kAimSeeds; ++seed)
            offsets.push_back(Race(&aim, seed).heightOver - perfect);
        EXPECT_GT(Deviation(offsets), 0.6 * documented->aimError);
        EXPECT_LT(Deviation(offsets), 1.4 * documented->aimError);
        EXPECT_LT(std::fabs(Mean(offsets)), documented->aimError) << "no side is favoured";
    }
}

// A hit is known by the car's slow-down after it touched an obstacle; a boost's end slows the
// car as much and is no hit.
TEST_F(BotCourse, HoldsStillAfterAHitButNotAfterABoostEnds) {
    const pl::app::BotProfile* novice = pl::app::BotProfileNamed("novice");
    ASSERT_GT(novice->recoverySeconds, 0);
    struct Case {
        const char* what;
        nlohmann::json thing;
        bool hit;
    };
    const Case cases[] = {
        {"a pickup on the road", driving_test::Can("Can", 60, 1.0f), false},
        {"a wall from floor to ceiling", driving_test::Block("Wall", kBlockX, -9, 9), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Lay({c.thing});
        // Long enough for a boost to have ended.
        const Pass pass = Race(novice, 1, pl::layout::MarkerRange(), 60 + 40 * 5);
        if (c.hit) {
            EXPECT_GE(pass.hesitatingFrames, std::lround(novice->recoverySeconds / kDt) - 1);
        } else {
            EXPECT_TRUE(pass.boosted) << "the pickup was taken";
            EXPECT_EQ(pass.hesitatingFrames, 0);
        }
    }
}

// What a bot misjudges and how its hands move come from its own generator: a race of the
// weakest and one of the strongest on the same seed meet the same opponent on the same course.
TEST(BotSenses, MistakesLeaveTheCourseAndTheOpponentAsTheyWere) {
    std::vector<std::vector<nlohmann::json>> frames;
    driving_test::GameCopy game;
    const std::string file = game.Write();
    for (const char* bot : {"novice", "expert"}) {
        auto trace = pl::test::PlayScript(
            game.dir(), R"({"steps": [{"t": 0.5, "press": "startBtn"}]})",
            {"--bot", bot, "--seed", "7", "--seconds", "20", "--trace-frames", "--content", file});
        frames.push_back(pl::test::Events(trace, "frame"));
    }
    ASSERT_GT(frames[0].size(), 1000u);
    ASSERT_EQ(frames[0].size(), frames[1].size());
    bool playersDiffer = false;
    for (size_t i = 0; i < frames[0].size(); ++i) {
        ASSERT_EQ(frames[0][i]["opponent"], frames[1][i]["opponent"]) << "frame " << i;
        playersDiffer = playersDiffer || frames[0][i]["player"] != frames[1][i]["player"];
    }
    EXPECT_TRUE(playersDiffer) << "the two bots drove differently";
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
            EXPECT_LT(p->reactionSpread, last->reactionSpread) << name;
            EXPECT_LT(p->motionDelay, last->motionDelay) << name;
            EXPECT_LT(p->aimError, last->aimError) << name;
            EXPECT_LT(p->lapseChance, last->lapseChance) << name;
            EXPECT_LE(p->pickupMissChance, last->pickupMissChance) << name;
        }
        // Reaction times drawn stay above the shortest a person has.
        EXPECT_GT(p->reactionSeconds - 3 * p->reactionSpread, 0.1) << name;
        last = p;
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
