// Picks the level template for this race (in order, or at random once all have been won)
// and holds the opponent's car templates.
#pragma once

#include <vector>

#include "platform/component.hpp"
#include "platform/scene.hpp"

namespace pitchline {

class LevelCreator : public pl::Component {
  private:
    pl::GameObject* createdLevel = nullptr;
    int materialCount = 0;

  public:
    std::vector<const pl::Template*> carPrefabs;
    /// Level i + 1 is element i.
    std::vector<const pl::Template*> levels;

    void Start() override;
    pl::GameObject* level() const { return createdLevel; }
    static void Describe(pl::Fields<LevelCreator>& f);

  private:
    void CreateLevel();
};

}  // namespace pitchline
