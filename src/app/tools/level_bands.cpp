// The difficulty bands of the level check, judged so that a held-out set of seeds is judged
// fairly:
// - a threshold (a least or a most rate of one cell) is missed when a true rate on the
//   threshold would give so few (or so many) wins with a chance under 1 in 20 shared over every
//   cell held to a threshold (the exact binomial tail; by Bonferroni's bound the whole table
//   then fails by chance in at most 1 run in 20);
// - the order of the difficulties and the curve over the levels are stated on the measured
//   rates for 50 seeds a cell ("falls by more than the sampling error"); with fewer seeds each
//   allowance grows by the threshold factor (as standard errors) times what the error grows by.
//   A rate's error is taken at (wins + 1) / (races + 2): a cell that won every race of a few
//   is not certain.
#include "app/tools/level_bands.hpp"

#include <algorithm>
#include <nlohmann/json.hpp>
#include <sstream>

#include "app/tools/level_inspect.hpp"

namespace pl::app {

namespace {

using inspect::Num;

const char* const kLevelNames[] = {"easy", "medium", "hard"};

double RateError(double p, int n) {
    return n > 0 ? std::sqrt(std::max(0.0, p * (1 - p)) / n) : 0.0;
}

/// The rate at which a cell's sampling error is taken: its wins and one more, over its races
/// and two more, so that a cell that won (or lost) every race still has an error.
double ErrorRate(const RaceCell& c) {
    return (c.wins + 1.0) / (c.runs + 2.0);
}

/// The standard error of the difference of two rates.
double DiffError(double p, int n, double q, int m) {
    return std::sqrt(RateError(p, n) * RateError(p, n) + RateError(q, m) * RateError(q, m));
}

/// The chance that a rate `p` gives exactly `k` wins of `n`.
double Chance(double p, int n, int k) {
    if (p <= 0 || p >= 1)
        return (p <= 0 ? k == 0 : k == n) ? 1.0 : 0.0;
    return std::exp(std::lgamma(n + 1.0) - std::lgamma(k + 1.0) - std::lgamma(n - k + 1.0) +
                    k * std::log(p) + (n - k) * std::log1p(-p));
}

/// The fewest (sign -1) or most (sign +1) wins of `n` that a rate `p` gives with a chance of
/// at least `chance` of that few (or that many) or fewer (more).
int Limit(double p, int n, int sign, double chance) {
    double sum = 0;
    for (int i = 0; i <= n; ++i) {
        const int w = sign < 0 ? i : n - i;
        sum += Chance(p, n, w);
        if (sum >= chance)
            return w;
    }
    return sign < 0 ? n : 0;
}

/// How many standard deviations a normal variable lies beyond with chance `chance`.
double NormalBeyond(double chance) {
    double lo = 0, hi = 40;
    for (int i = 0; i < 200; ++i) {
        const double mid = (lo + hi) / 2;
        (0.5 * std::erfc(mid / std::sqrt(2.0)) > chance ? lo : hi) = mid;
    }
    return (lo + hi) / 2;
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

bool Share(const nlohmann::json& j, const char* key, double& out, std::string* error) {
    const auto it = j.find(key);
    if (it == j.end() || !it->is_number() || *it < 0.0 || *it > 1.0) {
        *error = std::string("'") + key + "' must be a share from 0 to 1";
        return false;
    }
    out = it->get<double>();
    return true;
}

bool Whole(const nlohmann::json& j, const char* key, int& out, std::string* error) {
    const auto it = j.find(key);
    if (it == j.end() || !it->is_number_integer() || *it < 1 || *it > 1000000) {
        *error = std::string("'") + key + "' must be a whole number from 1";
        return false;
    }
    out = it->get<int>();
    return true;
}

class Bands {
  public:
    Bands(const BandFigures& f, const BandRules& r) : f_(f), r_(r) {}

    BandCheck Check() {
        out_.thresholdCells = CountThresholdCells();
        out_.cellChance = r_.falseMissChance / std::max(1, out_.thresholdCells);
        out_.factor = NormalBeyond(out_.cellChance);
        for (const auto& [level, profiles] : f_.bots)
            for (const auto& [profile, cells] : profiles) {
                Falls(level, profile, cells);
                Thresholds(level, profile);
            }
        Curve();
        HandsOff();
        if (f_.allLevels)
            Trends();
        OpponentHits();
        OpponentTimes();
        return out_;
    }

  private:
    /// A threshold held on one cell: the band, the difficulty, the rate, a least (-1) or a most
    /// (+1), and the band as a sentence.
    struct Threshold {
        Band band;
        int difficulty;
        double rate;
        int sign;
        std::string says;
    };

    std::vector<Threshold> ThresholdsOf(int level, const std::string& p) const {
        std::vector<Threshold> out;
        if (level == r_.firstRaceLevel && p == "novice")
            out.push_back({Band::FirstRace, f_.defaultDifficulty, r_.firstRaceNoviceAtLeast, -1,
                           "a novice wins the first race against the scene's opponent at least"});
        if (p == "casual")
            out.push_back({Band::EasyCasual, 0, r_.easyCasualAtLeast, -1,
                           "a casual player wins against easy at least"});
        if (p == "casual" && level >= r_.hardCasualFromLevel)
            out.push_back({Band::HardCasual, 2, r_.hardCasualAtMost, +1,
                           "from level " + std::to_string(r_.hardCasualFromLevel) +
                               " on a casual player wins against hard at most"});
        if (p == "skilled" && level >= r_.hardSkilledFromLevel && level <= r_.hardSkilledToLevel) {
            const std::string levels = "on levels " + std::to_string(r_.hardSkilledFromLevel) +
                                       " to " + std::to_string(r_.hardSkilledToLevel);
            out.push_back({Band::HardSkilled, 2, r_.hardSkilledAtLeast, -1,
                           levels + " a skilled player wins against hard at least"});
            out.push_back({Band::HardSkilled, 2, r_.hardSkilledAtMost, +1,
                           levels + " a skilled player wins against hard at most"});
        }
        if (p == "expert")
            out.push_back({Band::HardExpert, 2, r_.hardExpertAtLeast, -1,
                           "an expert wins against hard at least"});
        return out;
    }

    /// The cells held to a threshold (a cell held to a least and a most counts once: it can
    /// miss only one of them).
    int CountThresholdCells() const {
        int cells = 0;
        for (const auto& [level, profiles] : f_.bots)
            for (const auto& [profile, c] : profiles) {
                std::vector<int> seen;
                for (const Threshold& t : ThresholdsOf(level, profile))
                    if (c[t.difficulty].runs > 0 &&
                        std::find(seen.begin(), seen.end(), t.difficulty) == seen.end())
                        seen.push_back(t.difficulty);
                cells += static_cast<int>(seen.size());
            }
        return cells;
    }

    void Thresholds(int level, const std::string& p) {
        const RaceCell(&cells)[3] = f_.bots.at(level).at(p);
        for (const Threshold& t : ThresholdsOf(level, p)) {
            const RaceCell& c = cells[t.difficulty];
            if (c.runs == 0)
                continue;
            const int limit = Limit(t.rate, c.runs, t.sign, out_.cellChance);
            if (t.sign < 0 ? c.wins >= limit : c.wins <= limit)
                continue;
            Miss(t.band, Cell(level, p, t.difficulty) + ": " + Won(c) + "; " + t.says + " " +
                             Percent(t.rate) + ", within its sampling error (" +
                             Percent(RateError(t.rate, c.runs)) + " over " +
                             std::to_string(c.runs) +
                             " seeds): " + (t.sign < 0 ? "at least " : "at most ") +
                             std::to_string(limit) + " of " + std::to_string(c.runs));
        }
    }

    /// With fewer seeds than the rules are stated for, an allowance grows by the factor times
    /// what the error `atCount` exceeds the error `atStated` by.
    double Growth(double atCount, double atStated, int fewest) const {
        return fewest >= r_.statedSeeds ? 0.0 : out_.factor * std::max(0.0, atCount - atStated);
    }

    std::string Seeds(int fewest) const {
        return fewest >= r_.statedSeeds
                   ? std::string()
                   : ", less " + Num(out_.factor) + " times what it grows by over " +
                         std::to_string(fewest) + " seeds";
    }

    /// Easy to Medium to Hard, each profile's win rate falls by more than the sampling error
    /// of the difference, except where both rates are near certain wins or near certain losses.
    void Falls(int level, const std::string& p, const RaceCell (&c)[3]) {
        for (int d = 1; d < 3; ++d) {
            const RaceCell &a = c[d - 1], &b = c[d];
            if (a.runs == 0 || b.runs == 0)
                continue;
            const double pa = a.Rate(), pb = b.Rate();
            if ((pa > r_.orderExemptAbove && pb > r_.orderExemptAbove) ||
                (pa < r_.orderExemptBelow && pb < r_.orderExemptBelow))
                continue;
            const int fewest = std::min(a.runs, b.runs);
            const int stated = r_.statedSeeds;
            const double ea = ErrorRate(a), eb = ErrorRate(b);
            const double atStated = DiffError(ea, stated, eb, stated);
            const double atCount = DiffError(ea, a.runs, eb, b.runs);
            const double error = fewest >= stated ? atCount : atStated;
            const double least = error - Growth(atCount, atStated, fewest);
            if (pa - pb > least + 1e-9)
                continue;
            Miss(Band::Falls, "level " + std::to_string(level) + ", " + p + ": against " +
                                  kLevelNames[d - 1] + " " + Won(a) + ", against " +
                                  kLevelNames[d] + " " + Won(b) + "; wins must fall from " +
                                  kLevelNames[d - 1] + " to " + kLevelNames[d] +
                                  " by more than the sampling error (" + Percent(error) + " over " +
                                  std::to_string(std::max(fewest, stated)) + " seeds" +
                                  Seeds(fewest) + ": " + Percent(least) + ")");
        }
    }

    /// Against the scene's opponent, the curve profiles' wins drop by at most the most drop
    /// from one level to the next.
    void Curve() {
        const int d = f_.defaultDifficulty;
        for (const std::string& p : r_.curveProfiles) {
            const RaceCell* before = nullptr;
            int beforeLevel = 0;
            for (const auto& [level, profiles] : f_.bots) {
                auto it = profiles.find(p);
                if (it == profiles.end() || it->second[d].runs == 0) {
                    before = nullptr;
                    continue;
                }
                const RaceCell& c = it->second[d];
                if (before && level == beforeLevel + 1) {
                    const double pa = before->Rate(), pb = c.Rate();
                    const int fewest = std::min(before->runs, c.runs);
                    const double ea = ErrorRate(*before), eb = ErrorRate(c);
                    const double most =
                        r_.curveMostDrop + Growth(DiffError(ea, before->runs, eb, c.runs),
                                                  DiffError(ea, r_.statedSeeds, eb, r_.statedSeeds),
                                                  fewest);
                    if (pa - pb > most + 1e-9)
                        Miss(Band::Curve,
                             "levels " + std::to_string(beforeLevel) + " to " +
                                 std::to_string(level) + ", " + p + " against " + kLevelNames[d] +
                                 ": " + Won(*before) + ", then " + Won(c) + "; wins may drop by " +
                                 "at most " + Percent(r_.curveMostDrop) + " from one level to " +
                                 "the next" +
                                 (fewest < r_.statedSeeds
                                      ? " (" + Percent(most) + " over " + std::to_string(fewest) +
                                            " seeds, by " + Num(out_.factor) +
                                            " times what the sampling error grows by)"
                                      : std::string()));
                }
                before = &c;
                beforeLevel = level;
            }
        }
    }

    /// From the hands-off level on, a player who never steers wins no race.
    void HandsOff() {
        for (const auto& [level, cells] : f_.handsOff) {
            if (level < r_.handsOffFromLevel)
                continue;
            for (int d = 0; d < 3; ++d)
                if (cells[d].wins > 0)
                    Miss(Band::HandsOff, Cell(level, "hands-off", d) + ": " + Won(cells[d]) +
                                             "; from level " +
                                             std::to_string(r_.handsOffFromLevel) +
                                             " on a player who never steers loses every race");
        }
    }

    /// Against Medium, each profile wins less on the later levels than on the earlier ones.
    void Trends() {
        std::map<std::string, RaceCell> early, late;
        for (const auto& [level, profiles] : f_.bots)
            for (const auto& [p, cells] : profiles) {
                RaceCell& sum = level <= r_.trendHalf ? early[p] : late[p];
                sum.runs += cells[1].runs;
                sum.wins += cells[1].wins;
            }
        for (const auto& [p, a] : early) {
            auto it = late.find(p);
            if (it == late.end() || a.runs == 0 || it->second.runs == 0)
                continue;
            const RaceCell& b = it->second;
            const double allowed = 2 * DiffError(a.Rate(), a.runs, b.Rate(), b.runs);
            if (b.Rate() - a.Rate() > allowed + 1e-9)
                Miss(Band::Trend,
                     "levels after " + std::to_string(r_.trendHalf) + ", " + p +
                         " against medium: " + Won(b) + ", more than on levels 1 to " +
                         std::to_string(r_.trendHalf) + " (" + Won(a) +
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

    /// On every level the opponent finishes its course sooner at Medium than at Easy, and at
    /// Hard than at Medium; with fewer seeds, within the factor times what the error of the
    /// mean times grows by.
    void OpponentTimes() {
        for (const auto& [level, c] : f_.opponent)
            for (int d = 1; d < 3; ++d) {
                const RaceCell &a = c[d - 1], &b = c[d];
                const std::string where = "level " + std::to_string(level) + ", the opponent at " +
                                          kLevelNames[d - 1] + " and " + kLevelNames[d];
                if (a.runs == 0 || b.runs == 0)
                    continue;
                if (a.finished == 0 || b.finished == 0) {
                    Miss(Band::OpponentTime, where + ": finished " + std::to_string(a.finished) +
                                                 " and " + std::to_string(b.finished) +
                                                 " of its courses; it must finish to be timed");
                    continue;
                }
                const double sa = a.SecondsSpread(), sb = b.SecondsSpread();
                const int fewest = std::min(a.finished, b.finished);
                const double atStated = std::sqrt((sa * sa + sb * sb) / r_.statedSeeds);
                const double error = std::sqrt(sa * sa / a.finished + sb * sb / b.finished);
                const double allowed = Growth(error, atStated, fewest);
                if (a.MeanSeconds() - b.MeanSeconds() > -allowed + 1e-9)
                    continue;
                Miss(Band::OpponentTime,
                     where + ": finished in " + Num(a.MeanSeconds()) + " s and " +
                         Num(b.MeanSeconds()) + " s (standard error of the difference " +
                         Num(error) + " s); it must finish sooner at " + kLevelNames[d] +
                         (allowed > 0 ? " (or at most " + Num(allowed) + " s later over " +
                                            std::to_string(fewest) + " seeds)"
                                      : std::string()));
            }
    }

    void Miss(Band band, std::string what) { out_.misses.push_back({band, std::move(what)}); }

    const BandFigures& f_;
    const BandRules& r_;
    BandCheck out_;
};

}  // namespace

bool ReadBandRules(const std::string& text, BandRules& out, std::string* error) {
    const nlohmann::json j = nlohmann::json::parse(text, nullptr, false);
    if (!j.is_object()) {
        *error = "the bands are not a JSON object";
        return false;
    }
    BandRules r;
    const bool ok = Whole(j, "statedSeeds", r.statedSeeds, error) &&
                    Share(j, "falseMissChance", r.falseMissChance, error) &&
                    Whole(j, "firstRaceLevel", r.firstRaceLevel, error) &&
                    Share(j, "firstRaceNoviceAtLeast", r.firstRaceNoviceAtLeast, error) &&
                    Share(j, "easyCasualAtLeast", r.easyCasualAtLeast, error) &&
                    Share(j, "hardCasualAtMost", r.hardCasualAtMost, error) &&
                    Whole(j, "hardCasualFromLevel", r.hardCasualFromLevel, error) &&
                    Share(j, "hardSkilledAtLeast", r.hardSkilledAtLeast, error) &&
                    Share(j, "hardSkilledAtMost", r.hardSkilledAtMost, error) &&
                    Whole(j, "hardSkilledFromLevel", r.hardSkilledFromLevel, error) &&
                    Whole(j, "hardSkilledToLevel", r.hardSkilledToLevel, error) &&
                    Share(j, "hardExpertAtLeast", r.hardExpertAtLeast, error) &&
                    Share(j, "orderExemptAbove", r.orderExemptAbove, error) &&
                    Share(j, "orderExemptBelow", r.orderExemptBelow, error) &&
                    Whole(j, "handsOffFromLevel", r.handsOffFromLevel, error) &&
                    Share(j, "curveMostDrop", r.curveMostDrop, error) &&
                    Whole(j, "trendHalf", r.trendHalf, error);
    if (!ok)
        return false;
    const auto profiles = j.find("curveProfiles");
    if (profiles == j.end() || !profiles->is_array()) {
        *error = "'curveProfiles' must be a list of profile names";
        return false;
    }
    for (const auto& p : *profiles) {
        if (!p.is_string()) {
            *error = "'curveProfiles' must be a list of profile names";
            return false;
        }
        r.curveProfiles.push_back(p.get<std::string>());
    }
    if (r.falseMissChance <= 0) {
        *error = "'falseMissChance' must be above 0";
        return false;
    }
    out = std::move(r);
    return true;
}

bool GameBandRules(BandRules& out, std::string* error) {
    if (ReadBandRules(kDifficultyBandsText, out, error))
        return true;
    *error = "the difficulty bands the tools were built with: " + *error;
    return false;
}

const std::vector<std::pair<Band, std::string>>& BandNames() {
    static const std::vector<std::pair<Band, std::string>> names = {
        {Band::FirstRace, "first-race"},
        {Band::Falls, "falls"},
        {Band::EasyCasual, "easy-casual"},
        {Band::HardCasual, "hard-casual"},
        {Band::HardSkilled, "hard-skilled"},
        {Band::HardExpert, "hard-expert"},
        {Band::Trend, "trend"},
        {Band::OpponentHits, "opponent-hits"},
        {Band::OpponentTime, "opponent-time"},
        {Band::HandsOff, "hands-off"},
        {Band::Curve, "curve"},
    };
    return names;
}

const std::string& BandName(Band band) {
    return BandNames().at(static_cast<size_t>(band)).second;
}

BandCheck CheckBands(const BandFigures& figures, const BandRules& rules) {
    return Bands(figures, rules).Check();
}

}  // namespace pl::app
