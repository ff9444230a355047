// The difficulty a person should feel, as bands on the win rates of the person-like bots, on
// the opponent's finish times and on the obstacles it hits: a first level a novice wins, wins
// that fall from Easy to Medium to Hard on every level, a player who never steers losing from
// the second level on, no cliff from one level to the next, Easy that a casual player wins,
// Hard that asks for skill and that an expert still wins. The figures live in
// tools/difficulty_bands.json, compiled into the check.
#pragma once

#include <cmath>
#include <map>
#include <string>
#include <vector>

namespace pl::app {

/// The races of one kind of driver against one difficulty on one level.
struct RaceCell {
    int runs = 0, wins = 0, finished = 0;
    double seconds = 0, seconds2 = 0;  ///< finish times over the finished races, and squares
    double hits = 0, hits2 = 0;        ///< obstacles hit per race, summed, and their squares summed
    double Rate() const { return runs ? static_cast<double>(wins) / runs : 0.0; }
    double MeanHits() const { return runs ? hits / runs : 0.0; }
    double MeanSeconds() const { return finished ? seconds / finished : 0.0; }
    /// The standard error of the mean hits.
    double HitsError() const { return MeanError(hits, hits2, runs); }
    /// The spread (sample standard deviation) of the finish times.
    double SecondsSpread() const {
        return finished < 2 ? 0 : MeanError(seconds, seconds2, finished) * std::sqrt(finished);
    }

  private:
    static double MeanError(double sum, double squares, int n) {
        if (n < 2)
            return 0;
        const double m = sum / n;
        const double var = std::max(0.0, (squares / n - m * m)) * n / (n - 1);
        return std::sqrt(var / n);
    }
};

/// The figures the bands are held to.
struct BandFigures {
    /// Per level, per profile ("novice" …), per difficulty (easy, medium, hard): the profile's
    /// races.
    std::map<int, std::map<std::string, RaceCell[3]>> bots;
    /// Per level, per difficulty: the races of a player who never touches the screen.
    std::map<int, RaceCell[3]> handsOff;
    /// Per level, per difficulty: the opponent's whole course (its obstacles hit and its
    /// finish time).
    std::map<int, RaceCell[3]> opponent;
    int defaultDifficulty = 1;  ///< the scene's own opponent level (0 easy, 1 medium, 2 hard)
    bool allLevels = true;      ///< the bands over the twenty levels apply only to all of them
};

/// The bands' figures as tools/difficulty_bands.json states them. Rates are shares (0 to 1).
struct BandRules {
    int statedSeeds = 0;         ///< the seeds a cell the order and the curve are stated for
    double falseMissChance = 0;  ///< the most often a table within the bands may fail by chance
    int firstRaceLevel = 0;      ///< a novice wins here against the scene's opponent …
    double firstRaceNoviceAtLeast = 0;  ///< … at least this often
    double easyCasualAtLeast = 0;       ///< a casual player against Easy, every level
    double hardCasualAtMost = 0;        ///< a casual player against Hard …
    int hardCasualFromLevel = 0;        ///< … from this level on
    double hardSkilledAtLeast = 0, hardSkilledAtMost = 0;  ///< a skilled player against Hard …
    int hardSkilledFromLevel = 0, hardSkilledToLevel = 0;  ///< … on these levels
    double hardExpertAtLeast = 0;                          ///< an expert against Hard, every level
    /// Two difficulties need not differ where both rates are above, or both below, these.
    double orderExemptAbove = 0, orderExemptBelow = 0;
    int handsOffFromLevel = 0;  ///< from here on a player who never steers loses every race
    std::vector<std::string> curveProfiles;  ///< against the scene's opponent, these profiles' …
    double curveMostDrop = 0;  ///< … wins drop at most this much from one level to the next
    int trendHalf = 0;         ///< against Medium, levels after this one win less than up to it
};

/// Reads the bands' figures from the JSON `text`; false with `error` naming the first key that
/// is missing or not of its kind (a whole number, a share from 0 to 1, a list of names).
bool ReadBandRules(const std::string& text, BandRules& out, std::string* error);

/// The text of tools/difficulty_bands.json that the tools were built with.
extern const char* const kDifficultyBandsText;

/// The bands the game's level check holds: the text of tools/difficulty_bands.json that the
/// tools were built with, read by `ReadBandRules`.
bool GameBandRules(BandRules& out, std::string* error);

/// The kinds of band.
enum class Band {
    FirstRace,     ///< the first level: a novice beats the scene's opponent
    Falls,         ///< on every level each profile's wins fall from easy to medium to hard
    EasyCasual,    ///< easy: a casual player wins on every level
    HardCasual,    ///< hard: a casual player wins at most so often on the later levels
    HardSkilled,   ///< hard: a skilled player wins within a band on the later levels
    HardExpert,    ///< hard: an expert wins on every level
    Trend,         ///< against medium each profile wins less on the later levels
    OpponentHits,  ///< medium and hard hit no more obstacles than easy, and fewer overall
    OpponentTime,  ///< the opponent finishes sooner at medium than at easy, at hard than medium
    HandsOff,      ///< from the second level on a player who never steers loses every race
    Curve,         ///< novice and casual against the scene's opponent: no cliff between levels
};

/// Every kind of band with the name that the level check's options and output give it
/// ("first-race", "falls", …), in the order of `Band`.
const std::vector<std::pair<Band, std::string>>& BandNames();
const std::string& BandName(Band band);

/// One band missed: its kind, and what was missed, naming the level, the cell and the figures.
struct BandMiss {
    Band band;
    std::string what;
};

/// What the check of the bands found.
struct BandCheck {
    std::vector<BandMiss> misses;  ///< every band missed
    int thresholdCells = 0;        ///< the cells held to a threshold (a least or most rate)
    /// Each such cell misses when a true rate on its threshold would give so few (or so many)
    /// wins with a chance under this: `falseMissChance` shared over the cells.
    double cellChance = 0;
    /// The same, as standard errors of a rate at the threshold (a normal variable beyond this
    /// many has that chance): what the order and the curve grow by with fewer seeds.
    double factor = 0;
};

/// Holds `figures` to the bands of `rules`.
BandCheck CheckBands(const BandFigures& figures, const BandRules& rules);

}  // namespace pl::app
