// `pitchline races`: whole headless races, the autopilot against the opponent at each
// difficulty over many seeds, summed up as one table.
//
// The player's crossing ends a race and stops the opponent's drawer, so in a race that the
// player wins the opponent never gets to cross. Its course is then measured on a second run of
// the same seed with the player's finish line taken away: the two runs are the same race up
// to the player's crossing, and the second one goes on until the opponent crosses too.
#include <algorithm>
#include <cstdlib>
#include <iomanip>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "app/commands.hpp"
#include "app/headless/headless.hpp"
#include "app/install/content_dir.hpp"
#include "app/session/option_reader.hpp"
#include "app/tools/levels.hpp"
#include "app/tools/worker_pool.hpp"

namespace pl::app {

namespace {

constexpr const char* kDifficulties[] = {"easy", "medium", "hard"};
constexpr int kDefaultSeeds = 20;
constexpr double kRaceLimitSeconds = 180;

struct Row {
    int races = 0;
    int playerWins = 0;
    int playerFinished = 0;
    double playerSeconds = 0;
    int playerHits = 0;
    int opponentFinished = 0;
    double opponentSeconds = 0;
    int opponentHits = 0;
    int failedRuns = 0;
};

void Usage(std::ostream& out) {
    out << "usage: pitchline races [--seeds N] [--level N] [--jobs N] [--bots] [--content "
           "GAME.json]\n"
           "  N headless races (default 20) per difficulty, the autopilot against the opponent,\n"
           "  on level 1 of a fresh store or on --level N. Exits 1 when the opponent fails to\n"
           "  finish a race, hits no fewer obstacles at medium or hard than at easy, or when the\n"
           "  autopilot wins at most half of its races against easy. The races run --jobs N at\n"
           "  a time (default: one per core). --bots adds the win rate, mean time and hits of\n"
           "  every person-like profile against every difficulty over the same seeds.\n";
}

HeadlessOptions RaceOptions(const std::string& content, int level, const char* ai, int seed) {
    HeadlessOptions o;
    o.content = content;
    o.autopilot = true;
    o.ai = ai;
    o.seed = static_cast<uint64_t>(seed);
    o.seconds = kRaceLimitSeconds;
    o.stopWhenSettled = true;
    if (level > 0)
        o.sets.emplace_back("LevelCount", level);
    return o;
}

/// One seed at one difficulty: the race, and the opponent's course to its own crossing.
struct RaceOutcome {
    bool ran = false;         ///< false when the race could not start
    bool opponentRan = true;  ///< false when the opponent's second run could not start
    HeadlessResult race, opponent;
    std::string errors;  ///< what the runs reported on failure
};

RaceOutcome RaceOnce(const std::string& content, int level, const char* ai, int seed) {
    RaceOutcome out;
    std::ostringstream err;
    if (RunHeadless(RaceOptions(content, level, ai, seed), &out.race, err) != 0) {
        out.errors = err.str();
        return out;
    }
    out.ran = true;
    out.opponent = out.race;
    if (!out.race.opponentFinished) {
        HeadlessOptions on = RaceOptions(content, level, ai, seed);
        on.stopWhenSettled = false;
        on.opponentRunsOn = true;
        if (RunHeadless(on, &out.opponent, err) != 0) {
            out.opponentRan = false;
            out.errors = err.str();
        }
    }
    return out;
}

/// Adds one outcome to its difficulty's row.
void AddToRow(const RaceOutcome& o, Row& row) {
    ++row.races;
    if (o.race.winner != "none") {
        ++row.playerFinished;
        row.playerSeconds += o.race.raceSeconds;
        row.playerHits += o.race.obstaclesHitPlayer;
    }
    if (o.race.winner == "player")
        ++row.playerWins;
    if (!o.opponentRan) {
        ++row.failedRuns;
        return;
    }
    if (o.opponent.opponentFinished) {
        ++row.opponentFinished;
        row.opponentSeconds += o.opponent.opponentSeconds;
        row.opponentHits += o.opponent.obstaclesHitOpponent;
    }
}

std::string Mean(double sum, int n, int precision, const char* unit = "") {
    if (n == 0)
        return "-";
    std::ostringstream s;
    s << std::fixed << std::setprecision(precision) << sum / n << unit;
    return s.str();
}

/// `--bots`: every person-like profile against every difficulty, the same seeds, one row per
/// profile with its win rate, mean time to its crossing and mean obstacles hit per difficulty.
void PrintBots(const std::string& content, int level, int seeds, int jobs) {
    const char* const profiles[] = {"novice", "casual", "skilled", "expert"};
    std::vector<RaceRequest> requests;
    for (const char* bot : profiles)
        for (const char* ai : kDifficulties)
            for (int s = 1; s <= seeds; ++s) {
                RaceRequest r;
                r.level = level;
                r.ai = ai;
                r.bot = bot;
                r.seed = static_cast<uint64_t>(s);
                requests.push_back(r);
            }
    const std::vector<HeadlessResult> results = RunRaces(content, requests, jobs);
    std::cout << "\nThe person-like bots against the opponent, " << seeds
              << " seeds per cell: win rate, mean time, mean obstacles hit\n\n"
              << "profile  easy                   medium                 hard\n";
    size_t at = 0;
    for (const char* bot : profiles) {
        std::cout << std::left << std::setw(7) << bot << std::right;
        for (int d = 0; d < 3; ++d) {
            int wins = 0, finished = 0;
            double seconds = 0, hits = 0;
            for (int s = 0; s < seeds; ++s, ++at) {
                const HeadlessResult& r = results[at];
                wins += r.winner == "player" ? 1 : 0;
                hits += r.obstaclesHitPlayer;
                if (r.winner == "player" || r.winner == "opponent") {
                    ++finished;
                    seconds += r.raceSeconds;
                }
            }
            std::ostringstream cell;
            cell << std::fixed << std::setprecision(0) << 100.0 * wins / seeds << "% "
                 << Mean(seconds, finished, 1, " s") << " " << Mean(hits, seeds, 2);
            std::cout << "  " << std::left << std::setw(d < 2 ? 21 : 0) << cell.str() << std::right;
        }
        std::cout << "\n";
    }
}

/// What the command line asks for.
struct RacesRequest {
    int seeds = kDefaultSeeds, level = 0, jobs = DefaultJobs();
    bool bots = false;
    std::string content;
};

/// Reads the command line into `req`; an exit code when the command ends here (help, or a
/// bad option with the usage on standard error).
std::optional<int> ReadRacesArgs(const std::vector<std::string>& args, RacesRequest& req) {
    std::string error;
    auto refuse = [&] {
        std::cerr << "pitchline races: " << error
                  << " (pitchline races --help shows the options)\n";
        return 2;
    };
    OptionReader in(args, &error);
    while (!in.Done()) {
        const std::string& a = in.Next();
        bool ok = true;
        if (a == "--help" || a == "-h") {
            Usage(std::cout);
            return 0;
        }
        if (a == "--bots")
            req.bots = true;
        else if (a == "--seeds")
            ok = in.Integer(a, 1, kMostSeeds, req.seeds);
        else if (a == "--jobs")
            ok = in.Integer(a, 1, kMostJobs, req.jobs);
        else if (a == "--level")
            ok = in.Integer(a, 1, kMostLevels, req.level);
        else if (a == "--content")
            ok = in.Path(a, req.content);
        else
            ok = in.Fail("unknown option '" + a + "'");
        if (!ok)
            return refuse();
    }
    req.content = ContentFile(req.content);
    // A level the game does not have would otherwise be raced as level 1.
    if (req.level > 0) {
        const int count = CountLevels(req.content, &error);
        if (count < 0) {
            std::cerr << "pitchline races: " << error << "\n";
            return 1;
        }
        if (req.level > count) {
            error = "--level: '" + std::to_string(req.level) +
                    "' is not a level of the game (it has " + std::to_string(count) + ")";
            return refuse();
        }
    }
    return std::nullopt;
}

/// The table of the three difficulties' rows, its columns as wide as their widest cell.
void PrintRows(const Row (&rows)[3], int level, int seeds) {
    std::cout << "level " << (level > 0 ? level : 1) << ", " << seeds
              << " seeds per difficulty: the autopilot against the opponent\n\n";
    const std::vector<std::string> heads = {"difficulty",   "player wins",   "player time",
                                            "player hits",  "opponent hits", "opponent finished",
                                            "opponent time"};
    std::vector<std::vector<std::string>> table = {heads};
    for (int d = 0; d < 3; ++d) {
        const Row& r = rows[d];
        table.push_back(
            {kDifficulties[d], std::to_string(r.playerWins) + "/" + std::to_string(r.races),
             Mean(r.playerSeconds, r.playerFinished, 1, " s"),
             Mean(r.playerHits, r.playerFinished, 2), Mean(r.opponentHits, r.opponentFinished, 2),
             std::to_string(r.opponentFinished) + "/" + std::to_string(r.races),
             Mean(r.opponentSeconds, r.opponentFinished, 1, " s")});
    }
    std::vector<size_t> width(heads.size(), 0);
    for (const auto& row : table)
        for (size_t c = 0; c < row.size(); ++c)
            width[c] = std::max(width[c], row[c].size());
    for (const auto& row : table) {
        for (size_t c = 0; c < row.size(); ++c)
            std::cout << row[c]
                      << (c + 1 < row.size() ? std::string(width[c] - row[c].size() + 2, ' ') : "");
        std::cout << "\n";
    }
    std::cout
        << "\nTimes run from the start of the race to the car's crossing; hits are obstacles hit\n"
           "before the crossing. The opponent's course is timed to its own crossing, past the\n"
           "player's when the player crosses first.\n";
}

/// The targets the rows miss: the opponent finishes every race and hits fewer obstacles at
/// medium and hard than at easy, and the autopilot wins most races against easy.
std::vector<std::string> MissedTargets(const Row (&rows)[3]) {
    std::vector<std::string> missed;
    for (int d = 0; d < 3; ++d)
        if (rows[d].opponentFinished < rows[d].races || rows[d].failedRuns > 0)
            missed.push_back(std::string("the opponent did not finish every race at ") +
                             kDifficulties[d]);
    auto hitRate = [&](int d) {
        return rows[d].opponentFinished ? double(rows[d].opponentHits) / rows[d].opponentFinished
                                        : 0.0;
    };
    for (int d = 1; d < 3; ++d)
        if (!(hitRate(d) < hitRate(0)))
            missed.push_back(std::string("the opponent hits no fewer obstacles at ") +
                             kDifficulties[d] + " than at easy");
    if (!(2 * rows[0].playerWins > rows[0].races))
        missed.push_back("the autopilot does not win most races against easy");
    return missed;
}

}  // namespace

int RunRacesCommand(const std::vector<std::string>& args) {
    RacesRequest req;
    if (auto exit = ReadRacesArgs(args, req))
        return *exit;

    // Every race runs at once on the worker threads; they are summed in order afterwards.
    const size_t perDifficulty = static_cast<size_t>(req.seeds);
    std::vector<RaceOutcome> outcomes(3 * perDifficulty);
    RunOnThreads(outcomes.size(), req.jobs, [&](size_t i) {
        outcomes[i] = RaceOnce(req.content, req.level, kDifficulties[i / perDifficulty],
                               static_cast<int>(i % perDifficulty) + 1);
    });
    Row rows[3];
    for (size_t i = 0; i < outcomes.size(); ++i) {
        std::cerr << outcomes[i].errors;
        if (!outcomes[i].ran)
            return 2;
        AddToRow(outcomes[i], rows[i / perDifficulty]);
    }
    PrintRows(rows, req.level, req.seeds);
    if (req.bots)
        PrintBots(req.content, req.level > 0 ? req.level : 1, req.seeds, req.jobs);

    const std::vector<std::string> missed = MissedTargets(rows);
    if (missed.empty()) {
        std::cout << "\nraces: every target met\n";
        return 0;
    }
    std::cout << "\nraces: " << missed.size() << " target" << (missed.size() == 1 ? "" : "s")
              << " missed:\n";
    for (const std::string& m : missed)
        std::cout << "  " << m << "\n";
    return 1;
}

}  // namespace pl::app
