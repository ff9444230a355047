#pragma once

// Builds one frame's world draws: the scene's shapes, the cars, the effects and the labels.

#include "app/view/view_kit.hpp"

namespace pl::desktop::view_parts {

class WorldBuilder {
  public:
    WorldBuilder(engine::SceneImpl& scene, const Projection& view, const ThemePalette& palette,
                 float carScale, render::DrawList& out)
        : scene_(scene),
          view_(view),
          palette_(palette),
          horizon_(palette.skyBottom),
          out_(out),
          carScale_(carScale) {
        t_ = static_cast<float>(scene.time());
    }

    void Mesh(GameObject& o, const MeshRenderer& mr);

    // How much higher the far lane is drawn than on a wide screen.
    float FarLiftOverWide() const { return view_.farLift - kFarLaneLift; }

    void SetHitFlash(float amount) { hitFlash_ = amount; }

    // The finish as the player's car went through it, in seconds since each moment (below 0:
    // not yet): the tape it broke, at what height; and, for a winner, the prize zone it is in
    // and its rest there.
    struct FinishLook {
        float tapeAge = -1, tapeY = 0;
        bool won = false;
        int zone = 0;
        float zoneAge = -1, restAge = -1;
    };
    void SetFinishLook(const FinishLook& look) { finish_ = look; }
    // How far each lane's car is lifted by the bounce of a hit, in world units.
    void SetHitBounce(float nearUnits, float farUnits) { bounce_ = {nearUnits, farUnits}; }
    // Reduced motion: fewer particles, thrown less far.
    void SetCalm(bool calm) { calm_ = calm; }
    // Whether an opponent out of view is shown by a chip at the edge (while racing).
    void ShowEdgeChip(bool show) { showChip_ = show; }

    // The opponent out of view: a chip by the edge where it is, under the status strip, with
    // its name and how far ahead or behind it is.
    void EdgeChip(const WorldLabel& l, float pixelsPerPoint, float topStrip);

    // A burst where the player's car took a pickup: a ring that widens and fades, and sparkles
    // thrown out of it.
    void PickupBurst(float x, float y, float age);

    void Particles(GameObject& o, Effect kind, double age, const MeshRenderer* mr);

    // A car set back on its road, `age` seconds ago, where it landed at (x, y): while it
    // blinks a ghosted outline holds its place, and a puff of dust rises where it landed.
    void Respawn(const GameObject& car, float x, float y, float age);

    // What of the player's lane the screens must keep clear of, in pixels: the player's car,
    // the end platform's face, and the labels by them as placed.
    struct Mark {
        std::string name;
        float x0, y0, x1, y1;
        float size = 0;  // a label's type, in pixels
    };
    std::vector<Mark> Marks() const;

    // The player's car as it is drawn, for the screens to keep clear of.
    void MarkCar(const GameObject& car);

    void Nickname(GameObject& canvas, float uiScale);

    // The nicknames by their own cars, clear of the other car and label; then every label.
    void PlaceLabels(float pixelsPerPoint, float topStrip);

    // Far and near hills, drawn with parallax: they move slower than the road as the view
    // moves, and take on more of the sky's colour the farther they are.
    void Hills();

    // The meadow between the scenery and the lanes, where a tall view shows the ground below
    // the race: rows that come nearer and darker toward the bottom of the view, each with bushes,
    // stones and flowers moving with more parallax than the row behind.
    void Meadow();

    // Clouds drifting slowly by day and at sunset, stars at night: far away, over the race's
    // heights, where a tall view has sky to spare.
    void SkyDetail(Color top, float overY, float stripPixels);

    // The sun by day, a low orange sun at sunset, the moon at night: fixed in the sky.
    void SkyBody(Color top);

    // An obstacle ahead and out of view gets a marker at the right edge, at its height.
    void Marker(float y, float distance, float range, float pixelsPerPoint,
                std::vector<render::UiRectShape>& rects);

    // The road of each lane as one ribbon along its drawer's path: a dark body with a light
    // edge on top where the wheels ride, through the pieces laid so far (each one a collider of
    // the race, drawn only as part of the ribbon), and a bright tip where the player's drawer
    // is laying it. The opponent's is quieter: nearer the sky's colour, with a dim edge.
    void Roads();

    // The heights the player's drawer cannot pass, shown faintly across the view: its ceiling
    // and its floor, as dashed lines behind the lane.
    void DrawerBounds();

  private:
    Color Haze(Color c) const { return WithAlpha(Mix(c, horizon_, kFarLaneHaze), c.a); }

    void Particle(const render::WorldShape& s);

