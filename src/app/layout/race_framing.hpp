// How the race is framed on a screen of any shape: how large the world is drawn, where the
// player's car sits, and how far ahead the player sees. Pure arithmetic, shared by the desktop
// and the web build and measured by tests on every screen shape.
#pragma once

namespace pl::layout {

/// The player's car is drawn at least this long, in points, and on a landscape screen at least
/// this share of the width. Its body is only 2.4 units long while the road ahead must show
/// seconds of travel, so the view draws both cars larger than they ride (a toy seen from the
/// side): the drawn car holds its collider, so a car that looks clear of an obstacle is.
constexpr float kMinCarPoints = 56.0f;
constexpr float kCarWidthShare = 0.12f;
/// The most the view enlarges a car over its body.
constexpr float kMaxCarDrawScale = 3.4f;
/// The middle of the drawn car sits this share of the width in from the trailing (left) edge.
constexpr float kCarCentreShare = 0.3f;
/// The road the view itself shows ahead of the drawn car's front, in seconds at the base speed:
/// on a landscape screen, and on an upright one (where the edge markers announce what lies
/// beyond, from `MarkerRange()`).
constexpr float kAheadSecondsLandscape = 1.5f;
constexpr float kAheadSecondsUpright = 1.0f;
/// An obstacle is announced (in view or by its edge marker) this long before the car meets it,
/// at the base speed and under one boost.
constexpr float kWarnSecondsAtBase = 1.5f;
constexpr float kWarnSecondsBoosted = 1.0f;

/// What the framing is given: the screen, the strips kept for the screens' status along the
/// top and controls along the bottom (points), the car and the drivers' speeds (world units,
/// units per second), and the heights the race uses (world y, both lanes as drawn).
struct FramingInput {
    float widthPoints = 0, heightPoints = 0;
    float topStripPoints = 0, bottomStripPoints = 0;
    float carLength = 2.4f;
    float baseSpeed = 22.0f;
    float boostedSpeed = 42.0f;
    float lowestY = -8.0f, highestY = 9.0f;
};

/// Where the world goes on screen during a race.
struct Framing {
    float pointsPerUnit = 1;       // world scale
    float carDrawScale = 1;        // how much larger than its body a car is drawn (1 or more)
    float carRearFraction = 0.1f;  // the car body's rear end, as a fraction of the width
    float centreY = 0;             // world y at the middle of the screen
    float aheadUnits = 0;          // from the drawn car's front to the right edge
    bool edgeMarkers = false;      // less is seen ahead than the markers announce
    /// Seconds of road seen ahead at `speed`, from the view alone.
    float WarnSeconds(float speed) const { return speed > 0 ? aheadUnits / speed : 0; }
    /// The player's car as drawn, in points.
    float CarPoints(float carLength) const { return carLength * carDrawScale * pointsPerUnit; }
};

/// The framing for a race on the screen given: the drawn car's middle at `kCarCentreShare` of the
/// width, the road ahead of it `kAheadSecondsLandscape` (upright: `kAheadSecondsUpright`) at the
/// base speed, both lanes' heights in view where the height allows, and the car drawn at least
/// `kMinCarPoints` and `kCarWidthShare` of the width long where `kMaxCarDrawScale` allows.
Framing FrameRace(const FramingInput& in);

/// How far ahead of the front of the player's car a player learns of an obstacle in its lane,
/// in world units: 2.1 s ahead at the base speed of 22 units a second, 1.1 s under one boost
/// (42). The view shows less of the road than that (the car keeps its readable size), so an
/// obstacle beyond the right edge is announced by a marker at the edge, at its height, from
/// this distance on.
/// The headless person-like bots take it as their sight.
constexpr float kPhoneSightUnits = 46.0f;

/// How far ahead of the car's front an obstacle out of view is announced by an edge marker.
constexpr float MarkerRange() {
    return kPhoneSightUnits;
}

}  // namespace pl::layout
