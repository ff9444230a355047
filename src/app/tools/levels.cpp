// `pitchline levels`: the content check with the autopilot's races over every level
// (`--check`), or a side-view map of one level (`--map`).
#include <iostream>

#include "app/commands.hpp"
#include "app/install/content_dir.hpp"
#include "app/tools/levels.hpp"
#include "app/tools/worker_pool.hpp"

namespace pl::app {

namespace {

void Usage(std::ostream& out) {
    out << "usage: pitchline levels --check [--seeds N] [--level N] [--jobs N] [--no-bots]\n"
           "                        [--content GAME.json]\n"
           "       pitchline levels --rates [--level N] [--jobs N] [--content GAME.json]\n"
           "       pitchline levels --map N --out FILE.png [--ai easy|medium|hard] [--seed N]\n"
           "                        [--content GAME.json]\n"
           "  --check: the content, the autopilot's races and the person-like bots' races held to\n"
           "  the difficulty bands (stated for 50 seeds a cell, widened for fewer); --no-bots\n"
           "  leaves the bots out\n";
}

bool ParseInt(const std::string& s, int& out) {
    char* end = nullptr;
    long v = std::strtol(s.c_str(), &end, 10);
    if (s.empty() || *end != '\0' || v < 0 || v > 1000000)
        return false;
    out = static_cast<int>(v);
    return true;
}

}  // namespace

int RunLevelsCommand(const std::vector<std::string>& args) {
    bool check = false, bots = true, rates = false;
    int map = -1, seeds = 5, level = 0, seed = 1;
    int jobs = DefaultJobs();
    std::string out, content, ai = "easy";
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        auto value = [&](std::string& v) {
            if (i + 1 >= args.size())
                return false;
            v = args[++i];
            return true;
        };
        std::string v;
        if (a == "--check") {
            check = true;
        } else if (a == "--rates") {
            rates = true;
        } else if (a == "--bots") {
            bots = true;
        } else if (a == "--no-bots") {
            bots = false;
        } else if (a == "--map" && value(v) && ParseInt(v, map) && map >= 1) {
        } else if (a == "--out" && value(out)) {
        } else if (a == "--seeds" && value(v) && ParseInt(v, seeds)) {
        } else if (a == "--level" && value(v) && ParseInt(v, level) && level >= 1) {
        } else if (a == "--jobs" && value(v) && ParseInt(v, jobs) && jobs >= 1) {
        } else if (a == "--seed" && value(v) && ParseInt(v, seed)) {
        } else if (a == "--ai" && value(ai) && (ai == "easy" || ai == "medium" || ai == "hard")) {
        } else if (a == "--content" && value(content)) {
        } else if (a == "--help" || a == "-h") {
            Usage(std::cout);
            return 0;
        } else {
            std::cerr << "pitchline levels: bad option '" << a << "'\n";
            Usage(std::cerr);
            return 2;
        }
    }
    const std::string game = ContentFile(content);
    if (check + rates + (map >= 1) != 1) {
        Usage(std::cerr);
        return 2;
    }
    if (rates)
        return RunRateCheck(game, level, jobs);
    if (check)
        return RunLevelCheck(game, seeds, level, jobs, bots);
    if (out.empty()) {
        std::cerr << "pitchline levels: --map needs --out FILE.png\n";
        return 2;
    }
    std::string error;
    if (!DrawLevelMap(game, map, ai, static_cast<uint64_t>(seed), out, &error)) {
        std::cerr << "pitchline levels: " << error << "\n";
        return 1;
    }
    std::cout << "level " << map << " drawn to " << out << "\n";
    return 0;
}

}  // namespace pl::app
