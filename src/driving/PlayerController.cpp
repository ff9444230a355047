#include "driving/PlayerController.hpp"

#include <algorithm>

#include "driving/Car.hpp"
#include "driving/DrawerLimits.hpp"
#include "presentation/AudioManager.hpp"
#include "presentation/Vibrations.hpp"
#include "progress/Score.hpp"
#include "race/GameManager.hpp"
#include "race/RaceRules.hpp"
#include "race/UIManager.hpp"

namespace pitchline {

namespace {
constexpr float kRoadLengthPerSpeed = 0.3f;
constexpr float kRoadLengthDivisor = 10.0f;
constexpr float kRestSpeed = 0.01f;
constexpr pl::Vec3 kConfettiOffset{-2.5f, 2.5f, -5.0f};
constexpr pl::Vec3 kConfettiEuler{0.0f, 45.0f, 0.0f};
constexpr pl::Vec3 kConfettiOffset2{2.5f, 2.5f, -5.0f};
constexpr pl::Vec3 kConfettiEuler2{0.0f, 135.0f, 0.0f};
// A car whose middle is this far under the end platform's top has gone below its surface.
constexpr float kBelowPlatform = 1.0f;
// A car set down on the end platform is put this far above its top, level, and still.
constexpr float kSetDownHeight = 0.5f;
constexpr pl::Vec3 kLevelCar{0.0f, 90.0f, 0.0f};
}  // namespace

void PlayerController::Describe(pl::Fields<PlayerController>& f) {
    f.Field("playerCar", &PlayerController::playerCar);
    f.Field("movementSpeed", &PlayerController::movementSpeed).Between(0, 1000);
    f.Field("rotationSpeed", &PlayerController::rotationSpeed);
    f.Field("colliderPrefab", &PlayerController::colliderPrefab);
}

void PlayerController::Update() {
    ChangeMovementDirection();
    MoveRoadDrawer();
    if (playerCar) {
        playerCar->ClampCar_Position_Rotation(&gameObject());
        playerCar->StartMovementAgain();
    }
    DetectResult();
}

void PlayerController::ChangeMovementDirection() {
    auto* gm = scene().Find<GameManager>();
    if (!gm || !gm->isGameStarted || gm->isGameFinished)
        return;
    const pl::PointerState& pointer = scene().pointer();
    if (pointer.pressed)
        mouseReference = pointer.position;
    if (pointer.held) {
        mouseOffset = pointer.position - mouseReference;
        mouseReference = pointer.position;
        pl::Vec3 p = transform().position();
        ClampRotation({p.x, p.y - mouseOffset.y, p.z});
    }
}

void PlayerController::ClampRotation(pl::Vec3 targetPos) {
    pl::Vec3 e = transform().eulerAngles();
    float p = e.x;
    if (IsPitchInBand(p)) {
        pl::Vec3 u = pl::Normalize(targetPos - transform().position());
        transform().RotateAboutOwnX(u.y * rotationSpeed * scene().deltaTime());
    } else if (float back = ClampPitchToBand(p); back != p) {
        transform().SetEulerAngles({back, e.y, e.z});
    }
}

void PlayerController::MoveRoadDrawer() {
    auto* gm = scene().Find<GameManager>();
    if (!gm)
        return;
    pl::GameObject* follower = scene().Find("Camera_Follower");
    if (gm->isGameStarted && !gm->isGameFinished) {
        if (follower) {
            pl::Vec3 f = follower->transform().position();
            follower->transform().SetPosition({transform().position().x, f.y, f.z});
        }
        transform().Translate({0.0f, 0.0f, movementSpeed * scene().deltaTime()});
        ClampPosition();
        CreateColliders();
    } else if (gm->isGameFinished) {
        if (follower && playerCar) {
            pl::Vec3 f = follower->transform().position();
            follower->transform().SetPosition({playerCar->transform().position().x, f.y, f.z});
        }
    }
}

void PlayerController::ClampPosition() {
    ClampDrawerHeight(transform());
}

void PlayerController::CreateColliders() {
    if (!colliderPrefab || scene().paused())
        return;
    pl::GameObject* piece =
        scene().Instantiate(*colliderPrefab, transform().position(), pl::Quat::Identity());
    piece->transform().SetLocalScale(
        {movementSpeed * kRoadLengthPerSpeed / kRoadLengthDivisor, 1, 2});
    scene().Destroy(piece, rules::kRoadLifetime);
}

void PlayerController::DetectResult() {
    auto* gm = scene().Find<GameManager>();
    if (!gm || !gm->isGameFinished)
        return;
    if (!gm->isPlayerWon)
        return;
    if (!playerCar)
        return;
    if (!isResultCalculated)
        SetDownOffPlatformCar();
    pl::Rigidbody* body = playerCar->gameObject().rigidbody();
    if (!body || !(pl::Length(body->velocity()) < kRestSpeed))
        return;
    if (!playerCar->isGrounded)
        return;
    if (isResultCalculated)
        return;

    if (auto* v = scene().Find<Vibrations>())
        v->ShakePhoneSuccess();
    if (auto* audio = AudioManager::Live(scene()))
        audio->Play("Success");
    body->SetVelocity({0, 0, 0});
    auto* score = scene().Find<Score>();
    pl::Vec3 pos = playerCar->transform().position();
    if (score) {
        score->SetPrizeMultiplier(pos.x);
        score->SetTotalDiamondCount();
    }
    gm->OrvaneFinish(true);
    if (auto* ui = scene().Find<UIManager>())
        ui->OpenWonScreen();
    gm->ShowConfetti(pos + kConfettiOffset, kConfettiEuler, pos + kConfettiOffset2,
                     kConfettiEuler2);
    if (score)
        score->SetLevelCount();
    isResultCalculated = true;
}

// A won car still on the end platform rolls until it stops, however long that takes. One that
// has left it (gone below its surface or past its far end, or flown over it without coming
// down on it) would fall for ever and its reward be lost: it is set down at rest in the
// middle of the prize zone under the point where it left the platform's span (the first zone
// when it fell short of the platform, the last when it went past it), and the result is then
// settled as for a car that stopped there.
void PlayerController::SetDownOffPlatformCar() {
    pl::GameObject* platform = scene().Find("EndPlatform");
    auto* score = scene().Find<Score>();
    pl::Rigidbody* body = playerCar->gameObject().rigidbody();
    if (!platform || !score || !body)
        return;
    const pl::Vec3 p = platform->transform().position();
    const pl::Vec3 s = platform->transform().localScale();
    const float top = p.y + 0.5f * s.y;
    const float farEnd = p.x + 0.5f * s.x;
    const pl::Vec3 car = playerCar->transform().position();
    if (!(car.y < top - kBelowPlatform) && !(car.x > farEnd))
        return;
    playerCar->transform().SetPosition(
        {score->PrizeZoneMiddle(car.x), top + kSetDownHeight, car.z});
    playerCar->transform().SetEulerAngles(kLevelCar);
    body->SetVelocity({0, 0, 0});
    playerCar->isGrounded = true;
}

}  // namespace pitchline
