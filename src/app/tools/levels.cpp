// `pitchline levels`: the content check with the autopilot's races over every level
// (`--check`), or a side-view map of one level (`--map`).
#include <cstdint>
#include <iostream>
#include <limits>

#include "app/commands.hpp"
#include "app/install/content_dir.hpp"
#include "app/session/option_reader.hpp"
#include "app/tools/levels.hpp"
#include "app/tools/worker_pool.hpp"

namespace pl::app {

namespace {

// Reads the command line into local variables, then runs one of three jobs: the content check with
// its races, the display rate check, or the map of one level. Reading ends at the first bad
// option. The checks that span several options come after the loop, because options may arrive in
// any order, and they all pass before a job starts. A refused command line exits with 2, while
// content that does not load or a map that fails exits with 1; the two check jobs supply their own
// exit codes.
std::vector<std::string> BandChoices() {
    std::vector<std::string> names;
    for (const auto& [band, name] : BandNames())
        names.push_back(name);
    return names;
}

// The separator goes in front of every name but the first, so names "a" and "b" give "a, b" with
// no comma at either end.
std::string BandList() {
    std::string list;
    for (const std::string& n : BandChoices())
        list += (list.empty() ? "" : ", ") + n;
    return list;
}

void Usage(std::ostream& out) {
    out << "usage: pitchline levels --check [--seeds N|A-B] [--first-seed N] [--level N] [--jobs "
           "N]\n"
           "                        [--no-bots] [--report-only BAND,...] [--content GAME.json]\n"
           "       pitchline levels --rates [--level N] [--jobs N] [--content GAME.json]\n"
           "       pitchline levels --map N --out FILE.png [--ai easy|medium|hard] [--seed N]\n"
           "                        [--content GAME.json]\n"
           "  --check: the content, the autopilot's races and the person-like bots' races held to\n"
           "  the difficulty bands (each widened by its sampling error at the seeds raced);\n"
           "  --no-bots leaves the bots out; the races use seeds 1 to N, N seeds from "
           "--first-seed\n"
           "  on, or seeds A to B (a held-out set of seeds the levels were not tuned on);\n"
           "  --report-only prints the misses of the bands named but passes the check on them\n"
           "  (bands: "
        << BandList() << ")\n";
}

/// "pitchline levels: WHY (pitchline levels --help shows the options)", exit 2.
int Refuse(const std::string& why) {
    std::cerr << "pitchline levels: " << why << " (pitchline levels --help shows the options)\n";
    return 2;
}

}  // namespace

int RunLevelsCommand(const std::vector<std::string>& args) {
    bool check = false, bots = true, rates = false, seedRange = false;
    std::vector<std::string> reportOnly;
    // Zero in `map` and `level` means the option was not given: both are read with a lower bound
    // of 1, so a user cannot ask for 0.
    int map = 0, seeds = 5, level = 0, firstSeed = 1;
    uint64_t seed = 1;
    int jobs = DefaultJobs();
    std::string out, content, ai = "easy";
    std::string error;
    // The reader keeps a pointer to `error`, so `error` has to outlive it; a failed read leaves
    // its reason there for Refuse.
    OptionReader in(args, &error);
    while (!in.Done()) {
        const std::string& a = in.Next();
        bool ok = true;
        if (a == "--check") {
            check = true;
        } else if (a == "--rates") {
            rates = true;
        } else if (a == "--bots") {
            bots = true;
        } else if (a == "--no-bots") {
            bots = false;
        } else if (a == "--map") {
            ok = in.Integer(a, 1, kMostLevels, map);
        } else if (a == "--level") {
            ok = in.Integer(a, 1, kMostLevels, level);
        } else if (a == "--seeds") {
            // One option fills both numbers: 11-20 becomes first seed 11 and a count of 10.
            // `seedRange` records that form for the conflict test after the loop.
            ok = in.CountOrRange(a, 1, kMostFirstSeed, kMostSeeds, firstSeed, seeds, seedRange);
        } else if (a == "--first-seed") {
            ok = in.Integer(a, 1, kMostFirstSeed, firstSeed);
        } else if (a == "--report-only") {
            ok = in.Choices(a, BandChoices(), reportOnly);
        } else if (a == "--jobs") {
            ok = in.Integer(a, 1, kMostJobs, jobs);
        } else if (a == "--seed") {
            ok = in.Integer(a, uint64_t{0}, std::numeric_limits<uint64_t>::max(), seed);
        } else if (a == "--out") {
            ok = in.Path(a, out);
        } else if (a == "--content") {
            ok = in.Path(a, content);
        } else if (a == "--ai") {
            ok = in.Choice(a, {"easy", "medium", "hard"}, ai);
        } else if (a == "--help" || a == "-h") {
            Usage(std::cout);
            return 0;
        } else {
            ok = in.Fail("unknown option '" + a + "'");
        }
        if (!ok)
            return Refuse(error);
    }
    // Both options write `firstSeed`, so without this test whichever came last would silently win.
    if (seedRange && in.Given("--first-seed"))
        return Refuse("--first-seed and a range of --seeds both give the first seed");
    const std::string game = ContentFile(content);
    // The three conditions add up as 0 or 1 each. No mode gives 0 and --check with --map 3 gives
    // 2, so both are refused.
    if (check + rates + (map >= 1) != 1)
        return Refuse("give one of --check, --rates and --map N");
    if (map >= 1 && out.empty())
        return Refuse("--map needs --out FILE.png");
    if (map >= 1 && !in.WritableLater("--out", out))
        return Refuse(error);
    // A level the game does not have is a wrong value, said before anything runs.
    if (const int asked = map >= 1 ? map : level; asked > 0) {
        // The content is loaded here only when a level was named. With --map 3 --level 9, the
        // number tested is 3.
        const int count = CountLevels(game, &error);
        if (count < 0) {
            std::cerr << "pitchline levels: " << error << "\n";
            return 1;
        }
        if (asked > count)
            return Refuse(std::string(map >= 1 ? "--map" : "--level") + ": '" +
                          std::to_string(asked) + "' is not a level of the game (it has " +
                          std::to_string(count) + ")");
    }
    if (rates)
        return RunRateCheck(game, level, jobs);
    if (check) {
        // Names become Band values here. The accepted names came from the same BandNames table, so
        // each one finds its match.
        std::vector<Band> reported;
        for (const std::string& name : reportOnly)
            for (const auto& [band, bandName] : BandNames())
                if (bandName == name)
                    reported.push_back(band);
        return RunLevelCheck(game, {firstSeed, seeds}, level, jobs, bots, reported);
    }
    // Only the map is left at this point, since exactly one mode was given and the other two have
    // returned.
    if (!DrawLevelMap(game, map, ai, seed, out, &error)) {
        std::cerr << "pitchline levels: " << error << "\n";
        return 1;
    }
    std::cout << "level " << map << " drawn to " << out << "\n";
    return 0;
}

}  // namespace pl::app
