#include "presentation/RaceStatus.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include "driving/Car.hpp"
#include "driving/PlayerController.hpp"
#include "platform/camera.hpp"
#include "presentation/AudioManager.hpp"
#include "progress/Score.hpp"
#include "race/GameManager.hpp"
#include "race/UIManager.hpp"

namespace pitchline {

namespace {
// The total on the won panel counts up over this long.
constexpr double kCountUpSeconds = 0.8;
// The won panel slides aside, and back, in this long.
constexpr double kAsideSeconds = 0.25;
// How far aside it goes: a screen's height down.
constexpr float kAsideAnchor = -1.0f;
constexpr int kDancingPriority = 11;
// The count-up ticks this many times at most, a semitone higher each: an octave's climb.
constexpr int kCountUpTicks = 12;

// Called every frame by its users, so it writes only when the string differs. A null label is
// skipped, which lets the callers pass optional fields unchecked.
void SetText(pl::Text* t, const std::string& s) {
    if (t && t->text() != s)
        t->SetText(s);
}

float EaseOut(double t) {
    const float u = static_cast<float>(std::clamp(t, 0.0, 1.0));
    return 1 - (1 - u) * (1 - u) * (1 - u);
}

std::string Ordinal(int n) {
    return n == 1 ? "1st" : "2nd";
}

// Rounds to whole tenths first, so that a carry reaches the whole part: 1.96 becomes 20 tenths and
// reads "2.0". Meant for values of zero or more.
std::string OneDecimal(float v) {
    const int tenths = static_cast<int>(std::lround(v * 10));
    return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10);
}

std::string Metres(float units) {
    return std::to_string(static_cast<int>(std::lround(units))) + " m";
}

// Several objects can carry the tag, so the z position selects the one that counts. Without a
// match the result is 0, and Progress still gets a usable length from its minimum.
float FinishX(pl::Scene& scene) {
    for (pl::GameObject* o : scene.FindAllWithTag("EndTrigger"))
        if (o->transform().position().z < 2.5f)
            return o->transform().position().x;
    return 0;
}

pl::GameObject* OpponentCar(pl::Scene& scene) {
    return scene.FindWithTag("Opponent");
}

// Only direct children of the canvas are searched, and the first text that is not empty wins. The
// fallback keeps the loss message a full sentence when there is no car or no name.
std::string NameOf(pl::GameObject* car) {
    if (!car)
        return "Your rival";
    if (pl::GameObject* canvas = car->FindChild("PlayerCanvas"))
        for (size_t i = 0; i < canvas->childCount(); ++i)
            if (auto* t = canvas->GetChild(i)->GetComponent<pl::Text>(); t && !t->text().empty())
                return t->text();
    return "Your rival";
}

// A car's marker slides along the bar from its start to the finish, inside the bar: at the
// start its left edge on the bar's, at the finish its right edge on the bar's end, so that it
// never reaches out to what stands beside the bar.
void SetMarker(pl::GameObject* marker, float fraction) {
    if (!marker)
        return;
    if (auto* r = marker->GetComponent<pl::UiRect>()) {
        r->anchor.x = std::clamp(fraction, 0.0f, 1.0f);
        // The offset shifts the marker by up to half its own width. With a width of 40 it is +20
        // at the start, 0 halfway and -20 at the finish.
        r->offset.x = (0.5f - r->anchor.x) * r->size.x;
    }
}

}  // namespace

void RaceStatus::Describe(pl::Fields<RaceStatus>& f) {
    f.Field("startMenu", &RaceStatus::startMenu).Optional();
    f.Field("levelText", &RaceStatus::levelText).Optional();
    f.Field("bankedText", &RaceStatus::bankedText).Optional();
    f.Field("positionText", &RaceStatus::positionText).Optional();
    f.Field("progressText", &RaceStatus::progressText).Optional();
    f.Field("playerMarker", &RaceStatus::playerMarker).Optional();
    f.Field("opponentMarker", &RaceStatus::opponentMarker).Optional();
    f.Field("rewardText", &RaceStatus::rewardText).Optional();
    f.Field("claimNote", &RaceStatus::claimNote).Optional();
    f.Field("nextNote", &RaceStatus::nextNote).Optional();
    f.Field("lossText", &RaceStatus::lossText).Optional();
    f.Field("marginText", &RaceStatus::marginText).Optional();
    f.Field("finishedTextPrefab", &RaceStatus::finishedTextPrefab).Optional();
    f.Field("panelBackBtn", &RaceStatus::panelBackBtn).Optional();
    f.Field("lossSound", &RaceStatus::lossSound).Optional();
    f.Field("restSound", &RaceStatus::restSound).Optional();
    f.Field("claimLabel", &RaceStatus::claimLabel).Optional();
    f.Operation("BringBackPanel", &RaceStatus::BringBackPanel);
}

// Fills the labels before the first Update. Score is in the group that starts first, so its saved
// counters are already loaded.
void RaceStatus::Start() {
    StartScreen();
}

