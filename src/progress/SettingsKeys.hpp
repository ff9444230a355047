// The keys of the saved progress: every value the game keeps in the settings store between
// sessions. The game reads and writes them by these names only.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <string_view>
#include <utility>

namespace pitchline::settings {

inline constexpr const char* LevelCount = "LevelCount";        // the level to race next, from 1
inline constexpr const char* UI_LevelCount = "UI_LevelCount";  // the level number shown
inline constexpr const char* DiamondCount = "DiamondCount";    // the banked diamonds
inline constexpr const char* MaterialCount = "MaterialCount";  // the scenery theme
inline constexpr const char* GradientCount = "GradientCount";  // the first sky colour
inline constexpr const char* OpponentIndex = "OpponentIndex";  // the next opponent's nickname
inline constexpr const char* OppoCarIndex = "OppoCarIndex";    // the next opponent's car
inline constexpr const char* isTwentyComp = "isTwentyComp";    // 1 once the last level is won
inline constexpr const char* SoundEffectsStatusCount = "SoundEffectsStatusCount";  // 1: sound off
inline constexpr const char* VibrationEffectsStatusCount =
    "VibrationEffectsStatusCount";  // 1: haptics off
// 1: the ghost of the level's best run is not raced beside the player (0, the default: it is).
inline constexpr const char* GhostStatusCount = "GhostStatusCount";
// The opponent the player chose: 1 Easy, 2 Medium, 3 Hard; 0 (not chosen) keeps the scene's.
inline constexpr const char* OpponentLevelCount = "OpponentLevelCount";
// 1: reduced motion (no camera shake, push or pull-back, calmer particles); 0: full motion.
inline constexpr const char* ReducedMotionStatusCount = "ReducedMotionStatusCount";

/// Every key the game keeps.
inline constexpr std::array<std::string_view, 13> kAllKeys = {LevelCount,
                                                              UI_LevelCount,
                                                              DiamondCount,
                                                              MaterialCount,
                                                              GradientCount,
                                                              OpponentIndex,
                                                              OppoCarIndex,
                                                              isTwentyComp,
                                                              SoundEffectsStatusCount,
                                                              VibrationEffectsStatusCount,
                                                              OpponentLevelCount,
                                                              ReducedMotionStatusCount,
                                                              GhostStatusCount};

/// The player's choices, as opposed to progress: resetting the progress keeps them. A key
/// added to the game is progress unless it is listed here.
inline constexpr std::array<std::string_view, 5> kOptionKeys = {
    SoundEffectsStatusCount, VibrationEffectsStatusCount, OpponentLevelCount,
    ReducedMotionStatusCount, GhostStatusCount};

/// The opponent the player may choose: 0 (not chosen) or 1 to 3.
inline constexpr int kMostOpponentLevel = 3;

/// The values that a key may be given from outside the game (a command line that sets up a
/// run): the opponent choice within its range, every other key any 32-bit value (the game
/// wraps them into range as it reads them, as it does for a store edited by hand).
constexpr std::pair<int32_t, int32_t> SettableRange(std::string_view key) {
    if (key == OpponentLevelCount)
        return {0, kMostOpponentLevel};
    return {std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()};
}

/// True when `key` is one of the game's settings keys (names are case-sensitive).
constexpr bool IsSettingsKey(std::string_view key) {
    return std::find(kAllKeys.begin(), kAllKeys.end(), key) != kAllKeys.end();
}

/// True when `key` holds one of the player's choices rather than progress.
constexpr bool IsOptionKey(std::string_view key) {
    return std::find(kOptionKeys.begin(), kOptionKeys.end(), key) != kOptionKeys.end();
}

}  // namespace pitchline::settings
