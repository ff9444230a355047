#include "presentation/HowTo.hpp"

#include <cmath>

#include "platform/ui.hpp"
#include "progress/Score.hpp"
#include "race/GameManager.hpp"
#include "race/UIManager.hpp"

namespace pitchline {

namespace {
// On the first race the how-to stays this long after the start, or until the player has
// steered and a little more.
constexpr double kFirstRaceSeconds = 5.0;
constexpr double kAfterSteeringSeconds = 1.5;
// The arrow's drag: up and down once in this long, this far (points) from its place.
constexpr double kArrowPeriod = 1.6;
constexpr float kArrowReach = 22.0f;
}  // namespace

void HowTo::Describe(pl::Fields<HowTo>& f) {
    f.Field("arrow", &HowTo::arrow).Optional();
    f.Operation("ShowHowTo", &HowTo::ShowHowTo);
    f.Operation("CloseHowTo", &HowTo::CloseHowTo);
}

void HowTo::Show(bool visible) {
    auto* ui = scene().Find<UIManager>();
    if (ui && ui->instructionScreen && ui->instructionScreen->activeSelf() != visible)
        ui->instructionScreen->SetActive(visible);
}

void HowTo::ShowHowTo() {
    Show(true);
}

void HowTo::CloseHowTo() {
    onFirstRace_ = false;
    hiddenForPause_ = false;
    Show(false);
}

void HowTo::Update() {
    auto* gm = scene().Find<GameManager>();
    if (!gm)
        return;
    auto* ui = scene().Find<UIManager>();
    const bool shown = ui && ui->instructionScreen && ui->instructionScreen->activeSelf();
    if (scene().paused()) {
        if (shown) {
            hiddenForPause_ = true;
            Show(false);
        }
        return;
    }
    if (hiddenForPause_) {
        hiddenForPause_ = false;
        Show(true);
    }
    // A fresh player, on the first level with nothing banked yet: the how-to comes up with
    // the count-down (again after a lost first race, until the first win).
    if (!firstRaceChecked_ && gm->isStartTriggered) {
        firstRaceChecked_ = true;
        auto* score = scene().Find<Score>();
        if (score && score->UI_levelCounter <= 1 && score->sumDiamondCounter == 0) {
            onFirstRace_ = true;
            Show(true);
        }
    }
    if (onFirstRace_ && gm->isGameStarted) {
        const double now = scene().time();
        if (raceStartedAt_ < 0)
            raceStartedAt_ = now;
        const pl::PointerState& p = scene().pointer();
        if (!steered_ && p.held && now - raceStartedAt_ > 0.3) {
            steered_ = true;
            raceStartedAt_ = now - (kFirstRaceSeconds - kAfterSteeringSeconds);
        }
        if (now - raceStartedAt_ >= kFirstRaceSeconds || gm->isGameFinished)
            CloseHowTo();
    }
    if (arrow) {
        if (auto* r = arrow->GetComponent<pl::UiRect>()) {
            if (!arrowPlaced_) {
                arrowPlaced_ = true;
                arrowY_ = r->offset.y;
            }
            const double phase = std::fmod(scene().time(), kArrowPeriod) / kArrowPeriod;
            r->offset.y = arrowY_ + kArrowReach * static_cast<float>(std::sin(phase * 6.283185307));
        }
    }
}

}  // namespace pitchline