void RaceStatus::Update() {
    StartScreen();
    Progress();
    Loss();
    Zones();
    Reward();
    Celebrate();
}

void RaceStatus::StartScreen() {
    auto* gm = scene().Find<GameManager>();
    if (gm && gm->isStartTriggered) {
        if (startMenu && startMenu->activeSelf())
            startMenu->SetActive(false);
        return;
    }
    // The level about to be raced and the banked total, while the start screen shows them.
    if (auto* score = scene().Find<Score>()) {
        // A counter still at 0 is shown as level 1.
        SetText(levelText, "LEVEL " + std::to_string(std::max(score->UI_levelCounter, 1)));
        SetText(bankedText, std::to_string(score->sumDiamondCounter));
    }
}

void RaceStatus::Progress() {
    auto* gm = scene().Find<GameManager>();
    pl::GameObject* car = scene().FindWithTag("Player");
    if (!gm || !car)
        return;
    const float x = car->transform().position().x;
    if (!startSeen_) {
        startX_ = x;
        startSeen_ = true;
    }
    const float finish = FinishX(scene());
    const float length = std::max(finish - startX_, 1.0f);
    auto fraction = [&](float at) { return std::clamp((at - startX_) / length, 0.0f, 1.0f); };
    SetMarker(playerMarker, fraction(x));
    pl::GameObject* opponent = OpponentCar(scene());
    if (opponentMarker) {
        opponentMarker->SetActive(opponent != nullptr);
        if (opponent)
            SetMarker(opponentMarker, fraction(opponent->transform().position().x));
    }
    if (!gm->isGameStarted)
        return;
    const int percent = static_cast<int>(std::floor(fraction(x) * 100));
    SetText(progressText, std::to_string(percent) + "%");
    // The position: the opponent is ahead once it has crossed first, or while its car is.
    bool behind = gm->isOpponentWon;
    if (!gm->isPlayerWon && !behind && opponent)
        behind = opponent->transform().position().x > x;
    if (gm->isPlayerWon)
        behind = false;
    SetText(positionText, Ordinal(behind ? 2 : 1));
    if (gm->isOpponentWon && opponentCrossedAt_ < 0) {
        opponentCrossedAt_ =
            gm->OpponentCrossedAt() >= 0 ? gm->OpponentCrossedAt() : scene().time();
        opponentLead_ = std::max(finish - x, 0.0f);
        // Said at once, while the player still races: who is through, and how far ahead.
        // The line is made only now, so that the objects before it stay the same.
        auto* ui = scene().Find<UIManager>();
        if (finishedTextPrefab && ui && ui->gameScreen && !gm->isGameFinished) {
            pl::GameObject* line = scene().Instantiate(*finishedTextPrefab, {0, 0, 0},
                                                       pl::Quat::Identity(), ui->gameScreen);
            SetText(line->GetComponent<pl::Text>(),
                    NameOf(opponent) + " finished, " + Metres(opponentLead_) + " ahead");
        }
    }
}

void RaceStatus::Loss() {
    auto* gm = scene().Find<GameManager>();
    auto* ui = scene().Find<UIManager>();
    if (!gm || !gm->isPlayerFailed)
        return;
    if (failedAt_ < 0) {
        failedAt_ = scene().time();
        const float seconds =
            opponentCrossedAt_ >= 0 ? static_cast<float>(failedAt_ - opponentCrossedAt_) : 0.0f;
        SetText(lossText, NameOf(OpponentCar(scene())) + " crossed first");
        // In time when the player crossed too; in the distance still to go when the race
        // ended short of the line.
        auto* player = scene().Find<PlayerController>();
        const Car* car = player ? player->playerCar : nullptr;
        if (!car || car->HasCrossedFinish()) {
            SetText(marginText, "by " + OneDecimal(seconds) + " s");
        } else {
            const float toGo = std::max(FinishX(scene()) - car->transform().position().x, 0.0f);
            SetText(marginText, "by " + Metres(toGo));
        }
    }
    if (!lossShown_ && ui && ui->failScreen && ui->failScreen->activeInHierarchy()) {
        lossShown_ = true;
        if (auto* audio = AudioManager::Live(scene()); audio && !lossSound.empty())
            audio->Play(lossSound);
    }
}