    // Where the road is being laid: a bright tip that flickers a little on its top edge.
    void RoadTip(const PlaneBox& b, int layer);

    void Slab(const PlaneBox& b, Color color, int layer);

    void Chassis(GameObject& o, const PlaneBox& b, Color color, int layer, bool far);

    // Dust kicked up behind the rear wheel while the car moves: puffs that swell and fade.
    void Dust(GameObject& o, const PlaneBox& b, int layer);

    // The cabin: a window with a highlight across it.
    void Cabin(const PlaneBox& b, Color color, int layer);

    // A tyre with a rim, a hub and spokes that turn with the wheel, so that its spin shows.
    void Wheel(const PlaneBox& b, Color tyre, int layer);

    // An obstacle reads as danger: a hot block with dark hazard bands and a dark outline. One
    // that reaches over the drawer's ceiling hangs from a girder out of the top of the view;
    // one that reaches under its floor stands on a plinth from the ground: neither can be
    // passed on that side.
    void Obstacle(const PlaneBox& b, Color color, int layer, bool far, bool hangs, bool stands);

    // A pickup glows and pulses gently.
    void Pickup(GameObject& o, PlaneBox b, Color color, int layer, bool far);

    // The boost's flame flickers while it lasts.
    void Flame(GameObject& o, PlaneBox b, int layer);

    // Speed lines stream past the car while the boost lasts.
    void SpeedLines(GameObject& o, const PlaneBox& b, int layer);

    // The start gate: a post with a chequered banner, in each lane.
    void Gate(const PlaneBox& b, Color color, int layer);

    // Scenery pieces: the ground, near hills, and the theme's props where the pieces have
    // trees, whose foliage is darker than the hills behind them, with a light side.
    void Scenery(GameObject& o, const PlaneBox& b, Color color, bool circle, int layer);

    // A scenery piece's tree as its theme and level draw it (the tree's own box).
    void ThemeProp(const PlaneBox& b, int layer);

    // By day, a fence along a scenery piece's ground.
    void Fence(const PlaneBox& ground, int layer);

    // Far off behind the near hills: a town's lit roofs at night, flat-topped rocks at sunset.
    void Backdrop(const HillLayer& hl, Color hills);

    // The finish: an arch of two posts under a chequered banner, a chequered line on the
    // ground between them and a tape across, which the player's car bursts through (the far
    // lane's arch is hazed and keeps its tape).
    void Finish(const PlaneBox& b, Color light, int layer, bool far);

    // The ten prize zones as big tiles along the player's half of the end platform, from cool
    // to gold, parted by dark seams, each with one bold multiplier on its face, in the middle
    // of the part of the tile in view. A winner's car makes each tile it enters pulse; the one
    // it rests in bounces, lit and glowing, with confetti over it, and the others dim. A
    // loser's car lights nothing.
    void PrizeZones(GameObject& platform, const PlaneBox& b, int layer);

    engine::SceneImpl& scene_;
    const Projection& view_;
    const ThemePalette& palette_;
    Color horizon_;
    render::DrawList& out_;
    std::vector<WorldLabel> labels_;
    std::vector<Mark> marks_;
    float t_ = 0;
    int particles_ = 0;
    float hitFlash_ = 0;
    FinishLook finish_;
    std::array<float, 2> bounce_{0, 0};  // the player's lane, the opponent's
    bool calm_ = false;
    float carScale_ = 1;
    bool showChip_ = false;
    struct RoadPoint {
        PlaneBox b;
        int layer;
    };
    std::array<std::vector<RoadPoint>, 2> roads_;  // the player's lane, the opponent's
};

// The laid-out screens over the world, element by element.
void DrawScreens(const UiLayout& layout, const ControlLook& look, render::DrawList& out);

// The race's diamonds flying from the player's car to the won panel's counter, `age` seconds
// after the panel opened, over every screen.
void DiamondFlight(engine::SceneImpl& scene, const UiLayout& layout, const Projection& view,
                   float age, render::DrawList& out);
// The progress strip's marks drawn as the two cars' silhouettes, the opponent's smaller and
// cool behind the player's, and the finish as a chequered flag; over the game screen.
void DrawProgressCars(engine::SceneImpl& scene, const UiLayout& layout, render::DrawList& out);

// A pickup the player's car took, `age` seconds ago at world (x, y), pops out of the race and
// flies to the player's mark on the progress strip, which flares as it lands.
void DrawPickupPop(engine::SceneImpl& scene, const UiLayout& layout, const Projection& view,
                   float x, float y, float age, render::DrawList& out);

}  // namespace pl::desktop::view_parts
