// What the desktop shows of the scene: the frame built for the renderer from the world, the
// race's framing, the sky and the laid-out screens.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "app/layout/race_framing.hpp"
#include "app/layout/ui_layout.hpp"
#include "app/render_gles3/draw_list.hpp"
#include "app/session/frame_poses.hpp"
#include "platform/object.hpp"
#include "platform/render.hpp"

namespace pl::engine {
class SceneImpl;
}
namespace pitchline {
class GameManager;
}

namespace pl::desktop {

using layout::UiElement;
using layout::UiLayout;

/// The strip along the top of the screen that the race status keeps for itself, in points of
/// the screens (scaled with them).
constexpr float kStatusStripPoints = 64.0f;

/// Every control is drawn with a lip under it this deep and, round both, a light rim and a dark
/// line outside it, each this wide, in points of the screens (scaled with them).
constexpr float kControlLipPoints = 3.0f;
constexpr float kControlRimPoints = 1.5f;

/// What the pointer does to the controls this frame, for their highlight.
struct ControlLook {
    uint64_t hovered = 0;  // object id of the control under the pointer, 0 for none
    uint64_t pressed = 0;  // object id of the control held down under the pointer
};

/// How far up the opponent's lane is drawn on a wide screen, world units: behind the player's,
/// overlapping it.
constexpr float kFarLaneLift = 9.5f;

/// The world view for a framebuffer: the world point at its centre and the half-height shown.
struct ViewCamera {
    float x = 0, y = 0;
    float halfHeight = 9;
    bool edgeMarkers = false;      // obstacles ahead out of view are announced at the right edge
    float carScale = 1;            // how much larger than their bodies the cars are drawn
    float farLift = kFarLaneLift;  // how far up the opponent's lane is drawn: further on an
                                   // upright screen, which has the height to spare
    /// The player asked for reduced motion: the view neither shakes nor pushes in nor pulls
    /// back, and its particles are calmer. Every move of the camera reads this one switch.
    bool reducedMotion = false;
};

/// Whether the player asked for reduced motion ("ReducedMotionStatusCount" 1), as it stands.
bool ReducedMotion(engine::SceneImpl& scene);

/// A colour theme as the view draws it: the sky the scene gives, and the scenery and road
/// that go with it.
struct ThemePalette {
    Color skyTop, skyBottom;
    Color farHills, nearHills, ground, foliage, trunk;
    Color roadBody, roadEdge;
    float glow = 0.35f;  // how strongly pickups glow against this sky
    /// Which of the game's themes it is, for its scenery's props and its obstacles' look: the
    /// day, the sunset, the night, or none of them (plain trees and hazard blocks).
    enum class Props { Plain, Day, Sunset, Night } props = Props::Plain;
    /// The level's number: levels of one theme arrange and mix their props differently.
    int variant = 0;
};

/// The theme whose scenery material is `scenery`, under the sky given: the game's three
/// themes (a clear day over a meadow, a sunset over dunes, a night over moon rock) by the
/// scenery's name; any other scenery's colours derived from it.
ThemePalette PaletteFor(const Material* scenery, Color skyTop, Color skyBottom);

/// The edges the things a player must tell apart are drawn with, so that where a fill melts
/// into what lies behind it an edge does not: an obstacle's dark outline in a light rim, a
/// pickup's dark outline, the player's car's light outline in a dark line.
constexpr Color kDangerEdge{0.16f, 0.08f, 0.12f, 1};
constexpr Color kDangerRim{1.0f, 0.95f, 0.9f, 1};
constexpr Color kPickupEdge{0.1f, 0.08f, 0.12f, 1};
constexpr Color kPlayerEdge{1, 0.97f, 0.9f, 1};
constexpr Color kPlayerRim{0.12f, 0.08f, 0.1f, 1};

/// The palette of the scene's theme as it stands: its sky and its scenery's material.
ThemePalette ScenePalette(engine::SceneImpl& scene);

/// The race's framing for the layout's screen, from the scene's player car and drivers.
layout::Framing RaceFraming(engine::SceneImpl& scene, const UiLayout& layout);

/// Where the middle of a part of a car (its body, a wheel) is drawn, for a view that draws the
/// cars `carScale` times larger than they ride (see `ViewCamera`).
Vec3 DrawnCarPart(const GameObject& part, float carScale);

/// The camera that shows the scene. While the main camera drives the view, the race's framing
/// puts the player's car near the left edge with the road ahead in view; `settle` (0 to 1)
/// moves the car toward the middle once it has finished; `lead` (0 to 1) moves it from where it
/// waits by the left edge to its racing place; `push` (0 to 1) brings the view closer to a
/// finished car. The dancing camera keeps its own follow point, offset and size (world units
/// from the centre to the top).
ViewCamera SceneCamera(engine::SceneImpl& scene, const UiLayout& layout, int width, int height,
                       float settle = 0, float lead = 1, float push = 0);

/// Builds the renderer's frame from the scene. It remembers when each effect appeared and
/// when the race finished, so that particles and the camera move with game time: use one per
/// scene.
class SceneView {
  public:
    /// Fills `out` for a `width` x `height` framebuffer: the sky, far and near hills drawn
    /// with parallax, every shown mesh of the world (the opponent's lane behind, smaller and
    /// hazed), the details that make cars, roads, pickups, obstacles, the finish and the prize
    /// zones read at a glance, the effects as particles (at most `kMaxParticles`), markers for
    /// obstacles ahead out of view, the nickname over each car, and the laid-out screens.
    /// With `poses`, every object is drawn between the last two game frames at `blend`.
    void Build(engine::SceneImpl& scene, const UiLayout& layout, const ControlLook& look, int width,
               int height, render::DrawList& out, const app::FramePoses* poses = nullptr,
               float blend = 1.0f);

