// The level's reward.
#pragma once

#include "platform/component.hpp"

namespace pitchline {

class LevelManager : public pl::Component {
  public:
    /// Diamonds the player earns by winning this level.
    int diamondCount = 0;
    static void Describe(pl::Fields<LevelManager>& f) {
        f.Field("diamondCount", &LevelManager::diamondCount);
    }
};

}  // namespace pitchline
