/*
 * Keeps a session's frame durations and inputs in memory, then turns them into a JSON script and a
 * matching command line. Nothing reaches the disk until Save, which leaves the recording as it
 * was, so it can be called again later. ReplayCommand counts the frames held at that moment, so a
 * Frame call between the two makes its count differ from the saved file.
 */
#include "app/desktop/session_recorder.hpp"

#include <fstream>

#include <nlohmann/json.hpp>

namespace pl::desktop {

SessionRecorder::SessionRecorder(uint64_t seed, std::map<std::string, int32_t> startStore)
    : seed_(seed), startStore_(std::move(startStore)) {}

void SessionRecorder::Frame(double t, float dt, const std::vector<GameInput>& inputs) {
    // Stored even when `inputs` is empty, because the size of this list is the frame count.
    frameTimes_.push_back(dt);
    for (const GameInput& in : inputs) {
        // Inputs of one frame share the same `t`; only their order in the list tells them apart.
        steps_.push_back({t, in});
    }
}

bool SessionRecorder::Save(const std::string& path, std::string* error) const {
    nlohmann::ordered_json script;
    script["recordedBy"] = "pitchline desktop";
    script["seed"] = seed_;
    script["frames"] = frameTimes_.size();
    script["startStore"] = startStore_;
    // This reference points into `script`, whose ordered members sit in a vector. Adding another
    // key can move them, so `steps` must not be used once "frameTimes" is added.
    auto& steps = script["steps"] = nlohmann::ordered_json::array();
    for (const Step& s : steps_) {
        // Times and positions are written as the exact doubles of the values the game got, so
        // that reading them back gives the same floats.
        nlohmann::ordered_json j;
        j["t"] = s.t;
        switch (s.input.kind) {
            case GameInput::Kind::PointerDown:
            case GameInput::Kind::PointerMove:
            case GameInput::Kind::PointerUp:
                j["pointer"] = s.input.kind == GameInput::Kind::PointerDown   ? "down"
                               : s.input.kind == GameInput::Kind::PointerMove ? "move"
                                                                              : "up";
                j["x"] = static_cast<double>(s.input.x);
                j["y"] = static_cast<double>(s.input.y);
                break;
            case GameInput::Kind::Press:
                j["press"] = s.input.name;
                break;
            case GameInput::Kind::Call:
                j["call"] = s.input.name;
                break;
        }
        steps.push_back(std::move(j));
    }
    auto& times = script["frameTimes"] = nlohmann::ordered_json::array();
    for (float dt : frameTimes_) {
        times.push_back(static_cast<double>(dt));
    }
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (out) {
        // Invalid UTF-8 in a name becomes a replacement character; the default handler would
        // throw.
        out << script.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace)
            << '\n';
    }
    if (!out) {
        if (error) {
            *error = path + ": cannot write the recording";
        }
        return false;
    }
    return true;
}

// With 3 frames, seed 7 and a start store of coins = 5, the command ends in `--frames 3 --seed 7
// --set coins=5`.
std::string SessionRecorder::ReplayCommand(const std::string& path) const {
    std::string command = "pitchline --headless --script " + path + " --frames " +
                          std::to_string(frameTimes_.size()) + " --seed " + std::to_string(seed_);
    for (const auto& [key, value] : startStore_) {
        command += " --set " + key + "=" + std::to_string(value);
    }
    return command;
}

}  // namespace pl::desktop
