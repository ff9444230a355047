/*
 * Turns the JSON text of a race script into timed steps and an optional list of frame times,
 * giving up at the first thing that is wrong. LoadScript only fetches a file's text; ReadScript
 * parses it, and also serves callers that already hold the text, such as the race sweep. A refusal
 * comes back as a message in the result, so a caller must look at ok before using the script.
 */
#include "app/headless/script.hpp"

#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

namespace pl::app {

namespace {

using nlohmann::json;

ScriptResult Refuse(std::string error) {
    ScriptResult r;
    r.error = std::move(error);
    return r;
}

/// Reads one step; false with `error` set when it is not a valid step.
bool ReadStep(const json& s, const std::string& where, ScriptStep& step, std::string& error) {
    // Indexing a const object needs the key to exist, so contains comes before each lookup.
    if (!s.is_object() || !s.contains("t") || !s["t"].is_number()) {
        error = where + ".t: is missing or not a number";
        return false;
    }
    step.t = s["t"].get<double>();
    // The first key whose value has the right type decides: {"call": 5, "press": "a"} is a press,
    // but with "call": "b" it is a call.
    if (s.contains("call") && s["call"].is_string()) {
        step.kind = ScriptStep::Kind::Call;
        step.name = s["call"].get<std::string>();
    } else if (s.contains("press") && s["press"].is_string()) {
        step.kind = ScriptStep::Kind::Press;
        step.name = s["press"].get<std::string>();
    } else if (s.contains("pointer") && s["pointer"].is_string()) {
        step.kind = ScriptStep::Kind::Pointer;
        step.pointer = s["pointer"].get<std::string>();
        if (step.pointer != "down" && step.pointer != "move" && step.pointer != "up") {
            error = where + ".pointer: must be down, move or up";
            return false;
        }
        if (!s.contains("x") || !s["x"].is_number() || !s.contains("y") || !s["y"].is_number()) {
            error = where + ": a pointer step needs numbers x and y";
            return false;
        }
        step.x = s["x"].get<float>();
        step.y = s["y"].get<float>();
    } else if (s.contains("reload") && s["reload"].is_boolean() && s["reload"].get<bool>()) {
        step.kind = ScriptStep::Kind::Reload;
    } else {
        error = where + ": needs one action: call, press, pointer or reload";
        return false;
    }
    return true;
}

bool ReadFrameTimes(const json& times, const std::string& name, std::vector<float>& out,
                    std::string& error) {
    if (!times.is_array()) {
        error = name + ": frameTimes: must be an array of seconds";
        return false;
    }
    for (size_t i = 0; i < times.size(); ++i) {
        // The type is tested first because get<double> throws on a string.
        if (!times[i].is_number() || !(times[i].get<double>() >= 0)) {
            error = name + ": frameTimes[" + std::to_string(i) + "]: must be seconds, 0 or more";
            return false;
        }
        out.push_back(static_cast<float>(times[i].get<double>()));
    }
    return true;
}

}  // namespace

ScriptResult ReadScript(std::string_view text, const std::string& name) {
    auto j = json::parse(text, nullptr, false);
    if (j.is_discarded() || !j.is_object() || !j.contains("steps") || !j["steps"].is_array())
        return Refuse(name + ": must be a JSON object with an array \"steps\"");
    ScriptResult r;
    const auto& steps = j["steps"];
    for (size_t i = 0; i < steps.size(); ++i) {
        ScriptStep step;
        // Places count from 0: a bad time in the third step gives "script.json: steps[2].t: is
        // missing or not a number". The steps read before it stay in r.script.
        if (!ReadStep(steps[i], name + ": steps[" + std::to_string(i) + "]", step, r.error))
            return r;
        r.script.steps.push_back(std::move(step));
    }
    if (j.contains("frameTimes") &&
        !ReadFrameTimes(j["frameTimes"], name, r.script.frameTimes, r.error))
        return r;
    r.ok = true;
    return r;
}

ScriptResult LoadScript(const std::string& path) {
    std::ifstream in(path);
    if (!in)
        return Refuse(path + ": cannot be read");
    // An empty file yields empty text, which is not valid JSON, so ReadScript refuses it.
    std::stringstream ss;
    ss << in.rdbuf();
    return ReadScript(ss.str(), path);
}

}  // namespace pl::app
