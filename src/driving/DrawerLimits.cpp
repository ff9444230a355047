#include "driving/DrawerLimits.hpp"

#include <algorithm>

namespace pitchline {

float ClampPitchToBand(float p) {
    if (p > 30.0f && p < 180.0f)
        return 29.9f;
    if (p > 180.0f && p < 330.0f)
        return 330.1f;
    return p;
}

void ClampDrawerHeight(pl::Transform& drawer) {
    pl::Vec3 p = drawer.position();
    float y = std::clamp(p.y, rules::kDrawerFloor, rules::kDrawerCeiling);
    drawer.SetPosition({p.x, y, p.z});
    if (y == rules::kDrawerFloor || y == rules::kDrawerCeiling) {
        pl::Vec3 e = drawer.eulerAngles();
        drawer.SetEulerAngles({0.0f, e.y, e.z});
    }
}

}  // namespace pitchline
