// The headless command line. Every value is read whole: a number that is not exactly what
// the option takes, an empty path, a key the game does not keep or an option given twice is
// refused with one line that says which.
#include <cstdint>
#include <limits>
#include <set>
#include <utility>

#include "app/bots/bots.hpp"
#include "app/headless/headless.hpp"
#include "app/session/strict_number.hpp"
#include "progress/SettingsKeys.hpp"

namespace pl::app {

namespace {

// A run's frames are counted in an int (HeadlessResult::frames): at 60 fps over a year.
constexpr long kMaxFrames = std::numeric_limits<int32_t>::max();
constexpr int kMinFps = 1, kMaxFps = 10000;
constexpr int kMinDisplayHz = 1, kMaxDisplayHz = 1000;

const std::pair<const char*, std::string HeadlessOptions::*> kPaths[] = {
    {"--store", &HeadlessOptions::store},
    {"--script", &HeadlessOptions::script},
    {"--trace", &HeadlessOptions::trace},
    {"--content", &HeadlessOptions::content},
    {"--record", &HeadlessOptions::record}};
const std::pair<const char*, bool HeadlessOptions::*> kFlags[] = {
    {"--trace-frames", &HeadlessOptions::traceFrames},
    {"--autopilot", &HeadlessOptions::autopilot},
    {"--summary", &HeadlessOptions::summary},
    {"--until-settled", &HeadlessOptions::stopWhenSettled}};

/// Reads the arguments one option at a time; each reader sets `error` when it refuses.
class OptionReader {
  public:
    OptionReader(const std::vector<std::string>& args, std::string* error)
        : args_(args), error_(error) {}

    bool Done() const { return i_ >= args_.size(); }
    const std::string& Next() { return args_[i_++]; }

    /// The value after `flag`; refused when it is missing or the flag came before (`once`).
    bool Value(const std::string& flag, std::string& out, bool once = true) {
        if (once && !seen_.insert(flag).second)
            return Fail(flag + " is given twice");
        if (Done())
            return Fail(flag + " needs a value");
        out = Next();
        return true;
    }
    /// A path: a value that is not empty.
    bool Path(const std::string& flag, std::string& out) {
        if (!Value(flag, out))
            return false;
        if (out.empty())
            return Fail(flag + ": the path is empty");
        return true;
    }
    template <std::integral Int>
    bool Integer(const std::string& flag, Int lo, Int hi, Int& out) {
        std::string v;
        if (!Value(flag, v))
            return false;
        if (!ReadInteger<Int>(v, lo, hi, out))
            return Fail(flag + ": '" + v + "' is not " + WholeNumberRange(lo, hi));
        return true;
    }
    bool Number(const std::string& flag, double& out) {
        std::string v;
        if (!Value(flag, v))
            return false;
        if (!ReadFiniteNumber(v, out))
            return Fail(flag + ": '" + v + "' is not a number");
        return true;
    }
    bool Fail(std::string why) {
        *error_ = std::move(why);
        return false;
    }
    bool Given(const std::string& flag) const { return seen_.count(flag) != 0; }

  private:
    const std::vector<std::string>& args_;
    std::string* error_;
    size_t i_ = 0;
    std::set<std::string> seen_;
};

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
    constexpr int32_t lo = std::numeric_limits<int32_t>::min();
    constexpr int32_t hi = std::numeric_limits<int32_t>::max();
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
    if (in.Given("--seconds") && in.Given("--frames"))
        return in.Fail("--seconds and --frames cannot both be given");
    if (!o.frames && o.seconds * o.fps + 0.5 > static_cast<double>(kMaxFrames))
        return in.Fail("--seconds: the run would be more than " + std::to_string(kMaxFrames) +
                       " frames at " + std::to_string(o.fps) + " fps");
    return true;
}

}  // namespace pl::app
