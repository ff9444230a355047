// How the race is framed on a screen of any shape: how large the world is drawn, where the
// player's car sits, and how far ahead the player sees. Pure arithmetic, shared by the desktop
// and the web build and measured by tests on every screen shape.
#pragma once

namespace pl::layout {

/// The player's car is never drawn shorter than this, in points.
constexpr float kMinCarPoints = 40.0f;
/// An obstacle is seen (or announced at the edge) this long before the car meets it, at the
/// base speed and under one boost.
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
    float carRearFraction = 0.1f;  // the car's rear end, as a fraction of the width from the left
    float centreY = 0;             // world y at the middle of the screen
    float aheadUnits = 0;          // from the car's front to the right edge
    bool edgeMarkers = false;      // too little is seen ahead: obstacles are announced at the edge
    /// Seconds of warning an obstacle gets at `speed`, from the view alone.
    float WarnSeconds(float speed) const { return speed > 0 ? aheadUnits / speed : 0; }
};

/// The framing for a race on the screen given: the car at least `kMinCarPoints` long; as much
/// ahead as the warnings need where the width allows, else edge markers; both lanes' heights
/// in view where the height allows.
Framing FrameRace(const FramingInput& in);

/// How far ahead of the front of the player's car a player on a 390 x 844 phone held upright
/// learns of an obstacle in its lane, in world units. The view there shows less of the road
/// ahead (the car keeps its readable size), so an obstacle beyond the right edge is announced
/// by a marker at the edge, at its height, from this distance on: 2.1 s ahead at the base speed
/// of 22 units a second, 1.1 s under one boost (42). Landscape screens show the road itself
/// that far ahead in time instead.
/// The headless person-like bots take it as their sight.
constexpr float kPhoneSightUnits = 46.0f;

/// How far ahead of the car's front an obstacle out of view is announced by an edge marker.
constexpr float MarkerRange() {
    return kPhoneSightUnits;
}

}  // namespace pl::layout
