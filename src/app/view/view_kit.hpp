#pragma once

// The shared colours, sizes and small helpers of the world drawing, for its files only.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <unordered_set>

#include "app/layout/name_tags.hpp"
#include "app/view/scene_view.hpp"
#include "driving/Car.hpp"
#include "driving/Nitro.hpp"
#include "driving/PlayerController.hpp"
#include "engine/active_camera.hpp"
#include "engine/content.hpp"
#include "engine/scene_impl.hpp"
#include "platform/camera.hpp"
#include "platform/physics.hpp"
#include "platform/render.hpp"
#include "platform/ui.hpp"
#include "progress/Score.hpp"
#include "race/GameManager.hpp"
#include "race/RaceRules.hpp"
#include "race/UIManager.hpp"

namespace pl::desktop::view_parts {

// The narrowest view the dancing camera keeps: a window narrower than this shows more height.
constexpr float kMinViewAspect = 16.0f / 9.0f;
constexpr float kDefaultHalfHeight = 9.0f;

// The prize zones of the end platform, from its near end.
constexpr int kPrizeZones = pitchline::rules::kPrizeZoneCount;
constexpr float kPrizeZoneWidth = pitchline::rules::kPrizeZoneWidth;

// The opponent's lane is drawn as a lane behind the player's: lifted, smaller about the middle
// of the race's heights, and blended toward the sky.
constexpr float kLaneMiddle = -1.0f;
constexpr float kFarLaneScale = 0.85f;
constexpr float kFarLaneHaze = 0.33f;
// The heights the race uses, both lanes as drawn: the end platform's top to the far roofs of
// cars drawn larger than they ride.
constexpr float kLowestY = -8.6f;
constexpr float kHighestY = 16.5f;
// The opponent's car wears a cool paint of its own, whatever its template's, so that the two
// cars never look alike.
constexpr Color kOpponentPaint{0.33f, 0.52f, 0.86f, 1};
// After the finish the car moves clear of the multiplier, CLAIM and the won panel that forms
// around them in the middle: beside them where the screen is wide, under them in portrait,
// where its rear goes to this share of the width. The end platform's top goes no higher than
// this share of the height.
constexpr float kFinishedRearPortrait = 0.32f;
constexpr float kFinishedHeightLandscape = 0.34f, kFinishedHeightPortrait = 0.1f;
// The room kept between the reward's labels and controls and the platform or the car, in
// points of the screens; and the car's height over the platform it rests on, in world units.
constexpr float kRestMarginPoints = 12.0f;
constexpr float kCarHeight = 2.2f;
constexpr double kSettleSeconds = 1.2;
// A winner's slide across the zones: the view pushes in this much closer over this long.
constexpr float kFinishPushIn = 0.18f;
constexpr double kPushSeconds = 2.5;
// A zone the sliding car enters pulses for this long; the one it rests in bounces for this
// long, under a shower of confetti of its own.
constexpr double kZonePulseSeconds = 0.35;
constexpr double kZoneThumpSeconds = 0.5;
// The finish tape, broken by the car, flies apart and fades over this long.
constexpr double kTapeSeconds = 1.2;
// Before the race the car's rear waits this share of the width from the left edge; it moves to
// its racing place over the last this many seconds of the count-down.
constexpr float kWaitingRearShare = 0.04f;
constexpr float kLeadInSeconds = 1.5f;
constexpr float kLeadRate = 1.5f;  // of the way from one place to the other, per second
// While a boost lasts the view widens a little; a hit shakes it briefly.
constexpr float kBoostZoom = 1.1f;
constexpr float kZoomRate = 3.0f;  // per second, toward the zoom wanted
constexpr double kShakeSeconds = 0.15;
constexpr float kShakeUnits = 0.25f;

// Parallax hills drawn by the front end behind the scenery: how fast they move with the view,
// how far apart they stand, and how much of the sky's colour they take on.
struct HillLayer {
    float parallax, spacing, baseY, minH, maxH, haze;
    int layer;
};
constexpr std::array<HillLayer, 2> kHillLayers{{
    {0.15f, 22.0f, -6.0f, 5.0f, 11.0f, 0.62f, -900000},
    {0.4f, 16.0f, -8.0f, 3.5f, 7.5f, 0.38f, -850000},
}};

// Colours the content leaves to the front end.
constexpr Color kTyre{0.13f, 0.13f, 0.15f, 1};
constexpr Color kRim{0.78f, 0.8f, 0.84f, 1};
constexpr Color kSpoke{0.35f, 0.36f, 0.4f, 1};
constexpr Color kHeadlight{1.0f, 0.95f, 0.6f, 1};
constexpr Color kTaillight{0.95f, 0.15f, 0.2f, 1};
constexpr Color kShadow{0, 0, 0, 0.28f};
constexpr Color kOutline = kPickupEdge;
constexpr Color kLightOutline = kPlayerEdge;
constexpr Color kHazard = kDangerEdge;
constexpr Color kChecker{0.1f, 0.1f, 0.12f, 1};
constexpr Color kLowZone{0.35f, 0.62f, 0.95f, 1};
constexpr Color kHighZone{1.0f, 0.76f, 0.18f, 1};
constexpr Color kLitZone{1.0f, 1.0f, 0.75f, 1};
constexpr Color kLitGold{1.0f, 0.8f, 0.15f, 1};
constexpr Color kFlame{1.0f, 0.6f, 0.15f, 1};
constexpr Color kFlameCore{1.0f, 0.95f, 0.5f, 1};
constexpr Color kGlow{1.0f, 0.86f, 0.25f, 0.35f};
constexpr Color kLabelShadow{0, 0, 0, 0.65f};
constexpr Color kLabelPlate{0, 0, 0, 0.4f};
constexpr Color kZoneLabel{1, 1, 1, 1};
constexpr Color kLitZoneInk{0.35f, 0.16f, 0.02f, 1};
constexpr Color kZoneSeamInk{0.12f, 0.1f, 0.14f, 1};
constexpr Color kZoneSeamLine{1, 1, 1, 0.7f};
constexpr float kZoneSeam = 0.7f;  // world units wide
constexpr Color kMarker{1.0f, 0.2f, 0.45f, 1};
constexpr Color kSteel{0.3f, 0.32f, 0.38f, 1};
constexpr Color kControlLine{0.12f, 0.06f, 0.05f, 1};
constexpr Color kControlRim{1, 0.98f, 0.94f, 1};
constexpr Color kChipPlate{0.1f, 0.17f, 0.32f, 0.92f};
constexpr Color kTrail{1.0f, 0.72f, 0.25f, 1};
constexpr float kChipTextPoints = 15.0f;
constexpr Color kSpeedLine{1, 1, 1, 0.45f};
constexpr std::array<Color, 6> kConfettiColours{{{0.93f, 0.25f, 0.48f, 1},
                                                 {1.0f, 0.84f, 0.2f, 1},
                                                 {0.3f, 0.82f, 0.9f, 1},
                                                 {0.4f, 0.8f, 0.3f, 1},
                                                 {1.0f, 0.55f, 0.1f, 1},
                                                 {0.6f, 0.4f, 0.9f, 1}}};

// Effects: how long their particles live (the game destroys the effect objects about then).
constexpr double kSparkLife = 1.0;
constexpr double kSmokeLife = 2.5;
constexpr double kConfettiLife = 5.0;
constexpr int kSparks = 16;
constexpr int kPuffs = 10;
constexpr int kConfettiPieces = 40;
constexpr int kSpeedLines = 7;
constexpr int kTrailPuffs = 6;
constexpr int kDustPuffs = 5;
constexpr Color kDust{0.86f, 0.8f, 0.68f, 1};
constexpr Color kHitFlash{1.0f, 0.12f, 0.15f, 1};
// A pickup taken bursts for this long; a hit flashes the car red for this long.
constexpr float kBurstSeconds = 0.45f;
constexpr int kBurstSparkles = 10;
constexpr double kHitFlashSeconds = 0.2;
// A pickup that disappears within this distance of the player's car was taken by it.
constexpr float kTakenWithin = 6.0f;

// A hit bounces the car: two hops, the first this high, over this long.
constexpr float kBounceUnits = 0.45f;
constexpr double kBounceSeconds = 0.4;
// A car set back on its road blinks for this long (the race's own blink); its puff of dust
// lasts the first part of it.
constexpr double kRespawnSeconds = 1.0;
constexpr double kRespawnPuffSeconds = 0.7;
constexpr int kRespawnPuffs = 9;
// A pickup taken flies to the progress strip in this long, and its mark there flares after.
constexpr float kPopSeconds = 0.55f;
constexpr float kPopFlareSeconds = 0.25f;
constexpr float kPopPoints = 26.0f;  // the flying pickup's size as it leaves, in points

// Pickups pulse gently; obstacles never do.
constexpr float kPulseHz = 2.0f;
constexpr float kPulseAmount = 0.08f;

// Labels in the world, in world units of height, and the smallest size still readable (in
// points of the screens).
constexpr float kZoneLabelHeight = 2.0f;
// The prize tiles reach this far down the end platform's face, in world units; the
// multipliers on them this far (their ink).
constexpr float kZoneTileDepth = 3.4f;
constexpr float kZoneLabelDepth = 2.8f;
constexpr float kMinLabelPoints = 16.0f;
constexpr float kShadowPoints = 1.5f;
// Road pieces farther apart than this (plus a piece's length) are not joined: the road broke.
constexpr float kRoadJoinUnits = 3.0f;
// The dashes of the drawer's ceiling and floor, world units from one to the next.
constexpr float kBoundDash = 1.6f;
constexpr float kPi2 = 6.2831853f;

enum class Effect { None, Sparks, Smoke, Confetti };

inline Color Scaled(Color c, float f) {
    return {c.r * f, c.g * f, c.b * f, c.a};
}

inline Color Mix(Color a, Color b, float t) {
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t,
            a.a + (b.a - a.a) * t};
}

