// The limits both road drawers and both cars keep: the pitch band and the height corridor
// (its bounds are in race/RaceRules.hpp).
#pragma once

#include "platform/object.hpp"
#include "race/RaceRules.hpp"

namespace pitchline {

/// The pitch band: a drawer heads at most this far down (pitch <= kPitchBandDown) or up
/// (pitch >= kPitchBandUp).
inline constexpr float kPitchBandDown = 30.0f;
inline constexpr float kPitchBandUp = 330.0f;

/// True while the pitch is inside the band.
inline bool IsPitchInBand(float pitch) {
    return pitch <= kPitchBandDown || pitch >= kPitchBandUp;
}

/// Pitch brought back into the band (pitch <= 30 or >= 330): 29.9 between 30 and 180,
/// 330.1 between 180 and 330; exactly 180 and in-band values are returned as they are.
float ClampPitchToBand(float pitch);

/// Holds a drawer's height in the corridor; at the floor or the ceiling exactly it is
/// levelled, so that it runs along the bound until steered away.
void ClampDrawerHeight(pl::Transform& drawer);

}  // namespace pitchline
