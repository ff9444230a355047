// `pitchline levels --rates`: every level raced on displays of every common rate, by the
// autopilot (acting once per displayed frame, on what the display shows) and by its finger
// path (the autopilot's own drags on a 240 Hz display, recorded and replayed without it, the
// drags coalesced into each display's frames), each beside its 60 Hz race; and the level
// check's report of its races on other displays.
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <iomanip>
#include <iostream>
#include <optional>
#include <sstream>

#include "app/tools/levels.hpp"
#include "app/tools/worker_pool.hpp"

namespace pl::app {
namespace {

constexpr int kRates[] = {20, 30, 60, 120, 144, 240};
constexpr int kBaseRate = 60;
// The level check's own races are a 60 Hz display's; it races them again on these.
constexpr int kCheckedRates[] = {30, 120};
constexpr int kRecordingRate = 240;
// The targets: every race won, the 60 Hz prize zone on all levels but two at each rate, and
// finish times within 2% of the 60 Hz race.
constexpr int kZoneMissesAllowed = 2;
constexpr double kTimeShare = 0.02;

const char* const kDrivers[] = {"autopilot", "finger"};

// One race of the table: the autopilot against Easy with seed 1, as a display of `hz` shows it.
HeadlessOptions RaceOn(const std::string& gameFile, int level, int hz) {
    RaceRequest r;
    r.level = level;
    r.ai = "easy";
    HeadlessOptions o = LevelRaceOptions(gameFile, r);
    o.displayHz = hz;
    return o;
}

void RunAll(std::vector<HeadlessOptions>& runs, std::vector<HeadlessResult>& results, int jobs) {
    results.assign(runs.size(), HeadlessResult{});
    RunOnThreads(runs.size(), jobs, [&](size_t i) {
        std::ostringstream err;
        if (RunHeadless(runs[i], &results[i], err) != 0)
            results[i] = HeadlessResult{.winner = "error"};
    });
}

// Prints a table line without the blanks its last column leaves.
void PrintLine(std::ostringstream& line) {
    std::string text = line.str();
    text.erase(text.find_last_not_of(' ') + 1);
    std::cout << text << "\n";
    line.str("");
}

std::string Cell(const HeadlessResult& r) {
    std::ostringstream s;
    if (r.winner != "player")
        s << r.winner;
    else
        s << std::fixed << std::setprecision(2) << r.raceSeconds << " s x" << r.prizeMultiplier;
    return s.str();
}

// The levels the check races: every level the game can create, or only `onlyLevel`.
std::vector<int> LevelsToRace(const std::string& gameFile, int onlyLevel) {
    const ContentCheck check = CheckContent(gameFile, onlyLevel);
    std::vector<int> levels;
    for (const LevelLayout& l : check.levels)
        if (onlyLevel == 0 || l.number == onlyLevel)
            levels.push_back(l.number);
    return levels;
}

std::string RecordingOf(const std::string& dir, int level) {
    return dir + "/level" + std::to_string(level) + ".json";
}

// The finger paths: the autopilot's drags on a 240 Hz display, one recording per level.
void RecordFingerPaths(const std::string& gameFile, const std::vector<int>& levels,
                       const std::string& dir, int jobs) {
    std::vector<HeadlessOptions> runs;
    std::vector<HeadlessResult> results;
    for (int level : levels) {
        runs.push_back(RaceOn(gameFile, level, kRecordingRate));
        runs.back().record = RecordingOf(dir, level);
    }
    RunAll(runs, results, jobs);
}

// Every driver on every level at every rate, in that nesting: [driver][level][rate].
std::vector<HeadlessResult> RaceEveryRate(const std::string& gameFile,
                                          const std::vector<int>& levels, const std::string& dir,
                                          int jobs) {
    std::vector<HeadlessOptions> runs;
    for (const char* driver : kDrivers)
        for (int level : levels)
            for (int hz : kRates) {
                HeadlessOptions o = RaceOn(gameFile, level, hz);
                if (std::string(driver) == "finger") {
                    o.autopilot = false;
                    o.script = RecordingOf(dir, level);
                }
                runs.push_back(o);
            }
    std::vector<HeadlessResult> results;
    RunAll(runs, results, jobs);
    return results;
}

// The races of every driver, level and rate, and where the 60 Hz race stands among the rates.
struct RateTable {
    std::vector<int> levels;
    std::vector<HeadlessResult> results;  // [driver][level][rate]
    static constexpr size_t kRateCount = std::size(kRates);
    static constexpr size_t kBase = static_cast<size_t>(
        std::find(std::begin(kRates), std::end(kRates), kBaseRate) - std::begin(kRates));