inline Color WithAlpha(Color c, float a) {
    c.a = a;
    return c;
}

inline Color Hex(uint32_t rgb) {
    return {static_cast<float>((rgb >> 16) & 0xFF) / 255.0f,
            static_cast<float>((rgb >> 8) & 0xFF) / 255.0f, static_cast<float>(rgb & 0xFF) / 255.0f,
            1};
}

inline float Luma(Color c) {
    return 0.3f * c.r + 0.59f * c.g + 0.11f * c.b;
}

inline bool NightSky(Color top) {
    return Luma(top) < 0.2f;
}
inline bool SunsetSky(Color bottom) {
    return bottom.r > bottom.b + 0.1f;
}

// A stable number in [0, 1) for particle `i` of object `id`.
inline float Hash(uint64_t id, int i, int salt) {
    uint64_t h = id * 0x9E3779B97F4A7C15ull + static_cast<uint64_t>(i) * 0xBF58476D1CE4E5B9ull +
                 static_cast<uint64_t>(salt) * 0x94D049BB133111EBull;
    h ^= h >> 31;
    h *= 0xD6E8FEB86659FD93ull;
    h ^= h >> 32;
    return static_cast<float>(h & 0xFFFFFF) / static_cast<float>(0x1000000);
}

inline float EaseOut(float t) {
    t = std::clamp(t, 0.0f, 1.0f);
    return 1 - (1 - t) * (1 - t) * (1 - t);
}

