/*
 * Gathers a session in memory and turns it into a JSON script and the command line that replays
 * it. Given and Displayed append to separate lists in call order, and Displayed also adds to the
 * game frame total that Text and ReplayCommand report. Nothing reaches the disk until Save, which
 * writes what Text returns; SaveAndSay wraps Save and reports the outcome. Text only reads the
 * members, so it can be called in mid-session and more than once.
 */
#include "app/session/session_recorder.hpp"

#include <fstream>

#include <nlohmann/json.hpp>

#include "app/session/recording.hpp"
#include "race/RaceRules.hpp"

namespace pl::app {

SessionRecorder::SessionRecorder(uint64_t seed, std::map<std::string, int32_t> startStore,
                                 std::string recordedBy)
    : seed_(seed), recordedBy_(std::move(recordedBy)), startStore_(std::move(startStore)) {}

// The whole batch shares one t, so the order of steps_ is what keeps its inputs in sequence.
void SessionRecorder::Given(double t, const std::vector<GameInput>& inputs) {
    for (const GameInput& in : inputs) {
        steps_.push_back({t, in});
    }
}

// One call counts as one displayed frame whatever gameFrames is: calls with 1, 0 and 1 game frames
// give displayedFrames 3 and frames 2.
void SessionRecorder::Displayed(int64_t ns, int gameFrames) {
    displayedNs_.push_back(ns);
    gameFrames_ += gameFrames;
}

bool SessionRecorder::SaveAndSay(const std::string& path, std::ostream& err) const {
    std::string error;
    if (!Save(path, &error)) {
        err << "pitchline: " << error << "\n";
        return false;
    }
    err << "pitchline: recorded " << frames() << " frames; replay with: " << ReplayCommand(path)
        << "\n";
    return true;
}

std::string SessionRecorder::Text() const {
    nlohmann::ordered_json script;
    script["recordedBy"] = recordedBy_;
    script["rulesVersion"] = pitchline::rules::kRulesVersion;
    script["recordingFormat"] = kRecordingFormat;
    if (!contentVersion_.empty()) {
        script["contentVersion"] = contentVersion_;
    }
    script["seed"] = seed_;
    if (randomState_) {
        script["randomState"] = RandomStateText(*randomState_);
    }
    script["frames"] = gameFrames_;
    script["displayedFrames"] = displayedNs_.size();
    script["startStore"] = startStore_;
    // The ordered JSON object keeps its members in a vector, so adding a key to script can
    // invalidate this reference; displayedFrameNs is therefore added only after the loop is done
    // with steps.
    auto& steps = script["steps"] = nlohmann::ordered_json::array();
    for (const Step& s : steps_) {
        // Times and positions are written as the exact doubles of the values the game got, so
        // that reading them back gives the same floats.
        nlohmann::ordered_json j;
        j["t"] = s.t;
        // A negative atNs means the input has no display time, and the step then has no "ns" key.
        if (s.input.atNs >= 0) {
            j["ns"] = s.input.atNs;
        }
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
    script["displayedFrameNs"] = displayedNs_;
    // Indent -1 puts the whole script on one line. The replace handler writes U+FFFD for invalid
    // UTF-8 in a name, where the default handler would throw.
    return script.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + '\n';
}

bool SessionRecorder::Save(const std::string& path, std::string* error) const {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (out) {
        out << Text();
    }
    if (!out) {
        if (error) {
            *error = path + ": cannot write the recording";
        }
        return false;
    }
    return true;
}

// With seed 7, 600 game frames and a start store of LevelCount 3, the command ends in "--frames
// 600 --seed 7 --set LevelCount=3". Store keys come in the map's sorted order.
std::string SessionRecorder::ReplayCommand(const std::string& path) const {
    std::string command = "pitchline --headless --script " + path + " --frames " +
                          std::to_string(gameFrames_) + " --seed " + std::to_string(seed_);
    for (const auto& [key, value] : startStore_) {
        command += " --set " + key + "=" + std::to_string(value);
    }
    return command;
}

}  // namespace pl::app
