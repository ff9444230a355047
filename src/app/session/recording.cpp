#include "app/session/recording.hpp"

#include <fstream>
#include <limits>
#include <sstream>

#include <nlohmann/json.hpp>

#include "engine/store_backend.hpp"
#include "progress/SettingsKeys.hpp"

namespace pl::app {

namespace {

using nlohmann::json;

RecordingResult Refuse(std::string error) {
    RecordingResult r;
    r.error = std::move(error);
    return r;
}

/// The recording's format: 1 when it names none (written before formats were named).
bool ReadFormat(const json& j, const std::string& name, std::string& error) {
    if (!j.contains("recordingFormat"))
        return true;
    const json& v = j["recordingFormat"];
    if (!v.is_number_integer() || v.get<int64_t>() < 1) {
        error = name + ": recordingFormat: must be a whole number, 1 or more";
        return false;
    }
    if (v.get<int64_t>() > kRecordingFormat) {
        error = name + ": was written by a newer version of the game (recording format " +
                v.dump() + "; this one reads format " + std::to_string(kRecordingFormat) +
                "): it is not replayed";
        return false;
    }
    return true;
}

/// The seed, the frames and the store at the start, which a script need not hold and a
/// recording must.
bool ReadStart(const json& j, const std::string& name, Recording& out, std::string& error) {
    if (out.script.displayedFrameNs.empty() || !j.contains("seed") || !j.contains("frames") ||
        !j.contains("startStore")) {
        error = name +
                ": is not a recording of a race (a recording holds displayedFrameNs, seed, "
                "frames and startStore)";
        return false;
    }
    if (!j["seed"].is_number_unsigned()) {
        error = name + ": seed: must be a whole number, 0 or more";
        return false;
    }
    out.seed = j["seed"].get<uint64_t>();
    const json& frames = j["frames"];
    if (!frames.is_number_unsigned() ||
        frames.get<uint64_t>() > static_cast<uint64_t>(std::numeric_limits<int32_t>::max())) {
        error = name + ": frames: must be a whole number from 0 to 2147483647";
        return false;
    }
    out.frames = static_cast<long>(frames.get<uint64_t>());
    if (j.contains("randomState")) {
        const json& state = j["randomState"];
        uint64_t value = 0;
        bool whole = state.is_string() && state.get_ref<const std::string&>().size() == 16;
        for (const char c : whole ? state.get<std::string>() : std::string()) {
            const int digit = c >= '0' && c <= '9'   ? c - '0'
                              : c >= 'a' && c <= 'f' ? c - 'a' + 10
                                                     : -1;
            whole = whole && digit >= 0;
            value = value << 4 | static_cast<uint64_t>(digit & 0xf);
        }
        if (!whole) {
            error = name + ": randomState: must be 16 hex digits";
            return false;
        }
        out.randomState = value;
    }
    const json& store = j["startStore"];
    if (!store.is_object()) {
        error = name + ": startStore: must be an object of the saved progress's keys";
        return false;
    }
    for (auto it = store.begin(); it != store.end(); ++it) {
        const std::string where = name + ": startStore." + it.key();
        if (!pitchline::settings::IsSettingsKey(it.key())) {
            error = where + ": is not a key of the saved progress";
            return false;
        }
        if (!it->is_number_integer() || it->get<int64_t>() < std::numeric_limits<int32_t>::min() ||
            it->get<int64_t>() > std::numeric_limits<int32_t>::max()) {
            error = where + ": must be a 32-bit whole number";
            return false;
        }
        out.startStore[it.key()] = static_cast<int32_t>(it->get<int64_t>());
    }
    return true;
}

/// The content it was made with must be the content it replays on.
bool ReadContent(const json& j, const std::string& name, const std::string& contentVersion,
                 Recording& out, std::string& error) {
    if (!j.contains("contentVersion") || !j["contentVersion"].is_string()) {
        error = name +
                ": does not say which content it was made with (contentVersion): it could "
                "not be known to replay the same race, so it is not replayed";
        return false;
    }
    out.contentVersion = j["contentVersion"].get<std::string>();
    if (out.contentVersion != contentVersion) {
        error = name + ": was made with other content (version " + out.contentVersion +
                "; this game has " + contentVersion +
                "): it would not replay the same race, so it is not replayed";
        return false;
    }
    return true;
}

}  // namespace

std::string RandomStateText(uint64_t state) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out(16, '0');
    for (int i = 0; i < 16; ++i)
        out[static_cast<size_t>(15 - i)] = kHex[(state >> (4 * i)) & 0xf];
    return out;
}

RecordingResult ReadRecording(std::string_view text, const std::string& name,
                              const std::string& contentVersion) {
    const json j = json::parse(text, nullptr, false);
    // The format is looked at first: a newer one may hold what this game cannot read.
    std::string error;
    if (!j.is_discarded() && j.is_object() && !ReadFormat(j, name, error))
        return Refuse(error);
    ScriptResult script = ReadScript(text, name);
    if (!script.ok)
        return Refuse(script.error);
    RecordingResult r;
    r.recording.script = std::move(script.script);
    if (!ReadStart(j, name, r.recording, r.error) ||
        !ReadContent(j, name, contentVersion, r.recording, r.error))
        return r;
    r.ok = true;
    return r;
}

engine::EngineServices StartOf(const Recording& recording,
                               const std::map<std::string, int32_t>& over) {
    engine::EngineServices services;
    services.seed = recording.seed;
    services.randomState = recording.randomState;
    auto store = std::make_unique<engine::MemoryStore>();
    for (const auto& [key, value] : recording.startStore)
        store->SetInt(key, value);
    for (const auto& [key, value] : over)
        store->SetInt(key, value);
    store->EndFrame();
    services.store = std::move(store);
    return services;
}

RecordingResult LoadRecording(const std::string& path, const std::string& contentVersion) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return Refuse(path + ": cannot be read");
    std::stringstream ss;
    ss << in.rdbuf();
    return ReadRecording(ss.str(), path, contentVersion);
}

}  // namespace pl::app
