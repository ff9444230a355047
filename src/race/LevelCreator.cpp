#include "race/LevelCreator.hpp"

#include "progress/SettingsKeys.hpp"
#include "race/RaceRules.hpp"

#include <cstdint>

namespace pitchline {

void LevelCreator::Describe(pl::Fields<LevelCreator>& f) {
    f.Field("carPrefabs", &LevelCreator::carPrefabs).AtLeast(1);
    // The race controller and the prize count look up the end platform of the level raced,
    // and a race is decided where a car meets the finish in its lane.
    f.Field("levels", &LevelCreator::levels)
        .AtLeast(1)
        .EachHolds({"EndPlatform"})
        .EachHoldsTrigger("EndTrigger", {rules::kPlayerLane, rules::kOpponentLane},
                          rules::kLaneSplit);
}

void LevelCreator::Start() {
    materialCount = scene().store().GetInt(settings::MaterialCount);
    CreateLevel();
}

void LevelCreator::CreateLevel() {
    if (levels.empty())
        return;
    const int n = static_cast<int>(levels.size());
    if (scene().store().GetInt(settings::isTwentyComp) != 0) {
        int i = scene().random().Range(n);
        createdLevel = scene().Instantiate(*levels[static_cast<size_t>(i)], {0, 0, 0},
                                           pl::Quat::Identity(), &gameObject());
    } else {
        int64_t level = scene().store().GetInt(settings::LevelCount);
        int64_t index = level != 0 ? level - 1 : 0;
        // A saved counter edited outside the game, or from a game with more levels, wraps
        // into the templates there are; the stored value stays until the game next writes it.
        index = ((index % n) + n) % n;
        createdLevel = scene().Instantiate(*levels[static_cast<size_t>(index)], {0, 0, 0},
                                           pl::Quat::Identity());
    }
}

}  // namespace pitchline