// Far lanes are drawn behind near ones (the camera looks along +z); within one depth the
// mesh's layer decides, and each layer has room for a few decorations in front of its mesh.
inline int DepthLayer(float z, int layer, int decoration = 0) {
    return -static_cast<int>(std::lround(z * 10.0f)) * 1000 + layer * 8 + decoration;
}

inline bool InFarLane(float z) {
    return pitchline::rules::NearLane(z, pitchline::rules::kOpponentLane);
}
// A slab across both lanes (the start and end platforms) is drawn twice: its near half in the
// player's lane and its far half in the opponent's.
inline bool SpansBothLanes(const GameObject& o) {
    const float z = o.transform().position().z;  // lanes do not move: no pose needed
    return pitchline::rules::OnLaneSplit(z) && std::fabs(o.transform().lossyScale().z) >= 6.0f;
}

// An object's box in the race plane. Objects facing the race axis (forward in the x-y
// plane, as cars and drivers do) are as long as their z scale and turned by their pitch;
// others are their x by y scale, turned by their roll.
struct PlaneBox {
    float cx, cy, w, h, angle;
};

// Where an object is and how it is turned, as the view draws it.
struct Pose {
    Vec3 position;
    Quat rotation;
};

// The poses of the last two game frames and how far the display is between them, while a
// frame is being built for a front end that keeps them.
inline thread_local const app::FramePoses* tPoses = nullptr;
inline thread_local float tBlend = 1.0f;

