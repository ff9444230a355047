/*
 * Loads the saved counters at start, changes them in memory during the race and writes them back
 * as they advance. The banked diamond total is left here as it was loaded, while this race's
 * diamonds grow beside it; a save writes the sum of the two, so saving twice stores the same total
 * instead of adding the reward again. SetLevelCount moves the level and theme on, and
 * ClaimRewardDiamonds multiplies the race's diamonds by the last prize zone given to
 * SetPrizeMultiplier. Each of the two runs once, held by its own flag, and either may come first.
 */
#include "progress/Score.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include "progress/OpponentDB.hpp"
#include "progress/SettingsKeys.hpp"
#include "race/LevelCreator.hpp"
#include "race/RaceRules.hpp"
#include "race/UIManager.hpp"

namespace pitchline {

namespace {
constexpr int kLastMaterial = 2;
constexpr int kGradientStep = 2;

/// Counters add and multiply as 32-bit integers, wrapping as the stored values do, so that a
/// store edited outside the game (a total near the limit) cannot overflow them.
int Wrap32(int64_t v) {
    // The cast to uint32_t drops the high bits: 2,147,483,647 + 1 comes back as -2,147,483,648.
    // Callers must widen to int64_t before they add, or the sum overflows before it gets here.
    return static_cast<int32_t>(static_cast<uint32_t>(v));
}

/// Diamonds are a sum the player keeps: past what the store holds they stay at its limit
/// instead of turning into a debt.
int Saturate32(int64_t v) {
    return static_cast<int>(
        std::clamp<int64_t>(v, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}
}  // namespace

void Score::Describe(pl::Fields<Score>& f) {
    f.Field("diamondFeedbackText", &Score::diamondFeedbackText).Optional();
    f.Operation("ClaimRewardDiamonds", &Score::ClaimRewardDiamonds);
    f.Traced("endPlatformStartPoint_x", &Score::endPlatformStartPoint_x);
    f.Traced("levelCounter", &Score::levelCounter);
    f.Traced("UI_levelCounter", &Score::UI_levelCounter);
    f.Traced("sumDiamondCounter", &Score::sumDiamondCounter);
    f.Traced("currentDiamondCounter", &Score::currentDiamondCounter);
    f.Traced("prizeMultiplier", &Score::prizeMultiplier);
    f.Traced("levelMaterialCounter", &Score::levelMaterialCounter);
    f.Traced("cameraGradientCounter", &Score::cameraGradientCounter);
    f.Traced("opponentNameIndex", &Score::opponentNameIndex);
    f.Traced("opponentCarIndex", &Score::opponentCarIndex);
}

// The level must exist by now, since the prize zones are measured from "EndPlatform"; without that
// object they start at 0.
void Score::Start() {
    float p = 0.0f, s = 0.0f;
    if (pl::GameObject* platform = scene().Find("EndPlatform")) {
        p = platform->transform().position().x;
        s = platform->transform().localScale().x;
    }
    prizeMultiplier = 1;
    // The position is taken as the platform's centre, so half its x scale back gives the near
    // edge: centre 100 and scale 40 put the first zone at 80.
    endPlatformStartPoint_x = p - 0.5f * s;
    pl::SettingsStore& store = scene().store();
    sumDiamondCounter = store.GetInt(settings::DiamondCount);
    levelMaterialCounter = store.GetInt(settings::MaterialCount);
    cameraGradientCounter = store.GetInt(settings::GradientCount);
    opponentNameIndex = store.GetInt(settings::OpponentIndex);
    opponentCarIndex = store.GetInt(settings::OppoCarIndex);
    levelCounter = store.GetInt(settings::LevelCount);
    // Zero stands for a new player and also for one who has won the last level: SetLevelCount
    // stores 0 there, and the next start turns it into level 1.
    if (levelCounter == 0) {
        levelCounter = 1;
        store.SetInt(settings::LevelCount, 1);
    }
    UI_levelCounter = store.GetInt(settings::UI_LevelCount);
    if (UI_levelCounter == 0) {
        UI_levelCounter = 1;
        store.SetInt(settings::UI_LevelCount, 1);
    }
    // Score is among the components started first and UIManager is not, so this call reaches
    // UIManager before its own Start.
    if (auto* ui = scene().Find<UIManager>())
        ui->ShowTotalDiamondCount(sumDiamondCounter);
}

// Theme and gradient must move and reset together to stay in step: from 0 and 0 to 1 and 2, then 2
// and 4, then back to 0 and 0.
void Score::SetLevelMaterialCounter() {
    if (levelMaterialCounter < kLastMaterial) {
        levelMaterialCounter += 1;
        cameraGradientCounter = Wrap32(int64_t{cameraGradientCounter} + kGradientStep);
    } else {
        levelMaterialCounter = 0;
        cameraGradientCounter = 0;
    }
    scene().store().SetInt(settings::MaterialCount, levelMaterialCounter);
    scene().store().SetInt(settings::GradientCount, cameraGradientCounter);
}

void Score::IncreaseOpponentNameIndex() {
    const int size = static_cast<int>(OpponentDB::Nicknames().size());
    // With 192 nicknames, 190 goes to 191 and 191 to 0; a saved index beyond the roster also lands
    // on 0.
    opponentNameIndex = opponentNameIndex < size - 1 ? opponentNameIndex + 1 : 0;
    scene().store().SetInt(settings::OpponentIndex, opponentNameIndex);
}

void Score::IncreaseOpponentCarIndex() {
    auto* creator = scene().Find<LevelCreator>();
    // Without a level creator, or with an empty list of cars, the comparison below fails for index
    // 0 and the index stays there.
    const int cars = creator ? static_cast<int>(creator->carPrefabs.size()) : 1;
    opponentCarIndex = opponentCarIndex < cars - 1 ? opponentCarIndex + 1 : 0;
    scene().store().SetInt(settings::OppoCarIndex, opponentCarIndex);
}

void Score::SetLevelCount() {
    if (isLevelCountUpdated)
        return;
    auto* creator = scene().Find<LevelCreator>();
    const int n = creator ? static_cast<int>(creator->levels.size()) : 1;
    int next;
    // With 20 levels, 19 leads to 20, and 20 leads to 0 with the completion flag set. The shown
    // number is not reset with it, so it goes on to 21.
    if (levelCounter < n) {
        next = levelCounter + 1;
    } else {
        scene().store().SetInt(settings::isTwentyComp, 1);
        next = 0;
    }
    levelCounter = next;
    scene().store().SetInt(settings::LevelCount, next);
    UI_levelCounter = Wrap32(int64_t{UI_levelCounter} + 1);
    scene().store().SetInt(settings::UI_LevelCount, UI_levelCounter);
    SetLevelMaterialCounter();
    SetTotalDiamondCount();
    isLevelCountUpdated = true;
}

void Score::SetTotalDiamondCount() {
    // The field sumDiamondCounter must stay unchanged here. With 100 banked and 30 won this stores
    // 130 however often it is called, and a later claim at 3 times overwrites that with 190.
    scene().store().SetInt(settings::DiamondCount,
                           Saturate32(int64_t{sumDiamondCounter} + currentDiamondCounter));
}

void Score::IncrementDiamondCount(int count) {
    currentDiamondCounter = Saturate32(int64_t{currentDiamondCounter} + count);
    if (auto* ui = scene().Find<UIManager>())
        ui->ShowTotalDiamondCount(Saturate32(int64_t{sumDiamondCounter} + currentDiamondCounter));
}

void Score::SetPrizeMultiplier(float x_pos) {
    if (isRewardClaimed)
        return;
    // Outside the zones and on a seam the zone is 0, and the multiplier from the last zone is
    // kept.
    if (const int zone = PrizeZoneAt(x_pos); zone > 0) {
        prizeMultiplier = zone;
        if (auto* ui = scene().Find<UIManager>())
            ui->ShowPrizeMultiplier(prizeMultiplier);
    }
}

int Score::PrizeZoneAt(float x_pos) const {
    for (int i = 0; i < rules::kPrizeZoneCount; ++i) {
        float lower = endPlatformStartPoint_x +
                      static_cast<float>(static_cast<int>(rules::kPrizeZoneWidth) * i);
        float upper = endPlatformStartPoint_x +
                      static_cast<float>(static_cast<int>(rules::kPrizeZoneWidth) * (i + 1));
        // If the zones start at 80 and are 10 wide, 95 fails the range 80 to 90, passes 90 to 100
        // and returns 2.
        if (lower < x_pos && x_pos < upper)
            return i + 1;
    }
    return 0;
}

float Score::PrizeZoneMiddle(float x_pos) const {
    // With the same numbers, 95 gives floor(1.5) = 1 and so 80 + 10 * 1.5 = 95, while 70 gives -1,
    // clamped to 0, and so 85. Unlike in PrizeZoneAt, a point on an inner seam belongs to the zone
    // that begins there.
    const float zone = std::floor((x_pos - endPlatformStartPoint_x) / rules::kPrizeZoneWidth);
    const float inside = std::clamp(zone, 0.0f, static_cast<float>(rules::kPrizeZoneCount - 1));
    return endPlatformStartPoint_x + rules::kPrizeZoneWidth * (inside + 0.5f);
}

void Score::ClaimRewardDiamonds() {
    // Claimed once: a second claim (the operation called again, not the hidden control) would
    // multiply the banked reward again.
    if (isRewardClaimed)
        return;
    // Must be taken before the multiplication, so that raceReward() can still give the plain
    // amount: 30 at 3 times leaves 30 here and 90 in the counter.
    rewardBeforeClaim_ = currentDiamondCounter;
    currentDiamondCounter = Saturate32(int64_t{currentDiamondCounter} * prizeMultiplier);
    // Set before the UI is called, so that raceReward() already answers with the amount kept
    // above.
    isRewardClaimed = true;
    auto* ui = scene().Find<UIManager>();
    if (ui)
        ui->ShowEarnedDiamond(ui->wonScreen);
    scene().store().SetInt(settings::DiamondCount,
                           Saturate32(int64_t{sumDiamondCounter} + currentDiamondCounter));
    // The claim control goes, however the claim was made; the control just pressed is it.
    pl::GameObject* claim = ui && ui->claimBtn ? ui->claimBtn : scene().selectedControl();
    if (claim)
        claim->SetActive(false);
}

}  // namespace pitchline
