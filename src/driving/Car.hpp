// A racing car: a physics body pinned behind its road drawer, with its reactions to nitro
// pickups, obstacles, the finish and the end platform.
#pragma once

#include <deque>
#include <optional>
#include <vector>

#include "platform/component.hpp"
#include "platform/scene.hpp"

namespace pitchline {

class Nitro;

class Car : public pl::Component {
  private:
    float initialRoadMovementSpeed = 0.0f;
    float initialRoadRotationSpeed = 0.0f;
    float initialWheelRotationSpeed = 0.0f;
    bool isNitroCollected = false;
    int nitroCount = 0;
    pl::RoutineHandle previousCoroutine;
    pl::RoutineHandle obstacleMovementCoroutine;
    pl::RoutineHandle obstacleRotationCoroutine;

  public:
    /// Distance behind the road drawer along the race axis.
    float carOffset = 0.0f;
    /// Wheel spin, degrees per second.
    float wheelRotationSpeed = 0.0f;
    std::vector<pl::GameObject*> wheels;
    /// Height the opponent driver aims for to get around the obstacle found last.
    float newTargetPoint_y = 0.0f;
    /// The car has touched the end platform at least once.
    bool isGrounded = false;

    void Awake() override;
    void Start() override;
    void OnTriggerEnter(pl::GameObject& other) override;
    void OnCollisionEnter(pl::GameObject& other) override;

    /// Shows "Player" over the player's car, the roster name over the opponent's.
    void SetNickname();
    /// Casts the car's rays ahead; true when one finds an obstacle between 0.1 and 10 units,
    /// with `newTargetPoint_y` set to a height that gets around it. `distance` is not used.
    bool IsBlockDetected(float distance);
    /// Places the car behind `go` (its drawer), keeps its pitch in the band and spins wheels.
    void ClampCar_Position_Rotation(pl::GameObject* go);
    /// Restarts both recovery routines; each finds its speed stalled or ends at once.
    void StartMovementAgain();
    /// True while the racing car is off its road (too far above or under its top, or over
    /// road that has gone); false before GO, after the car's crossing and after the finish.
    bool IsOffRoad() const { return offRoadSeconds_ > 0.0f; }
    /// True while the car has crossed the finish line.
    bool HasCrossedFinish() const { return isFinishCrossed_; }
    /// How many times this race the car was stranded and set back on its road.
    int SetBackCount() const { return setBackCount_; }

    bool isPlayer() const { return gameObject().CompareTag("Player"); }
    // Read-outs of the private state, for traces and tests.
    float initialMovementSpeed() const { return initialRoadMovementSpeed; }
    float initialRotationSpeed() const { return initialRoadRotationSpeed; }
    float initialWheelSpeed() const { return initialWheelRotationSpeed; }
    bool nitroCollected() const { return isNitroCollected; }
    int nitroPickups() const { return nitroCount; }

    static void Describe(pl::Fields<Car>& f);

  private:
    void SetInitialRoadMovement_RotationSpeed();
    void RotateWheels();
    void Control_y_Point();
    void SetPosition(pl::GameObject* go);
    void AddUpwardNitroForce();
    void AddForwardEndForce();
    void IncreaseSpeed(Nitro* nitroGO);
    void DecreaseSpeed();
    pl::Routine SetNitro(Nitro* nitroGO);
    pl::Routine SetRotationtAfterCollision();
    pl::Routine StartMovementAfterCollision();
    void HitObstacle(pl::GameObject& obstacle);
    /// What a hit does to the car and its driver's speeds, whatever it hit.
    void TakeHit();
    void CrossFinish();

    /// A stretch of road laid by the car's drawer: its x, height and when it was laid.
    struct RoadMark {
        float x;
        float y;
        double laidAt;
    };
    struct RoadUnder {
        float y;
        double laidAt;
    };
    /// Follows the drawer's road while racing and sets the car back on it once stranded.
    void WatchRoad(pl::GameObject* go);
    /// The road's height (the middle of its pieces) at `x`, and when it was laid there.
    std::optional<RoadUnder> RoadAt(float x) const;
    void SetBackOnRoad(float roadY);
    pl::Routine Blink();
    void ShowBody(bool shown);

    pl::GameObject* Driver() const;
    enum class DriverSpeedKind { Movement, Rotation };
    /// The driver's speed field, or nullptr when the scene has no driver for this car.
    float* DriverSpeed(DriverSpeedKind kind) const;
    /// The driver's speeds; 0 without a driver.
    float DriverMovementSpeed() const;
    float DriverRotationSpeed() const;
    /// Sets the driver's speeds; without a driver nothing changes.
    void SetDriverMovementSpeed(float speed);
    void SetDriverRotationSpeed(float speed);

    std::deque<RoadMark> roadTrail_;
    float offRoadSeconds_ = 0.0f;
    double carriedUntil_ = -1.0;
    bool isFinishCrossed_ = false;
    int setBackCount_ = 0;
    std::optional<pl::Vec3> heldAt_;
    pl::RoutineHandle blinkRoutine_;
};

}  // namespace pitchline
