#include "app/layout/race_framing.hpp"

#include <algorithm>

namespace pl::layout {
namespace {
// The car keeps a little road behind it in view, and a margin over the smallest length.
constexpr float kRearPoints = 28.0f;
constexpr float kRearFraction = 0.04f;
constexpr float kCarMargin = 1.005f;
constexpr float kAheadMargin = 1.0f;  // world units past the obstacle's front
// On a tall screen this share of the height the race does not need lies under it.
constexpr float kTallGroundShare = 0.3f;
}  // namespace

Framing FrameRace(const FramingInput& in) {
    Framing f;
    const float w = std::max(in.widthPoints, 1.0f);
    const float h = std::max(in.heightPoints, 1.0f);
    const float rear = std::max(kRearPoints, w * kRearFraction);
    f.carRearFraction = rear / w;

    const float needAhead =
        std::max(in.baseSpeed * kWarnSecondsAtBase, in.boostedSpeed * kWarnSecondsBoosted) +
        kAheadMargin;
    const float minScale = kMinCarPoints * kCarMargin / std::max(in.carLength, 0.1f);
    const float widthScale = (w - rear) / (needAhead + in.carLength);
    const float usable = std::max(h - in.topStripPoints - in.bottomStripPoints, h * 0.5f);
    const float heightScale = usable / std::max(in.highestY - in.lowestY, 1.0f);

    f.pointsPerUnit = std::max(minScale, std::min(widthScale, heightScale));
    f.edgeMarkers = f.pointsPerUnit > widthScale * 1.0001f;
    f.aheadUnits = (w - rear) / f.pointsPerUnit - in.carLength;

    // The heights in use sit between the strips: in the middle on a wide screen; lower on a
    // tall one, which has more height than they need, so that the spare height is mostly sky
    // over them rather than ground under them.
    const float band = (in.highestY - in.lowestY) * f.pointsPerUnit;
    const float spare = h - in.topStripPoints - in.bottomStripPoints - band;
    const float groundShare = h > w && spare > 0 ? kTallGroundShare : 0.5f;
    const float bandMiddle = in.bottomStripPoints + spare * groundShare + band * 0.5f;
    const float mid = (in.lowestY + in.highestY) * 0.5f;
    f.centreY = mid + (h * 0.5f - bandMiddle) / f.pointsPerUnit;
    return f;
}

}  // namespace pl::layout
