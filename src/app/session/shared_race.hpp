// A race shared with anyone: the recording of a race just finished, won or lost, as the best
// runs keep it (with its race time), and nothing personal: the starting store keeps only what
// makes the race the same race (the level, the scenery, the opponent and its car), never the
// player's banked diamonds or their options other than the opponent they chose.
#pragma once

#include <functional>
#include <map>
#include <string>

#include "app/session/race_recorder.hpp"

namespace pl::app {

/// A race as it is shared: the text to write or put in a link, and what to call it.
struct SharedRace {
    int level = 0;
    double raceSeconds = 0;
    bool won = false;
    std::string text;      // the recording, JSON
    std::string fileName;  // "pitchline-level-3-38.42s.json"
};

/// What a front end does with a race the player asked to share (the desktop writes a file,
/// the page downloads it and makes a link). Returns the line to show: where it went, or why
/// it could not be shared.
using ShareRace = std::function<std::string(const SharedRace&)>;

/// The keys of the starting store that make a race what it is, kept in a shared race; every
/// other key is left out.
bool IsRaceKey(const std::string& key);

/// `start` without the keys that are the player's own.
std::map<std::string, int32_t> RaceKeysOnly(const std::map<std::string, int32_t>& start);

/// The shared form of `race`; its text is empty when its recording cannot be read.
SharedRace ShareOf(const FinishedRace& race);

/// "pitchline-level-3-38.42s.json".
std::string SharedRaceFileName(int level, double raceSeconds);

}  // namespace pl::app
