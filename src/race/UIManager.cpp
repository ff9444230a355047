/*
 * Shows and hides the race's screens and writes the numbers on them. An end screen is requested
 * through its Open method, which starts a routine; the routine checks the result flag on
 * GameManager, fills in the diamonds earned from Score, waits, then activates the screen. The
 * result flag must therefore be set before the request takes effect. Screens and labels are tested
 * for null before use, so an absent one is skipped.
 */
#include "race/UIManager.hpp"

#include <string>

#include "progress/Score.hpp"
#include "race/GameManager.hpp"

namespace pitchline {

namespace {
constexpr float kEndScreenDelay = 2.0f;

// Passes null through, so callers can hand over the result of a child lookup unchecked.
pl::Text* LabelOf(pl::GameObject* o) {
    return o ? o->GetComponent<pl::Text>() : nullptr;
}
}  // namespace

void UIManager::Describe(pl::Fields<UIManager>& f) {
    f.Field("startScreen", &UIManager::startScreen);
    f.Field("countDownText", &UIManager::countDownText);
    f.Field("instructionScreen", &UIManager::instructionScreen).Optional();
    f.Field("gameScreen", &UIManager::gameScreen);
    f.Field("optionsScreen", &UIManager::optionsScreen);
    f.Field("failScreen", &UIManager::failScreen);
    f.Field("wonScreen", &UIManager::wonScreen);
    f.Field("shopScreen", &UIManager::shopScreen).Optional();
    f.Field("rewardMultiplierText", &UIManager::rewardMultiplierText);
    f.Field("claimBtn", &UIManager::claimBtn);
    f.Operation("OpenAgain", &UIManager::OpenAgain);
    f.Operation("OpenOptionsScreen", &UIManager::OpenOptionsScreen);
    f.Operation("CloseOptionsScreen", &UIManager::CloseOptionsScreen);
    f.Operation("ShareRace", &UIManager::ShareRace);
}

void UIManager::ShowTotalDiamondCount(int count) {
    // The game screen's child 0, its child 0, that one's child 0 holds the label.
    pl::GameObject* o = gameScreen;
    // Takes three steps down and stops early at a missing child, leaving `o` null and the label
    // unwritten.
    for (int depth = 0; depth < 3 && o; ++depth)
        o = o->GetChild(0);
    if (auto* label = LabelOf(o))
        label->SetText(std::to_string(count));
}

void UIManager::ShowEarnedDiamond(pl::GameObject* endScreen) {
    if (!endScreen)
        return;
    pl::GameObject* diamond = endScreen->FindChild("DiamondObject");
    // The number is expected on child 1 of DiamondObject; without that child nothing is written.
    auto* label = LabelOf(diamond ? diamond->GetChild(1) : nullptr);
    auto* score = scene().Find<Score>();
    if (label && score)
        label->SetText(std::to_string(score->currentDiamondCounter));
}

void UIManager::ShowPrizeMultiplier(int multiplier) {
    if (claimBtn)
        claimBtn->SetActive(true);
    if (rewardMultiplierText) {
        rewardMultiplierText->gameObject().SetActive(true);
        // A multiplier of 3 reads "X3".
        std::string label = "X";  // built in two steps: g++ 12 at -O3 warns on "X" + string
        label += std::to_string(multiplier);
        rewardMultiplierText->SetText(label);
    }
}

void UIManager::OpenFailScreen() {
    StartRoutine(FailScreenAfterDelay());
}
void UIManager::OpenWonScreen() {
    StartRoutine(WonScreenAfterDelay());
}

pl::Routine UIManager::FailScreenAfterDelay() {
    auto* gm = scene().Find<GameManager>();
    // Tested once, before the wait: a flag set during the two seconds does not open the screen.
    if (!gm || !gm->isPlayerFailed)
        co_return;
    ShowEarnedDiamond(failScreen);
    co_await pl::Wait(kEndScreenDelay);
    if (failScreen)
        failScreen->SetActive(true);
}

pl::Routine UIManager::WonScreenAfterDelay() {
    auto* gm = scene().Find<GameManager>();
    if (!gm || !gm->isPlayerWon)
        co_return;
    ShowEarnedDiamond(wonScreen);
    // The label is already written, so a counter that changes during this wait is not shown.
    co_await pl::Wait(kEndScreenDelay);
    if (wonScreen)
        wonScreen->SetActive(true);
}

void UIManager::DisableGameScreen() {
    if (gameScreen)
        gameScreen->SetActive(false);
}

void UIManager::OpenAgain() {
    // LevelCreator picks its level from the store in Start, so the level raced next follows the
    // saved counter.
    scene().LoadScene(scene().activeSceneName());
}

void UIManager::OpenOptionsScreen() {
    if (optionsScreen)
        optionsScreen->SetActive(true);
}

void UIManager::CloseOptionsScreen() {
    if (optionsScreen)
        optionsScreen->SetActive(false);
}

}  // namespace pitchline
