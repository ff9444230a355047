// The difficulty bands of the level check. A rate that must "fall" or "trend down" may rise by
// at most two standard errors of the two rates compared; a threshold stated for 50 seeds per
// cell is widened by what two standard errors at the threshold grow by with fewer seeds.
#include "app/tools/level_bands.hpp"

#include <algorithm>
#include <sstream>

#include "app/tools/level_inspect.hpp"

namespace pl::app {

namespace {

using inspect::Num;

const char* const kLevelNames[] = {"easy", "medium", "hard"};

// The bands.
constexpr double kFirstRaceNovice = 0.8;  // level 1: a novice against the scene's opponent
constexpr double kEasyCasual = 0.8;       // Easy: a casual player, every level
constexpr double kHardCasualMax = 0.5;    // Hard: a casual player from level 5 on
constexpr int kHardCasualFrom = 5;
constexpr double kHardSkilledMin = 0.4, kHardSkilledMax = 0.8;  // Hard, levels 10 to 20
constexpr int kHardSkilledFrom = 10, kHardSkilledTo = 20;
constexpr double kHardExpert = 0.8;  // Hard: an expert, every level
constexpr int kHalf = 10;            // the trend compares levels 1-10 with 11-20

double RateError(double p, int n) {
    return n > 0 ? std::sqrt(std::max(0.0, p * (1 - p)) / n) : 0.0;
}

/// Two standard errors of the difference of two rates.
double TwoErrors(double p, int n, double q, int m) {
    return 2 * std::sqrt(RateError(p, n) * RateError(p, n) + RateError(q, m) * RateError(q, m));
}

/// A threshold stated for `kBandSeeds` seeds, moved outward (by `sign`) for `n` seeds.
double Widened(double threshold, int n, int sign) {
    if (n >= kBandSeeds || n <= 0)
        return threshold;
    const double grow = 2 * (RateError(threshold, n) - RateError(threshold, kBandSeeds));
    return threshold + sign * grow;
}

std::string Percent(double rate) {
    return Num(std::round(rate * 1000) / 10) + "%";
}

std::string Cell(int level, const std::string& profile, int difficulty) {
    return "level " + std::to_string(level) + ", " + profile + " against " +
           kLevelNames[difficulty];
}

std::string Won(const RaceCell& c) {
    return "won " + std::to_string(c.wins) + " of " + std::to_string(c.runs) + " (" +
           Percent(c.Rate()) + ")";
}

class Bands {
  public:
    explicit Bands(const BandFigures& f) : f_(f) {}

    std::vector<BandMiss> Check() {
        for (const auto& [level, profiles] : f_.bots)
            for (const auto& [profile, cells] : profiles) {
                Falls(level, profile, cells);
                Thresholds(level, profile, cells);
            }
        if (f_.allLevels)
            Trends();
        OpponentHits();
        return out_;
    }

  private:
    /// At least (sign -1) or at most (sign +1) `threshold` for one cell.
    void Hold(Band kind, int level, const std::string& profile, int d, double threshold, int sign,
              const std::string& band) {
        const RaceCell& c = f_.bots.at(level).at(profile)[d];
        if (c.runs == 0)
            return;
        const double limit = Widened(threshold, c.runs, sign);
        const bool ok = sign < 0 ? c.Rate() >= limit - 1e-9 : c.Rate() <= limit + 1e-9;
        if (!ok)
            Miss(kind, Cell(level, profile, d) + ": " + Won(c) + "; " + band + " (" +
                           Percent(threshold) + " over " + std::to_string(kBandSeeds) + " seeds" +
                           (c.runs < kBandSeeds
                                ? ", " + Percent(limit) + " over " + std::to_string(c.runs)
                                : std::string()) +
                           ")");
    }

    void Thresholds(int level, const std::string& p, const RaceCell (&)[3]) {
        if (level == 1 && p == "novice")
            Hold(Band::FirstRace, level, p, f_.defaultDifficulty, kFirstRaceNovice, -1,
                 "a novice wins the first race against the scene's opponent at least");
        if (p == "casual")
            Hold(Band::EasyCasual, level, p, 0, kEasyCasual, -1,
                 "a casual player wins against easy at least");
        if (p == "casual" && level >= kHardCasualFrom)
            Hold(Band::HardCasual, level, p, 2, kHardCasualMax, +1,
                 "from level 5 on a casual player wins against hard at most");
        if (p == "skilled" && level >= kHardSkilledFrom && level <= kHardSkilledTo) {
            Hold(Band::HardSkilled, level, p, 2, kHardSkilledMin, -1,
                 "on levels 10 to 20 a skilled player wins against hard at least");
            Hold(Band::HardSkilled, level, p, 2, kHardSkilledMax, +1,
                 "on levels 10 to 20 a skilled player wins against hard at most");
        }
        if (p == "expert")
            Hold(Band::HardExpert, level, p, 2, kHardExpert, -1,
                 "an expert wins against hard at least");
    }

