// The race's pause: a control during the race freezes it (physics, routines' waits, the
// drivers, the count-downs) while frames still run and the screens still answer, and shows a
// panel to resume, open the options or restart the race.
#pragma once

#include "platform/component.hpp"
#include "platform/scene.hpp"

namespace pitchline {

class RacePause : public pl::Component {
  public:
    /// The control that pauses: shown while the race runs and is not paused.
    pl::GameObject* pauseButton = nullptr;
    /// The panel shown while paused.
    pl::GameObject* pauseScreen = nullptr;

    void Update() override;
    /// Bound to the pause control: freezes the race and shows the panel.
    void Pause();
    /// Bound to the panel's resume control: the race goes on where it stood.
    void Resume();
    /// Bound to the panel's restart control: the race starts over from the start screen.
    void Restart();

    static void Describe(pl::Fields<RacePause>& f);

  private:
    bool Running();
};

}  // namespace pitchline
