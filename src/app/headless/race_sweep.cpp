#include "app/headless/race_sweep.hpp"

#include <algorithm>
#include <cmath>
#include <iostream>
#include <limits>
#include <random>
#include <sstream>

#include <nlohmann/json.hpp>

#include "app/headless/headless.hpp"
#include "app/install/content_dir.hpp"
#include "app/session/option_reader.hpp"
#include "app/session/script.hpp"
#include "app/session/strict_number.hpp"
#include "app/tools/worker_pool.hpp"
#include "engine/engine.hpp"
#include "progress/SettingsKeys.hpp"
#include "race/GameComponents.hpp"

namespace pl::app {

namespace {

using nlohmann::json;

// A race runs at most this many frames, a calm one (below) at most the second count: enough
// for a whole race at 20 to 30 frames a second, and few enough for a sweep of a minute.
constexpr int kMaxFrames = 400;
constexpr int kMaxCalmFrames = 1500;
constexpr int kMaxSteps = 24;
// One race in this many is run twice, and must give the same trace.
constexpr int kRepeatEvery = 4;

/// What the sweep draws from: the controls of the scene and the operations they can call.
struct Names {
    std::vector<std::string> controls;
    std::vector<std::string> operations;
};

bool LoadNames(const std::string& gameFile, const ComponentRegistry& registry, Names& names,
               std::ostream& out) {
    engine::ContentError error;
    auto content = engine::Content::Load(gameFile, registry, &error);
    if (!content) {
        out << "sweep: content error: " << error.Message() << "\n";
        return false;
    }
    names.controls = ControlNames(*content);
    names.operations = OperationNames(registry);
    return true;
}

/// One race of the sweep: its options and its script, drawn from the race's own generator so
/// that any race can be run again alone.
struct Race {
    HeadlessOptions options;
    json script;
};

// The draws use the generator's bits directly, so that a sweep draws the same races with
// any standard library.
class Draw {
  public:
    explicit Draw(uint64_t seed) : rng_(seed) {}
    int Int(int lo, int hi) {
        return lo + static_cast<int>(rng_() % static_cast<uint64_t>(int64_t{hi} - lo + 1));
    }
    double Unit() { return static_cast<double>(rng_() >> 11) * 0x1p-53; }
    bool Chance(double p) { return Unit() < p; }
    double Real(double lo, double hi) { return lo + (hi - lo) * Unit(); }
    uint64_t Bits() { return rng_(); }
    template <class T>
    const T& Pick(const std::vector<T>& v) {
        return v[static_cast<size_t>(Int(0, static_cast<int>(v.size()) - 1))];
    }

    /// A frame rate from 1 to 1000: ordinary ones, low ones whose frames reach the engine's
    /// cap (a whole race in a few hundred frames), or any.
    int Fps() {
        static const std::vector<int> usual = {30, 60, 144, 240};
        switch (Int(0, 2)) {
            case 0:
                return Pick(usual);
            case 1:
                return Int(1, 8);
            default:
                return static_cast<int>(std::exp(Real(0, std::log(1000.0))));
        }
    }
    /// A frame time: ordinary, none, tiny, at and beyond the engine's cap, or absurd.
    double FrameTime() {
        static const std::vector<double> wild = {0.0, 1e-30, 1e-6,  1.0 / 3.0, 0.34,
                                                 2.0, 1e30,  1e300, 3.4e38};
        return Chance(0.7) ? Real(0.001, 0.1) : Pick(wild);
    }
    /// A pointer coordinate: on the screen, or anywhere a float reaches.
    double Coordinate() {
        static const std::vector<double> wild = {0.0, -1.0, -1e9, 1e9, 3.4e38, -3.4e38, 1e-40};
        return Chance(0.8) ? Real(-50, 1400) : Pick(wild);
    }
    /// A saved value: the 32-bit limits and their neighbours, small values, or any.
    int32_t Saved() {
        constexpr int32_t lo = std::numeric_limits<int32_t>::min();
        constexpr int32_t hi = std::numeric_limits<int32_t>::max();
        static const std::vector<int32_t> edges = {lo, lo + 1, -1, 0,   1,   2,      3,
                                                   19, 20,     21, 191, 192, hi - 1, hi};
        return Chance(0.8) ? Pick(edges) : static_cast<int32_t>(Bits());
    }

