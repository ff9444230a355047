// The how-to, in two forms. From the start screen it is the scene's instruction screen, a
// panel over a dimmed start screen that waits for its OK. Over a fresh player's first race
// (until the first win) it is a slim band along the bottom, below the lowest road, that
// takes no touch: every drag reaches the drawer, and it goes by itself a few seconds into the
// race, or soon after the player has steered. Each has an arrow that drags up and down. The
// band stands aside while the race is paused, so that the pause panel is seen whole.
#pragma once

#include "platform/component.hpp"
#include "platform/scene.hpp"

namespace pitchline {

class HowTo : public pl::Component {
  public:
    /// The arrow moved up and down over the instruction screen.
    pl::GameObject* arrow = nullptr;
    /// The band shown over the first race, and its arrow; without a band the instruction
    /// screen is shown there.
    pl::GameObject* raceHint = nullptr;
    pl::GameObject* raceArrow = nullptr;

    void Update() override;
    /// Bound to the start screen's how-to control.
    void ShowHowTo();
    /// Bound to the instruction screen's close control; closes the band too.
    void CloseHowTo();

    static void Describe(pl::Fields<HowTo>& f);

  private:
    pl::GameObject* RacePanel();
    void ShowRacePanel(bool visible);
    void MoveArrow(pl::GameObject* moved, float& home, bool& placed);

    bool firstRaceChecked_ = false;
    bool hiddenForPause_ = false;  // shown when the race was paused: back on resume
    bool onFirstRace_ = false;
    double raceStartedAt_ = -1;
    bool steered_ = false;
    bool arrowPlaced_ = false, raceArrowPlaced_ = false;
    float arrowY_ = 0, raceArrowY_ = 0;  // the arrows' places, about which they move
};

}  // namespace pitchline
