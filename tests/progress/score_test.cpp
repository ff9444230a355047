// Saved progress on a small race: start-up defaults, the level and theme advance with its
// write order, the opponent rotation, the prize zones and the claim.
#include <gtest/gtest.h>

#include "progress/Score.hpp"
#include "small_race.hpp"

namespace {

using pitchline::Score;
using pitchline::test::Saved;
using pitchline::test::SmallRace;
using pitchline::test::SmallRaceOptions;
using Writes = std::vector<std::pair<std::string, int>>;

const char* kTotalLabel = "Canvas/gameScreen/Panel/Icon/total";
const char* kWonEarned = "Canvas/wonScreen/DiamondObject/wonScreenEarned";

// The store is filled before the scene loads and the log is attached after it, so the writes
// compared here are those of the first frame.
TEST(ScoreStartUp, LoadsTheSavedCountersAndWritesOnlyTheLevelDefaults) {
    struct Case {
        const char* name;
        std::map<std::string, int> store;
        std::vector<int> counters;  // level, UI level, sum, material, gradient, name, car
        Writes writes;
        const char* total;
    } cases[] = {
        {"empty store", {}, {1, 1, 0, 0, 0, 0, 0}, {{"LevelCount", 1}, {"UI_LevelCount", 1}}, "0"},
        {"saved progress",
         {{"LevelCount", 2},
          {"UI_LevelCount", 9},
          {"DiamondCount", 70},
          {"MaterialCount", 1},
          {"GradientCount", 2},
          {"OpponentIndex", 5},
          {"OppoCarIndex", 1}},
         {2, 9, 70, 1, 2, 5, 1},
         {},
         "70"},
        // Values from outside the game are loaded unchecked; their readers wrap them.
        {"out of range",
         {{"LevelCount", -4}, {"UI_LevelCount", 3}, {"OpponentIndex", 900}, {"OppoCarIndex", -2}},
         {-4, 3, 0, 0, 0, 900, -2},
         {},
         "0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh race for each case keeps one case's store and log out of the next.
        SmallRace r(Saved(c.store));
        // A failed load ends the whole test, not just this case: the calls below need a live
        // engine.
        ASSERT_TRUE(r.loaded());
        r.Run();
        Score& s = r.Get<Score>();
        // The order must match the one given at Case::counters, since the two lists are compared
        // position by position.
        EXPECT_EQ((std::vector<int>{s.levelCounter, s.UI_levelCounter, s.sumDiamondCounter,
                                    s.levelMaterialCounter, s.cameraGradientCounter,
                                    s.opponentNameIndex, s.opponentCarIndex}),
                  c.counters);
        EXPECT_EQ(s.currentDiamondCounter, 0);
        EXPECT_EQ(s.prizeMultiplier, 1);
        // Compares keys, values and order, so an extra write fails too. A saved level of -4 counts
        // as present and is not replaced by the default 1.
        EXPECT_EQ(r.log.writes, c.writes);
        EXPECT_EQ(r.TextAt(kTotalLabel), c.total);
        EXPECT_EQ(r.TextAt("Canvas/gameScreen/Panel/decoy"), "");
    }
}

// The race has three level templates. Level and material move by one and the gradient by two, and
// going past the end gives 0: level 3 is saved as 0, right after isTwentyComp is set to 1.
TEST(ScoreLevelAdvance, WritesInOrderAndWrapsAtTheLastTemplate) {
    struct Case {
        const char* name;
        std::map<std::string, int> store;
        Writes writes;
    } cases[] = {
        {"first level",
         {{"LevelCount", 1}, {"UI_LevelCount", 1}, {"DiamondCount", 100}},
         {{"LevelCount", 2},
          {"UI_LevelCount", 2},
          {"MaterialCount", 1},
          {"GradientCount", 2},
          {"DiamondCount", 140}}},
        {"second theme",
         {{"LevelCount", 2}, {"UI_LevelCount", 5}, {"MaterialCount", 1}, {"GradientCount", 2}},
         {{"LevelCount", 3},
          {"UI_LevelCount", 6},
          {"MaterialCount", 2},
          {"GradientCount", 4},
          {"DiamondCount", 40}}},
        {"last level and last theme",
         {{"LevelCount", 3}, {"UI_LevelCount", 3}, {"MaterialCount", 2}, {"GradientCount", 4}},
         {{"isTwentyComp", 1},
          {"LevelCount", 0},
          {"UI_LevelCount", 4},
          {"MaterialCount", 0},
          {"GradientCount", 0},
          {"DiamondCount", 40}}},
        // A store edited to the limits wraps as 32-bit integers do, but for the banked total,
        // which stays at the limit.
        {"counters at the 32-bit limit",
         {{"LevelCount", 1},
          {"UI_LevelCount", INT32_MAX},
          {"DiamondCount", INT32_MAX},
          {"MaterialCount", -3},
          {"GradientCount", INT32_MAX}},
         {{"LevelCount", 2},
          {"UI_LevelCount", INT32_MIN},
          {"MaterialCount", -2},
          {"GradientCount", INT32_MIN + 1},
          {"DiamondCount", INT32_MAX}}},
        {"saved above the template count",
         {{"LevelCount", 7}, {"UI_LevelCount", 20}, {"MaterialCount", 5}, {"GradientCount", 9}},
         {{"isTwentyComp", 1},
          {"LevelCount", 0},
          {"UI_LevelCount", 21},
          {"MaterialCount", 0},
          {"GradientCount", 0},
          {"DiamondCount", 40}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SmallRace r(Saved(c.store));
        ASSERT_TRUE(r.loaded());
        r.Run();
        Score& s = r.Get<Score>();
        // The reward has to be credited before the advance, which saves the total last: 100 banked
        // and 40 earned give the 140 of the first case.
        s.IncrementDiamondCount(40);
        r.log.writes.clear();
        s.SetLevelCount();
        // In the limit case the gradient steps by two from INT32_MAX, which wraps to INT32_MIN +
        // 1, while the total stays at INT32_MAX.
        EXPECT_EQ(r.log.writes, c.writes);
        // Last gives -999 for a key that was not written, so this also fails when the level was
        // changed but not saved.
        EXPECT_EQ(s.levelCounter, r.log.Last("LevelCount"));

        r.log.writes.clear();
        s.SetLevelCount();
        // Changes the total between the repeated calls, so a later advance that saved again would
        // have something new to write.
        s.IncrementDiamondCount(5);
        s.SetLevelCount();
        EXPECT_EQ(r.log.writes, Writes{}) << "a second advance in the same race";
    }
}

// An index past the end restarts at 0 and is not reduced by a remainder: 500 gives 0, though 501
// modulo 192 is 117. With a single car the index stays 0 and is still written.
TEST(ScoreOpponentRotation, AdvancesAndWrapsBothIndexes) {
    struct Case {
        const char* key;
        int saved;
        int cars;
        int next;
    } cases[] = {
        {"OpponentIndex", 0, 2, 1},   {"OpponentIndex", 190, 2, 191}, {"OpponentIndex", 191, 2, 0},
        {"OpponentIndex", 500, 2, 0}, {"OppoCarIndex", 0, 3, 1},      {"OppoCarIndex", 2, 3, 0},
        {"OppoCarIndex", 0, 1, 0},    {"OppoCarIndex", 7, 3, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " " + std::to_string(c.saved) + " of " +
                     std::to_string(c.cars) + " cars");
        SmallRaceOptions o;
        o.cars = c.cars;
        o.store = {{c.key, c.saved}};
        SmallRace r(o);
        ASSERT_TRUE(r.loaded());
        r.Run();
        // Only the rotated key is saved beforehand, so start-up has written the two level
        // defaults; they are dropped here.
        r.log.writes.clear();
        Score& s = r.Get<Score>();
        bool name = std::string(c.key) == "OpponentIndex";
        if (name)
            s.IncreaseOpponentNameIndex();
        else
            s.IncreaseOpponentCarIndex();
        EXPECT_EQ(name ? s.opponentNameIndex : s.opponentCarIndex, c.next);
        EXPECT_EQ(r.log.writes, (Writes{{c.key, c.next}}));
    }
}

// Ten zones of 50 units cover the platform's length of 500, and a border belongs to neither
// neighbour. With the platform at 300 the zones start at 50, so x 125 lies 75 in and gives 2,
// while 550 is the far border and gives nothing.
TEST(ScorePrizeZones, StrictZonesOfFiftyFromThePlatformsNearEnd) {
    struct Case {
        float platformX;  // zones start 250 before it
        float x;
        int multiplier;  // 0: no zone, nothing shown
    } cases[] = {
        {250, 125, 3}, {250, 100, 0},   {250, 0, 0},   {250, -1, 0}, {250, 0.5f, 1}, {250, 499, 10},
        {250, 500, 0}, {250, 50.5f, 2}, {300, 125, 2}, {300, 75, 1}, {300, 549, 10}, {300, 550, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("platform at " + std::to_string(c.platformX) + ", x " + std::to_string(c.x));
        SmallRaceOptions o;
        o.platformX = c.platformX;
        SmallRace r(o);
        ASSERT_TRUE(r.loaded());
        r.Run();
        Score& s = r.Get<Score>();
        EXPECT_FLOAT_EQ(s.prizeZonesStart(), c.platformX - 250);
        s.SetPrizeMultiplier(c.x);
        // Outside the zones the multiplier keeps its start-up value of 1.
        EXPECT_EQ(s.prizeMultiplier, c.multiplier ? c.multiplier : 1);
        EXPECT_EQ(r.Object("Canvas").FindChild("claimBtn")->activeSelf(), c.multiplier != 0);
        // Shown looks for a recorded activation, not the present state, so even a brief showing
        // outside the zones would fail.
        EXPECT_EQ(r.log.Shown("Canvas/rewardMultiplierText"), c.multiplier != 0);
        if (c.multiplier) {
            EXPECT_EQ(r.TextAt("Canvas/rewardMultiplierText"), "X" + std::to_string(c.multiplier));
        }
    }
}

// With 100 banked and 40 earned, 140 is saved first; claiming in zone 3 makes the reward 120 and
// the saved total 220.
TEST(ScoreClaim, SavesTheMultipliedRewardOnceThroughTheClaimControl) {
    struct Case {
        float x;
        bool claimable;
        int earned;  // label after the claim
        int saved;   // "DiamondCount" at the end
        // Near the limit, INT32_MAX - 50 plus 40 still fits and shows 2147483637; the tripled
        // reward would not, so the total stops at INT32_MAX.
        int banked = 100;
        const char* total = "140";  // the total label once the reward is credited
    } cases[] = {
        {125, true, 120, 220},  // zone 3
        {25, true, 40, 140},    // zone 1: the same total saved again
        {600, false, 0, 140},   // past the platform: no control, B + R stays saved
        // A banked total near what the store holds stays at its limit instead of wrapping.
        {125, true, 120, INT32_MAX, INT32_MAX - 50, "2147483637"},
        {25, true, 40, INT32_MAX, INT32_MAX, "2147483647"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("car at rest at x " + std::to_string(c.x) + ", banked " +
                     std::to_string(c.banked));
        SmallRace r(Saved({{"DiamondCount", c.banked}}));
        ASSERT_TRUE(r.loaded());
        r.Run();
        Score& s = r.Get<Score>();
        s.IncrementDiamondCount(40);
        EXPECT_EQ(r.TextAt(kTotalLabel), c.total);
        EXPECT_EQ(r.log.Last("DiamondCount"), -999) << "crediting writes nothing";
        s.SetPrizeMultiplier(c.x);
        // Saves the total with the plain reward, which is what remains stored when no claim
        // follows. The log is cleared afterwards so that only the claim's own write is compared.
        s.SetTotalDiamondCount();
        r.log.writes.clear();

        // The scene starts with the control hidden, so at x 600, where no zone shows it, the press
        // is refused.
        EXPECT_EQ(r.scene().Press("claimBtn"), c.claimable);
        r.Run();
        if (c.claimable) {
            EXPECT_EQ(s.currentDiamondCounter, c.earned);
            EXPECT_EQ(r.TextAt(kWonEarned), std::to_string(c.earned));
            EXPECT_EQ(r.log.writes, (Writes{{"DiamondCount", c.saved}}));
            EXPECT_FALSE(r.Object("Canvas").FindChild("claimBtn")->activeSelf());
            // The control is gone, and the zones no longer move the multiplier.
            int multiplier = s.prizeMultiplier;
            // 475 lies in zone 10, a multiplier neither claimable position has, so any change
            // would show.
            s.SetPrizeMultiplier(475);
            EXPECT_EQ(s.prizeMultiplier, multiplier);
            EXPECT_FALSE(r.scene().Press("claimBtn"));
            // The operation called again, not through its control, banks nothing more.
            r.log.writes.clear();
            EXPECT_TRUE(r.scene().CallOperation("Score.ClaimRewardDiamonds"));
            EXPECT_EQ(s.currentDiamondCounter, c.earned);
            EXPECT_EQ(r.log.writes, Writes{});
        } else {
            EXPECT_EQ(r.log.writes, Writes{});
        }
        // Reads the store itself and not the log, so it covers both the claimed and the unclaimed
        // ending.
        EXPECT_EQ(r.Stored("DiamondCount"), c.saved);
    }
}

}  // namespace
