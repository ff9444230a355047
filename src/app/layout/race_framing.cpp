#include "app/layout/race_framing.hpp"

#include <algorithm>

namespace pl::layout {
namespace {
constexpr float kAheadMargin = 1.0f;  // world units past the obstacle's front
constexpr float kCarMargin = 1.005f;  // over the smallest drawn length
// On a tall screen this share of the height the race does not need lies under it.
constexpr float kTallGroundShare = 0.3f;
}  // namespace

Framing FrameRace(const FramingInput& in) {
    Framing f;
    const float w = std::max(in.widthPoints, 1.0f);
    const float h = std::max(in.heightPoints, 1.0f);
    const float length = std::max(in.carLength, 0.1f);
    const bool upright = h > w;

    // The road ahead the view must show, from the drawn car's front, and the drawn car's length
    // in points; the room between the car's middle and the right edge holds half of it and
    // that road: solved for the drawn length that fills it.
    const float seconds = upright ? kAheadSecondsUpright : kAheadSecondsLandscape;
    const float needAhead = in.baseSpeed * seconds + kAheadMargin;
    const float carPoints =
        kCarMargin * std::max(kMinCarPoints, upright ? 0.0f : kCarWidthShare * w);
    const float room = w * (1 - kCarCentreShare);
    const float maxDrawn = length * kMaxCarDrawScale;
    float drawn = carPoints * needAhead / std::max(room - carPoints * 0.5f, 1.0f);
    drawn = std::clamp(drawn, length, maxDrawn);
    const float widthScale = room / (needAhead + drawn * 0.5f);
    const float usable = std::max(h - in.topStripPoints - in.bottomStripPoints, h * 0.5f);
    const float heightScale = usable / std::max(in.highestY - in.lowestY, 1.0f);
    f.pointsPerUnit = std::min(widthScale, heightScale);
    // Where the height holds the scale down, the car may be drawn larger for the same road.
    drawn = std::clamp(carPoints / f.pointsPerUnit, length,
                       std::min(maxDrawn, 2 * (room / f.pointsPerUnit - needAhead)));
    drawn = std::max(drawn, length);
    f.carDrawScale = drawn / length;
    f.aheadUnits = room / f.pointsPerUnit - drawn * 0.5f;
    f.edgeMarkers = f.aheadUnits < MarkerRange();
    f.carRearFraction = kCarCentreShare - length * 0.5f * f.pointsPerUnit / w;

    // The heights in use sit between the strips: in the middle on a wide screen; lower on a
    // tall one, which has more height than they need, so that the spare height is mostly sky
    // over them rather than ground under them.
    const float band = (in.highestY - in.lowestY) * f.pointsPerUnit;
    const float spare = h - in.topStripPoints - in.bottomStripPoints - band;
    const float groundShare = upright && spare > 0 ? kTallGroundShare : 0.5f;
    const float bandMiddle = in.bottomStripPoints + spare * groundShare + band * 0.5f;
    const float mid = (in.lowestY + in.highestY) * 0.5f;
    f.centreY = mid + (h * 0.5f - bandMiddle) / f.pointsPerUnit;
    return f;
}

}  // namespace pl::layout
