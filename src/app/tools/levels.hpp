// The level tools: the content check (every level as the live scene holds it, the cars and
// the scene around them), autopilot races over the levels, and a side-view map of one level.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/headless/headless.hpp"
#include "app/tools/level_bands.hpp"
#include "race/RaceRules.hpp"

namespace pl::app {

/// A collider's extent in the race plane (x along the race, y up) and across the lanes (z).
struct LevelBox {
    float x0 = 0, x1 = 0, y0 = 0, y1 = 0, z0 = 0, z1 = 0;
    /// True when the box reaches into the lane at world z `lane` (0 player, 5 opponent).
    bool InLane(float lane) const { return z0 <= lane && lane <= z1; }
};

/// What one level's live instance holds, as the check measured it.
struct LevelLayout {
    int number = 0;            ///< 1-based level number (template `levels[number - 1]`)
    std::string name;          ///< template name
    float finishX = 0;         ///< where the first car meets a finish trigger (its near edge)
    float platformStart = 0;   ///< near end of the end platform: the first prize zone starts here
    float platformLength = 0;  ///< its local scale x
    float platformTop = 0;
    int reward = 0;  ///< the LevelManager's diamondCount
    std::vector<LevelBox> obstacles, nitros, finishes;
};

/// One thing wrong with the content: where (a level, a car template, the scene) and what.
struct LevelProblem {
    std::string where;
    std::string what;
    std::string Message() const { return where + ": " + what; }
};

struct ContentCheck {
    std::vector<LevelLayout> levels;     ///< every level that could be created, in order
    std::vector<LevelProblem> problems;  ///< every problem found; empty when the content is fine
    int opponentCars = 1;                ///< the opponent car templates the game rotates through
    int defaultDifficulty = 1;           ///< the scene's opponent level: 0 easy, 1 medium, 2 hard
};

/// Loads the game from `gameFile` and checks it without racing: each level as the live scene
/// holds it once the level is created (finish triggers in both lanes, an end platform beyond
/// the finish long enough for the ten prize zones, pickups tagged by their lane, obstacles
/// under parents and passable, one LevelManager with a reward that grows with the level),
/// the opponent car templates and the player's car, and the scene's cameras, screens,
/// scenery, palette and sounds. Lists every problem at once; never stops at the first.
/// `onlyLevel` (1-based) limits the level checks to that level; 0 checks them all and also
/// that the levels grow longer, fuller and better paid in order.
ContentCheck CheckContent(const std::string& gameFile, int onlyLevel = 0);

/// How many levels the game at `gameFile` has (its LevelCreator's templates), or -1 with
/// `error` saying why the content does not load.
int CountLevels(const std::string& gameFile, std::string* error);

/// What the tools' command lines take: level numbers (and then only those the content has),
/// seeds per difficulty and level, and races at once.
inline constexpr int kMostLevels = 1000;
inline constexpr int kMostSeeds = 100000;
inline constexpr int kMostFirstSeed = 1000000000;

/// The seeds that the level check races each cell with: `count` seeds from `first` on.
struct SeedRange {
    int first = 1;
    int count = 5;
};
inline constexpr int kMostJobs = 1024;

/// A race of the check that has not finished after this much game time has failed.
inline constexpr double kLevelRaceLimitSeconds = 240.0;

/// The races of the check: the autopilot against one difficulty on one level.
struct RaceRequest {
    int level = 1;
    std::string ai;  ///< easy, medium or hard
    uint64_t seed = 1;
    std::string bot;  ///< a person-like bot's profile; empty for the autopilot
    /// A player who never steers: the start pressed by the script at this path, then nobody
    /// touches the screen.
    bool handsOff = false;
    std::string startScript;
    int opponentCar = 0;  ///< the stored opponent car and name indexes the race starts with
    int opponentName = 0;
    int displayHz = 0;  ///< raced as a display of this rate shows it; 0: frames of 1/60 s
    /// The player's finish is taken away: the race runs on until the opponent crosses, for
    /// the opponent's whole course.
    bool opponentRunsOn = false;
};

/// The stored indexes of the opponent's car and name that a player meets on `level` after
/// winning every level before it once, from a fresh store: each win moves both on by one.
RaceRequest MetOnLevel(int level, int opponentCars, RaceRequest race);

/// The headless options of one race of the check: the autopilot (or `race.bot`) against
/// `race.ai` on `race.level`, until the result has settled (or a time limit far beyond any
/// race).
HeadlessOptions LevelRaceOptions(const std::string& gameFile, const RaceRequest& race);

/// A new folder under the system's temporary folder, named from `stem`, or nothing (said on
/// standard error, naming `what` it was for).
std::optional<std::string> MakeToolFolder(const std::string& stem, const std::string& what);

/// Runs the races headless (`jobs` at a time, each in a process of its own, since a game
/// keeps some state per process) and returns their results in request order. A race that
/// could not run has winner "error".
std::vector<HeadlessResult> RunRaces(const std::string& gameFile,
                                     const std::vector<RaceRequest>& races, int jobs);

/// `pitchline levels --check`: the content check, then a race per seed of `seeds` of the autopilot
/// against every difficulty on every level (or on `onlyLevel` alone), `jobs` at a time, printed as
/// one table per level; with `bots`, also each person-like profile's wins, times and hits against
/// every difficulty, per level and over all levels, a player who never steers, and the opponent's
/// obstacles hit and finish time over its whole course, held to the difficulty bands. A band of
/// `reportOnly` that is missed is printed but does not fail the check. Returns 0 when the content,
/// every race of the autopilot and (with `bots`) every other band pass, 1 otherwise.
int RunLevelCheck(const std::string& gameFile, SeedRange seeds, int onlyLevel, int jobs,
                  bool bots = true, const std::vector<Band>& reportOnly = {});

/// The autopilot's first race (seed 1) against each difficulty on each level of `requests`,
/// raced again on displays of 30 and 120 Hz; prints every race whose winner or prize zone
/// differs from its race in `results` (a report: the rate check holds the targets).
void PrintDisplayRateDifferences(const std::string& gameFile,
                                 const std::vector<RaceRequest>& requests,
                                 const std::vector<HeadlessResult>& results, int jobs);

/// `pitchline levels --rates`: every level (or `onlyLevel`) against Easy, seed 1, on displays
/// of 20, 30, 60, 120, 144 and 240 Hz, raced by the autopilot acting once per displayed frame
/// and by its finger path (its drags on a 240 Hz display, recorded and replayed without it),
/// printed as one table beside the 60 Hz races. Returns 0 when every race is won, the 60 Hz
/// prize zone holds on all levels but two at each rate and every finish time is within 2% of
/// the 60 Hz one; 1 otherwise.
int RunRateCheck(const std::string& gameFile, int onlyLevel, int jobs);

/// Draws level `level` from the side (the height corridor, obstacles and pickups of both lanes,
/// the finish and the end platform with its ten zones) with both cars' paths from one headless
/// race against `ai` with `seed`, and writes it to `pngPath`. False with `error` set when the
/// level cannot be loaded, the race cannot run or the file cannot be written.
bool DrawLevelMap(const std::string& gameFile, int level, const std::string& ai, uint64_t seed,
                  const std::string& pngPath, std::string* error);

}  // namespace pl::app
