// `pitchline levels --check`: the content check, then the autopilot's races on every level
// against every difficulty, printed as one table per level, and the person-like bots' races
// held to the difficulty bands; any problem fails the check.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <iostream>
#include <map>
#include <set>
#include <sstream>

#include "app/tools/level_bands.hpp"
#include "app/tools/level_inspect.hpp"

namespace pl::app {

namespace {

using inspect::Num;

// Races: a win against Easy in this share of seeds, finishing within these times.
constexpr double kEasyWinShare = 0.8;
constexpr double kShortestRace = 20.0;
constexpr double kLongestRace = 90.0;
constexpr int kMinPrizeZones = 5;

const char* const kDifficulties[] = {"easy", "medium", "hard"};

int DifficultyIndex(const std::string& ai) {
    return ai == "easy" ? 0 : ai == "medium" ? 1 : 2;
}

/// One level's races, per difficulty.
struct LevelStats {
    int runs[3] = {0, 0, 0};
    int wins[3] = {0, 0, 0};
    double seconds[3] = {0, 0, 0};
    double hits[3] = {0, 0, 0};
    std::vector<int> zones[3];
};

struct Tally {
    std::map<int, LevelStats> levels;
    std::set<int> zonesSeen;
};

const char* const kBots[] = {"novice", "casual", "skilled", "expert"};

/// Every level of the check against every difficulty, each seed of `seeds`, each against the
/// opponent a player progressing from level 1 meets there: the autopilot's races, then (with
/// `bots`) those of every person-like profile, of a player who never steers, and the
/// opponent's whole course, the player's finish taken away.
std::vector<RaceRequest> Requests(const ContentCheck& check, SeedRange seeds, int onlyLevel,
                                  bool bots, const std::string& startScript) {
    std::vector<RaceRequest> requests;
    std::vector<std::string> drivers = {""};
    if (bots)
        drivers.insert(drivers.end(), std::begin(kBots), std::end(kBots));
    auto each = [&](const std::string& driver, bool opponentRunsOn, bool handsOff) {
        for (const LevelLayout& l : check.levels) {
            if (onlyLevel > 0 && l.number != onlyLevel)
                continue;
            for (const char* ai : kDifficulties)
                for (int s = 0; s < seeds.count; ++s) {
                    RaceRequest r;
                    r.ai = ai;
                    r.seed = static_cast<uint64_t>(seeds.first) + static_cast<uint64_t>(s);
                    r.bot = driver;
                    r.opponentRunsOn = opponentRunsOn;
                    r.handsOff = handsOff;
                    if (handsOff)
                        r.startScript = startScript;
                    requests.push_back(MetOnLevel(l.number, check.opponentCars, r));
                }
        }
    };
    for (const std::string& driver : drivers)
        each(driver, false, false);
    if (bots) {
        each("", false, true);
        each("", true, false);
    }
    return requests;
}

/// Adds a race to the player's cell (`player`: its wins, hits and time to its crossing) or to
/// the opponent's (its hits and time over its whole course).
void Add(RaceCell& c, const HeadlessResult& r, bool player) {
    ++c.runs;
    const double hits = player ? r.obstaclesHitPlayer : r.obstaclesHitOpponent;
    c.hits += hits;
    c.hits2 += hits * hits;
    if (r.winner == "player")
        ++c.wins;
    const bool finished =
        player ? r.winner == "player" || r.winner == "opponent" : r.opponentFinished;
    if (finished) {
        const double seconds = player ? r.raceSeconds : r.opponentSeconds;
        ++c.finished;
        c.seconds += seconds;
        c.seconds2 += seconds * seconds;
    }
}

/// The bots' races per level and profile (level 0: all levels together), and the opponent's
/// whole courses per level.
struct BotTally {
    BandFigures figures;
    std::map<std::string, RaceCell[3]> all;
    RaceCell handsOff[3];  ///< over all levels
};

BotTally TallyBots(const ContentCheck& check, int onlyLevel,
                   const std::vector<RaceRequest>& requests,
                   const std::vector<HeadlessResult>& results) {
    BotTally tally;
    tally.figures.defaultDifficulty = check.defaultDifficulty;
    tally.figures.allLevels = onlyLevel == 0;
    for (size_t i = 0; i < requests.size(); ++i) {
        const RaceRequest& r = requests[i];
        const int d = DifficultyIndex(r.ai);
        if (r.opponentRunsOn) {
            Add(tally.figures.opponent[r.level][d], results[i], false);
        } else if (r.handsOff) {
            Add(tally.figures.handsOff[r.level][d], results[i], true);
            Add(tally.handsOff[d], results[i], true);
        } else if (!r.bot.empty()) {
            Add(tally.figures.bots[r.level][r.bot][d], results[i], true);
            Add(tally.all[r.bot][d], results[i], true);
        }
    }
    return tally;
}

/// One row per profile: for each difficulty the wins, the mean time to the player's crossing
/// (over the races in which the player crossed) and the mean obstacles hit.
void PrintBotRows(std::ostream& out, const std::map<std::string, RaceCell[3]>& profiles) {
    out << "  bot       easy (wins, time, hits)    medium                     hard\n";
    for (const char* name : kBots) {
        auto it = profiles.find(name);
        if (it == profiles.end())
            continue;
        out << "  " << std::left << std::setw(8) << name << std::right;
        for (int d = 0; d < 3; ++d) {
            const RaceCell& c = it->second[d];
            std::ostringstream cell;
            cell << std::fixed << c.wins << "/" << c.runs << " " << std::setprecision(1)
                 << (c.finished ? c.seconds / c.finished : 0.0) << " s " << c.MeanHits();
            out << "  " << (d < 2 ? std::left : std::right) << std::setw(d < 2 ? 25 : 0)
                << cell.str() << std::right;
        }
        out << "\n";
    }
}

/// Each profile's win rates against easy, medium and hard, as whole percentages.
std::string Rates(const RaceCell* c) {
    std::ostringstream cell;
    for (int d = 0; d < 3; ++d)
        cell << (d ? "/" : "") << std::setw(3) << static_cast<int>(std::lround(100 * c[d].Rate()));
    return cell.str();
}

/// The seeds a table was raced on: "seeds 1000 to 1049".
std::string SeedsText(SeedRange seeds) {
    return "seeds " + std::to_string(seeds.first) + " to " +
           std::to_string(static_cast<int64_t>(seeds.first) + seeds.count - 1);
}

/// One line per level, and one over all levels: each profile's win rates against easy,
/// medium and hard, a player's who never steers, and the opponent's obstacles hit and finish
/// time over its whole course.
void PrintWinRates(std::ostream& out, const BotTally& bots, SeedRange seeds) {
    out << "\nWin rates (%) of each profile and of a player who never steers (hands-off) against "
           "easy/medium/hard, "
        << seeds.count << " seeds a cell (" << SeedsText(seeds)
        << "); the opponent's obstacles hit and finish time (s) over its whole course at "
           "easy/medium/hard\n"
           "level  novice       casual       skilled      expert       hands-off    opponent hits"
           "    opponent time\n";
    auto line = [&](const std::string& level, const std::map<std::string, RaceCell[3]>& profiles,
                    const RaceCell* handsOff, const RaceCell* opponent) {
        out << std::setw(5) << level;
        for (const char* name : kBots) {
            auto it = profiles.find(name);
            out << "  " << std::left << std::setw(11)
                << (it != profiles.end() ? Rates(it->second) : "") << std::right;
        }
        out << "  " << std::left << std::setw(11) << (handsOff ? Rates(handsOff) : "")
            << std::right;
        if (opponent) {
            std::ostringstream hits, times;
            hits << std::fixed << std::setprecision(1);
            times << std::fixed << std::setprecision(1);
            for (int d = 0; d < 3; ++d) {
                hits << (d ? "/" : "") << opponent[d].MeanHits();
                times << (d ? "/" : "") << opponent[d].MeanSeconds();
            }
            out << "  " << std::left << std::setw(15) << hits.str() << std::right << "  "
                << times.str();
        }
        out << "\n";
    };
    RaceCell total[3];
    for (const auto& [level, profiles] : bots.figures.bots) {
        const RaceCell* opp = nullptr;
        if (auto o = bots.figures.opponent.find(level); o != bots.figures.opponent.end()) {
            opp = o->second;
            for (int d = 0; d < 3; ++d) {
                total[d].runs += o->second[d].runs;
                total[d].hits += o->second[d].hits;
                total[d].finished += o->second[d].finished;
                total[d].seconds += o->second[d].seconds;
            }
        }
        auto h = bots.figures.handsOff.find(level);
        line(std::to_string(level), profiles,
             h != bots.figures.handsOff.end() ? h->second : nullptr, opp);
    }
    line("all", bots.all, bots.handsOff, total);
}

/// Adds each race to its level's stats; a race that failed, never finished, ended without
/// its winner at rest or took too long or too short a time is a failure.
Tally TallyRaces(const std::vector<RaceRequest>& requests,
                 const std::vector<HeadlessResult>& results, std::vector<std::string>& failures) {
    Tally tally;
    for (size_t i = 0; i < requests.size(); ++i) {
        const RaceRequest& r = requests[i];
        const HeadlessResult& res = results[i];
        if (!r.bot.empty() || r.handsOff || r.opponentRunsOn)
            continue;  // the person-like bots are held to the bands, not to these targets
        const int d = DifficultyIndex(r.ai);
        LevelStats& st = tally.levels[r.level];
        const std::string race = "level " + std::to_string(r.level) + " against " + r.ai +
                                 ", seed " + std::to_string(r.seed);
        ++st.runs[d];
        if (res.winner == "error") {
            failures.push_back(race + ": the race could not run");
            continue;
        }
        if (res.winner == "none") {
            failures.push_back(race + ": the player did not reach the finish within " +
                               Num(kLevelRaceLimitSeconds) + " s");
            continue;
        }
        st.seconds[d] += res.raceSeconds;
        st.hits[d] += res.obstaclesHitPlayer;
        if (res.winner == "player") {
            ++st.wins[d];
            if (res.settled) {
                st.zones[d].push_back(res.prizeMultiplier);
                tally.zonesSeen.insert(res.prizeMultiplier);
            } else {
                failures.push_back(race + ": the winner never came to rest on the end platform");
            }
        }
        if (res.raceSeconds < kShortestRace || res.raceSeconds > kLongestRace)
            failures.push_back(race + ": the race took " + Num(res.raceSeconds) +
                               " s; races must take " + Num(kShortestRace) + " to " +
                               Num(kLongestRace) + " s");
    }
    return tally;
}

/// The level's line: its finish, its obstacles and pickups per lane, its reward.
void PrintLevelLine(std::ostream& table, const LevelLayout& l) {
    int obstacles[2] = {0, 0}, nitros[2] = {0, 0};
    const float lanes[2] = {pitchline::rules::kPlayerLane, pitchline::rules::kOpponentLane};
    for (int lane = 0; lane < 2; ++lane) {
        for (const LevelBox& b : l.obstacles)
            obstacles[lane] += b.InLane(lanes[lane]) ? 1 : 0;
        for (const LevelBox& b : l.nitros)
            nitros[lane] += b.InLane(lanes[lane]) ? 1 : 0;
    }
    table << "Level " << std::setw(2) << l.number << " " << l.name << ": finish at "
          << std::setprecision(0) << l.finishX << "; obstacles " << obstacles[0] << " (opponent "
          << obstacles[1] << "), nitros " << nitros[0] << " (opponent " << nitros[1] << "), reward "
          << l.reward << "\n";
}

/// One row per difficulty: wins, mean time, mean hits and the zones the winner rested in.
void PrintDifficultyRows(std::ostream& table, const LevelStats& st) {
    table << "  ai      wins   mean time   obstacles hit   prize zones (x multiplier)\n";
    for (int d = 0; d < 3; ++d) {
        int raced = st.runs[d];
        table << "  " << std::left << std::setw(7) << kDifficulties[d] << std::right << " "
              << st.wins[d] << "/" << raced << std::setw(raced >= 10 ? 4 : 5) << " "
              << std::setprecision(1) << std::setw(6) << (raced ? st.seconds[d] / raced : 0.0)
              << " s" << std::setw(12) << (raced ? st.hits[d] / raced : 0.0) << "      ";
        for (int z : st.zones[d])
            table << " x" << z;
        table << "\n";
    }
}

/// The autopilot must win most of its races against Easy on every level.
void CheckEasyWins(int level, const LevelStats& st, std::vector<std::string>& failures) {
    const int raced = st.runs[0];
    if (raced > 0 && st.wins[0] < kEasyWinShare * raced)
        failures.push_back("level " + std::to_string(level) + ": the autopilot won " +
                           std::to_string(st.wins[0]) + " of " + std::to_string(raced) +
                           " races against easy; it must win " + Num(100 * kEasyWinShare) + "%");
}

void PrintTable(const ContentCheck& check, const Tally& tally, const BotTally& bots,
                SeedRange seeds, std::vector<std::string>& failures) {
    std::ostringstream table;
    table << std::fixed;
    for (const LevelLayout& l : check.levels) {
        auto it = tally.levels.find(l.number);
        if (it == tally.levels.end())
            continue;
        PrintLevelLine(table, l);
        PrintDifficultyRows(table, it->second);
        CheckEasyWins(l.number, it->second, failures);
        if (auto b = bots.figures.bots.find(l.number); b != bots.figures.bots.end())
            PrintBotRows(table, b->second);
    }
    if (!bots.all.empty()) {
        PrintWinRates(table, bots, seeds);
        table << "\nAll levels\n";
        PrintBotRows(table, bots.all);
    }
    std::cout << table.str();
}

/// Winners must come to rest in several different prize zones over all the levels.
void PrintPrizeZones(const Tally& tally, std::vector<std::string>& failures) {
    std::cout << "\nprize zones reached:";
    for (int z : tally.zonesSeen)
        std::cout << " x" << z;
    std::cout << " (" << tally.zonesSeen.size() << " different)\n";
    if (static_cast<int>(tally.zonesSeen.size()) < kMinPrizeZones)
        failures.push_back(
            "winners came to rest in only " + std::to_string(tally.zonesSeen.size()) +
            " different prize zones; the end shove and the platforms should spread them over " +
            std::to_string(kMinPrizeZones) + " or more");
}

/// The difficulty bands: a miss fails the check, naming its level and cell, unless its band
/// is one of `reportOnly` (printed as reported).
void CheckDifficulty(const BandFigures& figures, const std::vector<Band>& reportOnly,
                     std::vector<std::string>& failures) {
    BandRules rules;
    std::string error;
    if (!GameBandRules(rules, &error)) {
        failures.push_back(error);
        return;
    }
    const BandCheck check = CheckBands(figures, rules);
    std::cout << "\nthe bands: a cell misses a least or most rate when a true rate on it would "
                 "give so few or so many wins with a chance under "
              << Num(100 * check.cellChance) << "% (" << Num(100 * rules.falseMissChance)
              << "% over " << check.thresholdCells << " cells; " << Num(check.factor)
              << " standard errors)\n";
    std::vector<std::string> reported;
    for (const BandMiss& m : check.misses) {
        const bool onlyReported =
            std::find(reportOnly.begin(), reportOnly.end(), m.band) != reportOnly.end();
        (onlyReported ? reported : failures).push_back(BandName(m.band) + ": " + m.what);
    }
    if (reportOnly.empty())
        return;
    std::cout << "\nbands reported, not failing the check (";
    for (size_t i = 0; i < reportOnly.size(); ++i)
        std::cout << (i ? ", " : "") << BandName(reportOnly[i]);
    std::cout << "): " << reported.size() << " missed\n";
    for (const std::string& r : reported)
        std::cout << "  " << r << "\n";
}

/// How often a car was stranded off its road and set back, in won and in lost races: in won
/// races the rule should hardly ever act, since ordinary crests, dives and boost hops never
/// meet it; a won race with a set-back is one the rule rescued, or a sign that it reaches too far.
void PrintStrandedCars(const std::vector<RaceRequest>& requests,
                       const std::vector<HeadlessResult>& results) {
    int won = 0, wonStranded = 0, lost = 0, player = 0, opponent = 0;
    for (size_t i = 0; i < requests.size(); ++i) {
        const HeadlessResult& res = results[i];
        if (requests[i].opponentRunsOn || requests[i].handsOff ||
            (res.winner != "player" && res.winner != "opponent"))
            continue;
        if (res.winner == "player") {
            ++won;
            wonStranded += res.setBacksPlayer + res.setBacksOpponent > 0 ? 1 : 0;
        } else {
            ++lost;
            player += res.setBacksPlayer;
            opponent += res.setBacksOpponent;
        }
    }
    std::cout << "\nwon races with a car stranded and set back: " << wonStranded << " of " << won
              << "; in " << lost << " lost races the player's car was set back " << player
              << " times, the opponent's " << opponent << " times\n";
}

int Report(const ContentCheck& check, int onlyLevel, const std::vector<std::string>& failures) {
    if (failures.empty()) {
        if (onlyLevel > 0)
            std::cout << "\nlevels: level " << onlyLevel << " passes\n";
        else
            std::cout << "\nlevels: all " << check.levels.size() << " levels pass\n";
        return 0;
    }
    std::cout << "\nlevels: " << failures.size() << " problem" << (failures.size() == 1 ? "" : "s")
              << ":\n";
    for (const std::string& f : failures)
        std::cout << "  " << f << "\n";
    return 1;
}

}  // namespace

int RunLevelCheck(const std::string& gameFile, SeedRange seeds, int onlyLevel, int jobs, bool bots,
                  const std::vector<Band>& reportOnly) {
    ContentCheck check = CheckContent(gameFile, onlyLevel);
    std::vector<std::string> failures;
    for (const LevelProblem& p : check.problems)
        failures.push_back(p.Message());
    // A player who never steers presses the start and nothing else.
    std::optional<std::string> folder;
    std::string startScript;
    if (bots) {
        folder = MakeToolFolder("pitchline-levels", "the start's script");
        if (!folder)
            return 1;
        startScript = *folder + "/start.json";
        std::ofstream(startScript) << R"({"steps": [{"t": 0.1, "press": "startBtn"}]})"
                                   << "\n";
    }
    std::vector<RaceRequest> requests = Requests(check, seeds, onlyLevel, bots, startScript);
    if (onlyLevel > 0 && requests.empty())
        failures.push_back("there is no level " + std::to_string(onlyLevel));
    const std::vector<HeadlessResult> results = RunRaces(gameFile, requests, jobs);
    if (folder)
        std::filesystem::remove_all(*folder);
    Tally tally = TallyRaces(requests, results, failures);
    const BotTally botTally = TallyBots(check, onlyLevel, requests, results);
    PrintTable(check, tally, botTally, seeds, failures);
    if (onlyLevel == 0 && !requests.empty())
        PrintPrizeZones(tally, failures);
    PrintStrandedCars(requests, results);
    PrintDisplayRateDifferences(gameFile, requests, results, jobs);
    if (bots)
        CheckDifficulty(botTally.figures, reportOnly, failures);
    return Report(check, onlyLevel, failures);
}

}  // namespace pl::app
