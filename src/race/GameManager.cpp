/*
 * Runs the race from the count-down to a loss, and handles the scenery and effects around it.
 * StartTriggerEvent just sets a flag; from then on Update counts down frame by frame, spawning the
 * opponent's car on the first of those frames and opening the race at zero. After OpponentCrossed,
 * Update also watches for a player who is too slow or too late and ends the race through LoseRace.
 * One-way flags keep the spawn, the start, the result report and the confetti from happening
 * twice. Effects run as routines that outlast the call that started them and then remove their own
 * objects.
 */
#include "race/GameManager.hpp"

#include <cmath>
#include <cstdint>
#include <string>

#include "driving/AIController.hpp"
#include "driving/Car.hpp"
#include "driving/PlayerController.hpp"
#include "platform/render.hpp"
#include "platform/ui.hpp"
#include "presentation/AudioManager.hpp"
#include "presentation/Vibrations.hpp"
#include "progress/Score.hpp"
#include "progress/SettingsKeys.hpp"
#include "race/LevelCreator.hpp"
#include "race/RaceRules.hpp"
#include "race/UIManager.hpp"

namespace pitchline {

namespace {
constexpr pl::Vec3 kOpponentSpawn{-3.0f, 2.0f, rules::kOpponentLane};
constexpr pl::Vec3 kOpponentFacing{0.0f, 90.0f, 0.0f};
constexpr float kGoWindow = 0.5f;
constexpr float kScenerySlack = 10.0f;
constexpr float kObstacleEffectSeconds = 1.0f;
constexpr float kExplosionEffectSeconds = 2.5f;
constexpr float kConfettiSeconds = 5.0f;

/// The count-down's "0" format: the nearest whole number, halves away from zero.
std::string WholeNumber(float v) {
    // The result of lround is unspecified for NaN and infinity, so those are spelled out first.
    // For the rest, 2.5 shows "3" and 2.4 shows "2".
    if (!std::isfinite(v))
        return std::isnan(v) ? "NaN" : (v > 0 ? "Infinity" : "-Infinity");
    return std::to_string(std::lround(v));
}

/// Wraps a saved index into [0, count): saved values edited outside the game never index
/// past the end.
int WrapIndex(int index, size_t count) {
    // An empty list has no valid index, so a caller must check for one before indexing with this
    // result, as StartGame does.
    if (count == 0)
        return 0;
    int n = static_cast<int>(count);
    // The remainder keeps the sign of the index: with 3 cars, 7 gives 1, but -1 gives -1 and needs
    // 3 added to become 2.
    int r = index % n;
    return r < 0 ? r + n : r;
}
}  // namespace

// Shared by the start and finish reports, so that both spell a level alike: 7 becomes
// "UserGameLevelNumber7".
std::string LevelLabel(int level) {
    return "UserGameLevelNumber" + std::to_string(level);
}

void GameManager::Describe(pl::Fields<GameManager>& f) {
    f.Field("environmentItems", &GameManager::environmentItems).Optional();
    f.Field("confettiEffectPrefab", &GameManager::confettiEffectPrefab).Optional();
    f.Field("obstacleEffectPrefab", &GameManager::obstacleEffectPrefab).Optional();
    f.Field("explosionEffectPrefab", &GameManager::explosionEffectPrefab).Optional();
    f.Field("startPlatform", &GameManager::startPlatform);
    // A value of 0 opens the race on the first frame after the trigger.
    f.Field("countDownTimer", &GameManager::countDownTimer).Between(0, 600);
    f.Operation("StartTriggerEvent", &GameManager::StartTriggerEvent);
    f.Traced("isConfettiEffectCreated", &GameManager::isConfettiEffectCreated);
    f.Traced("isOrvaneUpdated", &GameManager::isOrvaneUpdated);
    f.Traced("isStartTriggered", &GameManager::isStartTriggered);
    f.Traced("isGameStarted", &GameManager::isGameStarted);
    f.Traced("isGameFinished", &GameManager::isGameFinished);
    f.Traced("isPlayerWon", &GameManager::isPlayerWon);
    f.Traced("isPlayerFailed", &GameManager::isPlayerFailed);
    f.Traced("isReachedToEnd", &GameManager::isReachedToEnd);
    f.Traced("isOpponentCreated", &GameManager::isOpponentCreated);
    f.Traced("isOpponentWon", &GameManager::isOpponentWon);
    f.Traced("isSoundPlayed", &GameManager::isSoundPlayed);
}

void GameManager::Start() {
    if (pl::GameObject* platform = scene().Find("EndPlatform")) {
        pl::Vec3 p = platform->transform().position();
        pl::Vec3 s = platform->transform().localScale();
        // The final point lies a margin short of the platform's far edge: centre 100 and scale 40
        // give 120 less the margin. Without the platform the field keeps its earlier value.
        final_x_point = p.x + 0.5f * s.x - rules::kFinalPointMargin;
    }
    OrvaneStart();
}

// StartGame must come before the sound, so that the beep is judged on the timer as this frame
// leaves it.
void GameManager::Update() {
    StartGame();
    PlayCountDownTimerSound();
    SetEnvironmentItems();
    EndLostRace();
}

// A negative time means no crossing yet. Later calls keep the first time, so they cannot lengthen
// the wait that EndLostRace measures from it.
void GameManager::OpponentCrossed() {
    isOpponentWon = true;
    if (opponentCrossedAt_ < 0.0)
        opponentCrossedAt_ = scene().time();
}

// The first result to set isGameFinished stands, so a finished race cannot turn into a loss
// afterwards. OrvaneFinish has its own guard, so a result already reported is not sent again.
void GameManager::LoseRace() {
    if (isGameFinished)
        return;
    if (auto* v = scene().Find<Vibrations>())
        v->ShakePhoneFailure();
    OrvaneFinish(false);
    isPlayerFailed = true;
    isGameFinished = true;
    if (auto* ui = scene().Find<UIManager>())
        ui->OpenFailScreen();
}

// Once the opponent is through, a player still racing may take as long as they need: their
// crossing ends the race as a loss. One who has stopped racing (off the road, or crawling
// below racing speed, for a few seconds on end) or who is still short of the line well after
// the opponent's crossing has lost there and then.
void GameManager::EndLostRace() {
    if (!isOpponentWon || isGameFinished || opponentCrossedAt_ < 0.0)
        return;
    auto* player = scene().Find<PlayerController>();
    const Car* car = player ? player->playerCar : nullptr;
    // The speed is compared with a share of this car's own initial speed. Without a player or a
    // car this stays false, which leaves the time limit alone to end the race.
    const bool slow =
        car && (car->IsOffRoad() ||
                player->movementSpeed < rules::kRacingSpeedShare * car->initialMovementSpeed());
    // The slow seconds must be consecutive: one frame on the road at racing speed puts the sum
    // back to 0. Slowness before the opponent's crossing is not counted, since the method has
    // returned by then.
    slowSeconds_ = slow ? slowSeconds_ + scene().deltaTime() : 0.0f;
    if (scene().time() - opponentCrossedAt_ > rules::kLostAfterSeconds ||
        slowSeconds_ > rules::kLostWhenSlowSeconds)
        LoseRace();
}

// Pressing again changes nothing: the count-down is already running or the race has begun.
void GameManager::StartTriggerEvent() {
    isStartTriggered = true;
}

void GameManager::OrvaneStart() {
    // SetLevelCount stores 0 after the last level. Score::Start turns that into 1, and the same
    // rule is repeated here so that the label does not depend on a Score being in the scene.
    int level = scene().store().GetInt(settings::LevelCount);
    if (level == 0)
        level = 1;
    scene().analytics().RaceStarted(LevelLabel(level));
}

void GameManager::StartGame() {
    if (isGameStarted)
        return;
    if (!isStartTriggered)
        return;
    auto* ui = scene().Find<UIManager>();
    if (!isOpponentCreated) {
        auto* creator = scene().Find<LevelCreator>();
        auto* score = scene().Find<Score>();
        auto* ai = scene().Find<AIController>();
        if (creator && score && !creator->carPrefabs.empty()) {
            const pl::Template* t =
                creator->carPrefabs[WrapIndex(score->opponentCarIndex, creator->carPrefabs.size())];
            if (t) {
                pl::GameObject* car = scene().Instantiate(*t, kOpponentSpawn, pl::Quat::Identity());
                car->transform().SetEulerAngles(kOpponentFacing);
                if (ai)
                    ai->opponentCar = car->GetComponent<Car>();
            }
        }
        // Set even when no car could be made, so the race then goes on without one instead of
        // trying again on the next frame.
        isOpponentCreated = true;
    }
    countDownTimer -= scene().deltaTime();
    if (ui && ui->countDownText) {
        ui->countDownText->gameObject().SetActive(true);
        ui->countDownText->SetText(WholeNumber(countDownTimer));
        // At exactly 0.5 the text is still "1", since halves round up. Just below that it would
        // read "0", and "GO!" takes its place until the timer runs out.
        if (countDownTimer > 0.0f && countDownTimer < kGoWindow)
            ui->countDownText->SetText("GO!");
    }
    if (countDownTimer <= 0.0f) {
        if (auto* audio = AudioManager::Live(scene()))
            audio->Play("StartUp");
        if (ui) {
            if (ui->startScreen)
                ui->startScreen->SetActive(false);
            if (ui->gameScreen)
                ui->gameScreen->SetActive(true);
        }
        if (startPlatform)
            startPlatform->SetActive(false);
        // A long last frame can overshoot to, say, -1.2, which PlayCountDownTimerSound, called
        // next, would cut to -1 and pass over. At 0 it still counts as the last step.
        countDownTimer = 0.0f;
        isGameStarted = true;
    }
}

void GameManager::PlayCountDownTimerSound() {
    // NaN and values beyond an int's range give no beep.
    if (!(std::fabs(countDownTimer) < 1e9f))
        return;
    int n = static_cast<int>(countDownTimer);
    auto beep = [&] {
        if (auto* audio = AudioManager::Live(scene()))
            audio->Play("CountDown");
    };
    // The flag alternates so that a step beeps once although it lasts many frames. Counting from
    // 3, 2.99 is cut to 2, beeps and sets the flag; 1.99 is cut to 1, beeps and clears it; 0.99 is
    // cut to 0, beeps and sets it. The timer then rests at 0 with the flag set, so no further beep
    // follows.
    if (n == 2 && !isSoundPlayed) {
        beep();
        isSoundPlayed = true;
    } else if (n == 1 && isSoundPlayed) {
        beep();
        isSoundPlayed = false;
    } else if (n == 0 && !isSoundPlayed) {
        beep();
        isSoundPlayed = true;
    }
}

void GameManager::OrvaneFinish(bool isUserCompleteLevel) {
    // Wins and losses share this flag, so a race sends one result, the first.
    if (isOrvaneUpdated)
        return;
    auto* score = scene().Find<Score>();
    int diamonds = score ? score->currentDiamondCounter : 0;
    int multiplier = score ? score->prizeMultiplier : 1;
    // Multiplied as 32-bit integers, wrapping as they do.
    auto product =
        static_cast<int32_t>(static_cast<uint32_t>(diamonds) * static_cast<uint32_t>(multiplier));
    int level = score ? score->UI_levelCounter : 1;
    scene().analytics().RaceFinished(isUserCompleteLevel, static_cast<double>(product),
                                     LevelLabel(level), {});
    isOrvaneUpdated = true;
}

// ---- Scenery and effects -----------------------------------------------------------------

void GameManager::SetEnvironmentItems() {
    // Without a tagged player the scenery stays where it is.
    pl::GameObject* player = scene().FindWithTag("Player");
    if (!player)
        return;
    float p = player->transform().position().x;
    // Each item moves at most once a frame: a car far ahead pulls it forward frame by frame.
    for (pl::GameObject* item : environmentItems) {
        if (!item || item->destroyed())
            continue;
        pl::Vec3 pos = item->transform().position();
        // An item at 50 stays until the car is beyond 60, far enough behind to be moved, and then
        // leaps ahead by kSceneryLeap. The same items are thus reused along the road.
        if (p > pos.x + kScenerySlack)
            item->transform().SetPosition({pos.x + rules::kSceneryLeap, pos.y, pos.z});
    }
}

// Children without a mesh renderer are passed over, and a null material is assigned like any
// other.
void GameManager::SetMaterialsOfEnvironmentItems(const pl::Material* material) {
    for (pl::GameObject* item : environmentItems) {
        if (!item)
            continue;
        // Direct children only: the item's own renderer and deeper ones keep their material.
        for (size_t i = 0; i < item->childCount(); ++i)
            if (auto* r = item->GetChild(i)->GetComponent<pl::MeshRenderer>())
                r->material = material;
    }
}

void GameManager::ShowObstacleEffect(pl::Vec3 pos) {
    StartRoutine(ObstacleEffect(pos));
}
void GameManager::ShowExplosionEffect(pl::Vec3 pos) {
    StartRoutine(ExplosionEffect(pos));
}
void GameManager::ShowConfetti(pl::Vec3 pos, pl::Vec3 euler, pl::Vec3 pos2, pl::Vec3 euler2) {
    StartRoutine(ConfettiEffect(pos, euler, pos2, euler2));
}

// The position is taken by value because the routine outlasts its caller: the coroutine keeps its
// own copy, where a reference could be left dangling.
pl::Routine GameManager::ObstacleEffect(pl::Vec3 pos) {
    pl::GameObject* obstacleEffect = nullptr;
    if (obstacleEffectPrefab)
        obstacleEffect = scene().Instantiate(*obstacleEffectPrefab, pos, pl::Quat::Identity());
    // This suspends the routine alone; the frame loop goes on, and the removal below follows about
    // a second later.
    co_await pl::Wait(kObstacleEffectSeconds);
    scene().Destroy(obstacleEffect);
}

pl::Routine GameManager::ExplosionEffect(pl::Vec3 pos) {
    pl::GameObject* explosionEffect = nullptr;
    if (explosionEffectPrefab)
        explosionEffect = scene().Instantiate(*explosionEffectPrefab, pos, pl::Quat::Identity());
    co_await pl::Wait(kExplosionEffectSeconds);
    scene().Destroy(explosionEffect);
}

pl::Routine GameManager::ConfettiEffect(pl::Vec3 pos, pl::Vec3 euler, pl::Vec3 pos2,
                                        pl::Vec3 euler2) {
    // Only the first request of the race creates the pair; every request still waits, and
    // then removes only what it created itself.
    pl::GameObject* confettiEffect = nullptr;
    pl::GameObject* confettiEffect2 = nullptr;
    if (!isConfettiEffectCreated) {
        if (confettiEffectPrefab) {
            confettiEffect = scene().Instantiate(*confettiEffectPrefab, pos, pl::Quat::Identity());
            if (confettiEffect)
                confettiEffect->transform().SetEulerAngles(euler);
            confettiEffect2 =
                scene().Instantiate(*confettiEffectPrefab, pos2, pl::Quat::Identity());
            if (confettiEffect2)
                confettiEffect2->transform().SetEulerAngles(euler2);
        }
        // Set before the wait, so that a request arriving within those five seconds finds it and
        // creates nothing. It is set even when there is no prefab.
        isConfettiEffectCreated = true;
    }
    co_await pl::Wait(kConfettiSeconds);
    scene().Destroy(confettiEffect);
    scene().Destroy(confettiEffect2);
}

}  // namespace pitchline
