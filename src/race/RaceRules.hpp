// The fixed rules of a race that the game, the level check, the bots and the content
// generator all read: the two lanes, the drawers' height corridor, the heights a car is kept
// within, how long road lasts, how long a nitro boost lasts, when a car is stranded off its
// road, when a race the opponent has won ends, the prize zones of the end platform, where
// winners stop, how far the opponent dodges an obstacle, and the scenery's leap.
// tools/make_content.py reads these numbers from tools/race_rules.json, which the build's
// pitchline_rules_file program writes from this header (a test compares the two): a rule the
// generator needs is listed in that program too.
#pragma once

#include <cmath>

namespace pitchline::rules {

/// Where the two lanes run across the race (world z): the player's and the opponent's.
inline constexpr float kPlayerLane = 0.0f;
inline constexpr float kOpponentLane = 5.0f;

/// The line between the lanes: what lies on the player's side of it (smaller z) belongs to the
/// player's lane, what lies beyond it to the opponent's.
inline constexpr float kLaneSplit = 2.5f;
static_assert(kLaneSplit == (kPlayerLane + kOpponentLane) / 2, "the split lies midway");

/// True when world z `z` is nearer lane `lane` than the line between the lanes.
inline bool NearLane(float z, float lane) {
    return std::fabs(z - lane) < kLaneSplit - kPlayerLane;
}

/// True when world z `z` lies on the line between the lanes, as the slabs that both cars use
/// (the start and end platforms) do: within this reach of it.
inline constexpr float kLaneSplitReach = 1.0f;
inline bool OnLaneSplit(float z) {
    return std::fabs(z - kLaneSplit) < kLaneSplitReach;
}

/// The lowest and highest height a road drawer may reach.
inline constexpr float kDrawerFloor = -7.0f;
inline constexpr float kDrawerCeiling = 5.0f;

/// The heights a car is kept within while racing (its position, not its wheels or roof).
inline constexpr float kLowestCarY = -6.0f;
inline constexpr float kHighestCarY = 12.5f;

/// How long a piece of road lasts after its drawer lays it, in seconds of game time.
inline constexpr float kRoadLifetime = 2.5f;

/// How long a car's boost lasts after it takes a nitro pickup, in seconds of game time.
inline constexpr float kBoostSeconds = 5.0f;

/// A racing car (after GO, before its own crossing) is stranded once it has been off its road
/// for longer than kStrandedSeconds without a break: more than kStrandedAbove above the road's
/// line at its x (the path its drawer laid the road along, the middle of the road's pieces),
/// more than kStrandedBelow under it, or over a stretch whose road has gone. It is then set
/// back on its road, level, behind its drawer. A car at rest on its road stands 1 above the
/// line; in the winning races of the autopilot and the bots on every level a car never stood
/// under it, never was over road that had gone, and was never more than 5 above it for longer
/// than 0.6 s.
inline constexpr float kStrandedAbove = 5.0f;
inline constexpr float kStrandedBelow = 0.0f;
inline constexpr float kStrandedSeconds = 1.5f;

/// Once the opponent has crossed, a player still short of the line kLostAfterSeconds later has
/// lost (so that the fail screen, two seconds after, is up within 20 s of the opponent's
/// crossing), and so has one who is off the road or below racing speed (this share of the
/// drawer's starting speed) for longer than kLostWhenSlowSeconds on end after it.
inline constexpr float kLostAfterSeconds = 17.5f;
inline constexpr float kLostWhenSlowSeconds = 5.0f;
inline constexpr float kRacingSpeedShare = 0.5f;

/// The end platform is split into this many prize zones of this length, from its near end;
/// a winner at rest in zone i (from 1) multiplies the level's reward by i.
inline constexpr float kPrizeZoneWidth = 50.0f;
inline constexpr int kPrizeZoneCount = 10;

/// Cars that have finished are stopped this far short of the end platform's far end.
inline constexpr float kFinalPointMargin = 5.0f;

/// An opponent whose rays meet an obstacle aims this far below the height of the obstacle's
/// holder when the holder stands above 0, and this far above it otherwise.
inline constexpr float kOpponentDodge = 5.0f;

/// A scenery item that falls behind the camera jumps this far ahead along the race.
inline constexpr float kSceneryLeap = 425.0f;

/// The version of these rules and of what the game makes of its input: a recording made under
/// one version replays to the same race only under the same one. Raise it whenever the same
/// input would give another race. Recordings that name no version were made under version 1.
inline constexpr int kRulesVersion = 2;

}  // namespace pitchline::rules
