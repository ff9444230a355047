// The headless front end: runs the game without a window, driven by a script or the
// autopilot, and writes a trace. Its options, script and trace formats are a contract.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace pl::app {

struct HeadlessOptions {
    double seconds = 60.0;
    std::optional<long> frames;
    int fps = 60;
    /// Run as a display of this many frames a second shows the game: the fixed game clock
    /// of the desktop and web front ends, game frames of 1/60 s.
    std::optional<int> displayHz;
    std::string record;  // write the run as a script of a display's frames; empty: do not
    uint64_t seed = 1;
    std::string store;  // empty: a fresh store in memory
    /// When another game has the store open, wait until it closes (else play without saving).
    bool waitForStore = false;
    std::vector<std::pair<std::string, int32_t>> sets;
    std::string script;
    std::string trace;  // "-" for standard output
    bool traceFrames = false;
    bool autopilot = false;
    std::string bot;  // a person-like bot steers instead: novice, casual, skilled or expert
    std::string ai;   // easy, medium, hard: overrides the scene's ai_level
    std::string content;
    /// A recording to watch: its race is played again, on its own seed, store and frames,
    /// and nothing is saved.
    std::string watch;
    /// A recording raced as a ghost beside the player: a world of its own that changes
    /// nothing of the race; its lines are the only ones it adds to the trace.
    std::string ghost;
    bool summary = false;
    bool stopWhenSettled = false;
    /// The player's finish line is taken away, so the race runs on past the player's car
    /// until the opponent's crosses, and the run ends there: the opponent's whole course.
    bool opponentRunsOn = false;
};

/// The outcome of one headless run, for summaries and tools.
struct HeadlessResult {
    std::string winner;      // "player", "opponent" or "none"
    double raceSeconds = 0;  // from the start of the race to the player's crossing
    int diamonds = 0;        // diamonds banked at the end
    int obstaclesHitPlayer = 0;
    int obstaclesHitOpponent = 0;
    bool opponentFinished = false;
    double opponentSeconds = 0;
    int frames = 0;
    bool settled = false;     // a won race settled: its car came to rest on the end platform
    int prizeMultiplier = 1;  // Score's prize multiplier at the end
    int setBacksPlayer = 0;   // times the player's car was stranded and set back on its road
    int setBacksOpponent = 0;
    bool ran = false;  // the frames were played (the run may still end with unsaved progress)
};

/// Parses the options after "--headless". Returns false with `error` set on a bad option.
bool ParseHeadlessOptions(const std::vector<std::string>& args, HeadlessOptions& out,
                          std::string* error);

/// Runs the game headless. Returns the process exit code; `result` gets the outcome.
int RunHeadless(const HeadlessOptions& options, HeadlessResult* result, std::ostream& err);

struct Script;

/// What a run in this process may take from memory instead of files: its script (in place of
/// `options.script`, read and checked by the caller) and the stream its trace goes to (in
/// place of `options.trace`). Null members fall back to the options.
struct HeadlessStreams {
    const Script* script = nullptr;
    std::ostream* trace = nullptr;
};

/// RunHeadless with the script or the trace in memory (the race sweep, tests).
int RunHeadless(const HeadlessOptions& options, const HeadlessStreams& streams,
                HeadlessResult* result, std::ostream& err);

}  // namespace pl::app
