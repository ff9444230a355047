// The player's progress: level counters, diamonds, theme counters and the opponent rotation,
// kept in the settings store between races; the prize zones and the claim.
#pragma once

#include "platform/component.hpp"
#include "platform/scene.hpp"

namespace pitchline {

class Score : public pl::Component {
  private:
    bool isLevelCountUpdated = false;
    bool isRewardClaimed = false;
    float endPlatformStartPoint_x = 0.0f;
    int rewardBeforeClaim_ = 0;  // this race's diamonds as the claim found them

  public:
    pl::GameObject* diamondFeedbackText = nullptr;
    int levelCounter = 0;
    int UI_levelCounter = 0;
    int sumDiamondCounter = 0;
    int currentDiamondCounter = 0;
    int prizeMultiplier = 0;
    int levelMaterialCounter = 0;
    int cameraGradientCounter = 0;
    int opponentNameIndex = 0;
    int opponentCarIndex = 0;

    void Start() override;

    /// Moves the nickname index on by one, back to 0 after the roster's last entry; saved.
    void IncreaseOpponentNameIndex();
    /// Moves the car index on by one, back to 0 after the last car template; saved.
    void IncreaseOpponentCarIndex();
    /// Advances the level and theme counters and saves the diamond total; once per race.
    void SetLevelCount();
    /// Saves the banked total plus this race's diamonds.
    void SetTotalDiamondCount();
    /// Adds to this race's diamonds and shows the running total.
    void IncrementDiamondCount(int count);
    /// Sets the multiplier from the prize zone that holds `x_pos`.
    void SetPrizeMultiplier(float x_pos);
    /// Bound to the claim control: multiplies this race's diamonds, saves them and hides the
    /// claim control; once per race (a second claim changes nothing).
    void ClaimRewardDiamonds();

    /// Whether this race's reward has been claimed (multiplied and banked).
    bool rewardClaimed() const { return isRewardClaimed; }
    /// This race's diamonds before the multiplier, whether or not they have been claimed.
    int raceReward() const { return isRewardClaimed ? rewardBeforeClaim_ : currentDiamondCounter; }

    float prizeZonesStart() const { return endPlatformStartPoint_x; }
    /// The prize zone (1 to 10) whose inside holds `x_pos`, or 0 for a point at or before the
    /// first zone's start, at or past the last one's end, or exactly on a seam between two.
    int PrizeZoneAt(float x_pos) const;
    /// The middle of the prize zone that holds `x_pos`; a point short of the zones counts as
    /// in the first, one past them as in the last.
    float PrizeZoneMiddle(float x_pos) const;
    static void Describe(pl::Fields<Score>& f);

  private:
    void SetLevelMaterialCounter();
};

}  // namespace pitchline
