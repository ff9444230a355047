// The headless command line. Every value is read whole: a number that is not exactly what
// the option takes, an empty path or one that is the next option, a key the game does not keep
// or a value it does not take, an option given twice or two that do not go together is refused
// with one line that says which.
#include <algorithm>
#include <cstdint>
#include <limits>
#include <set>
#include <utility>

#include "app/bots/bots.hpp"
#include "app/headless/headless.hpp"
#include "app/session/option_reader.hpp"
#include "app/session/strict_number.hpp"
#include "progress/SettingsKeys.hpp"

namespace pl::app {

namespace {

// A run's frames are counted in an int (HeadlessResult::frames): at 60 fps over a year.
constexpr long kMaxFrames = std::numeric_limits<int32_t>::max();
// Both ends are meant to be accepted. The lower bound of 1 keeps the rate from ever being zero, as
// other code divides by it to turn frames into seconds.
constexpr int kMinFps = 1, kMaxFps = 10000;
constexpr int kMinDisplayHz = 1, kMaxDisplayHz = 1000;

const std::pair<const char*, std::string HeadlessOptions::*> kPaths[] = {
    {"--store", &HeadlessOptions::store},   {"--script", &HeadlessOptions::script},
    {"--trace", &HeadlessOptions::trace},   {"--content", &HeadlessOptions::content},
    {"--record", &HeadlessOptions::record}, {"--watch", &HeadlessOptions::watch},
    {"--ghost", &HeadlessOptions::ghost}};

// A watch plays the recording's own race from its own start: these would make it another.
constexpr const char* kNotWithWatch[] = {
    "--script", "--autopilot", "--bot",     "--record", "--store",          "--set", "--seed",
    "--ghost",  "--frames",    "--seconds", "--fps",    "--wait-for-store", "--ai"};
const std::pair<const char*, bool HeadlessOptions::*> kFlags[] = {
    {"--trace-frames", &HeadlessOptions::traceFrames},
    {"--autopilot", &HeadlessOptions::autopilot},
    {"--summary", &HeadlessOptions::summary},
    {"--until-settled", &HeadlessOptions::stopWhenSettled},
    {"--wait-for-store", &HeadlessOptions::waitForStore}};

/// `--set KEY=VALUE`: a key the game keeps and a 32-bit whole number.
bool ReadSetting(OptionReader& in, HeadlessOptions& o) {
    std::string v;
    if (!in.Value("--set", v, false))
        return false;
    auto eq = v.find('=');
    if (eq == std::string::npos || eq == 0)
        return in.Fail("--set takes KEY=VALUE");
    std::string key = v.substr(0, eq), text = v.substr(eq + 1);
    if (!pitchline::settings::IsSettingsKey(key))
        return in.Fail("--set: '" + key + "' is not a key of the saved progress");
    int32_t value = 0;
    const auto [lo, hi] = pitchline::settings::SettableRange(key);
    if (!ReadInteger(text, lo, hi, value))
        return in.Fail("--set " + key + ": '" + text + "' is not " + WholeNumberRange(lo, hi));
    o.sets.emplace_back(key, value);
    return true;
}

bool ReadOption(OptionReader& in, const std::string& a, HeadlessOptions& o) {
    if (a == "--seconds") {
        if (!in.Number(a, o.seconds))
            return false;
        if (o.seconds <= 0)
            return in.Fail("--seconds must be positive");
        return true;
    }
    if (a == "--frames") {
        // The number goes into a local first, so `o.frames` is set only after a good read.
        // ParseHeadlessOptions relies on an unset value to mean that the length comes from
        // `seconds`.
        long n = 0;
        if (!in.Integer(a, 0L, kMaxFrames, n))
            return false;
        o.frames = n;
        return true;
    }
    if (a == "--fps")
        return in.Integer(a, kMinFps, kMaxFps, o.fps);
    if (a == "--display-hz") {
        int hz = 0;
        if (!in.Integer(a, kMinDisplayHz, kMaxDisplayHz, hz))
            return false;
        o.displayHz = hz;
        return true;
    }
    if (a == "--seed")
        return in.Integer(a, uint64_t{0}, std::numeric_limits<uint64_t>::max(), o.seed);
    if (a == "--set")
        return ReadSetting(in, o);
    for (auto [flag, path] : kPaths)
        if (a == flag)
            return in.Path(a, o.*path);
    for (auto [flag, on] : kFlags)
        if (a == flag) {
            o.*on = true;
            return true;
        }
    if (a == "--ai") {
        if (!in.Value(a, o.ai))
            return false;
        // An empty value is refused here too, since it is none of the three names.
        if (o.ai != "easy" && o.ai != "medium" && o.ai != "hard")
            return in.Fail("--ai takes easy, medium or hard");
        return true;
    }
    if (a == "--bot") {
        if (!in.Value(a, o.bot))
            return false;
        if (!BotProfileNamed(o.bot))
            return in.Fail("--bot takes novice, casual, skilled or expert");
        return true;
    }
    return in.Fail("unknown option '" + a + "'");
}

}  // namespace

bool ParseHeadlessOptions(const std::vector<std::string>& args, HeadlessOptions& o,
                          std::string* error) {
    OptionReader in(args, error);
    while (!in.Done()) {
        const std::string& a = in.Next();
        if (a != "--headless" && !ReadOption(in, a, o))
            return false;
    }
    if (in.Given("--fps") && in.Given("--display-hz"))
        return in.Fail(
            "--fps and --display-hz cannot both be given: a display runs game "
            "frames of 1/60 s");
    if (o.waitForStore && o.store.empty())
        return in.Fail("--wait-for-store waits for the file of --store PATH, which is not given");
    if (in.Given("--seconds") && in.Given("--frames"))
        return in.Fail("--seconds and --frames cannot both be given");
    if (in.Given("--bot") && o.autopilot)
        return in.Fail("--bot " + o.bot +
                       " and --autopilot cannot both be given: each steers the "
                       "player's car");
    if (!o.watch.empty()) {
        for (const char* other : kNotWithWatch)
            if (std::find(args.begin(), args.end(), other) != args.end())
                return in.Fail(std::string("--watch plays the recording's own race: ") + other +
                               " does not go with it");
    }
    // The recording is written when the run ends: a path that cannot take it is said now.
    if (!o.record.empty() && !in.WritableLater("--record", o.record))
        return false;
    if (!o.frames && o.seconds * o.fps + 0.5 > static_cast<double>(kMaxFrames))
        return in.Fail("--seconds: the run would be more than " + std::to_string(kMaxFrames) +
                       " frames at " + std::to_string(o.fps) + " fps");
    return true;
}

}  // namespace pl::app
