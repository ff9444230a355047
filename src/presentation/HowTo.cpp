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
// The arrow's drag: up and down once in this long, by this share of its own height from its
// place.
constexpr double kArrowPeriod = 1.6;
constexpr float kArrowReachPerSize = 0.85f;

void SetShown(pl::GameObject* o, bool visible) {
    if (o && o->activeSelf() != visible)
        o->SetActive(visible);
}
}  // namespace

void HowTo::Describe(pl::Fields<HowTo>& f) {
    f.Field("arrow", &HowTo::arrow).Optional();
    f.Field("raceHint", &HowTo::raceHint).Optional();
    f.Field("raceArrow", &HowTo::raceArrow).Optional();
    f.Operation("ShowHowTo", &HowTo::ShowHowTo);
    f.Operation("CloseHowTo", &HowTo::CloseHowTo);
}

pl::GameObject* HowTo::RacePanel() {
    if (raceHint)
        return raceHint;
    auto* ui = scene().Find<UIManager>();
    return ui ? ui->instructionScreen : nullptr;
}

void HowTo::ShowRacePanel(bool visible) {
    SetShown(RacePanel(), visible);
}

void HowTo::ShowHowTo() {
    if (auto* ui = scene().Find<UIManager>())
        SetShown(ui->instructionScreen, true);
}

void HowTo::CloseHowTo() {
    onFirstRace_ = false;
    hiddenForPause_ = false;
    ShowRacePanel(false);
    if (auto* ui = scene().Find<UIManager>())
        SetShown(ui->instructionScreen, false);
}

void HowTo::Update() {
    auto* gm = scene().Find<GameManager>();
    if (!gm)
        return;
    pl::GameObject* panel = RacePanel();
    const bool shown = panel && panel->activeSelf();
    if (scene().paused()) {
        if (shown && onFirstRace_) {
            hiddenForPause_ = true;
            ShowRacePanel(false);
        }
        return;
    }
    if (hiddenForPause_) {
        hiddenForPause_ = false;
        ShowRacePanel(true);
    }
    // A fresh player, on the first level with nothing banked yet: the how-to comes up with
    // the count-down (again after a lost first race, until the first win).
    if (!firstRaceChecked_ && gm->isStartTriggered) {
        firstRaceChecked_ = true;
        auto* score = scene().Find<Score>();
        if (score && score->UI_levelCounter <= 1 && score->sumDiamondCounter == 0) {
            onFirstRace_ = true;
            ShowRacePanel(true);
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
    MoveArrow(arrow, arrowY_, arrowPlaced_);
    MoveArrow(raceArrow, raceArrowY_, raceArrowPlaced_);
}

void HowTo::MoveArrow(pl::GameObject* moved, float& home, bool& placed) {
    auto* r = moved ? moved->GetComponent<pl::UiRect>() : nullptr;
    if (!r)
        return;
    if (!placed) {
        placed = true;
        home = r->offset.y;
    }
    const double phase = std::fmod(scene().time(), kArrowPeriod) / kArrowPeriod;
    r->offset.y =
        home + kArrowReachPerSize * r->size.y * static_cast<float>(std::sin(phase * 6.283185307));
}

}  // namespace pitchline
