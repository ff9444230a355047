#include "app/session/script.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <limits>
#include <map>
#include <set>
#include <sstream>

#include <nlohmann/json.hpp>

#include "race/RaceRules.hpp"

namespace pl::app {

namespace {

using nlohmann::json;

ScriptResult Refuse(std::string error) {
    ScriptResult r;
    r.error = std::move(error);
    return r;
}

// The actions a step may take; it takes exactly one.
constexpr const char* kActions[] = {"call", "press", "pointer", "reload"};

/// A coordinate or time that the game holds in a float: finite, and within a float's range.
bool IsFloat(const json& v) {
    if (!v.is_number())
        return false;
    double d = v.get<double>();
    return std::isfinite(d) && std::fabs(d) <= std::numeric_limits<float>::max();
}

/// The one action of step `s`, or an error naming the step.
bool FindAction(const json& s, const std::string& where, std::string& action, std::string& error) {
    std::vector<std::string> given;
    for (const char* a : kActions)
        if (s.contains(a))
            given.emplace_back(a);
    if (given.empty()) {
        error = where + ": needs one action: call, press, pointer or reload";
        return false;
    }
    if (given.size() > 1) {
        error = where + ": takes one action, not " + given[0] + " and " + given[1];
        return false;
    }
    action = given[0];
    return true;
}

bool ReadPointer(const json& s, const std::string& where, ScriptStep& step, std::string& error) {
    step.kind = ScriptStep::Kind::Pointer;
    if (s["pointer"].is_string())
        step.pointer = s["pointer"].get<std::string>();
    if (step.pointer != "down" && step.pointer != "move" && step.pointer != "up") {
        error = where + ".pointer: must be down, move or up";
        return false;
    }
    if (!s.contains("x") || !IsFloat(s["x"]) || !s.contains("y") || !IsFloat(s["y"])) {
        error = where + ": a pointer step needs numbers x and y";
        return false;
    }
    step.x = s["x"].get<float>();
    step.y = s["y"].get<float>();
    return true;
}

/// Reads one step; false with `error` set when it is not a valid step.
bool ReadStep(const json& s, const std::string& where, ScriptStep& step, std::string& error) {
    if (!s.is_object() || !s.contains("t") || !s["t"].is_number() ||
        !std::isfinite(s["t"].get<double>())) {
        error = where + ".t: is missing or not a number";
        return false;
    }
    step.t = s["t"].get<double>();
    if (step.t < 0) {
        error = where + ".t: must be seconds of game time, 0 or more, not " + s["t"].dump();
        return false;
    }
    if (s.contains("ns")) {
        if (!s["ns"].is_number_integer() || s["ns"].get<int64_t>() < 0) {
            error = where + ".ns: must be a whole number of nanoseconds, 0 or more";
            return false;
        }
        step.ns = s["ns"].get<int64_t>();
    }
    std::string action;
    if (!FindAction(s, where, action, error))
        return false;
    const json& value = s[action];
    if (action == "pointer")
        return ReadPointer(s, where, step, error);
    if (action == "reload") {
        if (!value.is_boolean() || !value.get<bool>()) {
            error = where + ".reload: must be true";
            return false;
        }
        step.kind = ScriptStep::Kind::Reload;
        return true;
    }
    step.kind = action == "call" ? ScriptStep::Kind::Call : ScriptStep::Kind::Press;
    if (!value.is_string() || value.get<std::string>().empty()) {
        error = where + "." + action + ": must name " +
                (action == "call" ? "an operation" : "a control");
        return false;
    }
    step.name = value.get<std::string>();
    return true;
}

bool ReadFrameTimes(const json& times, const std::string& name, std::vector<float>& out,
                    std::string& error) {
    if (!times.is_array()) {
        error = name + ": frameTimes: must be an array of seconds";
        return false;
    }
    for (size_t i = 0; i < times.size(); ++i) {
        if (!times[i].is_number() || !(times[i].get<double>() >= 0)) {
            error = name + ": frameTimes[" + std::to_string(i) + "]: must be seconds, 0 or more";
            return false;
        }
        // A frame longer than a float holds is as long as the longest: the engine caps one
        // frame's time far below either.
        double seconds = std::min(times[i].get<double>(),
                                  static_cast<double>(std::numeric_limits<float>::max()));
        out.push_back(static_cast<float>(seconds));
    }
    return true;
}

// A recording made on a display: the length of each displayed frame in nanoseconds.
bool ReadDisplayedFrames(const json& times, const std::string& name, std::vector<int64_t>& out,
                         std::string& error) {
    if (!times.is_array()) {
        error = name + ": displayedFrameNs: must be an array of nanoseconds";
        return false;
    }
    for (size_t i = 0; i < times.size(); ++i) {
        if (!times[i].is_number_integer() || times[i].get<int64_t>() <= 0) {
            error = name + ": displayedFrameNs[" + std::to_string(i) +
                    "]: must be a whole number of nanoseconds, more than 0";
            return false;
        }
        out.push_back(times[i].get<int64_t>());
    }
    return true;
}

// A recording replays to the same race only under the rules it was made under. One that names
// no version (made before recordings carried it) was made under the first.
bool ReadRulesVersion(const json& j, const std::string& name, std::string& error) {
    int version = 0;
    if (j.contains("rulesVersion")) {
        const json& v = j["rulesVersion"];
        if (!v.is_number_integer() || v.get<int64_t>() < 1 || v.get<int64_t>() > INT32_MAX) {
            error = name + ": rulesVersion: must be a whole number, 1 or more";
            return false;
        }
        version = static_cast<int>(v.get<int64_t>());
    } else if (j.contains("displayedFrameNs") || j.contains("recordedBy")) {
        version = 1;
    }
    if (version != 0 && version != pitchline::rules::kRulesVersion) {
        error = name + ": recorded under the race rules of version " + std::to_string(version) +
                ", and this game plays version " + std::to_string(pitchline::rules::kRulesVersion) +
                ": it would not replay the same race, so it is not replayed";
        return false;
    }
    return true;
}

/// Why `text` cannot be read as JSON, in the library's words without its bracket
/// ("[json.exception.…] "). Asked of a reader that keeps nothing, so that nothing is thrown.
std::string WhyNotJson(std::string_view text) {
    struct Reason : nlohmann::json_sax<json> {
        bool null() override { return true; }
        bool boolean(bool) override { return true; }
        bool number_integer(number_integer_t) override { return true; }
        bool number_unsigned(number_unsigned_t) override { return true; }
        bool number_float(number_float_t, const string_t&) override { return true; }
        bool string(string_t&) override { return true; }
        bool binary(binary_t&) override { return true; }
        bool start_object(std::size_t) override { return true; }
        bool key(string_t&) override { return true; }
        bool end_object() override { return true; }
        bool start_array(std::size_t) override { return true; }
        bool end_array() override { return true; }
        bool parse_error(std::size_t, const std::string& token,
                         const nlohmann::detail::exception& ex) override {
            why = ex.what();
            if (const size_t end = why.find("] "); why.rfind("[json.", 0) == 0 && end != 0)
                why.erase(0, end + 2);
            why = "is not valid JSON (" + why + ")";
            if (ex.id == 406)  // a number too large for any number type
                why = "the number " + token + " is out of range";
            return false;
        }
        std::string why = "is not valid JSON";
    } reason;
    json::sax_parse(text, &reason, json::input_format_t::json, true, false);
    return reason.why;
}

/// The first key given twice in one object of `text`, as its path ("steps[3].t"); empty when
/// none is. The JSON reader keeps the last of two in silence.
std::string FirstRepeatedKey(std::string_view text) {
    struct Finder : nlohmann::json_sax<json> {
        struct Frame {
            bool array = false;
            size_t count = 0;  // arrays: the values ended so far
            std::set<std::string> keys;
            std::string key;
        };
        void Ended() {
            if (!stack.empty() && stack.back().array)
                ++stack.back().count;
        }
        bool null() override { return Value(); }
        bool boolean(bool) override { return Value(); }
        bool number_integer(number_integer_t) override { return Value(); }
        bool number_unsigned(number_unsigned_t) override { return Value(); }
        bool number_float(number_float_t, const string_t&) override { return Value(); }
        bool string(string_t&) override { return Value(); }
        bool binary(binary_t&) override { return Value(); }
        bool start_object(std::size_t) override { return Open(false); }
        bool key(string_t& k) override {
            Frame& f = stack.back();
            f.key = k;
            if (f.keys.insert(k).second)
                return true;
            for (const Frame& g : stack)
                found += g.array ? "[" + std::to_string(g.count) + "]"
                                 : (found.empty() ? "" : ".") + g.key;
            return false;
        }
        bool end_object() override { return Close(); }
        bool start_array(std::size_t) override { return Open(true); }
        bool end_array() override { return Close(); }
        bool parse_error(std::size_t, const std::string&,
                         const nlohmann::detail::exception&) override {
            return false;
        }
        bool Value() {
            Ended();
            return true;
        }
        bool Open(bool array) {
            stack.push_back({array, 0, {}, {}});
            return true;
        }
        bool Close() {
            stack.pop_back();
            Ended();
            return true;
        }
        std::vector<Frame> stack;
        std::string found;
    } finder;
    json::sax_parse(text, &finder, json::input_format_t::json, true, false);
    return finder.found;
}

// The keys a script and its steps are read for; others are left alone (a script may carry
// notes of its own) and named once each.
constexpr std::string_view kScriptKeys[] = {
    "steps",           "frameTimes",      "displayedFrameNs", "recordedBy",   "seed",
    "frames",          "displayedFrames", "startStore",       "rulesVersion", "contentVersion",
    "recordingFormat", "randomState",     "raceSeconds",      "level",        "won"};
constexpr std::string_view kStepKeys[] = {"t",       "ns", "call", "press",
                                          "pointer", "x",  "y",    "reload"};

/// "NAME: key 'k' of a step is not read (steps[2], and 3 more)" for each key the game does
/// not read, once per key.
std::vector<std::string> UnreadKeys(const json& j, const std::string& name) {
    struct Seen {
        std::string first;
        size_t more = 0;
    };
    std::map<std::string, Seen> script, step;
    auto note = [](std::map<std::string, Seen>& seen, const std::string& key,
                   const std::string& where) {
        auto [it, added] = seen.try_emplace(key, Seen{where, 0});
        if (!added)
            ++it->second.more;
    };
    auto known = [](auto& keys, const std::string& k) {
        return std::find(std::begin(keys), std::end(keys), k) != std::end(keys);
    };
    for (auto it = j.begin(); it != j.end(); ++it)
        if (!known(kScriptKeys, it.key()))
            note(script, it.key(), "");
    const json& steps = j["steps"];
    for (size_t i = 0; i < steps.size(); ++i)
        for (auto it = steps[i].begin(); it != steps[i].end(); ++it)
            if (!known(kStepKeys, it.key()))
                note(step, it.key(), "steps[" + std::to_string(i) + "]");
    std::vector<std::string> said;
    for (const auto& [key, seen] : script)
        said.push_back(name + ": key '" + key + "' is not read by the game (ignored)");
    for (const auto& [key, seen] : step)
        said.push_back(
            name + ": key '" + key + "' of a step is not read by the game (" + seen.first +
            (seen.more ? ", and " + std::to_string(seen.more) + " more" : "") + "; ignored)");
    return said;
}

}  // namespace

ScriptResult ReadScript(std::string_view text, const std::string& name) {
    auto j = json::parse(text, nullptr, false);
    if (j.is_discarded())
        return Refuse(name + ": " + WhyNotJson(text));
    if (!j.is_object() || !j.contains("steps") || !j["steps"].is_array())
        return Refuse(name + ": must be a JSON object with an array \"steps\"");
    if (const std::string twice = FirstRepeatedKey(text); !twice.empty())
        return Refuse(name + ": " + twice + ": is given twice (the last would win in silence)");
    ScriptResult r;
    const auto& steps = j["steps"];
    for (size_t i = 0; i < steps.size(); ++i) {
        ScriptStep step;
        if (!ReadStep(steps[i], name + ": steps[" + std::to_string(i) + "]", step, r.error))
            return r;
        r.script.steps.push_back(std::move(step));
    }
    if (j.contains("frameTimes") &&
        !ReadFrameTimes(j["frameTimes"], name, r.script.frameTimes, r.error))
        return r;
    if (j.contains("displayedFrameNs") &&
        !ReadDisplayedFrames(j["displayedFrameNs"], name, r.script.displayedFrameNs, r.error))
        return r;
    if (!r.script.frameTimes.empty() && !r.script.displayedFrameNs.empty())
        return Refuse(name + ": holds both frameTimes and displayedFrameNs: a recording has one");
    if (!ReadRulesVersion(j, name, r.error))
        return r;
    r.unreadKeys = UnreadKeys(j, name);
    r.ok = true;
    return r;
}

ScriptResult LoadScript(const std::string& path) {
    std::ifstream in(path);
    if (!in)
        return Refuse(path + ": cannot be read");
    std::stringstream ss;
    ss << in.rdbuf();
    return ReadScript(ss.str(), path);
}

bool PressesControls(const Script& script) {
    return std::any_of(script.steps.begin(), script.steps.end(),
                       [](const ScriptStep& s) { return s.kind == ScriptStep::Kind::Press; });
}

std::vector<std::string> OperationNames(const ComponentRegistry& registry) {
    std::vector<std::string> names;
    for (const ComponentType& type : registry.types())
        for (const OperationInfo& op : type.operations)
            names.push_back(type.name + "." + op.name);
    return names;
}

std::vector<std::string> ControlNames(const engine::Content& content) {
    std::vector<std::string> names;
    auto collect = [&](const std::vector<ObjectDef>& objects) {
        for (const ObjectDef& o : objects)
            for (const engine::ComponentDef& c : o.components)
                if (c.type && c.type->name == "Button")
                    names.push_back(o.name);
    };
    collect(content.scene().objects);
    for (const Template& t : content.templates())
        collect(t.objects);
    return names;
}

std::string CheckScriptNames(const Script& script, const std::string& name,
                             const ComponentRegistry& registry, const engine::Content* content) {
    const std::vector<std::string> operations = OperationNames(registry);
    const std::vector<std::string> controls =
        content ? ControlNames(*content) : std::vector<std::string>{};
    auto has = [](const std::vector<std::string>& names, const std::string& n) {
        return std::find(names.begin(), names.end(), n) != names.end();
    };
    for (size_t i = 0; i < script.steps.size(); ++i) {
        const ScriptStep& s = script.steps[i];
        std::string where = name + ": steps[" + std::to_string(i) + "]";
        if (s.kind == ScriptStep::Kind::Call && !has(operations, s.name))
            return where + ".call: the game has no operation '" + s.name + "'";
        if (s.kind == ScriptStep::Kind::Press && !has(controls, s.name))
            return where + ".press: the game has no control '" + s.name + "'";
    }
    return "";
}

}  // namespace pl::app