// The one place where the view reads where an object is: every position and rotation drawn
// comes from here, between the last two game frames when the front end keeps them.
inline Pose PoseOf(const GameObject& o) {
    if (tPoses) {
        const app::Pose p = tPoses->At(o, tBlend);
        return {p.position, p.rotation};
    }
    const Transform& t = o.transform();
    return {t.position(), t.rotation()};
}

// Sets the poses to draw from for as long as it lives.
struct PosesInUse {
    PosesInUse(const app::FramePoses* poses, float blend) {
        tPoses = poses;
        tBlend = blend;
    }
    ~PosesInUse() { tPoses = nullptr; }
    PosesInUse(const PosesInUse&) = delete;
    PosesInUse& operator=(const PosesInUse&) = delete;
};

// An object's box in the race plane, from its pose and its scale.
inline PlaneBox BoxOf(const GameObject& o) {
    const Pose pose = PoseOf(o);
    const Vec3 p = pose.position;
    const Vec3 s = o.transform().lossyScale();
    const Quat q = pose.rotation;
    const Vec3 forward = q.Rotate({0, 0, 1});
    if (std::fabs(forward.z) < 0.5f) {
        return {p.x, p.y, std::fabs(s.z), std::fabs(s.y), std::atan2(forward.y, forward.x)};
    }
    const Vec3 right = q.Rotate({1, 0, 0});
    return {p.x, p.y, std::fabs(s.x), std::fabs(s.y), std::atan2(right.y, right.x)};
}

// Where the far lane draws a world height, lifted by `lift` (the view's: see `ViewCamera`).
inline float FarY(float y, float lift) {
    return kLaneMiddle + (y - kLaneMiddle) * kFarLaneScale + lift;
}
// A box of the far lane as drawn: lifted, smaller.
inline PlaneBox ToFarLane(PlaneBox b, float lift) {
    b.cy = FarY(b.cy, lift);
    b.w *= kFarLaneScale;
    b.h *= kFarLaneScale;
    return b;
}

// A point given in a box's own axes (x along its length, y across), in the world.
inline std::pair<float, float> Along(const PlaneBox& b, float lx, float ly) {
    const float c = std::cos(b.angle), s = std::sin(b.angle);
    return {b.cx + lx * c - ly * s, b.cy + lx * s + ly * c};
}

inline render::WorldShape Shape(float cx, float cy, float w, float h, float angle, Color color,
                                int layer, bool circle = false, float radius = 0) {
    render::WorldShape s;
    s.cx = cx;
    s.cy = cy;
    s.w = w;
    s.h = h;
    s.angle = angle;
    s.color = color;
    s.layer = layer;
    s.circle = circle;
    s.radius = radius;
    return s;
}

