// The limits both road drawers and both cars keep: the pitch band and the height corridor
// (its bounds are in race/RaceRules.hpp).
#pragma once

#include "platform/object.hpp"
#include "race/RaceRules.hpp"

namespace pitchline {

/// Pitch brought back into the band (pitch <= 30 or >= 330): 29.9 between 30 and 180,
/// 330.1 between 180 and 330; exactly 180 and in-band values are returned as they are.
float ClampPitchToBand(float pitch);

/// Holds a drawer's height in the corridor; at the floor or the ceiling exactly it is
/// levelled, so that it runs along the bound until steered away.
void ClampDrawerHeight(pl::Transform& drawer);

}  // namespace pitchline
