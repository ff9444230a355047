// The how-to: the scene's instruction screen, shown over a fresh player's first race (until
// the first win) and on demand from the start screen, with an arrow that drags up and down.
// It stands aside while the race is paused, so that the pause panel is seen whole.
#pragma once

#include "platform/component.hpp"
#include "platform/scene.hpp"

namespace pitchline {

class HowTo : public pl::Component {
  public:
    /// The arrow moved up and down over the instruction screen.
    pl::GameObject* arrow = nullptr;

    void Update() override;
    /// Bound to the start screen's how-to control.
    void ShowHowTo();
    /// Bound to the instruction screen's close control.
    void CloseHowTo();

    static void Describe(pl::Fields<HowTo>& f);

  private:
    void Show(bool visible);

    bool firstRaceChecked_ = false;
    bool hiddenForPause_ = false;  // shown when the race was paused: back on resume
    bool onFirstRace_ = false;
    double raceStartedAt_ = -1;
    bool steered_ = false;
    bool arrowPlaced_ = false;
    float arrowY_ = 0;  // the arrow's place, about which it moves
};

}  // namespace pitchline