    const HeadlessResult& At(size_t driver, size_t level, size_t rate) const {
        return results[(driver * levels.size() + level) * kRateCount + rate];
    }
};

void PrintHeading() {
    std::cout << "Each level against easy, seed 1, on displays of each rate: the autopilot acting\n"
                 "once per displayed frame, and its finger path (its drags on a "
              << kRecordingRate
              << " Hz display,\nreplayed without it). Finish time and prize multiplier.\n\n";
    std::ostringstream line;
    line << std::left << std::setw(7) << "level" << std::setw(11) << "driver";
    for (int hz : kRates)
        line << std::setw(13) << (std::to_string(hz) + " Hz");
    PrintLine(line);
}

// How one driver's races at one rate compare with its 60 Hz races, summed over the levels.
struct RateSummary {
    int sameZone = 0;
    double worstShare = 0.0;
};

// Compares race `x` with the same level's 60 Hz race `base`: a race not won or never settled
// misses a target, and so does a finish time too far from the 60 Hz one.
void CompareWithBase(const HeadlessResult& x, const HeadlessResult& base, const std::string& race,
                     RateSummary& sum, std::vector<std::string>& failures) {
    if (x.winner != "player" || !x.settled) {
        failures.push_back(race + ": " + (x.winner == "player" ? "never settled" : "not won"));
        return;
    }
    if (base.winner != "player")
        return;
    sum.sameZone += x.prizeMultiplier == base.prizeMultiplier;
    const double share = std::fabs(x.raceSeconds - base.raceSeconds) / base.raceSeconds;
    sum.worstShare = std::max(sum.worstShare, share);
    if (share > kTimeShare) {
        std::ostringstream s;
        s << race << ": finished in " << std::fixed << std::setprecision(2) << x.raceSeconds
          << " s, " << base.raceSeconds << " s at " << kBaseRate << " Hz";
        failures.push_back(s.str());
    }
}

// The two lines under a driver's rows: on how many levels each rate kept the 60 Hz zone, and
// its finish time furthest from the 60 Hz one.
void PrintSummary(const std::vector<RateSummary>& sums, size_t levelCount) {
    std::ostringstream line;
    line << std::left << std::setw(18) << "  same zone";
    for (const RateSummary& sum : sums)
        line << std::setw(13)
             << (std::to_string(sum.sameZone) + " of " + std::to_string(levelCount));
    PrintLine(line);
    line << std::setw(18) << "  time, worst";
    for (const RateSummary& sum : sums) {
        std::ostringstream s;
        s << std::fixed << std::setprecision(2) << 100.0 * sum.worstShare << "%";
        line << std::setw(13) << s.str();
    }
    PrintLine(line);
}

// Driver `d`'s rows, one per level, and its summary; the targets it misses go to `failures`.
void PrintDriver(const RateTable& table, size_t d, std::vector<std::string>& failures) {
    const std::vector<int>& levels = table.levels;
    std::vector<RateSummary> sums(RateTable::kRateCount);
    std::ostringstream line;
    for (size_t l = 0; l < levels.size(); ++l) {
        line << std::left << std::setw(7) << levels[l] << std::setw(11) << kDrivers[d];
        for (size_t r = 0; r < RateTable::kRateCount; ++r) {
            const HeadlessResult& x = table.At(d, l, r);
            line << std::setw(13) << Cell(x);
            CompareWithBase(x, table.At(d, l, RateTable::kBase),
                            std::string(kDrivers[d]) + " on level " + std::to_string(levels[l]) +
                                " at " + std::to_string(kRates[r]) + " Hz",
                            sums[r], failures);
        }
        PrintLine(line);
    }
    PrintSummary(sums, levels.size());
    const int need = std::max(0, static_cast<int>(levels.size()) - kZoneMissesAllowed);
    for (size_t r = 0; r < RateTable::kRateCount; ++r)
        if (sums[r].sameZone < need)
            failures.push_back(std::string(kDrivers[d]) + " at " + std::to_string(kRates[r]) +
                               " Hz: the " + std::to_string(kBaseRate) + " Hz prize zone on " +
                               std::to_string(sums[r].sameZone) + " levels, fewer than " +
                               std::to_string(need));
}

}  // namespace

std::optional<std::string> MakeToolFolder(const std::string& stem, const std::string& what) {
    const std::string where = std::filesystem::temp_directory_path().string();
    std::string dirName = where + "/" + stem + "-XXXXXX";
    std::vector<char> dirBuf(dirName.begin(), dirName.end());
    dirBuf.push_back('\0');
    if (!mkdtemp(dirBuf.data())) {
        std::cerr << "pitchline levels: cannot make a folder for " << what << " in " << where
                  << "\n";
        return std::nullopt;
    }
    return std::string(dirBuf.data());
}

void PrintDisplayRateDifferences(const std::string& gameFile,
                                 const std::vector<RaceRequest>& requests,
                                 const std::vector<HeadlessResult>& results, int jobs) {
    // The autopilot's first race against each difficulty on each level, again on the other
    // displays.
    std::vector<RaceRequest> others;
    std::vector<size_t> plain;
    for (size_t i = 0; i < requests.size(); ++i) {
        if (!requests[i].bot.empty() || requests[i].handsOff || requests[i].opponentRunsOn ||
            requests[i].seed != 1 || requests[i].displayHz != 0)
            continue;
        for (int hz : kCheckedRates) {
            others.push_back(requests[i]);
            others.back().displayHz = hz;
            plain.push_back(i);
        }
    }
    const std::vector<HeadlessResult> shown = RunRaces(gameFile, others, jobs);
    auto outcome = [](const HeadlessResult& r) {
        return r.winner + (r.winner == "player" ? " x" + std::to_string(r.prizeMultiplier) : "");
    };
    std::cout << "\nthe same races (seed 1) on displays of";
    for (int hz : kCheckedRates)
        std::cout << " " << hz;
    std::cout << " Hz:\n";
    int differ = 0;
    for (size_t i = 0; i < others.size(); ++i) {
        const HeadlessResult& base = results[plain[i]];
        if (outcome(shown[i]) == outcome(base))
            continue;
        ++differ;
        std::cout << "  level " << others[i].level << " against " << others[i].ai << " at "
                  << others[i].displayHz << " Hz: " << outcome(shown[i]) << ", at 60 Hz "
                  << outcome(base) << "\n";
    }
    if (differ == 0)
        std::cout << "  every race ends as at 60 Hz\n";
}

int RunRateCheck(const std::string& gameFile, int onlyLevel, int jobs) {
    const std::vector<int> levels = LevelsToRace(gameFile, onlyLevel);
    if (levels.empty()) {
        std::cerr << "pitchline levels: no level to race\n";
        return 1;
    }
    const std::optional<std::string> dir = MakeToolFolder("pitchline-rates", "the recordings");
    if (!dir)
        return 1;
    RecordFingerPaths(gameFile, levels, *dir, jobs);
    const RateTable table{levels, RaceEveryRate(gameFile, levels, *dir, jobs)};
    std::filesystem::remove_all(*dir);

    PrintHeading();
    std::vector<std::string> failures;
    for (size_t d = 0; d < std::size(kDrivers); ++d)
        PrintDriver(table, d, failures);
    std::cout << "\n";
    for (const std::string& f : failures)
        std::cout << "  " << f << "\n";
    std::cout << (failures.empty()
                      ? "rates: every race won, on the 60 Hz zone and time\n"
                      : "rates: " + std::to_string(failures.size()) + " targets missed\n");
    return failures.empty() ? 0 : 1;
}

}  // namespace pl::app
