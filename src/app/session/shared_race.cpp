/*
 * Turns a finished race into the form that is handed out. ShareOf copies the result and names the
 * file, then parses the recording, cuts its starting store down to the keys in kRaceKeys, adds the
 * result and writes the JSON out again. Other fields of the recording pass through as they are, so
 * a new field there is shared too unless it is removed here.
 */
#include "app/session/shared_race.hpp"

#include <algorithm>
#include <cstdio>
#include <string_view>

#include <nlohmann/json.hpp>

#include "progress/SettingsKeys.hpp"

namespace pl::app {

namespace {

namespace keys = pitchline::settings;

// What the race is raced on and against; the rest of the store (banked diamonds, the player's
// sound, vibration, motion and ghost options) is the player's own and plays no part in it.
constexpr std::string_view kRaceKeys[] = {
    keys::LevelCount,    keys::UI_LevelCount, keys::MaterialCount,      keys::GradientCount,
    keys::OpponentIndex, keys::OppoCarIndex,  keys::OpponentLevelCount, keys::isTwentyComp};

}  // namespace

bool IsRaceKey(const std::string& key) {
    return std::find(std::begin(kRaceKeys), std::end(kRaceKeys), key) != std::end(kRaceKeys);
}

std::map<std::string, int32_t> RaceKeysOnly(const std::map<std::string, int32_t>& start) {
    std::map<std::string, int32_t> kept;
    for (const auto& [key, value] : start)
        if (IsRaceKey(key))
            kept[key] = value;
    return kept;
}

// The time is rounded to two decimals: level 3 in 38.417 seconds gives
// "pitchline-level-3-38.42s.json".
std::string SharedRaceFileName(int level, double raceSeconds) {
    char name[64];
    std::snprintf(name, sizeof name, "pitchline-level-%d-%.2fs.json", level, raceSeconds);
    return name;
}

SharedRace ShareOf(const FinishedRace& race) {
    SharedRace shared;
    shared.level = race.level;
    shared.raceSeconds = race.raceSeconds;
    shared.won = race.won;
    shared.fileName = SharedRaceFileName(race.level, race.raceSeconds);
    // With exceptions turned off, bad JSON comes back as a discarded value. The early return then
    // leaves text empty, while the level, time, result and file name are already set.
    auto j = nlohmann::ordered_json::parse(race.recording, nullptr, false);
    if (j.is_discarded() || !j.is_object())
        return shared;
    std::map<std::string, int32_t> start;
    if (j.contains("startStore") && j["startStore"].is_object())
        for (auto it = j["startStore"].begin(); it != j["startStore"].end(); ++it)
            if (it->is_number_integer())
                start[it.key()] = it->get<int32_t>();
    // Replaces the whole store, so a recording with no usable startStore gets an empty object
    // here.
    j["startStore"] = RaceKeysOnly(start);
    j["raceSeconds"] = race.raceSeconds;
    j["level"] = race.level;
    j["won"] = race.won;
    shared.text = j.dump();
    return shared;
}

}  // namespace pl::app
