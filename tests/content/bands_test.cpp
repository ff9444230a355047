// The difficulty bands on small hand-made figures: what passes, what fails and how the miss is
// named, the allowance of two standard errors, and the thresholds widened for fewer seeds.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/tools/level_bands.hpp"

namespace {

using pl::app::Band;
using pl::app::BandFigures;
using pl::app::CheckBands;
using pl::app::RaceCell;

RaceCell Wins(int wins, int runs) {
    RaceCell c;
    c.runs = runs;
    c.wins = wins;
    return c;
}

/// Every profile on `levels` levels with the same comfortable rates (n seeds a cell): each
/// band holds. Hits: easy 3 a race, medium and hard 1.
BandFigures Comfortable(int levels, int n) {
    BandFigures f;
    const int rates[4][3] = {{100, 80, 50}, {90, 50, 30}, {100, 90, 60}, {100, 100, 90}};
    const char* names[4] = {"novice", "casual", "skilled", "expert"};
    for (int level = 1; level <= levels; ++level) {
        for (int p = 0; p < 4; ++p)
            for (int d = 0; d < 3; ++d)
                f.bots[level][names[p]][d] = Wins(rates[p][d] * n / 100, n);
        for (int d = 0; d < 3; ++d) {
            RaceCell& c = f.opponent[level][d];
            c.runs = n;
            c.hits = (d == 0 ? 3.0 : 1.0) * n;
            c.hits2 = (d == 0 ? 9.0 : 1.0) * n;
        }
    }
    return f;
}

std::vector<std::string> Misses(const BandFigures& f, Band only) {
    std::vector<std::string> out;
    for (const auto& m : CheckBands(f))
        if (m.band == only)
            out.push_back(m.what);
    return out;
}

TEST(Bands, ComfortableFiguresPassAndEachMissNamesItsLevelAndCell) {
    EXPECT_TRUE(CheckBands(Comfortable(20, 50)).empty());

    // Each miss names its level and cell and the figures: "level 1, novice against medium: won
    // 35 of 50 (70%)".
    struct Case {
        const char* why;
        int level;
        const char* profile;
        int difficulty;
        int wins;  // of 50
        Band band;
    };
    const Case cases[] = {
        {"a novice loses the first race", 1, "novice", 1, 35, Band::FirstRace},
        {"a casual player loses to easy", 7, "casual", 0, 36, Band::EasyCasual},
        {"hard is too easy for a casual player", 5, "casual", 2, 26, Band::HardCasual},
        {"hard is too hard for a skilled player", 12, "skilled", 2, 15, Band::HardSkilled},
        {"hard is too easy for a skilled player", 20, "skilled", 2, 42, Band::HardSkilled},
        {"an expert cannot win", 3, "expert", 2, 30, Band::HardExpert},
        {"hard easier than medium beyond two errors", 9, "novice", 2, 50, Band::Falls},
    };
    const char* difficulties[] = {"easy", "medium", "hard"};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        BandFigures f = Comfortable(20, 50);
        f.bots[c.level][c.profile][c.difficulty] = Wins(c.wins, 50);
        const auto misses = Misses(f, c.band);
        ASSERT_EQ(misses.size(), 1u);
        const std::string named = "level " + std::to_string(c.level) + ", " + c.profile +
                                  " against " + difficulties[c.difficulty] + ": won " +
                                  std::to_string(c.wins) + " of 50 (" + std::to_string(2 * c.wins) +
                                  "%)";
        EXPECT_EQ(misses[0].rfind(named, 0), 0u) << misses[0];
    }

    // A casual player at 50% against hard on level 4 is not held to the limit of level 5 on.
    BandFigures early = Comfortable(20, 50);
    early.bots[4]["casual"][2] = Wins(30, 50);
    EXPECT_TRUE(Misses(early, Band::HardCasual).empty());
}

TEST(Bands, RisesWithinTwoStandardErrorsPassAndFewerSeedsWidenTheThresholds) {
    // 60% against medium, then 70% against hard over 50 seeds: a rise of 10 points, within
    // two standard errors (about 19); 30% to 70% is not.
    BandFigures f = Comfortable(20, 50);
    f.bots[6]["novice"][1] = Wins(30, 50);
    f.bots[6]["novice"][2] = Wins(35, 50);
    EXPECT_TRUE(Misses(f, Band::Falls).empty());
    f.bots[6]["novice"][1] = Wins(15, 50);
    EXPECT_EQ(Misses(f, Band::Falls).size(), 1u);

    // 80% over 50 seeds becomes 66% over 10: 7 of 10 holds, 6 of 10 does not.
    BandFigures ten = Comfortable(20, 10);
    ten.bots[2]["casual"][0] = Wins(7, 10);
    EXPECT_TRUE(Misses(ten, Band::EasyCasual).empty());
    ten.bots[2]["casual"][0] = Wins(6, 10);
    const auto missed = Misses(ten, Band::EasyCasual);
    ASSERT_EQ(missed.size(), 1u);
    EXPECT_NE(missed[0].find("66% over 10"), std::string::npos) << missed[0];

    // The first race is held against the scene's own opponent level.
    BandFigures hard = Comfortable(20, 50);
    hard.defaultDifficulty = 2;
    EXPECT_EQ(Misses(hard, Band::FirstRace).size(), 1u) << "a novice wins 50% against hard";
}

TEST(Bands, OverTheLevelsMediumTrendsDownAndTheOpponentHitsLessAboveEasy) {
    BandFigures f = Comfortable(20, 50);
    for (int level = 11; level <= 20; ++level)
        f.bots[level]["casual"][1] = Wins(40, 50);  // 80% late against 50% early
    const auto trend = Misses(f, Band::Trend);
    ASSERT_EQ(trend.size(), 1u);
    EXPECT_NE(trend[0].find("levels 11 to 20, casual against medium"), std::string::npos);

    // Medium hitting 4 a race where easy hits 3 (every race alike: no spread) is a miss on that
    // level; hard hitting as much as easy on every level is a miss over all of them.
    BandFigures hits = Comfortable(20, 50);
    hits.opponent[8][1].hits = 4.0 * 50;
    hits.opponent[8][1].hits2 = 16.0 * 50;
    for (int level = 1; level <= 20; ++level) {
        hits.opponent[level][2].hits = 3.0 * 50;
        hits.opponent[level][2].hits2 = 9.0 * 50;
    }
    const auto missed = Misses(hits, Band::OpponentHits);
    ASSERT_EQ(missed.size(), 2u);
    EXPECT_NE(missed[0].find("level 8, the opponent at medium"), std::string::npos) << missed[0];
    EXPECT_NE(missed[1].find("all levels, the opponent at hard"), std::string::npos) << missed[1];

    // On one level alone the bands over the twenty levels are not asked for.
    hits.allLevels = false;
    f.allLevels = false;
    EXPECT_TRUE(Misses(f, Band::Trend).empty());
    EXPECT_EQ(Misses(hits, Band::OpponentHits).size(), 1u);
}

}  // namespace
