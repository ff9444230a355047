// The race controller: race flags, count-down and start, the finish report, scenery
// recycling and the short-lived effects.
#pragma once

#include <vector>

#include "platform/component.hpp"
#include "platform/scene.hpp"

namespace pitchline {

class GameManager : public pl::Component {
  private:
    bool isConfettiEffectCreated = false;
    bool isOrvaneUpdated = false;

  public:
    bool isStartTriggered = false;
    bool isGameStarted = false;
    bool isGameFinished = false;
    bool isPlayerWon = false;
    bool isPlayerFailed = false;
    bool isReachedToEnd = false;
    bool isOpponentCreated = false;
    bool isOpponentWon = false;
    float final_x_point = 0.0f;
    std::vector<pl::GameObject*> environmentItems;
    const pl::Template* confettiEffectPrefab = nullptr;
    const pl::Template* obstacleEffectPrefab = nullptr;
    const pl::Template* explosionEffectPrefab = nullptr;
    pl::GameObject* startPlatform = nullptr;
    /// Seconds left in the count-down; its scene value is the count-down's length.
    float countDownTimer = 0.0f;

  private:
    bool isSoundPlayed = false;
    double opponentCrossedAt_ = -1.0;
    float slowSeconds_ = 0.0f;

  public:
    void Start() override;
    void Update() override;

    /// Bound to the start control: the count-down begins.
    void StartTriggerEvent();
    /// Sends the race-finished report, once per race; later calls do nothing.
    void OrvaneFinish(bool isUserCompleteLevel);
    /// The opponent's car has crossed the finish: sets `isOpponentWon`; the first call in a
    /// race marks the moment, from which a player who does not race on loses (EndLostRace).
    void OpponentCrossed();
    /// Ends the race as lost: failure haptic, the race reported as not completed,
    /// `isPlayerFailed` and `isGameFinished` set, the fail screen requested. Once per race.
    void LoseRace();
    /// Game time at which the opponent crossed, or a negative value while it has not.
    double OpponentCrossedAt() const { return opponentCrossedAt_; }
    /// Gives every direct child of every environment item `material`.
    void SetMaterialsOfEnvironmentItems(const pl::Material* material);
    /// The obstacle effect at `pos` for one second.
    void ShowObstacleEffect(pl::Vec3 pos);
    /// The explosion effect at `pos` for two and a half seconds.
    void ShowExplosionEffect(pl::Vec3 pos);
    /// Two confetti pieces for five seconds, at most once per race.
    void ShowConfetti(pl::Vec3 pos, pl::Vec3 euler, pl::Vec3 pos2, pl::Vec3 euler2);

    static void Describe(pl::Fields<GameManager>& f);

  private:
    void OrvaneStart();
    void StartGame();
    void PlayCountDownTimerSound();
    void SetEnvironmentItems();
    void EndLostRace();
    pl::Routine ObstacleEffect(pl::Vec3 pos);
    pl::Routine ExplosionEffect(pl::Vec3 pos);
    pl::Routine ConfettiEffect(pl::Vec3 pos, pl::Vec3 euler, pl::Vec3 pos2, pl::Vec3 euler2);
};

/// "UserGameLevelNumber" followed by the level number.
std::string LevelLabel(int level);

}  // namespace pitchline
