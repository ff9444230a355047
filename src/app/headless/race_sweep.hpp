// The race sweep: many short headless races, each drawn at random from one seed, with wild
// frame rates and frame times, random presses, calls, drags and reloads, and saved values at
// the 32-bit limits. Each must end cleanly with a well-formed trace, and a sample of them must
// give the same trace when run again.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

namespace pl::app {

struct SweepOptions {
    int races = 64;
    uint64_t seed = 1;
    int jobs = 1;         // threads to run the races on (`pitchline sweep`: one per core)
    int only = -1;        // run this one race of the sweep alone (to reproduce a failure)
    std::string content;  // the game file; empty: as for the headless game
};

/// Runs the sweep in this process; one line per failed race (with what reproduces it) and a
/// last line of totals go to `out`. Returns 0 when every race passed, 1 otherwise.
int RunRaceSweep(const SweepOptions& options, std::ostream& out);

/// `pitchline sweep [--races N] [--seed S] [--jobs J] [--race I] [--content GAME.json]`.
int RunSweepCommand(const std::vector<std::string>& args);

}  // namespace pl::app
