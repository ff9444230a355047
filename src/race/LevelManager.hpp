// The level's reward.
#pragma once

#include "platform/component.hpp"

namespace pitchline {

class LevelManager : public pl::Component {
  public:
    /// The most a level may pay: ten times it (the best prize zone) and the banked total
    /// stay within what the store holds for a long while.
    static constexpr int kMostDiamonds = 10000;
    /// Diamonds the player earns by winning this level.
    int diamondCount = 0;
    static void Describe(pl::Fields<LevelManager>& f) {
        f.Field("diamondCount", &LevelManager::diamondCount).Between(0, kMostDiamonds);
    }
};

}  // namespace pitchline