  private:
    std::mt19937_64 rng_;
};

json DrawStep(Draw& d, const Names& names, double t) {
    json step = {{"t", t}};
    int kind = d.Int(0, 9);
    if (kind < 4) {
        static const std::vector<std::string> pointer = {"down", "move", "move", "up"};
        step["pointer"] = d.Pick(pointer);
        step["x"] = d.Coordinate();
        step["y"] = d.Coordinate();
    } else if (kind < 6 && !names.controls.empty()) {
        step["press"] = d.Pick(names.controls);
    } else if (kind < 9 && !names.operations.empty()) {
        step["call"] = d.Pick(names.operations);
    } else {
        step["reload"] = true;
    }
    return step;
}

Race DrawRace(uint64_t seed, const std::string& gameFile, const Names& names) {
    Draw d(seed);
    Race r;
    HeadlessOptions& o = r.options;
    // A quarter of the races are calm: the autopilot drives at an ordinary frame rate, with
    // few steps, long enough to reach the finish, the end platform and the result screens.
    const bool calm = d.Chance(0.25);
    o.content = gameFile;
    o.seed = d.Bits();
    o.fps = calm ? d.Int(20, 30) : d.Fps();
    o.frames = calm ? d.Int(kMaxFrames, kMaxCalmFrames) : d.Int(1, kMaxFrames);
    o.autopilot = calm || d.Chance(0.5);
    o.stopWhenSettled = d.Chance(0.3);
    o.opponentRunsOn = d.Chance(0.1);
    o.traceFrames = d.Chance(0.5);
    static const std::vector<std::string> ai = {"", "easy", "medium", "hard"};
    o.ai = d.Pick(ai);
    for (std::string_view key : pitchline::settings::kAllKeys)
        if (d.Chance(0.4)) {
            // Within what the command line takes, so that the race's command line runs it.
            const auto [lo, hi] = pitchline::settings::SettableRange(key);
            const int64_t drawn = d.Saved();
            const int64_t span = int64_t{hi} - lo + 1;
            o.sets.emplace_back(std::string(key),
                                static_cast<int32_t>(lo + ((drawn - lo) % span + span) % span));
        }

    // The steps fall over the game time the race is likely to reach.
    const double span = std::min(120.0, *o.frames / static_cast<double>(o.fps) + 1.0);
    std::vector<double> times;
    for (int i = d.Int(0, calm ? 3 : kMaxSteps); i > 0; --i)
        times.push_back(d.Real(0, span));
    std::sort(times.begin(), times.end());
    json steps = json::array();
    for (double t : times)
        steps.push_back(DrawStep(d, names, t));
    r.script = {{"steps", steps}};
    if (!calm && d.Chance(0.4)) {
        json frameTimes = json::array();
        for (int i = d.Int(1, *o.frames); i > 0; --i)
            frameTimes.push_back(d.FrameTime());
        r.script["frameTimes"] = frameTimes;
    }
    return r;
}

/// What the trace must be: JSON lines stamped with frames and times that never go back, the
/// last of them the final line. Returns what is wrong, or "".
std::string CheckTrace(const std::string& trace) {
    std::istringstream in(trace);
    std::string line;
    uint64_t frame = 0;
    double t = 0;
    json last;
    for (int n = 1; std::getline(in, line); ++n) {
        last = json::parse(line, nullptr, false);
        if (last.is_discarded() || !last.is_object())
            return "line " + std::to_string(n) + " is not a JSON object";
        if (!last["frame"].is_number_unsigned() || !last["t"].is_number() ||
            !last["ev"].is_string())
            return "line " + std::to_string(n) + " lacks its frame, time or event";
        if (last["frame"].get<uint64_t>() < frame || last["t"].get<double>() < t)
            return "line " + std::to_string(n) + " goes back in time";
        frame = last["frame"].get<uint64_t>();
        t = last["t"].get<double>();
    }
    if (!last.is_object() || last["ev"] != "final")
        return "the trace does not end with the final line";
    return "";
}

/// The command line that replays `race` (its script given inline as `script.json`).
std::string ReplayCommand(const Race& race) {
    const HeadlessOptions& o = race.options;
    std::ostringstream cmd;
    cmd << "pitchline --headless --frames " << *o.frames << " --fps " << o.fps << " --seed "
        << o.seed;
    for (auto& [k, v] : o.sets)
        cmd << " --set " << k << "=" << v;
    if (o.autopilot)
        cmd << " --autopilot";
    if (o.stopWhenSettled)
        cmd << " --until-settled";
    if (o.traceFrames)
        cmd << " --trace-frames";
    if (!o.ai.empty())
        cmd << " --ai " << o.ai;
    if (o.opponentRunsOn)
        cmd << " (the opponent-only mode of the tools)";
    cmd << " --script script.json  with script.json: " << race.script.dump();
    return cmd.str();
}

/// How far the races of a sweep went, to show that it reaches the whole game.
struct Reached {
    int won = 0, lost = 0, settled = 0;
    void Add(const HeadlessResult& r) {
        won += r.winner == "player";
        lost += r.winner == "opponent";
        settled += r.settled;
    }
};

/// Runs one race and returns what went wrong, or "".
std::string RunRace(const Race& race, bool repeat, Reached& reached) {
    ScriptResult read = ReadScript(race.script.dump(), "script.json");
    if (!read.ok)
        return "the script reader refused the race's script: " + read.error;
    HeadlessResult result;
    auto run = [&](std::string& trace, std::string& errors) {
        std::ostringstream out, err;
        int rc = RunHeadless(race.options, HeadlessStreams{&read.script, &out}, &result, err);
        trace = out.str();
        errors = err.str();
        return rc;
    };
    std::string trace, errors;
    if (int rc = run(trace, errors); rc != 0)
        return "exit code " + std::to_string(rc) + ": " + errors;
    if (std::string bad = CheckTrace(trace); !bad.empty())
        return bad;
    reached.Add(result);
    if (repeat) {
        std::string again, errorsAgain;
        run(again, errorsAgain);
        if (again != trace)
            return "a second run gave another trace";
    }
    return "";
}

uint64_t RaceSeed(uint64_t sweepSeed, int index) {
    // SplitMix64's increment spreads neighbouring races far apart.
    return sweepSeed * 0x9E3779B97F4A7C15ull + static_cast<uint64_t>(index) + 1;
}

}  // namespace

int RunRaceSweep(const SweepOptions& opt, std::ostream& out) {
    ComponentRegistry registry;
    engine::RegisterEngineComponents(registry);
    pitchline::RegisterGameComponents(registry);
    const std::string gameFile = ContentFile(opt.content);
    Names names;
    if (!LoadNames(gameFile, registry, names, out))
        return 1;
    const int first = opt.only >= 0 ? opt.only : 0;
    const size_t count = opt.only >= 0 ? 1 : static_cast<size_t>(opt.races);
    // Each race writes only its own slots, so what is printed does not depend on the threads.
    std::vector<std::string> problems(count);
    std::vector<Reached> reached(count);
    RunOnThreads(count, opt.jobs, [&](size_t k) {
        const int i = first + static_cast<int>(k);
        Race race = DrawRace(RaceSeed(opt.seed, i), gameFile, names);
        problems[k] = RunRace(race, i % kRepeatEvery == 0, reached[k]);
    });
    int failed = 0;
    Reached total;
    for (size_t k = 0; k < count; ++k) {
        total.won += reached[k].won;
        total.lost += reached[k].lost;
        total.settled += reached[k].settled;
        if (problems[k].empty())
            continue;
        ++failed;
        const int i = first + static_cast<int>(k);
        out << "race " << i << " failed: " << problems[k]
            << "\n  run it alone: pitchline sweep --seed " << opt.seed << " --race " << i
            << "\n  or: " << ReplayCommand(DrawRace(RaceSeed(opt.seed, i), gameFile, names))
            << "\n";
    }
    out << "sweep: " << count - failed << " of " << count << " races passed (seed " << opt.seed
        << "); the player won " << total.won << " and lost " << total.lost << ", " << total.settled
        << " won races settled\n";
    return failed == 0 ? 0 : 1;
}

int RunSweepCommand(const std::vector<std::string>& args) {
    SweepOptions opt;
    opt.jobs = DefaultJobs();
    std::string error;
    OptionReader in(args, &error);
    while (!in.Done()) {
        const std::string& a = in.Next();
        bool ok = true;
        if (a == "--races")
            ok = in.Integer(a, 1, std::numeric_limits<int>::max(), opt.races);
        else if (a == "--seed")
            ok = in.Integer(a, uint64_t{0}, std::numeric_limits<uint64_t>::max(), opt.seed);
        else if (a == "--jobs")
            ok = in.Integer(a, 1, 1024, opt.jobs);
        else if (a == "--race")
            ok = in.Integer(a, 0, std::numeric_limits<int>::max(), opt.only);
        else if (a == "--content")
            ok = in.Path(a, opt.content);
        else
            ok = in.Fail("unknown option '" + a + "'");
        if (!ok) {
            std::cerr << "pitchline sweep: " << error
                      << " (it takes [--races N] [--seed S] [--jobs J] [--race I] "
                         "[--content GAME.json])\n";
            return 2;
        }
    }
    return RunRaceSweep(opt, std::cout);
}

}  // namespace pl::app
