// The difficulty bands on small hand-made figures: what passes, what fails and how the miss is
// named, the thresholds widened by their sampling error so that figures on the bands' edges
// fail by chance in at most 1 table in 20, and the bands' figures read from their file.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <random>
#include <string>
#include <vector>

#include "app/tools/level_bands.hpp"

namespace {

using pl::app::Band;
using pl::app::BandFigures;
using pl::app::BandRules;
using pl::app::CheckBands;
using pl::app::RaceCell;

const BandRules& Rules() {
    static const BandRules rules = [] {
        BandRules r;
        std::string error;
        EXPECT_TRUE(pl::app::GameBandRules(r, &error)) << error;
        return r;
    }();
    return rules;
}

RaceCell Wins(int wins, int runs) {
    RaceCell c;
    c.runs = runs;
    c.wins = wins;
    return c;
}

/// An opponent's `n` courses: `hits` obstacles and `seconds` (give or take one) each.
RaceCell Courses(int n, double hits, double seconds) {
    RaceCell c;
    c.runs = c.finished = n;
    c.hits = hits * n;
    c.hits2 = hits * hits * n;
    c.seconds = seconds * n;
    c.seconds2 = (seconds * seconds + 1) * n;
    return c;
}

const char* const kProfiles[4] = {"novice", "casual", "skilled", "expert"};

/// Every profile on `levels` levels with the same comfortable rates (n seeds a cell), a player
/// who never steers losing every race, and an opponent that hits fewer obstacles and finishes
/// sooner from easy to hard: each band holds.
BandFigures Comfortable(int levels, int n) {
    BandFigures f;
    const int rates[4][3] = {{100, 80, 50}, {90, 50, 30}, {100, 90, 60}, {100, 100, 90}};
    for (int level = 1; level <= levels; ++level) {
        for (int p = 0; p < 4; ++p)
            for (int d = 0; d < 3; ++d)
                f.bots[level][kProfiles[p]][d] = Wins(rates[p][d] * n / 100, n);
        for (int d = 0; d < 3; ++d) {
            f.handsOff[level][d] = Wins(0, n);
            f.opponent[level][d] = Courses(n, d == 0 ? 3.0 : 1.0, 40.0 - 2 * d);
        }
    }
    return f;
}

std::vector<std::string> Misses(const BandFigures& f, Band only) {
    std::vector<std::string> out;
    for (const auto& m : CheckBands(f, Rules()).misses)
        if (m.band == only)
            out.push_back(m.what);
    return out;
}

bool StartsWith(const std::string& text, const std::string& start) {
    return text.rfind(start, 0) == 0;
}

TEST(Bands, ComfortableFiguresPassAndEachMissNamesItsLevelCellFiguresAndError) {
    EXPECT_TRUE(CheckBands(Comfortable(20, 50), Rules()).misses.empty());

    struct Case {
        const char* why;
        int level;
        const char* profile;  // "hands-off" for the player who never steers
        int difficulty;
        int wins;  // of 50
        Band band;
        const char* named;  // how the miss starts
        const char* says;   // and what else it says
    };
    const Case cases[] = {
        {"a novice loses the first race", 1, "novice", 1, 20, Band::FirstRace,
         "level 1, novice against medium: won 20 of 50 (40%)", "sampling error"},
        {"a casual player loses to easy", 7, "casual", 0, 25, Band::EasyCasual,
         "level 7, casual against easy: won 25 of 50 (50%)", "at least"},
        {"hard is too easy for a casual player", 5, "casual", 2, 45, Band::HardCasual,
         "level 5, casual against hard: won 45 of 50 (90%)", "at most"},
        {"hard is too hard for a skilled player", 12, "skilled", 2, 3, Band::HardSkilled,
         "level 12, skilled against hard: won 3 of 50 (6%)", "at least"},
        {"an expert cannot win", 3, "expert", 2, 20, Band::HardExpert,
         "level 3, expert against hard: won 20 of 50 (40%)", "at least"},
        {"hard no harder than medium", 9, "casual", 2, 25, Band::Falls,
         "level 9, casual: against medium won 25 of 50 (50%), against hard won 25 of 50 (50%)",
         "by more than the sampling error (10% over 50 seeds: 10%)"},
        {"a player who never steers wins", 2, "hands-off", 0, 1, Band::HandsOff,
         "level 2, hands-off against easy: won 1 of 50 (2%)", "never steers"},
        {"a cliff from one level to the next", 3, "novice", 1, 25, Band::Curve,
         "levels 2 to 3, novice against medium: won 40 of 50 (80%), then won 25 of 50 (50%)",
         "at most 20%"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        BandFigures f = Comfortable(20, 50);
        (std::string(c.profile) == "hands-off" ? f.handsOff[c.level]
                                               : f.bots[c.level][c.profile])[c.difficulty] =
            Wins(c.wins, 50);
        const auto misses = Misses(f, c.band);
        ASSERT_EQ(misses.size(), 1u);
        EXPECT_TRUE(StartsWith(misses[0], c.named)) << misses[0];
        EXPECT_NE(misses[0].find(c.says), std::string::npos) << misses[0];
    }

    // Each band holds only where it is stated: a casual player winning often against hard
    // before the level that band starts at, a player who never steers winning the first level.
    BandFigures early = Comfortable(20, 50);
    early.bots[Rules().hardCasualFromLevel - 1]["casual"][2] = Wins(45, 50);
    early.bots[Rules().hardCasualFromLevel - 1]["casual"][1] = Wins(48, 50);
    early.bots[Rules().hardCasualFromLevel - 1]["casual"][0] = Wins(50, 50);
    early.handsOff[Rules().handsOffFromLevel - 1][0] = Wins(50, 50);
    EXPECT_TRUE(Misses(early, Band::HardCasual).empty());
    EXPECT_TRUE(Misses(early, Band::HandsOff).empty());

    // The first race is held against the scene's own opponent level.
    BandFigures hard = Comfortable(20, 50);
    hard.defaultDifficulty = 2;
    EXPECT_EQ(Misses(hard, Band::FirstRace).size(), 1u) << "a novice wins 50% against hard";
}

TEST(Bands, DifficultiesFallByMoreThanTheirSamplingErrorExceptNearCertainWinsOrLosses) {
    struct Case {
        const char* why;
        int n;
        int easy, medium;  // novice's wins of n against easy and medium on level 6
        bool misses;
    };
    const Case cases[] = {
        {"a drop of 10 points from 80%, the error 8.6", 50, 40, 35, false},
        {"a drop of 6 points from 80%", 50, 40, 37, true},
        {"both above 95%", 50, 50, 48, false},
        {"100% and 94%, only one above 95%, apart by more than their error", 50, 50, 47, false},
        {"medium easier than easy", 50, 35, 40, true},
        {"four seeds: equal rates are within what the error grows by", 4, 3, 3, false},
        {"four seeds: every race lost to easy and won against medium", 4, 0, 4, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        BandFigures f = Comfortable(20, c.n);
        f.bots[6]["novice"][0] = Wins(c.easy, c.n);
        f.bots[6]["novice"][1] = Wins(c.medium, c.n);
        f.bots[6]["novice"][2] = Wins(0, c.n);
        const auto misses = Misses(f, Band::Falls);
        ASSERT_EQ(misses.size(), c.misses ? 1u : 0u) << (misses.empty() ? "" : misses[0]);
        if (c.misses) {
            EXPECT_TRUE(StartsWith(misses[0], "level 6, novice: against easy")) << misses[0];
        }
    }
    // Both below 5%: medium and hard need not differ.
    BandFigures low = Comfortable(20, 50);
    low.bots[6]["novice"][1] = Wins(2, 50);
    low.bots[6]["novice"][2] = Wins(2, 50);
    EXPECT_TRUE(Misses(low, Band::Falls).empty());
}

TEST(Bands, ThresholdsOnTheirEdgeFailAWholeTableByChanceInAtMostOneRunInTwenty) {
    // Every cell held to a threshold raced at a true rate exactly on it, the rest comfortable:
    // a table misses a threshold by chance in at most 1 of 20 runs, over 50 seeds and over 4.
    for (const int n : {50, 4}) {
        SCOPED_TRACE(std::to_string(n) + " seeds a cell");
        std::mt19937 random(7);
        const BandRules& r = Rules();
        auto draw = [&](double p) { return std::binomial_distribution<int>(n, p)(random); };
        int failed = 0;
        const int tables = 2000;
        for (int t = 0; t < tables; ++t) {
            BandFigures f = Comfortable(20, n);
            for (int level = 1; level <= 20; ++level) {
                f.bots[level]["casual"][0] = Wins(draw(r.easyCasualAtLeast), n);
                f.bots[level]["expert"][2] = Wins(draw(r.hardExpertAtLeast), n);
                if (level >= r.hardCasualFromLevel)
                    f.bots[level]["casual"][2] = Wins(draw(r.hardCasualAtMost), n);
                if (level >= r.hardSkilledFromLevel && level <= r.hardSkilledToLevel)
                    f.bots[level]["skilled"][2] =
                        Wins(draw(level % 2 ? r.hardSkilledAtLeast : r.hardSkilledAtMost), n);
            }
            f.bots[r.firstRaceLevel]["novice"][1] = Wins(draw(r.firstRaceNoviceAtLeast), n);
            const auto check = CheckBands(f, r);
            EXPECT_EQ(check.thresholdCells, 1 + 20 + 21 - r.hardCasualFromLevel + 20 +
                                                r.hardSkilledToLevel - r.hardSkilledFromLevel + 1);
            for (const auto& m : check.misses)
                if (m.band == Band::FirstRace || m.band == Band::EasyCasual ||
                    m.band == Band::HardCasual || m.band == Band::HardSkilled ||
                    m.band == Band::HardExpert) {
                    ++failed;
                    break;
                }
        }
        EXPECT_LE(failed, tables * r.falseMissChance);
    }

    // Over 50 seeds the check names the sampling error and the fewest wins that hold: a casual
    // player against easy one win short of them misses, and at them holds.
    BandFigures f = Comfortable(20, 50);
    f.bots[2]["casual"][0] = Wins(0, 50);
    const auto missed = Misses(f, Band::EasyCasual);
    ASSERT_EQ(missed.size(), 1u);
    const size_t at = missed[0].find("at least ", missed[0].find("sampling error"));
    ASSERT_NE(at, std::string::npos) << missed[0];
    const int fewest = std::stoi(missed[0].substr(at + 9));
    EXPECT_GT(fewest, 25) << missed[0];
    EXPECT_LT(fewest, 40) << missed[0];
    EXPECT_NE(missed[0].find("(5.7% over 50 seeds)"), std::string::npos) << missed[0];
    f.bots[2]["casual"][0] = Wins(fewest - 1, 50);
    EXPECT_EQ(Misses(f, Band::EasyCasual).size(), 1u);
    f.bots[2]["casual"][0] = Wins(fewest, 50);
    EXPECT_TRUE(Misses(f, Band::EasyCasual).empty());
}

TEST(Bands, OverTheLevelsWinsFollowACurveAndTheOpponentGetsFasterAndCleanerAboveEasy) {
    // A casual player's wins against medium drop by 20 points from level 4 to 5: that holds;
    // 26 points does not, but over 4 seeds a drop of 25 is within what the error grows by.
    BandFigures f = Comfortable(20, 50);
    for (int level = 5; level <= 20; ++level)
        f.bots[level]["casual"][1] = Wins(15, 50);
    EXPECT_TRUE(Misses(f, Band::Curve).empty());
    for (int level = 5; level <= 20; ++level)
        f.bots[level]["casual"][1] = Wins(12, 50);
    const auto cliff = Misses(f, Band::Curve);
    ASSERT_EQ(cliff.size(), 1u);
    EXPECT_TRUE(StartsWith(cliff[0], "levels 4 to 5, casual against medium")) << cliff[0];
    BandFigures four = Comfortable(20, 4);
    for (int level = 5; level <= 20; ++level)
        four.bots[level]["casual"][1] = Wins(1, 4);  // 50% to 25%
    four.bots[4]["casual"][1] = Wins(4, 4);          // and 100% to 25%: every race of four won
    EXPECT_TRUE(Misses(four, Band::Curve).empty());

    // Against medium each profile wins less on the later half of the levels.
    for (int level = 11; level <= 20; ++level)
        f.bots[level]["casual"][1] = Wins(40, 50);  // 80% late against 50% early
    const auto trend = Misses(f, Band::Trend);
    ASSERT_EQ(trend.size(), 1u);
    EXPECT_NE(trend[0].find("casual against medium"), std::string::npos);

    // The opponent at medium finishing level 8 as late as at easy is a miss, and so is medium
    // hitting 4 obstacles a race there where easy hits 3 (every race alike: no spread); hard
    // hitting as much as easy on every level is a miss over all of them.
    BandFigures opp = Comfortable(20, 50);
    opp.opponent[8][1] = Courses(50, 4.0, 40.0);
    for (int level = 1; level <= 20; ++level) {
        opp.opponent[level][2].hits = 3.0 * 50;
        opp.opponent[level][2].hits2 = 9.0 * 50;
    }
    const auto times = Misses(opp, Band::OpponentTime);
    ASSERT_EQ(times.size(), 1u);
    EXPECT_TRUE(StartsWith(times[0],
                           "level 8, the opponent at easy and medium: finished in 40 s "
                           "and 40 s"))
        << times[0];
    const auto hits = Misses(opp, Band::OpponentHits);
    ASSERT_EQ(hits.size(), 2u);
    EXPECT_TRUE(StartsWith(hits[0], "level 8, the opponent at medium")) << hits[0];
    EXPECT_TRUE(StartsWith(hits[1], "all levels, the opponent at hard")) << hits[1];

    // On one level alone the bands over the twenty levels are not asked for.
    opp.allLevels = false;
    f.allLevels = false;
    EXPECT_TRUE(Misses(f, Band::Trend).empty());
    EXPECT_EQ(Misses(opp, Band::OpponentHits).size(), 1u);
}

TEST(BandsFile, EveryFigureIsReadFromTheFileAndAMissingOrWrongOneIsNamed) {
    const nlohmann::json file = nlohmann::json::parse(pl::app::kDifficultyBandsText);
    EXPECT_EQ(Rules().easyCasualAtLeast, file["easyCasualAtLeast"].get<double>());
    EXPECT_EQ(Rules().curveProfiles, file["curveProfiles"].get<std::vector<std::string>>());

    struct Case {
        const char* key;
        nlohmann::json value;  // null: the key is left out
    };
    const Case cases[] = {
        {"easyCasualAtLeast", nullptr}, {"hardCasualAtMost", 1.5},   {"statedSeeds", 0},
        {"hardSkilledToLevel", 10.5},   {"curveProfiles", "novice"}, {"falseMissChance", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        nlohmann::json broken = file;
        if (c.value.is_null())
            broken.erase(c.key);
        else
            broken[c.key] = c.value;
        BandRules r;
        std::string error;
        EXPECT_FALSE(pl::app::ReadBandRules(broken.dump(), r, &error));
        EXPECT_NE(error.find(std::string("'") + c.key + "'"), std::string::npos) << error;
    }
    BandRules r;
    std::string error;
    EXPECT_FALSE(pl::app::ReadBandRules("{", r, &error));
    EXPECT_FALSE(error.empty());
}

}  // namespace
