#include "driving/Car.hpp"

#include <algorithm>

#include "driving/AIController.hpp"
#include "driving/DrawerLimits.hpp"
#include "driving/Nitro.hpp"
#include "driving/PlayerController.hpp"
#include "platform/render.hpp"
#include "platform/ui.hpp"
#include "presentation/AudioManager.hpp"
#include "presentation/Vibrations.hpp"
#include "progress/OpponentDB.hpp"
#include "progress/Score.hpp"
#include "race/GameManager.hpp"
#include "race/LevelManager.hpp"
#include "race/RaceRules.hpp"
#include "race/UIManager.hpp"

namespace pitchline {

namespace {
constexpr int kLiftFromPickup = 3;
constexpr float kLiftSpeed = 50.0f;
constexpr float kLiftBelow = 0.75f;
constexpr float kLiftTo = 1.0f;
constexpr float kBoostRotation = 100.0f;
constexpr float kHopImpulse = 250.0f;
constexpr float kHitMovementPenalty = 25.0f;
constexpr float kHitRotationPenalty = 100.0f;
constexpr float kCrawlSpeed = 5.0f;
constexpr float kCrawlSeconds = 2.0f;
constexpr float kEndShoveThreshold = 50.0f;
constexpr float kEndShoveSlow = 100.0f;
constexpr float kEndShoveFast = 50.0f;
constexpr float kRayLength = 250.0f;
constexpr float kRayNearest = 0.1f;
constexpr float kRayFarthest = 10.0f;
// A car set back on its road is put this far above the road's line, where it rests, and held
// there while it blinks: on and off this many times, each half of a blink this long.
constexpr float kSetBackHeight = 1.0f;
constexpr int kBlinks = 4;
constexpr float kBlinkHalfSeconds = 0.125f;
constexpr float kCarriedSeconds = 2 * kBlinks * kBlinkHalfSeconds;

/// The heading of an object that faces the race axis: Euler angles (pitch, 90, 0).
constexpr float kRaceAxisYaw = 90.0f;

/// A car faces the race axis, so the physics' turns of its body are changes of its pitch alone
/// and its angles keep that form. A car in another pose (or under a parent) just turns about
/// world z.
void TurnPitchOnly(pl::GameObject& car, float angleDegrees, float turnDegrees) {
    pl::Transform& t = car.transform();
    pl::Vec3 e = t.eulerAngles();
    // The comparison is exact, so a pose even slightly off the form (pitch, 90, 0) takes the other
    // branch. ClampCar_Position_Rotation writes these same values.
    if (!car.parent() && e.y == kRaceAxisYaw && e.z == 0.0f) {
        // This branch sets the pitch from the whole angle, while the other adds only the latest
        // turn. The sign flips because a positive turn about world z raises the nose and a
        // positive pitch lowers it: an angle of 10 becomes a pitch of -10.
        t.SetEulerAngles({pl::NormalizeAngle(-angleDegrees), kRaceAxisYaw, 0.0f});
    } else {
        t.SetRotation(pl::Quat::AngleAxis(turnDegrees, {0, 0, 1}) * t.rotation());
    }
}
}  // namespace

void Car::Describe(pl::Fields<Car>& f) {
    f.Field("carOffset", &Car::carOffset);
    f.Field("wheelRotationSpeed", &Car::wheelRotationSpeed);
    f.Field("wheels", &Car::wheels).Optional();
}

pl::GameObject* Car::Driver() const {
    if (isPlayer()) {
        auto* p = scene().Find<PlayerController>();
        return p ? &p->gameObject() : nullptr;
    }
    auto* a = scene().Find<AIController>();
    return a ? &a->gameObject() : nullptr;
}

// Returns a pointer to the driver's own field, so the getters and setters share one lookup. It is
// null when the scene has no matching driver; the getters then give 0 and the setters do nothing.
// The pointer is used at once and not stored, since the driver may go away.
float* Car::DriverSpeed(DriverSpeedKind kind) const {
    if (isPlayer()) {
        if (auto* p = scene().Find<PlayerController>())
            return kind == DriverSpeedKind::Movement ? &p->movementSpeed : &p->rotationSpeed;
    } else if (auto* a = scene().Find<AIController>()) {
        return kind == DriverSpeedKind::Movement ? &a->movementSpeed : &a->rotationSpeed;
    }
    return nullptr;
}

float Car::DriverMovementSpeed() const {
    const float* s = DriverSpeed(DriverSpeedKind::Movement);
    return s ? *s : 0.0f;
}

float Car::DriverRotationSpeed() const {
    const float* s = DriverSpeed(DriverSpeedKind::Rotation);
    return s ? *s : 0.0f;
}

void Car::SetDriverMovementSpeed(float speed) {
    if (float* s = DriverSpeed(DriverSpeedKind::Movement))
        *s = speed;
}

void Car::SetDriverRotationSpeed(float speed) {
    if (float* s = DriverSpeed(DriverSpeedKind::Rotation))
        *s = speed;
}

void Car::Awake() {
    if (pl::Rigidbody* body = gameObject().rigidbody())
        body->SetPlaneTurnWriter(TurnPitchOnly);
}

void Car::Start() {
    // Has to run before any boost or hit changes the driver, because the recorded values are what
    // DecreaseSpeed and the recovery routines restore.
    SetInitialRoadMovement_RotationSpeed();
    SetNickname();
}

void Car::SetInitialRoadMovement_RotationSpeed() {
    initialRoadMovementSpeed = DriverMovementSpeed();
    initialRoadRotationSpeed = DriverRotationSpeed();
    initialWheelRotationSpeed = wheelRotationSpeed;
}

void Car::SetNickname() {
    pl::GameObject* canvas = gameObject().FindChild("PlayerCanvas");
    pl::GameObject* holder = canvas ? canvas->GetChild(0) : nullptr;
    auto* label = holder ? holder->GetComponent<pl::Text>() : nullptr;
    if (!label)
        return;
    if (isPlayer()) {
        label->SetText("Player");
        return;
    }
    auto* score = scene().Find<Score>();
    const auto& names = OpponentDB::Nicknames();
    int index = score ? score->opponentNameIndex : 0;
    // An index edited outside the game wraps into the roster.
    int n = static_cast<int>(names.size());
    // The second addition handles negative numbers, whose remainder in C++ is negative or zero. In
    // a roster of 10, 23 becomes 3 and -1 becomes 9. The roster must not be empty.
    index = ((index % n) + n) % n;
    label->SetText(names[static_cast<size_t>(index)]);
}

// Casts a ray forward from each child of "RaySenders" and stops at the first one that meets an
// obstacle in range. Besides the result it leaves the height to steer for in newTargetPoint_y,
// which keeps its old value when the answer is false.
bool Car::IsBlockDetected(float distance) {
    (void)distance;
    pl::GameObject* senders = gameObject().FindChild("RaySenders");
    if (!senders)
        return false;
    pl::Vec3 forward = transform().TransformDirection({0, 0, 1});
    for (size_t i = 0; i < senders->childCount(); ++i) {
        pl::GameObject* child = senders->GetChild(i);
        auto hit = scene().physics().Raycast(child->transform().position(), forward, kRayLength);
        if (!hit || !hit->object->CompareTag("Obstacle"))
            continue;
        // The ray is 250 long, but only hits strictly between 0.1 and 10 count.
        if (!(hit->distance > kRayNearest && hit->distance < kRayFarthest))
            continue;
        // Obstacles stand under a parent that gives their height; a lone one gives its own.
        pl::GameObject* holder = hit->object->parent() ? hit->object->parent() : hit->object;
        float h = holder->transform().position().y;
        // Obstacles above 0 are passed underneath and the others, including one at exactly 0,
        // above. One at height 2 gives 2 minus kOpponentDodge.
        newTargetPoint_y = h > 0.0f ? h - rules::kOpponentDodge : h + rules::kOpponentDodge;
        return true;
    }
    return false;
}

void Car::ClampCar_Position_Rotation(pl::GameObject* go) {
    SetPosition(go);
    WatchRoad(go);
    float p = transform().eulerAngles().x;
    transform().SetEulerAngles({ClampPitchToBand(p), 90.0f, 0.0f});
    RotateWheels();
}

void Car::SetPosition(pl::GameObject* go) {
    auto* gm = scene().Find<GameManager>();
    pl::Vec3 pos = transform().position();
    if (gm && gm->isGameFinished) {
        if (isPlayer() && gm->isPlayerFailed && !isFinishCrossed_) {
            // Lost short of the line: the car stays where the race ended for it, in view under
            // the fail screen, instead of falling once its road has gone.
            if (!heldAt_)
                heldAt_ = pos;
            transform().SetPosition(*heldAt_);
            if (pl::Rigidbody* body = gameObject().rigidbody())
                body->SetVelocity({0.0f, 0.0f, 0.0f});
            return;
        }
        if (pos.x > gm->final_x_point)
            transform().SetPosition({gm->final_x_point, pos.y, pos.z});
        return;
    }
    if (!go)
        return;
    float x = go->transform().position().x - carOffset;
    float y = std::clamp(pos.y, rules::kLowestCarY, rules::kHighestCarY);
    float z = isPlayer() ? rules::kPlayerLane : rules::kOpponentLane;
    transform().SetPosition({x, y, z});
    Control_y_Point();
}

void Car::Control_y_Point() {
    // The lift needs a running boost, at least three pickups so far and a driver speed above 50.
    if (!isNitroCollected || nitroCount < kLiftFromPickup)
        return;
    if (!(DriverMovementSpeed() > kLiftSpeed))
        return;
    pl::GameObject* driver = Driver();
    if (!driver)
        return;
    float drawerY = driver->transform().position().y;
    pl::Vec3 pos = transform().position();
    // With the drawer at 2, a car below 2.75 is put at 3. Lifting it past the threshold leaves
    // 0.25 to sink before the next lift.
    if (pos.y < drawerY + kLiftBelow)
        transform().SetPosition({pos.x, drawerY + kLiftTo, pos.z});
}

void Car::RotateWheels() {
    auto* gm = scene().Find<GameManager>();
    if (!gm || !gm->isGameStarted || gm->isGameFinished)
        return;
    for (pl::GameObject* wheel : wheels)
        if (wheel)
            wheel->transform().RotateAboutOwnX(wheelRotationSpeed * scene().deltaTime());
}

// ---- Contacts ----------------------------------------------------------------------------

void Car::OnTriggerEnter(pl::GameObject& other) {
    if (other.CompareTag("Nitro") || other.CompareTag("Oppo_Nitro")) {
        // A boost is still running, so its routine is stopped; otherwise its end would cut the new
        // boost short by restoring the starting speed.
        if (isNitroCollected) {
            StopRoutine(previousCoroutine);
            if (obstacleMovementCoroutine && obstacleRotationCoroutine) {
                StopRoutine(obstacleMovementCoroutine);
                StopRoutine(obstacleRotationCoroutine);
            }
        }
        if (other.CompareTag("Nitro")) {
            if (auto* v = scene().Find<Vibrations>())
                v->ShakePhoneLightImpact();
            if (auto* audio = AudioManager::Live(scene()))
                audio->Play("Nitro");
        }
        // Counted before the Nitro component is looked for, so a tagged pickup without one still
        // gives the count and the hop, but no boost.
        nitroCount += 1;
        AddUpwardNitroForce();
        if (auto* nitro = other.GetComponent<Nitro>())
            previousCoroutine = StartRoutine(SetNitro(nitro));
        scene().Destroy(&other);
    } else if (other.CompareTag("EndTrigger")) {
        CrossFinish();
    }
}

void Car::OnCollisionEnter(pl::GameObject& other) {
    if (other.CompareTag("Obstacle")) {
        HitObstacle(other);
    } else if (other.name() == "EndPlatform") {
        isGrounded = true;
    }
}

// ---- Nitro -------------------------------------------------------------------------------

void Car::AddUpwardNitroForce() {
    if (pl::Rigidbody* body = gameObject().rigidbody())
        body->AddImpulse({0.0f, kHopImpulse * scene().deltaTime(), 0.0f});
}

// Runs one boost. The pickup is destroyed by the caller right after the routine is started, so
// nitroGO must not be used after the wait. Stopping the routine during the wait skips everything
// below it, and whoever stops it has to deal with the effects.
pl::Routine Car::SetNitro(Nitro* nitroGO) {
    isNitroCollected = true;
    if (pl::GameObject* effect = gameObject().FindChild("NitroEffect"))
        effect->SetActive(true);
    IncreaseSpeed(nitroGO);
    co_await pl::Wait(rules::kBoostSeconds);
    if (pl::GameObject* effect = gameObject().FindChild("NitroEffect"))
        effect->SetActive(false);
    DecreaseSpeed();
    isNitroCollected = false;
}

void Car::IncreaseSpeed(Nitro* nitroGO) {
    if (isPlayer())
        if (pl::GameObject* e = gameObject().FindChild("SpeedUpEffect"))
            e->SetActive(true);
    // Adds to the current speed, so a pickup during a boost stacks: from 20, two pickups of 15
    // give 35 and then 50.
    float move = DriverMovementSpeed() + nitroGO->nitroSpeed;
    SetDriverMovementSpeed(move);
    SetDriverRotationSpeed(DriverRotationSpeed() + kBoostRotation);
    // A start of 20 raised to 30 turns the wheels 1.5 times as fast. The recorded starting speed
    // must not be zero.
    wheelRotationSpeed *= move / initialRoadMovementSpeed;
}

void Car::DecreaseSpeed() {
    if (isPlayer())
        if (pl::GameObject* e = gameObject().FindChild("SpeedUpEffect"))
            e->SetActive(false);
    // Sets the recorded speed instead of subtracting the gain, so stacked boosts all end here
    // together.
    SetDriverMovementSpeed(initialRoadMovementSpeed);
    SetDriverRotationSpeed(DriverRotationSpeed() - kBoostRotation);
    wheelRotationSpeed = initialWheelRotationSpeed;
}

// ---- Obstacles and recovery --------------------------------------------------------------

void Car::HitObstacle(pl::GameObject& obstacle) {
    TakeHit();
    if (auto* gm = scene().Find<GameManager>()) {
        gm->ShowObstacleEffect(obstacle.transform().position());
        gm->ShowExplosionEffect(transform().position());
    }
    scene().Destroy(&obstacle);
}

void Car::TakeHit() {
    StopRoutine(previousCoroutine);
    if (pl::GameObject* e = gameObject().FindChild("NitroEffect"))
        e->SetActive(false);
    if (pl::GameObject* e = gameObject().FindChild("SpeedUpEffect"))
        e->SetActive(false);
    if (isPlayer()) {
        if (auto* v = scene().Find<Vibrations>())
            v->ShakePhoneSelectionImpact();
        if (auto* audio = AudioManager::Live(scene()))
            audio->Play("Blocked");
    }
    float move = DriverMovementSpeed();
    if (initialRoadMovementSpeed <= move) {
        move -= kHitMovementPenalty;
        SetDriverMovementSpeed(move);
        wheelRotationSpeed *= move / initialWheelRotationSpeed;
        SetDriverRotationSpeed(DriverRotationSpeed() - kHitRotationPenalty);
    }
}

// ---- Stranded off the road ---------------------------------------------------------------

// The drawer lays its road where it goes, one piece a frame, and each piece lasts
// rules::kRoadLifetime: the car keeps the drawer's path from itself to the drawer, so that it
// knows the road's height under it and whether that road is still there. A car that has been
// off that road for longer than rules::kStrandedSeconds (flung high above it, fallen under it,
// or left over road that has gone because its drawer crawled) is set back on it.
void Car::WatchRoad(pl::GameObject* go) {
    auto* gm = scene().Find<GameManager>();
    if (!go || !gm || !gm->isGameStarted || gm->isGameFinished || isFinishCrossed_) {
        offRoadSeconds_ = 0.0f;
        return;
    }
    const double now = scene().time();
    const pl::Vec3 drawer = go->transform().position();
    if (roadTrail_.empty() || drawer.x > roadTrail_.back().x)
        roadTrail_.push_back({drawer.x, drawer.y, now});
    const pl::Vec3 pos = transform().position();
    while (roadTrail_.size() > 2 && roadTrail_[1].x <= pos.x)
        roadTrail_.pop_front();
    const std::optional<RoadUnder> road = RoadAt(pos.x);
    if (now < carriedUntil_) {
        // Just set back: carried along the road's line while it blinks, even where the road
        // under it has gone, until its drawer lays road under it again.
        if (road && pos.y < road->y + kSetBackHeight)
            transform().SetPosition({pos.x, road->y + kSetBackHeight, pos.z});
        offRoadSeconds_ = 0.0f;
        return;
    }
    // Where no road is known yet (behind the start) the car is not counted off it.
    const bool off = road && (now - road->laidAt > rules::kRoadLifetime ||
                              pos.y - road->y > rules::kStrandedAbove ||
                              road->y - pos.y > rules::kStrandedBelow);
    offRoadSeconds_ = off ? offRoadSeconds_ + scene().deltaTime() : 0.0f;
    if (road && offRoadSeconds_ > rules::kStrandedSeconds)
        SetBackOnRoad(road->y);
}

std::optional<Car::RoadUnder> Car::RoadAt(float x) const {
    for (size_t i = 1; i < roadTrail_.size(); ++i) {
        const RoadMark& a = roadTrail_[i - 1];
        const RoadMark& b = roadTrail_[i];
        if (x < a.x || x > b.x)
            continue;
        const float f = (x - a.x) / (b.x - a.x);
        // The piece laid later is the one that goes first.
        return RoadUnder{a.y + f * (b.y - a.y), std::min(a.laidAt, b.laidAt)};
    }
    return std::nullopt;
}

// Set back level where the race holds it, with the slow-down of a hit that stalls its driver:
// it crawls for the recovery's two seconds and then runs at its starting speeds again, which
// also mends a driver left crawling by a hit taken during a boost.
void Car::SetBackOnRoad(float roadY) {
    const pl::Vec3 pos = transform().position();
    transform().SetPosition({pos.x, roadY + kSetBackHeight, pos.z});
    transform().SetEulerAngles({0.0f, kRaceAxisYaw, 0.0f});
    if (pl::Rigidbody* body = gameObject().rigidbody())
        body->SetVelocity({0.0f, 0.0f, 0.0f});
    TakeHit();
    SetDriverMovementSpeed(std::min(DriverMovementSpeed(), 0.0f));
    SetDriverRotationSpeed(std::min(DriverRotationSpeed(), 0.0f));
    offRoadSeconds_ = 0.0f;
    carriedUntil_ = scene().time() + kCarriedSeconds;
    setBackCount_ += 1;
    StopRoutine(blinkRoutine_);
    blinkRoutine_ = StartRoutine(Blink());
}

pl::Routine Car::Blink() {
    for (int i = 0; i < kBlinks; ++i) {
        ShowBody(false);
        co_await pl::Wait(kBlinkHalfSeconds);
        ShowBody(true);
        co_await pl::Wait(kBlinkHalfSeconds);
    }
}

// The car's drawn parts; the boost effects keep their own state.
void Car::ShowBody(bool shown) {
    for (size_t i = 0; i < gameObject().childCount(); ++i) {
        pl::GameObject* part = gameObject().GetChild(i);
        if (part->name() == "NitroEffect" || part->name() == "SpeedUpEffect")
            continue;
        if (part->GetComponent<pl::MeshRenderer>())
            part->SetActive(shown);
    }
}

// AIController calls this every frame its car is handled. That is harmless to a moving car, as
// both routines end at once when their speed is above 0.
void Car::StartMovementAgain() {
    obstacleMovementCoroutine = StartRoutine(StartMovementAfterCollision());
    obstacleRotationCoroutine = StartRoutine(SetRotationtAfterCollision());
}

pl::Routine Car::StartMovementAfterCollision() {
    if (DriverMovementSpeed() > 0.0f)
        co_return;
    // The crawl speed is set before the wait, so a routine started in the next frame sees 5, not
    // 0, and ends. One recovery therefore runs at a time: 5 for two seconds, then the starting
    // speed.
    SetDriverMovementSpeed(kCrawlSpeed);
    wheelRotationSpeed *= DriverMovementSpeed() / initialWheelRotationSpeed;
    co_await pl::Wait(kCrawlSeconds);
    SetDriverMovementSpeed(initialRoadMovementSpeed);
    wheelRotationSpeed = initialWheelRotationSpeed;
}

pl::Routine Car::SetRotationtAfterCollision() {
    // The turning speed is tested by itself, since a hit can bring it to 0 while the car still
    // moves, or the other way round.
    if (DriverRotationSpeed() > 0.0f)
        co_return;
    SetDriverRotationSpeed(kCrawlSpeed);
    co_await pl::Wait(kCrawlSeconds);
    SetDriverRotationSpeed(initialRoadRotationSpeed);
}

// ---- The finish --------------------------------------------------------------------------

void Car::CrossFinish() {
    isFinishCrossed_ = true;
    auto* gm = scene().Find<GameManager>();
    if (gm) {
        if (!isPlayer()) {
            gm->OpponentCrossed();
        } else if (!gm->isGameFinished) {
            // The decision is made once: a car that passes a finish trigger again (it bounced
            // back, or a lane has two) must not be credited twice.
            if (gm->isOpponentWon) {
                gm->LoseRace();
            } else {
                gm->isPlayerWon = true;
                gm->isGameFinished = true;
                // The car bursts through the finish: heard at once, before the slide settles.
                if (auto* audio = AudioManager::Live(scene()))
                    audio->PlayCue("Finish");
                auto* score = scene().Find<Score>();
                auto* level = scene().Find<LevelManager>();
                if (score) {
                    score->IncrementDiamondCount(level ? level->diamondCount : 0);
                    score->IncreaseOpponentNameIndex();
                    score->IncreaseOpponentCarIndex();
                }
                if (auto* ui = scene().Find<UIManager>())
                    ui->DisableGameScreen();
            }
        }
    }
    AddForwardEndForce();
}

void Car::AddForwardEndForce() {
    float s = DriverMovementSpeed();
    // The larger factor goes to slower cars: at 40 the product is 4000, at 60 it is 3000, each
    // then scaled by the frame time. A speed of exactly 50 takes the smaller factor.
    float factor = s < kEndShoveThreshold ? kEndShoveSlow : kEndShoveFast;
    if (pl::Rigidbody* body = gameObject().rigidbody())
        body->AddImpulse({s * factor * scene().deltaTime(), 0.0f, 0.0f});
}

}  // namespace pitchline