    /// Notes what the view follows in time (when the race finished); call after every game
    /// frame, drawn or not.
    void Observe(engine::SceneImpl& scene);

    /// Whether the camera pushes in on a winner's car as it slides across the prize zones
    /// (on unless switched off here, and never with reduced motion): the one switch for that
    /// motion.
    void SetFinishPush(bool on) { finishPush_ = on; }

    /// The ghost's car (an object of the ghost's own scene) to draw beside the player's in
    /// the next frames built, or null for none.
    void SetGhost(const GameObject* car) { ghost_ = car; }

    static constexpr int kMaxParticles = 400;

    /// What of the player's lane the screens must keep clear of in the frame last built, in
    /// points, on layer -1 of a layout report: the player's car, the end platform's face in
    /// view, and the labels of the lane (its multipliers, the player's name) with their type.
    const std::vector<layout::LayoutEntry>& worldMarks() const { return worldMarks_; }

  private:
    // How far the car has come from where it waits to its racing place (0 to 1), moving at a
    // steady pace toward where the race stands.
    float Lead(engine::SceneImpl& scene);
    // The view's feel: a zoom out while boosting, a shake after a hit; neither with reduced
    // motion.
    void Feel(engine::SceneImpl& scene, ViewCamera& cam);
    // The player's car through the finish, over the prize zones and at rest.
    void ObserveFinish(engine::SceneImpl& scene, const pitchline::GameManager* gm);
    // How far the camera has pushed in on a winner's car (0 to 1).
    float FinishPush(engine::SceneImpl& scene) const;

    // A pickup the player's car took: where, and when.
    struct Burst {
        float x, y;
        double at;
    };
    std::unordered_map<uint64_t, double> effectStart_;  // effect object id -> game time seen
    std::unordered_map<uint64_t, std::pair<float, float>> pickups_;  // the player's, in play
    std::vector<Burst> bursts_;
    // A car set back on its road: which, where it landed, and when.
    struct SetBack {
        uint64_t car;
        float x, y;
        double at;
    };
    std::unordered_map<uint64_t, int> setBacks_;  // car id -> times set back, as last seen
    std::vector<SetBack> respawns_;
    // Seconds since the latest hit in the player's lane and in the opponent's.
    double nearHitAge_ = 1e9, farHitAge_ = 1e9;
    double lastObserved_ = 0;
    float hitFlash_ = 0;
    double finishedAt_ = -1;  // game time the race was seen finished
    bool finishPush_ = true;
    // The player's car through the finish: when and at what height (the tape breaks there),
    // and the prize zone it was last seen in, since when.
    double crossedAt_ = -1;
    float crossedY_ = 0;
    int zone_ = 0;
    double zoneAt_ = -1;
    double restAt_ = -1;
    double wonAt_ = -1;  // when the won panel opened
    std::vector<layout::LayoutEntry> worldMarks_;
    const GameObject* ghost_ = nullptr;
    double lastTime_ = 0;
    float zoom_ = 1;
    float lead_ = -1;  // not yet known
    double leadTime_ = 0;
};

}  // namespace pl::desktop