    /// Easy to Medium to Hard, each profile's win rate falls.
    void Falls(int level, const std::string& p, const RaceCell (&c)[3]) {
        for (int d = 1; d < 3; ++d) {
            const RaceCell &a = c[d - 1], &b = c[d];
            if (a.runs == 0 || b.runs == 0)
                continue;
            const double allowed = TwoErrors(a.Rate(), a.runs, b.Rate(), b.runs);
            if (b.Rate() - a.Rate() > allowed + 1e-9)
                Miss(Band::Falls,
                     Cell(level, p, d) + ": " + Won(b) + ", more than against " +
                         kLevelNames[d - 1] + " (" + Won(a) +
                         "); wins must fall from easy to medium to hard (a rise of at most " +
                         Percent(allowed) + ", two standard errors)");
        }
    }

    /// Against Medium, each profile wins less on the later half of the levels than on the
    /// earlier half.
    void Trends() {
        std::map<std::string, RaceCell> early, late;
        for (const auto& [level, profiles] : f_.bots)
            for (const auto& [p, cells] : profiles) {
                RaceCell& sum = level <= kHalf ? early[p] : late[p];
                sum.runs += cells[1].runs;
                sum.wins += cells[1].wins;
            }
        for (const auto& [p, a] : early) {
            auto it = late.find(p);
            if (it == late.end() || a.runs == 0 || it->second.runs == 0)
                continue;
            const RaceCell& b = it->second;
            const double allowed = TwoErrors(a.Rate(), a.runs, b.Rate(), b.runs);
            if (b.Rate() - a.Rate() > allowed + 1e-9)
                Miss(Band::Trend,
                     "levels 11 to 20, " + p + " against medium: " + Won(b) +
                         ", more than on levels 1 to 10 (" + Won(a) +
                         "); wins against medium must trend down over the levels (a rise of "
                         "at most " +
                         Percent(allowed) + ")");
        }
    }

    /// Medium and Hard hit no more obstacles than Easy on any level (within two standard
    /// errors), and fewer over all the levels.
    void OpponentHits() {
        double total[3] = {0, 0, 0};
        for (const auto& [level, c] : f_.opponent) {
            for (int d = 0; d < 3; ++d)
                total[d] += c[d].MeanHits();
            for (int d = 1; d < 3; ++d) {
                if (c[0].runs == 0 || c[d].runs == 0)
                    continue;
                const double e0 = c[0].HitsError(), e1 = c[d].HitsError();
                const double allowed = 2 * std::sqrt(e0 * e0 + e1 * e1);
                if (c[d].MeanHits() - c[0].MeanHits() > allowed + 1e-9)
                    Miss(Band::OpponentHits, "level " + std::to_string(level) +
                                                 ", the opponent at " + kLevelNames[d] + ": " +
                                                 Num(c[d].MeanHits()) +
                                                 " obstacles hit a race, more than at easy (" +
                                                 Num(c[0].MeanHits()) + "); it may hit at most " +
                                                 Num(allowed) + " more (two standard errors)");
            }
        }
        if (!f_.allLevels || f_.opponent.empty())
            return;
        for (int d = 1; d < 3; ++d)
            if (total[d] >= total[0])
                Miss(Band::OpponentHits, std::string("all levels, the opponent at ") +
                                             kLevelNames[d] + ": " + Num(total[d]) +
                                             " obstacles hit over a race of every level, " +
                                             "not fewer than at easy (" + Num(total[0]) + ")");
    }

    void Miss(Band band, std::string what) { out_.push_back({band, std::move(what)}); }

    const BandFigures& f_;
    std::vector<BandMiss> out_;
};

}  // namespace

std::vector<BandMiss> CheckBands(const BandFigures& figures) {
    return Bands(figures).Check();
}

}  // namespace pl::app
