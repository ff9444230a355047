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

}  // namespace

void PrintDisplayRateDifferences(const std::string& gameFile,
                                 const std::vector<RaceRequest>& requests,
                                 const std::vector<HeadlessResult>& results, int jobs) {
    // The autopilot's first race against each difficulty on each level, again on the other
    // displays.
    std::vector<RaceRequest> others;
    std::vector<size_t> plain;
    for (size_t i = 0; i < requests.size(); ++i) {
        if (!requests[i].bot.empty() || requests[i].opponentRunsOn || requests[i].seed != 1 ||
            requests[i].displayHz != 0)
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
    const ContentCheck check = CheckContent(gameFile, onlyLevel);
    std::vector<int> levels;
    for (const LevelLayout& l : check.levels)
        if (onlyLevel == 0 || l.number == onlyLevel)
            levels.push_back(l.number);
    if (levels.empty()) {
        std::cerr << "pitchline levels: no level to race\n";
        return 1;
    }
    const std::string where = std::filesystem::temp_directory_path().string();
    std::string dirName = where + "/pitchline-rates-XXXXXX";
    std::vector<char> dirBuf(dirName.begin(), dirName.end());
    dirBuf.push_back('\0');
    if (!mkdtemp(dirBuf.data())) {
        std::cerr << "pitchline levels: cannot make a folder for the recordings in " << where
                  << "\n";
        return 1;
    }
    const std::string dir = dirBuf.data();
    auto recording = [&](int level) { return dir + "/level" + std::to_string(level) + ".json"; };

    // The finger paths: the autopilot's drags on a 240 Hz display.
    std::vector<HeadlessOptions> runs;
    std::vector<HeadlessResult> results;
    for (int level : levels) {
        runs.push_back(RaceOn(gameFile, level, kRecordingRate));
        runs.back().record = recording(level);
    }
    RunAll(runs, results, jobs);

    // Every driver at every rate: [driver][level][rate].
    runs.clear();
    for (const char* driver : kDrivers)
        for (int level : levels)
            for (int hz : kRates) {
                HeadlessOptions o = RaceOn(gameFile, level, hz);
                if (std::string(driver) == "finger") {
                    o.autopilot = false;
                    o.script = recording(level);
                }
                runs.push_back(o);
            }
    RunAll(runs, results, jobs);
    std::filesystem::remove_all(dir);

    const size_t rates = std::size(kRates);
    const size_t base = static_cast<size_t>(
        std::find(std::begin(kRates), std::end(kRates), kBaseRate) - std::begin(kRates));
    auto at = [&](size_t d, size_t l, size_t r) -> const HeadlessResult& {
        return results[(d * levels.size() + l) * rates + r];
    };
    std::cout << "Each level against easy, seed 1, on displays of each rate: the autopilot acting\n"
                 "once per displayed frame, and its finger path (its drags on a "
              << kRecordingRate
              << " Hz display,\nreplayed without it). Finish time and prize multiplier.\n\n";
    std::ostringstream line;
    line << std::left << std::setw(7) << "level" << std::setw(11) << "driver";
    for (int hz : kRates)
        line << std::setw(13) << (std::to_string(hz) + " Hz");
    PrintLine(line);
    std::vector<std::string> failures;
    for (size_t d = 0; d < std::size(kDrivers); ++d) {
        std::vector<int> sameZone(rates, 0);
        std::vector<double> worstShare(rates, 0.0);
        for (size_t l = 0; l < levels.size(); ++l) {
            line << std::left << std::setw(7) << levels[l] << std::setw(11) << kDrivers[d];
            const HeadlessResult& b = at(d, l, base);
            for (size_t r = 0; r < rates; ++r) {
                const HeadlessResult& x = at(d, l, r);
                line << std::setw(13) << Cell(x);
                const std::string race = std::string(kDrivers[d]) + " on level " +
                                         std::to_string(levels[l]) + " at " +
                                         std::to_string(kRates[r]) + " Hz";
                if (x.winner != "player" || !x.settled) {
                    failures.push_back(race + ": " +
                                       (x.winner == "player" ? "never settled" : "not won"));
                    continue;
                }
                if (b.winner != "player")
                    continue;
                sameZone[r] += x.prizeMultiplier == b.prizeMultiplier;
                const double share = std::fabs(x.raceSeconds - b.raceSeconds) / b.raceSeconds;
                worstShare[r] = std::max(worstShare[r], share);
                if (share > kTimeShare) {
                    std::ostringstream s;
                    s << race << ": finished in " << std::fixed << std::setprecision(2)
                      << x.raceSeconds << " s, " << b.raceSeconds << " s at " << kBaseRate << " Hz";
                    failures.push_back(s.str());
                }
            }
            PrintLine(line);
        }
        line << std::setw(18) << "  same zone";
        for (size_t r = 0; r < rates; ++r)
            line << std::setw(13)
                 << (std::to_string(sameZone[r]) + " of " + std::to_string(levels.size()));
        PrintLine(line);
        line << std::setw(18) << "  time, worst";
        for (size_t r = 0; r < rates; ++r) {
            std::ostringstream s;
            s << std::fixed << std::setprecision(2) << 100.0 * worstShare[r] << "%";
            line << std::setw(13) << s.str();
        }
        PrintLine(line);
        const int need = std::max(0, static_cast<int>(levels.size()) - kZoneMissesAllowed);
        for (size_t r = 0; r < rates; ++r)
            if (sameZone[r] < need)
                failures.push_back(std::string(kDrivers[d]) + " at " + std::to_string(kRates[r]) +
                                   " Hz: the " + std::to_string(kBaseRate) + " Hz prize zone on " +
                                   std::to_string(sameZone[r]) + " levels, fewer than " +
                                   std::to_string(need));
    }
    std::cout << "\n";
    for (const std::string& f : failures)
        std::cout << "  " << f << "\n";
    std::cout << (failures.empty()
                      ? "rates: every race won, on the 60 Hz zone and time\n"
                      : "rates: " + std::to_string(failures.size()) + " targets missed\n");
    return failures.empty() ? 0 : 1;
}

}  // namespace pl::app
