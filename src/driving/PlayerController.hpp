// The player's road drawer: steered by vertical drags, it runs ahead of the player's car and
// lays the road the car rides on.
#pragma once

#include "platform/component.hpp"
#include "platform/scene.hpp"

namespace pitchline {

class Car;

class PlayerController : public pl::Component {
  private:
    pl::Vec3 mouseReference{};
    pl::Vec3 mouseOffset{};
    bool isResultCalculated = false;

  public:
    Car* playerCar = nullptr;
    /// Forward speed, units per second.
    float movementSpeed = 0.0f;
    /// Pitch rate while steering, degrees per second.
    float rotationSpeed = 0.0f;
    const pl::Template* colliderPrefab = nullptr;

    void Update() override;
    bool resultCalculated() const { return isResultCalculated; }
    static void Describe(pl::Fields<PlayerController>& f);

  private:
    void ChangeMovementDirection();
    void MoveRoadDrawer();
    void ClampPosition();
    void ClampRotation(pl::Vec3 targetPos);
    void CreateColliders();
    void DetectResult();
    void SetDownOffPlatformCar();
};

}  // namespace pitchline
