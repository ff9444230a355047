// The screens and the labels that show numbers; replay and the options screen.
#pragma once

#include <utility>

#include "platform/component.hpp"
#include "platform/scene.hpp"
#include "platform/ui.hpp"

namespace pitchline {

class UIManager : public pl::Component {
  public:
    pl::GameObject* startScreen = nullptr;
    pl::Text* countDownText = nullptr;
    pl::GameObject* instructionScreen = nullptr;
    pl::GameObject* gameScreen = nullptr;
    pl::GameObject* optionsScreen = nullptr;
    pl::GameObject* failScreen = nullptr;
    pl::GameObject* wonScreen = nullptr;
    pl::GameObject* shopScreen = nullptr;
    pl::Text* rewardMultiplierText = nullptr;
    pl::GameObject* claimBtn = nullptr;

    /// Writes `count` into the game screen's total diamonds label.
    void ShowTotalDiamondCount(int count);
    /// Writes this race's diamonds into the earned label of `endScreen`.
    void ShowEarnedDiamond(pl::GameObject* endScreen);
    /// Shows the claim control and the multiplier label, "X" and the number.
    void ShowPrizeMultiplier(int multiplier);
    /// The fail screen two seconds from now, if the player has lost.
    void OpenFailScreen();
    /// The won screen two seconds from now, if the player has won.
    void OpenWonScreen();
    void DisableGameScreen();
    /// Reloads the scene for another race.
    void OpenAgain();
    void OpenOptionsScreen();
    void CloseOptionsScreen();
    /// The player asked to share the race just finished (the SHARE control of the finish and
    /// fail screens). The game itself does nothing more: the front end takes the request.
    void ShareRace() { shareRequested_ = true; }
    /// True once after each ShareRace.
    bool TakeShareRequest() { return std::exchange(shareRequested_, false); }

    static void Describe(pl::Fields<UIManager>& f);

  private:
    pl::Routine FailScreenAfterDelay();
    pl::Routine WonScreenAfterDelay();
    bool shareRequested_ = false;
};

}  // namespace pitchline
