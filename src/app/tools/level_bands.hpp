// The difficulty a person should feel, as bands on the win rates of the person-like bots and
// on the obstacles the opponent hits: a first level a novice wins, wins that fall from Easy to
// Medium to Hard and over the twenty levels, Easy that a casual player wins, Hard that asks
// for skill and that an expert still wins.
#pragma once

#include <cmath>
#include <map>
#include <string>
#include <vector>

namespace pl::app {

/// The races of one kind of driver against one difficulty on one level.
struct RaceCell {
    int runs = 0, wins = 0, finished = 0;
    double seconds = 0;          ///< summed over the finished races
    double hits = 0, hits2 = 0;  ///< obstacles hit per race, summed, and their squares summed
    double Rate() const { return runs ? static_cast<double>(wins) / runs : 0.0; }
    double MeanHits() const { return runs ? hits / runs : 0.0; }
    /// The standard error of the mean hits.
    double HitsError() const {
        if (runs < 2)
            return 0;
        const double m = MeanHits();
        const double var = std::max(0.0, (hits2 / runs - m * m)) * runs / (runs - 1);
        return std::sqrt(var / runs);
    }
};

/// The figures the bands are held to.
struct BandFigures {
    /// Per level, per profile ("novice" …), per difficulty (easy, medium, hard): the profile's
    /// races.
    std::map<int, std::map<std::string, RaceCell[3]>> bots;
    /// Per level, per difficulty: the opponent's obstacles hit over its whole course.
    std::map<int, RaceCell[3]> opponent;
    int defaultDifficulty = 1;  ///< the scene's own opponent level (0 easy, 1 medium, 2 hard)
    bool allLevels = true;      ///< the bands over the twenty levels apply only to all of them
};

/// The seeds per cell the bands are stated for; with fewer, each threshold is widened by the
/// difference of two standard errors of a rate at the threshold between the two counts.
inline constexpr int kBandSeeds = 50;

/// The kinds of band.
enum class Band {
    FirstRace,     ///< level 1: a novice wins 80% against the scene's opponent
    Falls,         ///< on every level each profile's wins fall from easy to medium to hard
    EasyCasual,    ///< easy: a casual player wins 80% on every level
    HardCasual,    ///< hard: a casual player wins at most 50% from level 5 on
    HardSkilled,   ///< hard: a skilled player wins 40% to 80% on levels 10 to 20
    HardExpert,    ///< hard: an expert wins 80% on every level
    Trend,         ///< against medium each profile wins less on levels 11-20 than on 1-10
    OpponentHits,  ///< medium and hard hit no more obstacles than easy, and fewer overall
};

/// One band missed: its kind, and what was missed, naming the level, the cell and the figures.
struct BandMiss {
    Band band;
    std::string what;
};

/// Every band missed.
std::vector<BandMiss> CheckBands(const BandFigures& figures);

}  // namespace pl::app
