/*
 * Brings a pitch that left the band back just inside the edge on its side, and clamps a drawer's
 * height, levelling its pitch at either bound.
 */
#include "driving/DrawerLimits.hpp"

#include <algorithm>

namespace pitchline {

namespace {
constexpr float kHalfTurn = 180.0f;
constexpr float kBackInsideDown = 29.9f;
constexpr float kBackInsideUp = 330.1f;
}  // namespace

float ClampPitchToBand(float p) {
    if (p > kPitchBandDown && p < kHalfTurn)
        return kBackInsideDown;
    if (p > kHalfTurn && p < kPitchBandUp)
        return kBackInsideUp;
    return p;
}

void ClampDrawerHeight(pl::Transform& drawer) {
    pl::Vec3 p = drawer.position();
    float y = std::clamp(p.y, rules::kDrawerFloor, rules::kDrawerCeiling);
    drawer.SetPosition({p.x, y, p.z});
    // Exact comparison works here because std::clamp returns the bound itself for a height beyond
    // it.
    if (y == rules::kDrawerFloor || y == rules::kDrawerCeiling) {
        pl::Vec3 e = drawer.eulerAngles();
        drawer.SetEulerAngles({0.0f, e.y, e.z});
    }
}

}  // namespace pitchline
