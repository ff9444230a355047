// Level selection: the template taken in order from the saved level counter, or at random
// under the LevelCreator once every template has been won.
#include <gtest/gtest.h>

#include <set>

#include "progress/Score.hpp"
#include "race/GameManager.hpp"
#include "race/LevelCreator.hpp"
#include "small_race.hpp"

namespace {

using pitchline::GameManager;
using pitchline::LevelCreator;
using pitchline::Score;
using pitchline::test::Saved;
using pitchline::test::SmallRace;
using pitchline::test::SmallRaceOptions;

// The fixture puts the LevelCreator at (5, 1, 0), so a level parented there without keeping its
// world position would fail here.
void ExpectAtOrigin(pl::GameObject& level) {
    pl::Vec3 p = level.transform().position();
    EXPECT_FLOAT_EQ(p.x, 0);
    EXPECT_FLOAT_EQ(p.y, 0);
    EXPECT_FLOAT_EQ(p.z, 0);
    pl::Vec3 e = level.transform().eulerAngles();
    EXPECT_NEAR(e.x + e.y + e.z, 0, 1e-3);
}

// The expected names fit (count - 1) modulo the three templates, with a non-negative remainder: 8
// gives 7 mod 3 = 1, so Level2, and -1 gives -2 mod 3 = 1, also Level2. Zero stands apart: the
// formula would pick Level3, but it counts as 1. For the lowest int the subtraction does not fit
// in 32 bits.
TEST(LevelCreatorInOrder, TakesTheSavedLevelAtTheTopOfTheScene) {
    struct Case {
        const char* name;
        std::map<std::string, int> store;
        const char* level;
    } cases[] = {
        {"empty store", {}, "Level1"},
        {"LevelCount 0", {{"LevelCount", 0}}, "Level1"},
        {"LevelCount 3", {{"LevelCount", 3}}, "Level3"},
        {"isTwentyComp 0, LevelCount 2", {{"isTwentyComp", 0}, {"LevelCount", 2}}, "Level2"},
        // Saved values from outside the game wrap into the templates there are.
        {"LevelCount 4 of 3", {{"LevelCount", 4}}, "Level1"},
        {"LevelCount 8 of 3", {{"LevelCount", 8}}, "Level2"},
        {"LevelCount -1", {{"LevelCount", -1}}, "Level2"},
        {"LevelCount lowest int", {{"LevelCount", INT32_MIN}}, "Level1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SmallRace r(Saved(c.store));
        ASSERT_TRUE(r.loaded());
        r.Run();
        pl::GameObject* level = r.Get<LevelCreator>().level();
        ASSERT_NE(level, nullptr);
        EXPECT_EQ(level->name(), c.level);
        EXPECT_EQ(level->parent(), nullptr);
        ExpectAtOrigin(*level);
        // Only the game's own rule rewrites the counter: start-up writes 1 over a 0 only.
        auto saved = c.store.find("LevelCount");
        // A missing key counts as 0, so both expect 1 afterwards, while a wrapped count stays as
        // saved: 8 loads Level2 yet remains 8.
        int was = saved == c.store.end() ? 0 : saved->second;
        EXPECT_EQ(r.Stored("LevelCount"), was == 0 ? 1 : was);
    }
}

TEST(LevelCreatorInOrder, TheLevelExistsBeforeProgressAndTheRaceControllerStart) {
    SmallRaceOptions o;
    // With the default of 250 the prize zones would start at 0, which looks the same as a value
    // never set. At 300 the platform, 500 long, spans 50 to 550, and the expected end point lies 5
    // before its far end.
    o.platformX = 300;
    o.store = {{"LevelCount", 2}};
    SmallRace r(o);
    ASSERT_TRUE(r.loaded());
    r.Run();
    // Both read the level's end platform in their own start-ups.
    EXPECT_FLOAT_EQ(r.Get<Score>().prizeZonesStart(), 50);
    EXPECT_FLOAT_EQ(r.Get<GameManager>().final_x_point, 545);
}

TEST(LevelCreatorAtRandom, DrawsFromAllTemplatesUnderItsOwnObject) {
    struct Case {
        int levels;
        size_t distinct;
    } cases[] = {{3, 3}, {1, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.levels) + " templates");
        std::set<std::string> seen;
        // Each scene yields one level, so variety needs a new scene per seed; fixed seeds keep the
        // outcome repeatable.
        for (uint64_t seed = 1; seed <= 24; ++seed) {
            SmallRaceOptions o;
            o.levels = c.levels;
            o.seed = seed;
            // Taken in order, this count would give Level2 for every seed.
            o.store = {{"isTwentyComp", 1}, {"LevelCount", 2}};
            SmallRace r(o);
            ASSERT_TRUE(r.loaded());
            r.Run();
            LevelCreator& creator = r.Get<LevelCreator>();
            pl::GameObject* level = creator.level();
            ASSERT_NE(level, nullptr);
            EXPECT_EQ(level->parent(), &creator.gameObject());
            ExpectAtOrigin(*level);
            seen.insert(level->name());
        }
        EXPECT_EQ(seen.size(), c.distinct);
    }
}

}  // namespace
