// The opponent driver: a road drawer in the opponent's lane that picks its own targets by
// difficulty level and places the opponent's car behind itself.
#pragma once

#include "platform/component.hpp"
#include "platform/scene.hpp"

namespace pitchline {

class Car;

class AIController : public pl::Component {
  public:
    enum class AILevel : int { Easy = 0, Medium = 1, Hard = 2 };

  private:
    pl::Vec3 randomTargetPos{};
    bool isReached = false;
    bool isNitroFound = false;

  public:
    Car* opponentCar = nullptr;
    /// Forward speed, units per second.
    float movementSpeed = 0.0f;
    /// Largest turn toward a target, radians per second.
    float rotationSpeed = 0.0f;
    const pl::Template* colliderPrefab = nullptr;
    AILevel ai_level = AILevel::Easy;
    /// Nearest and farthest forward distance of a newly drawn target.
    float minDistanceMultiplier = 0.0f;
    float maxDistanceMultiplier = 0.0f;

    void Update() override;
    pl::Vec3 target() const { return randomTargetPos; }
    bool reached() const { return isReached; }
    static void Describe(pl::Fields<AIController>& f);

  private:
    void ChangeMovementDirection();
    void MoveRoadDrawer();
    void SetOpponentStuffs();
    /// The released car is below anything it could land on.
    bool FellBelowTheLevel() const;
    void RotatorFunc(pl::Vec3 targetPos);
    void RotateToNitro(float distanceOffset);
    void ClampPosition();
    void ClampRotation(pl::Vec3 targetPos);
    void CreateColliders();
    bool Racing();
};

}  // namespace pitchline
