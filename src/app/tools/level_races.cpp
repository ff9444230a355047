// The races of the level check: the autopilot against one difficulty on one level, each a
// whole headless run until the result has settled, side by side on threads of this process.
#include <algorithm>
#include <sstream>

#include "app/tools/levels.hpp"
#include "app/tools/worker_pool.hpp"
#include "progress/OpponentDB.hpp"

namespace pl::app {

HeadlessOptions LevelRaceOptions(const std::string& gameFile, const RaceRequest& r) {
    HeadlessOptions o;
    o.content = gameFile;
    o.autopilot = r.bot.empty() && !r.handsOff;
    if (r.handsOff)
        o.script = r.startScript;
    o.bot = r.bot;
    o.ai = r.ai;
    o.seed = r.seed;
    o.seconds = kLevelRaceLimitSeconds;
    o.stopWhenSettled = !r.opponentRunsOn;
    o.opponentRunsOn = r.opponentRunsOn;
    o.sets.emplace_back("LevelCount", r.level);
    if (r.opponentCar > 0)
        o.sets.emplace_back("OppoCarIndex", r.opponentCar);
    if (r.opponentName > 0)
        o.sets.emplace_back("OpponentIndex", r.opponentName);
    if (r.displayHz > 0)
        o.displayHz = r.displayHz;
    return o;
}

RaceRequest MetOnLevel(int level, int opponentCars, RaceRequest race) {
    const int wins = std::max(0, level - 1);
    race.level = level;
    race.opponentCar = wins % std::max(1, opponentCars);
    race.opponentName = wins % pitchline::OpponentDB::kCount;
    return race;
}

std::vector<HeadlessResult> RunRaces(const std::string& gameFile,
                                     const std::vector<RaceRequest>& races, int jobs) {
    std::vector<HeadlessResult> results(races.size());
    RunOnThreads(races.size(), jobs, [&](size_t i) {
        std::ostringstream err;
        if (RunHeadless(LevelRaceOptions(gameFile, races[i]), &results[i], err) != 0)
            results[i] = HeadlessResult{.winner = "error"};
    });
    return results;
}

}  // namespace pl::app