void RaceStatus::Reward() {
    auto* ui = scene().Find<UIManager>();
    auto* score = scene().Find<Score>();
    auto* gm = scene().Find<GameManager>();
    if (!ui || !score || !gm || !gm->isPlayerWon)
        return;
    const bool claimShown = ui->claimBtn && ui->claimBtn->activeInHierarchy();
    const bool panelShown = ui->wonScreen && ui->wonScreen->activeInHierarchy();
    if (!claimShown && !panelShown && wonShownAt_ < 0 && !score->rewardClaimed())
        return;  // the car has not come to rest yet
    // The race's own reward and the zone's multiplier, whenever the claim was made: a claim
    // multiplies the race's diamonds, and the sum must not multiply them again.
    const int reward = score->raceReward();
    const int multiplier = std::max(score->prizeMultiplier, 1);
    const bool claimed = score->rewardClaimed();
    // The product as the store would bank it: at most its limit.
    const int total = claimed ? score->currentDiamondCounter
                              : static_cast<int>(std::min<int64_t>(
                                    int64_t{reward} * multiplier, std::numeric_limits<int>::max()));
    SetText(claimNote, "bank " + std::to_string(total));
    if (claimShown)
        SetText(claimLabel, "CLAIM \u00d7" + std::to_string(multiplier));
    // NEXT RACE keeps what is banked: without a claim the plain reward, and it says so.
    SetText(nextNote, "keep " + std::to_string(claimed ? total : reward));
    if (wonShownAt_ < 0) {
        if (!panelShown)
            return;
        wonShownAt_ = scene().time();
    }
    const double t = (scene().time() - wonShownAt_) / kCountUpSeconds;
    const int shown = t >= 1 ? total : static_cast<int>(std::floor(total * EaseOut(t)));
    SetText(rewardText, std::to_string(reward) + " \u00d7 " + std::to_string(multiplier) + " = " +
                            std::to_string(shown) + (claimed ? " banked" : ""));
    // A tick for each step the sum has reached: the total split into at most a dozen steps, so
    // that the ticks slow down with the count and end on the total. Steps passed in one frame
    // make one tick.
    const int steps = std::min(total, kCountUpTicks);
    int reached = countTicks_;
    while (reached < steps &&
           int64_t{shown} * steps >= int64_t{total} * (reached + 1))  // shown ≥ total·k/steps
        ++reached;
    if (reached > countTicks_) {
        countTicks_ = reached;
        if (auto* audio = AudioManager::Live(scene()))
            audio->PlayTick(reached - 1);
    }
}

void RaceStatus::Zones() {
    auto* gm = scene().Find<GameManager>();
    auto* score = scene().Find<Score>();
    auto* player = scene().Find<PlayerController>();
    // Only a winner's car plays the zones; a loser's slides over them in silence.
    if (!gm || !score || !player || !player->playerCar || !gm->isPlayerWon)
        return;
    auto* audio = AudioManager::Live(scene());
    const int zone = score->PrizeZoneAt(player->playerCar->transform().position().x);
    if (player->resultCalculated()) {
        if (!restHeard_) {
            restHeard_ = true;
            if (audio && !restSound.empty() && zone > 0)
                audio->PlayCue(restSound);
        }
        return;
    }
    // A tick as the sliding car enters each zone, higher with each.
    if (zone > 0 && zone != zone_ && audio)
        audio->PlayTick(zone - 1);
    zone_ = zone;
}

void RaceStatus::Celebrate() {
    pl::GameObject* dancing = scene().Find("CM_Dancing");
    auto* cam = dancing ? dancing->GetComponent<pl::VirtualCamera>() : nullptr;
    if (!cam)
        return;
    // The camera's priority is the signal: when it reaches the threshold the slide starts, once,
    // and the control that brings the panel back appears.
    if (!asideStarted_ && cam->priority >= kDancingPriority) {
        asideStarted_ = true;
        asideAt_ = scene().time();
        if (panelBackBtn)
            panelBackBtn->SetActive(true);
    }
    if (!asideStarted_ || asideAt_ < 0)
        return;
    const float t = EaseOut((scene().time() - asideAt_) / kAsideSeconds);
    // The same easing serves both ways: the amount runs from 0 to 1 going aside and from 1 to 0
    // coming back.
    SetAside(broughtBack_ ? 1 - t : t);
    // Ends the animation, after which the panel's position is no longer written.
    if (broughtBack_ && t >= 1)
        asideAt_ = -1;
}

void RaceStatus::BringBackPanel() {
    // Works once, and only after the slide aside has begun. The started flag stays set, so
    // Celebrate does not send the panel away again.
    if (!asideStarted_ || broughtBack_)
        return;
    broughtBack_ = true;
    asideAt_ = scene().time();
    if (panelBackBtn)
        panelBackBtn->SetActive(false);
}

void RaceStatus::SetAside(float amount) {
    auto* ui = scene().Find<UIManager>();
    if (!ui)
        return;
    pl::GameObject* moved[] = {
        ui->wonScreen, ui->claimBtn,
        ui->rewardMultiplierText ? &ui->rewardMultiplierText->gameObject() : nullptr};
    // Each from where the scene placed it, and back to there.
    if (!asideFrom_) {
        asideFrom_ = std::array<float, 3>{};
        for (size_t i = 0; i < std::size(moved); ++i)
            if (auto* r = moved[i] ? moved[i]->GetComponent<pl::UiRect>() : nullptr)
                (*asideFrom_)[i] = r->anchor.y;
    }
    for (size_t i = 0; i < std::size(moved); ++i) {
        if (auto* r = moved[i] ? moved[i]->GetComponent<pl::UiRect>() : nullptr)
            r->anchor.y = (*asideFrom_)[i] + (kAsideAnchor - (*asideFrom_)[i]) * amount;
    }
}

}  // namespace pitchline
