/*
 * Drives the opponent's road drawer and pulls its car along. Each frame it steers first, then
 * moves along the new heading and lays a piece of road, and last places the car, which therefore
 * follows the drawer's position of this same frame. Steering and moving happen only during the
 * race, while the car is still looked after once it has finished. The current target and isReached
 * carry the steering from one frame to the next.
 */
#include "driving/AIController.hpp"

#include <algorithm>
#include <cmath>

#include "driving/Car.hpp"
#include "driving/DrawerLimits.hpp"
#include "driving/PlayerController.hpp"
#include "race/GameManager.hpp"
#include "race/RaceRules.hpp"

namespace pitchline {

namespace {
constexpr float kMediumReach = 5.0f;
constexpr float kHardReach = 15.0f;
// How far under a nitro the drawer aims: the first when it is lower than the nitro, the second
// when it is level or higher.
constexpr float kBelowFromUnder = 1.5f;
constexpr float kBelowFromLevel = 2.0f;
// A released car this far below the lowest road and the end platform can land on nothing.
constexpr float kParkBelowLowest = 5.0f;
}  // namespace

void AIController::Describe(pl::Fields<AIController>& f) {
    // May be left unset, which is why the code tests it before use.
    f.Field("opponentCar", &AIController::opponentCar).Optional();
    f.Field("movementSpeed", &AIController::movementSpeed).Between(0, 1000);
    f.Field("rotationSpeed", &AIController::rotationSpeed);
    f.Field("colliderPrefab", &AIController::colliderPrefab);
    f.Enum("ai_level", &AIController::ai_level, {"Easy", "Medium", "Hard"});
    f.Field("minDistanceMultiplier", &AIController::minDistanceMultiplier).Positive(1000);
    f.Field("maxDistanceMultiplier", &AIController::maxDistanceMultiplier).Positive(1000);
}

bool AIController::Racing() {
    auto* gm = scene().Find<GameManager>();
    return gm && gm->isGameStarted && !gm->isGameFinished;
}

void AIController::Update() {
    ChangeMovementDirection();
    MoveRoadDrawer();
    SetOpponentStuffs();
}

void AIController::ChangeMovementDirection() {
    if (!Racing())
        return;
    pl::Vec3 p = transform().position();
    switch (ai_level) {
        case AILevel::Easy:
            // isReached is true while the drawer is still on its way to a target. From x = 10 with
            // a drawn distance of 4, the heading is turned once and then held until x reaches 14;
            // that frame clears the flag and the next one draws a new target.
            if (isReached) {
                if (p.x >= randomTargetPos.x)
                    isReached = false;
            } else {
                float d = scene().random().Range(minDistanceMultiplier, maxDistanceMultiplier);
                float h = scene().random().Range(rules::kDrawerFloor, rules::kDrawerCeiling);
                randomTargetPos = {p.x + d, h, p.z};
                RotatorFunc(randomTargetPos);
                isReached = true;
            }
            break;
        case AILevel::Medium:
        case AILevel::Hard:
            // IsBlockDetected ignores its argument and sets newTargetPoint_y only when it returns
            // true. The target is drawn anew on every frame the obstacle is seen, so the turn goes
            // on from frame to frame.
            if (opponentCar && opponentCar->IsBlockDetected(0.0f)) {
                float d = scene().random().Range(minDistanceMultiplier, maxDistanceMultiplier);
                randomTargetPos = {p.x + d, opponentCar->newTargetPoint_y, p.z};
                RotatorFunc(randomTargetPos);
            } else {
                RotateToNitro(ai_level == AILevel::Medium ? kMediumReach : kHardReach);
            }
            break;
        default:
            break;
    }
    ClampRotation(randomTargetPos);
}

// Considers nitros within reach and still ahead. While a target is held they are passed over,
// except that one of them clears the flag once the drawer's x has reached the target; a later one
// in the same loop may then become the next target.
void AIController::RotateToNitro(float distanceOffset) {
    for (pl::GameObject* nitro : scene().FindAllWithTag("Oppo_Nitro")) {
        pl::Vec3 p = transform().position();
        pl::Vec3 n = nitro->transform().position();
        if (!(pl::Distance(p, n) <= distanceOffset))
            continue;
        if (!(p.x < n.x))
            continue;
        if (isReached) {
            if (p.x >= randomTargetPos.x)
                isReached = false;
            continue;
        }
        // From y = 0, a nitro at y = 3 gives a target at 1.5, and one at y = -1 gives -3.
        float o = p.y < n.y ? kBelowFromUnder : kBelowFromLevel;
        randomTargetPos = {n.x, n.y - o, n.z};
        RotatorFunc(randomTargetPos);
        isReached = true;
    }
}

void AIController::RotatorFunc(pl::Vec3 targetPos) {
    pl::Vec3 d = targetPos - transform().position();
    // The turn is limited by frame time, so one call may stop short of the target's direction.
    pl::Vec3 dir = pl::RotateTowards(transform().forward(), d, rotationSpeed * scene().deltaTime());
    transform().LookAlong(dir, {0, 1, 0});
    pl::Vec3 e = transform().eulerAngles();
    // Yaw is put back to 90 so that the drawer keeps facing the race axis and only its pitch
    // steers.
    transform().SetEulerAngles({e.x, 90.0f, e.z});
}

void AIController::MoveRoadDrawer() {
    if (!Racing())
        return;
    transform().Translate({0.0f, 0.0f, movementSpeed * scene().deltaTime()});
    // Clamped before the piece is laid, so that the road stays within the drawer's height limits.
    ClampPosition();
    CreateColliders();
}

void AIController::ClampPosition() {
    ClampDrawerHeight(transform());
}

void AIController::ClampRotation(pl::Vec3 targetPos) {
    (void)targetPos;
    pl::Vec3 e = transform().eulerAngles();
    float clamped = ClampPitchToBand(e.x);
    if (clamped != e.x)
        transform().SetEulerAngles({clamped, e.y, e.z});
}

void AIController::CreateColliders() {
    if (!colliderPrefab || scene().paused())
        return;
    pl::GameObject* piece =
        scene().Instantiate(*colliderPrefab, transform().position(), pl::Quat::Identity());
    // Car::WatchRoad counts road as gone after this same lifetime, so the two must stay equal.
    scene().Destroy(piece, rules::kRoadLifetime);
}

void AIController::SetOpponentStuffs() {
    auto* gm = scene().Find<GameManager>();
    // A car already taken out of the world is inactive and stops here on later frames.
    if (!gm || !gm->isOpponentCreated || !opponentCar || !opponentCar->gameObject().activeSelf())
        return;
    if (gm->isGameFinished && FellBelowTheLevel()) {
        // Released after the race, it would fall for ever: it is taken out of the world.
        opponentCar->gameObject().SetActive(false);
        return;
    }
    opponentCar->ClampCar_Position_Rotation(&gameObject());
    // Called every frame, but its routines do nothing while the driver's speeds are above zero. It
    // follows the placing of the car because that can set a stranded car back and stall its
    // driver, which this call then starts again.
    opponentCar->StartMovementAgain();
}

// The caller must have checked opponentCar. With a floor of -3, say, and a platform at y = -4
// scaled 2 high, the platform's bottom is -5 and the car counts as fallen below -10. Without a
// platform the floor alone decides.
bool AIController::FellBelowTheLevel() const {
    float lowest = rules::kDrawerFloor;
    if (pl::GameObject* platform = scene().Find("EndPlatform")) {
        const float bottom = platform->transform().position().y -
                             0.5f * std::fabs(platform->transform().localScale().y);
        lowest = std::min(lowest, bottom);
    }
    return opponentCar->transform().position().y < lowest - kParkBelowLowest;
}

}  // namespace pitchline