// Maps world points to framebuffer pixels the way the renderer does.
struct Projection {
    float cx, cy, pixelsPerUnit, w, h;  // camera centre, scale, framebuffer size
    float farLift = kFarLaneLift;       // how far up the far lane is drawn
    float X(float x) const { return w * 0.5f + (x - cx) * pixelsPerUnit; }
    float Y(float y) const { return h * 0.5f + (y - cy) * pixelsPerUnit; }
    float Left() const { return cx - w * 0.5f / pixelsPerUnit; }
    float Right() const { return cx + w * 0.5f / pixelsPerUnit; }
    float Bottom() const { return cy - h * 0.5f / pixelsPerUnit; }
    float Top() const { return cy + h * 0.5f / pixelsPerUnit; }
    bool Visible(float px, float py, float margin) const {
        return px > -margin && px < w + margin && py > -margin && py < h + margin;
    }
};

inline const Text* FirstText(const GameObject& o) {
    if (auto* t = o.GetComponent<Text>()) {
        return t;
    }
    for (size_t i = 0; i < o.childCount(); ++i) {
        GameObject* c = o.GetChild(i);
        if (c && c->activeSelf()) {
            if (const Text* t = FirstText(*c)) {
                return t;
            }
        }
    }
    return nullptr;
}

inline std::string RootName(const Template* t) {
    return t && !t->objects.empty() ? t->objects[0].name : std::string();
}

// The car an object belongs to (itself or an ancestor with a Car), or nullptr.
inline const GameObject* CarOf(const GameObject& o) {
    for (const GameObject* p = &o; p; p = p->parent()) {
        if (p->GetComponent<pitchline::Car>()) {
            return p;
        }
    }
    return nullptr;
}

// The player's car, when the scene has one.
inline GameObject* PlayerCar(engine::SceneImpl& scene) {
    return scene.FindWithTag("Player");
}

inline float CarLength(const GameObject* car) {
    if (car) {
        if (const GameObject* chassis = car->FindChild("Chassis")) {
            return std::fabs(chassis->transform().lossyScale().z);
        }
    }
    return 2.4f;
}

// A label in the world: the nickname by a car, a zone's multiplier.
struct WorldLabel {
    std::string text;
    float x, y, size;
    Color color;
    bool far;
    bool nickname = false;
    layout::ScreenBox car;  // a nickname's car on screen, with the road under it
    float gapUnits = 0;     // a nickname's car ahead of the player's (behind: less than 0)
};

// A car as the view sees it around its origin: from under the road it rides on to over its
// roof, in world units.
constexpr float kCarBelow = 1.5f, kCarAbove = 0.8f, kCarAround = 0.3f;
// Its wheels reach this far below its origin, its roof this far above.
constexpr float kCarWheels = 0.5f, kCarRoof = 1.0f;
// The UI font's characters are about this wide for their size, on average.
constexpr float kLabelCharWidth = 0.68f;
// Its capital letters are about this tall for their size.
constexpr float kCapPerSize = 0.73f;
constexpr float kLabelGapPoints = 4.0f;

// A box of a car's own (its body, cabin, wheels, flame) as drawn: the car is drawn `scale`
// times larger than it rides, about the point under its wheels, so that it stays on its road
// and holds its collider.
inline PlaneBox OnDrawnCar(const GameObject& car, PlaneBox b, float scale) {
    if (scale == 1.0f) {
        return b;
    }
    const auto [ax, ay] = Along(BoxOf(car), 0, -kCarWheels);
    b.cx = ax + (b.cx - ax) * scale;
    b.cy = ay + (b.cy - ay) * scale;
    b.w *= scale;
    b.h *= scale;
    return b;
}

}  // namespace pl::desktop::view_parts
