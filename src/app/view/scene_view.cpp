#include "app/view/scene_view.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <unordered_set>

#include "app/layout/name_tags.hpp"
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

namespace pl::desktop {
namespace {

// The narrowest view the dancing camera keeps: a window narrower than this shows more height.
constexpr float kMinViewAspect = 16.0f / 9.0f;
constexpr float kDefaultHalfHeight = 9.0f;

// The prize zones of the end platform, from its near end.
constexpr int kPrizeZones = pitchline::rules::kPrizeZoneCount;
constexpr float kPrizeZoneWidth = pitchline::rules::kPrizeZoneWidth;

// The opponent's lane is drawn as a lane behind the player's: lifted, smaller about the middle
// of the race's heights, and blended toward the sky.
constexpr float kLaneMiddle = -1.0f;
constexpr float kFarLaneLift = 9.5f;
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

// Pickups pulse gently; obstacles never do.
constexpr float kPulseHz = 2.0f;
constexpr float kPulseAmount = 0.08f;

// Labels in the world, in world units of height, and the smallest size still readable (in
// points of the screens).
constexpr float kZoneLabelHeight = 2.0f;
// The prize tiles reach this far down the end platform's face, in world units; the
// multipliers on them this far (their ink), and they are repeated along each zone this far
// apart, so that the one of the zone the car is in is always near it.
constexpr float kZoneTileDepth = 3.4f;
constexpr float kZoneLabelDepth = 2.8f;
constexpr int kZoneLabelsPerZone = 5;
constexpr float kMinLabelPoints = 16.0f;
constexpr float kShadowPoints = 1.5f;
// Road pieces farther apart than this (plus a piece's length) are not joined: the road broke.
constexpr float kRoadJoinUnits = 3.0f;
// The dashes of the drawer's ceiling and floor, world units from one to the next.
constexpr float kBoundDash = 1.6f;
constexpr float kPi2 = 6.2831853f;

enum class Effect { None, Sparks, Smoke, Confetti };

Color Scaled(Color c, float f) {
    return {c.r * f, c.g * f, c.b * f, c.a};
}

Color Mix(Color a, Color b, float t) {
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t,
            a.a + (b.a - a.a) * t};
}

Color WithAlpha(Color c, float a) {
    c.a = a;
    return c;
}

Color Hex(uint32_t rgb) {
    return {static_cast<float>((rgb >> 16) & 0xFF) / 255.0f,
            static_cast<float>((rgb >> 8) & 0xFF) / 255.0f, static_cast<float>(rgb & 0xFF) / 255.0f,
            1};
}

float Luma(Color c) {
    return 0.3f * c.r + 0.59f * c.g + 0.11f * c.b;
}

bool NightSky(Color top) {
    return Luma(top) < 0.2f;
}
bool SunsetSky(Color bottom) {
    return bottom.r > bottom.b + 0.1f;
}

// A stable number in [0, 1) for particle `i` of object `id`.
float Hash(uint64_t id, int i, int salt) {
    uint64_t h = id * 0x9E3779B97F4A7C15ull + static_cast<uint64_t>(i) * 0xBF58476D1CE4E5B9ull +
                 static_cast<uint64_t>(salt) * 0x94D049BB133111EBull;
    h ^= h >> 31;
    h *= 0xD6E8FEB86659FD93ull;
    h ^= h >> 32;
    return static_cast<float>(h & 0xFFFFFF) / static_cast<float>(0x1000000);
}

float EaseOut(float t) {
    t = std::clamp(t, 0.0f, 1.0f);
    return 1 - (1 - t) * (1 - t) * (1 - t);
}

// Far lanes are drawn behind near ones (the camera looks along +z); within one depth the
// mesh's layer decides, and each layer has room for a few decorations in front of its mesh.
int DepthLayer(float z, int layer, int decoration = 0) {
    return -static_cast<int>(std::lround(z * 10.0f)) * 1000 + layer * 8 + decoration;
}

bool InFarLane(float z) {
    return pitchline::rules::NearLane(z, pitchline::rules::kOpponentLane);
}
// A slab across both lanes (the start and end platforms) is drawn twice: its near half in the
// player's lane and its far half in the opponent's.
bool SpansBothLanes(const GameObject& o) {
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
thread_local const app::FramePoses* tPoses = nullptr;
thread_local float tBlend = 1.0f;

// The one place where the view reads where an object is: every position and rotation drawn
// comes from here, between the last two game frames when the front end keeps them.
Pose PoseOf(const GameObject& o) {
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
PlaneBox BoxOf(const GameObject& o) {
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

// Where the far lane draws a world height.
float FarY(float y) {
    return kLaneMiddle + (y - kLaneMiddle) * kFarLaneScale + kFarLaneLift;
}
// A box of the far lane as drawn: lifted, smaller.
PlaneBox ToFarLane(PlaneBox b) {
    b.cy = FarY(b.cy);
    b.w *= kFarLaneScale;
    b.h *= kFarLaneScale;
    return b;
}

// A point given in a box's own axes (x along its length, y across), in the world.
std::pair<float, float> Along(const PlaneBox& b, float lx, float ly) {
    const float c = std::cos(b.angle), s = std::sin(b.angle);
    return {b.cx + lx * c - ly * s, b.cy + lx * s + ly * c};
}

render::WorldShape Shape(float cx, float cy, float w, float h, float angle, Color color, int layer,
                         bool circle = false, float radius = 0) {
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

const Text* FirstText(const GameObject& o) {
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

std::string RootName(const Template* t) {
    return t && !t->objects.empty() ? t->objects[0].name : std::string();
}

// The car an object belongs to (itself or an ancestor with a Car), or nullptr.
const GameObject* CarOf(const GameObject& o) {
    for (const GameObject* p = &o; p; p = p->parent()) {
        if (p->GetComponent<pitchline::Car>()) {
            return p;
        }
    }
    return nullptr;
}

// The player's car, when the scene has one.
GameObject* PlayerCar(engine::SceneImpl& scene) {
    return scene.FindWithTag("Player");
}

float CarLength(const GameObject* car) {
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
PlaneBox OnDrawnCar(const GameObject& car, PlaneBox b, float scale) {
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

    void Mesh(GameObject& o, const MeshRenderer& mr) {
        const bool circle = mr.shape == "circle";
        Color color = mr.material ? mr.material->color : (circle ? kTyre : Color{1, 1, 1, 1});
        const float z = PoseOf(o).position.z;
        PlaneBox b = BoxOf(o);
        if (const GameObject* car = CarOf(o)) {
            b = OnDrawnCar(*car, b, carScale_);
        }
        const bool far = InFarLane(z);
        if (far) {
            b = ToFarLane(b);
        }
        const int layer = DepthLayer(z, mr.layer);
        const std::string& name = o.name();
        if (name == "FinishLine" || o.CompareTag("EndTrigger")) {
            Finish(b, color, layer);
            return;
        }
        if (name == "GateBar") {
            return;  // the gate is drawn with its post
        }
        if (SpansBothLanes(o)) {
            // The far half first, behind; then the near half in the player's lane.
            PlaneBox farHalf = ToFarLane(b);
            Slab(farHalf, Haze(color), DepthLayer(5.0f, mr.layer));
            Slab(b, color, layer);
            if (name == "EndPlatform") {
                PrizeZones(o, b, layer);
            }
            return;
        }
        if (far) {
            color = Haze(color);
        }
        if (z >= 10.0f) {
            Scenery(o, b, color, circle, layer);
            return;
        }
        if (name == "RoadPiece" || name == "OpponentRoadPiece") {
            roads_[far ? 1 : 0].push_back({b, layer});
        } else if (name == "Chassis") {
            Chassis(o, b, color, layer, far);
        } else if (name == "Cabin") {
            Cabin(b, color, layer);
        } else if (circle && name.rfind("Wheel", 0) == 0) {
            Wheel(b, far ? Haze(kTyre) : kTyre, layer);
        } else if (o.CompareTag("Obstacle")) {
            const PlaneBox own = BoxOf(o);
            const bool hangs = own.cy + own.h * 0.5f >= pitchline::rules::kDrawerCeiling;
            const bool stands = own.cy - own.h * 0.5f <= pitchline::rules::kDrawerFloor;
            Obstacle(b, color, layer, far, hangs, stands);
        } else if (o.CompareTag("Nitro") || o.CompareTag("Oppo_Nitro")) {
            Pickup(o, b, color, layer, far);
        } else if (name == "NitroEffect") {
            Flame(o, b, layer);
        } else if (name == "SpeedUpEffect") {
            SpeedLines(o, b, layer);
        } else if (name == "GatePost") {
            Gate(b, color, layer);
        } else {
            out_.world.push_back(Shape(b.cx, b.cy, b.w, b.h, b.angle, color, layer, circle,
                                       circle ? 0 : 0.12f * std::min(b.w, b.h)));
        }
    }

    void SetHitFlash(float amount) { hitFlash_ = amount; }
    // Whether an opponent out of view is shown by a chip at the edge (while racing).
    void ShowEdgeChip(bool show) { showChip_ = show; }

    // The opponent out of view: a chip by the edge where it is, under the status strip, with
    // its name and how far ahead or behind it is.
    void EdgeChip(const WorldLabel& l, float pixelsPerPoint, float topStrip) {
        const bool ahead = l.car.x0 >= view_.w;
        const float size = kChipTextPoints * pixelsPerPoint;
        char gap[32];
        std::snprintf(gap, sizeof gap, "%+d m", static_cast<int>(std::lround(l.gapUnits)));
        const std::string text = l.text + "  " + gap;
        const float w = kLabelCharWidth * size * static_cast<float>(text.size()) + size * 1.6f;
        const float h = size * 1.9f;
        const float margin = 8.0f * pixelsPerPoint;
        // Under the status strip, over the lanes, where neither car nor its name is.
        const float y = view_.h - topStrip - h - margin;
        const float x = ahead ? view_.w - w - margin - h * 0.3f : margin + h * 0.3f;
        render::UiRectShape plate;
        plate.x = x;
        plate.y = y;
        plate.w = w;
        plate.h = h;
        plate.color = kChipPlate;
        plate.radius = h * 0.5f;
        plate.layer = 0;
        out_.uiRects.push_back(plate);
        // A pointer on the side where the car is.
        render::UiRectShape tip = plate;
        tip.w = tip.h = h * 0.5f;
        tip.x = ahead ? x + w - tip.w * 0.2f : x - tip.w * 0.8f;
        tip.y = y + h * 0.25f;
        tip.angle = 0.7853982f;
        tip.radius = h * 0.06f;
        out_.uiRects.push_back(tip);
        render::UiText t;
        t.text = text;
        t.x = x + w * 0.5f;
        t.y = y + h * 0.5f;
        t.size = size;
        t.color = {1, 1, 1, 1};
        t.layer = 0;
        out_.texts.push_back(t);
    }

    // A burst where the player's car took a pickup: a ring that widens and fades, and sparkles
    // thrown out of it.
    void PickupBurst(float x, float y, float age) {
        const float left = 1 - age / kBurstSeconds;
        if (left <= 0) {
            return;
        }
        const int layer = DepthLayer(0.0f, 7, 4);
        const float r = 0.8f + 3.2f * EaseOut(age / kBurstSeconds);
        Particle(Shape(x, y, 2 * r, 2 * r, 0, WithAlpha(kGlow, 0.7f * left), layer, true));
        Particle(Shape(x, y, 1.4f * r, 1.4f * r, 0, WithAlpha(kFlameCore, 0.5f * left), layer + 1,
                       true));
        for (int i = 0; i < kBurstSparkles; ++i) {
            const float dir = kPi2 * static_cast<float>(i) / kBurstSparkles + 0.3f;
            const float reach = 0.6f + 5.0f * EaseOut(age / kBurstSeconds);
            Particle(Shape(x + std::cos(dir) * reach, y + std::sin(dir) * reach, 0.5f * left + 0.1f,
                           0.5f * left + 0.1f, dir, WithAlpha(kFlameCore, left), layer + 2, false,
                           0.1f));
        }
    }

    void Particles(GameObject& o, Effect kind, double age, const MeshRenderer* mr) {
        Vec3 c = PoseOf(o).position;
        if (InFarLane(c.z)) {
            c.y = FarY(c.y);
        }
        const float a = static_cast<float>(age);
        const int layer = DepthLayer(std::min(c.z, 0.0f), mr ? mr->layer : 7);
        const Color base = mr && mr->material ? mr->material->color : Color{1, 1, 1, 1};
        switch (kind) {
            case Effect::Sparks:
                // Sparks fly out of the hit and fall, stretched along their flight.
                for (int i = 0; i < kSparks && age < kSparkLife; ++i) {
                    const float dir = kPi2 * (static_cast<float>(i) + Hash(o.id(), i, 1)) /
                                      static_cast<float>(kSparks);
                    const float speed = 8.0f + 7.0f * Hash(o.id(), i, 2);
                    const float reach = 0.3f + speed * a;
                    const float x = c.x + std::cos(dir) * reach;
                    const float y = c.y + std::sin(dir) * reach - 4.0f * a * a;
                    const float left = 1.0f - a / static_cast<float>(kSparkLife);
                    Particle(Shape(x, y, 0.25f + 0.6f * left, 0.16f, dir,
                                   WithAlpha(Mix(kFlameCore, base, a), left), layer, false, 0.08f));
                }
                // A bright flash where the car was hit.
                if (a < 0.15f) {
                    Particle(
                        Shape(c.x, c.y, 3.0f, 3.0f, 0, WithAlpha(kFlameCore, 0.6f), layer, true));
                }
                break;
            case Effect::Smoke:
                // A fireball that turns to smoke as its puffs swell and drift apart.
                for (int i = 0; i < kPuffs && age < kSmokeLife; ++i) {
                    const float dir = kPi2 * Hash(o.id(), i, 3);
                    const float reach =
                        (0.4f + 0.8f * Hash(o.id(), i, 4)) * (1 + 2.5f * std::sqrt(a));
                    const float x = c.x + std::cos(dir) * reach;
                    const float y = c.y + std::sin(dir) * reach + 0.8f * a;
                    const float d = (1.0f + 1.2f * Hash(o.id(), i, 5)) * (1.0f + 0.8f * a);
                    Color col = Mix(kFlame, base, std::min(1.0f, a / 0.5f));
                    col.a = 0.9f * std::pow(1.0f - a / static_cast<float>(kSmokeLife), 0.7f);
                    Particle(Shape(x, y, d, d, 0, col, layer, true));
                }
                break;
            case Effect::Confetti:
                for (int i = 0; i < kConfettiPieces && age < kConfettiLife; ++i) {
                    const float vx = (Hash(o.id(), i, 6) - 0.5f) * 14.0f;
                    const float vy = 6.0f + 8.0f * Hash(o.id(), i, 7);
                    const float drag = (1.0f - std::exp(-1.5f * a)) / 1.5f;
                    const float x =
                        c.x + vx * drag + 0.4f * std::sin(a * 5 + static_cast<float>(i));
                    const float y = c.y + vy * drag - 1.5f * a;
                    const float spin = (Hash(o.id(), i, 8) - 0.5f) * 14.0f * a;
                    Color col = i == 0 ? base : kConfettiColours[i % kConfettiColours.size()];
                    col.a = std::clamp(static_cast<float>(kConfettiLife) - a, 0.0f, 1.0f);
                    Particle(Shape(x, y, 0.45f, 0.25f * std::fabs(std::cos(spin * 2)) + 0.05f, spin,
                                   col, layer, false, 0.04f));
                }
                break;
            case Effect::None:
                break;
        }
    }

    // What of the player's lane the screens must keep clear of, in pixels: the player's car,
    // the end platform's face, and the labels by them as placed.
    struct Mark {
        std::string name;
        float x0, y0, x1, y1;
        float size = 0;  // a label's type, in pixels
    };
    std::vector<Mark> Marks() const {
        std::vector<Mark> marks = marks_;
        for (const WorldLabel& l : labels_) {
            if (l.far || !view_.Visible(l.x, l.y, 0)) {
                continue;
            }
            const float w = kLabelCharWidth * l.size * static_cast<float>(l.text.size());
            const float cap = kCapPerSize * l.size;
            marks.push_back({l.text, l.x - w * 0.5f, l.y - cap * 0.5f, l.x + w * 0.5f,
                             l.y + cap * 0.5f, l.size});
        }
        return marks;
    }

    // The player's car as it is drawn, for the screens to keep clear of.
    void MarkCar(const GameObject& car) {
        const PlaneBox c = OnDrawnCar(car, BoxOf(car), carScale_);
        const float half = CarLength(&car) * 0.5f * carScale_;
        float x0 = 1e9f, y0 = 1e9f, x1 = -1e9f, y1 = -1e9f;
        for (float lx : {-half, half}) {
            for (float ly : {-kCarWheels * carScale_, kCarRoof * carScale_}) {
                auto [x, y] = Along(c, lx, ly);
                x0 = std::min(x0, view_.X(x));
                x1 = std::max(x1, view_.X(x));
                y0 = std::min(y0, view_.Y(y));
                y1 = std::max(y1, view_.Y(y));
            }
        }
        if (view_.Visible(x0, y0, 0) || view_.Visible(x1, y1, 0)) {
            marks_.push_back({"car", std::max(0.0f, x0), std::max(0.0f, y0), std::min(view_.w, x1),
                              std::min(view_.h, y1)});
        }
    }

    void Nickname(GameObject& canvas, float uiScale) {
        const Text* text = FirstText(canvas);
        const GameObject* car = CarOf(canvas);
        if (!text || text->text().empty() || !car) {
            return;
        }
        const PlaneBox c = OnDrawnCar(*car, BoxOf(*car), carScale_);
        const bool far = InFarLane(PoseOf(*car).position.z);
        const float k = (far ? kFarLaneScale : 1.0f) * carScale_;
        // The car's box turned with it, then as drawn in its lane.
        const float half = CarLength(car) * 0.5f + kCarAround;
        float x0 = 1e9f, y0 = 1e9f, x1 = -1e9f, y1 = -1e9f;
        for (float lx : {-half, half}) {
            for (float ly : {-kCarBelow, kCarAbove}) {
                auto [x, y] = Along(c, lx * k, ly * k);
                if (far) {
                    y = FarY(y);
                }
                x0 = std::min(x0, x);
                x1 = std::max(x1, x);
                y0 = std::min(y0, y);
                y1 = std::max(y1, y);
            }
        }
        const float size =
            std::max(kMinLabelPoints, text->fontSize) * uiScale * (far ? kFarLaneScale : 1.0f);
        WorldLabel l{text->text(),
                     view_.X(c.cx),
                     view_.Y(far ? FarY(c.cy) : c.cy),
                     size,
                     far ? Haze(text->color) : text->color,
                     far,
                     true,
                     {}};
        l.car = {view_.X(x0), view_.Y(y0), view_.X(x1), view_.Y(y1)};
        if (const GameObject* player = scene_.FindWithTag("Player"); player && far) {
            l.gapUnits = PoseOf(*car).position.x - PoseOf(*player).position.x;
        }
        labels_.push_back(l);
    }

    // The nicknames by their own cars, clear of the other car and label; then every label.
    void PlaceLabels(float pixelsPerPoint, float topStrip) {
        std::vector<layout::NameTag> tags;
        std::vector<WorldLabel*> named;
        // A car out of view has its label hidden with it.
        const layout::ScreenBox frame{0, 0, view_.w, view_.h};
        for (const WorldLabel& l : labels_) {
            if (l.nickname && l.far && !l.car.Overlaps(frame) && showChip_) {
                EdgeChip(l, pixelsPerPoint, topStrip);
            }
        }
        std::erase_if(labels_,
                      [&](const WorldLabel& l) { return l.nickname && !l.car.Overlaps(frame); });
        for (bool far : {false, true}) {  // the player's first
            for (WorldLabel& l : labels_) {
                if (l.nickname && l.far == far) {
                    const float w = kLabelCharWidth * l.size * static_cast<float>(l.text.size()) +
                                    4 * pixelsPerPoint;
                    tags.push_back({l.car, w, l.size * 1.1f});
                    named.push_back(&l);
                }
            }
        }
        const auto boxes = layout::PlaceNameTags(tags, kLabelGapPoints * pixelsPerPoint,
                                                 {0, 0, view_.w, view_.h - topStrip});
        for (size_t i = 0; i < boxes.size(); ++i) {
            named[i]->x = (boxes[i].x0 + boxes[i].x1) * 0.5f;
            named[i]->y = (boxes[i].y0 + boxes[i].y1) * 0.5f;
        }
        for (const WorldLabel& l : labels_) {
            if (!view_.Visible(l.x, l.y, l.size * 6)) {
                continue;
            }
            render::UiText shadow;
            shadow.text = l.text;
            shadow.x = l.x + kShadowPoints * pixelsPerPoint;
            shadow.y = l.y - kShadowPoints * pixelsPerPoint;
            shadow.size = l.size;
            // Light ink carries a dark shadow, dark ink a light one.
            const bool dark = l.color.r + l.color.g + l.color.b < 1.5f;
            shadow.color = dark ? Color{1, 1, 1, 0.5f} : kLabelShadow;
            shadow.layer = 0;
            render::UiText label = shadow;
            label.x = l.x;
            label.y = l.y;
            label.color = l.color;
            out_.texts.push_back(shadow);
            out_.texts.push_back(label);
        }
    }

    // Far and near hills, drawn with parallax: they move slower than the road as the view
    // moves, and take on more of the sky's colour the farther they are.
    void Hills() {
        for (size_t k = 0; k < kHillLayers.size(); ++k) {
            const HillLayer& hl = kHillLayers[k];
            const Color c =
                k == 0 ? palette_.farHills : Mix(palette_.farHills, palette_.nearHills, 0.55f);
            // The layer's own coordinate: the view's centre moved by the parallax.
            const float shift = view_.cx * (1 - hl.parallax);
            const float left = view_.Left() - shift, right = view_.Right() - shift;
            const int first = static_cast<int>(std::floor(left / hl.spacing)) - 1;
            const int last = static_cast<int>(std::ceil(right / hl.spacing)) + 1;
            for (int i = first; i <= last; ++i) {
                const float hx = (static_cast<float>(i) + Hash(k + 1, i, 11) * 0.6f) * hl.spacing;
                const float hw = hl.spacing * (1.3f + Hash(k + 1, i, 12) * 0.9f);
                const float hh = hl.minH + (hl.maxH - hl.minH) * Hash(k + 1, i, 13);
                out_.world.push_back(Shape(hx + shift, hl.baseY, hw, 2 * hh, 0, c, hl.layer, true));
            }
            // Their feet: a band down to the bottom of the view.
            const float bottom = std::min(view_.Bottom(), hl.baseY) - 1;
            out_.world.push_back(Shape(view_.cx, (hl.baseY + bottom) * 0.5f,
                                       view_.Right() - view_.Left() + 2, hl.baseY - bottom, 0, c,
                                       hl.layer));
        }
    }

    // The meadow between the scenery and the lanes, where a tall view shows the ground below
    // the race: rows that come nearer and darker toward the bottom of the view, each with bushes,
    // stones and flowers moving with more parallax than the row behind.
    void Meadow() {
        const Color ground = palette_.ground;
        constexpr float kTop = -8.4f;  // just under the scenery's ground line
        constexpr int kLayer = -120000;
        const float bottom = view_.Bottom() - 0.5f;
        if (bottom > kTop - 1.0f) {
            return;  // a wide view: the race reaches down to the ground line
        }
        constexpr std::array<float, 3> kShare{0.22f, 0.32f, 0.46f};
        constexpr std::array<float, 3> kParallax{0.55f, 0.72f, 0.88f};
        const Color bush = Scaled(ground, 0.62f);
        const Color stone = Mix(Scaled(ground, 0.8f), {0.62f, 0.62f, 0.64f, 1}, 0.6f);
        const Color flower = Mix(ground, {1, 1, 1, 1}, 0.65f);
        float rowTop = kTop;
        for (size_t k = 0; k < kShare.size(); ++k) {
            const float rowH = (kTop - bottom) * kShare[k];
            const float rowBottom = k + 1 == kShare.size() ? bottom : rowTop - rowH;
            const float depth = static_cast<float>(k + 1);
            const Color row = Scaled(ground, 0.9f - 0.07f * depth);
            const int layer = kLayer + static_cast<int>(k) * 8;
            out_.world.push_back(Shape(view_.cx, (rowTop + rowBottom) * 0.5f,
                                       view_.Right() - view_.Left() + 2, rowTop - rowBottom, 0, row,
                                       layer));
            // A lighter lip where the row meets the one behind it.
            out_.world.push_back(Shape(view_.cx, rowTop - 0.12f, view_.Right() - view_.Left() + 2,
                                       0.24f, 0, Mix(row, {1, 1, 1, 1}, 0.12f), layer + 1));
            const float shift = view_.cx * (1 - kParallax[k]);
            const float spacing = 5.0f + 3.0f * depth;
            const int first = static_cast<int>(std::floor((view_.Left() - shift) / spacing)) - 1;
            const int last = static_cast<int>(std::ceil((view_.Right() - shift) / spacing)) + 1;
            for (int i = first; i <= last; ++i) {
                const float x =
                    (static_cast<float>(i) + Hash(40 + k, i, 31) * 0.8f) * spacing + shift;
                const float y =
                    rowTop - (0.25f + 0.5f * Hash(40 + k, i, 32)) * (rowTop - rowBottom);
                const float size = (0.55f + 0.45f * Hash(40 + k, i, 33)) * (0.7f + 0.45f * depth);
                const float kind = Hash(40 + k, i, 34);
                if (kind < 0.55f) {
                    // A bush: two domes and a lit top.
                    out_.world.push_back(
                        Shape(x, y, size * 2.0f, size * 1.3f, 0, bush, layer + 2, true));
                    out_.world.push_back(Shape(x + size * 0.7f, y - size * 0.15f, size * 1.3f, size,
                                               0, bush, layer + 2, true));
                    out_.world.push_back(Shape(x - size * 0.2f, y + size * 0.25f, size * 0.9f,
                                               size * 0.5f, 0, Mix(bush, {1, 1, 1, 1}, 0.15f),
                                               layer + 3, true));
                } else if (kind < 0.8f) {
                    out_.world.push_back(Shape(x, y, size * 1.3f, size * 0.8f, 0, stone, layer + 2,
                                               false, size * 0.35f));
                    out_.world.push_back(Shape(x - size * 0.15f, y + size * 0.18f, size * 0.7f,
                                               size * 0.25f, 0, Mix(stone, {1, 1, 1, 1}, 0.25f),
                                               layer + 3, false, size * 0.1f));
                } else {
                    for (int f = 0; f < 3; ++f) {
                        out_.world.push_back(Shape(x + size * 0.5f * static_cast<float>(f - 1),
                                                   y + size * 0.15f * static_cast<float>(f % 2),
                                                   size * 0.32f, size * 0.32f, 0, flower, layer + 2,
                                                   true));
                    }
                }
            }
            rowTop = rowBottom;
        }
    }

    // Clouds drifting slowly by day and at sunset, stars at night: far away, over the race's
    // heights, where a tall view has sky to spare.
    void SkyDetail(Color top, float overY, float stripPixels) {
        // Stars all over the night sky (the hills hide the lower ones); clouds over the race.
        const bool night = NightSky(top);
        const float from = std::max(night ? 0.0f : overY, view_.Bottom());
        // Under the status strip, clouds and all.
        const float to = view_.Top() - stripPixels / view_.pixelsPerUnit - 1.5f;
        if (to - from < 3.0f) {
            return;
        }
        constexpr int kLayer = -940000;
        const float parallax = night ? 0.02f : 0.08f;
        const float spacing = night ? 3.0f : 17.0f;
        const float shift = view_.cx * (1 - parallax) + (night ? 0.0f : t_ * 0.4f);
        const int first = static_cast<int>(std::floor((view_.Left() - shift) / spacing)) - 1;
        const int last = static_cast<int>(std::ceil((view_.Right() - shift) / spacing)) + 1;
        const Color cloud =
            SunsetSky(horizon_) ? Color{1.0f, 0.86f, 0.8f, 0.8f} : Color{1, 1, 1, 0.85f};
        for (int i = first; i <= last; ++i) {
            const float x = (static_cast<float>(i) + Hash(60, i, 41) * 0.7f) * spacing + shift;
            const float y = from + 1.5f + (to - from - 3.0f) * Hash(60, i, 42);
            if (night) {
                const float d = 0.12f + 0.16f * Hash(60, i, 43);
                const float twinkle = 0.6f + 0.4f * std::sin(t_ * 2.0f + static_cast<float>(i));
                out_.world.push_back(
                    Shape(x, y, d, d, 0, {1, 1, 0.9f, 0.5f + 0.4f * twinkle}, kLayer, true));
                continue;
            }
            const float w = 4.0f + 4.0f * Hash(60, i, 43);
            out_.world.push_back(Shape(x, y, w, w * 0.32f, 0, cloud, kLayer, false, w * 0.16f));
            out_.world.push_back(
                Shape(x - w * 0.15f, y + w * 0.14f, w * 0.45f, w * 0.38f, 0, cloud, kLayer, true));
            out_.world.push_back(
                Shape(x + w * 0.14f, y + w * 0.1f, w * 0.36f, w * 0.3f, 0, cloud, kLayer, true));
        }
    }

    // The sun by day, a low orange sun at sunset, the moon at night: fixed in the sky.
    void SkyBody(Color top) {
        const float viewH = view_.Top() - view_.Bottom();
        const float viewW = view_.Right() - view_.Left();
        const float r = std::min(viewH, viewW) * 0.09f;
        const float x = view_.Left() + viewW * 0.72f;
        constexpr int kLayer = -950000;
        if (NightSky(top)) {
            const float y = view_.Top() - viewH * 0.2f;
            const Color moon{0.96f, 0.95f, 0.86f, 1};
            out_.world.push_back(
                Shape(x, y, r * 3.2f, r * 3.2f, 0, WithAlpha(moon, 0.12f), kLayer, true));
            out_.world.push_back(Shape(x, y, r * 2, r * 2, 0, moon, kLayer + 1, true));
            out_.world.push_back(Shape(x - r * 0.3f, y + r * 0.25f, r * 0.5f, r * 0.5f, 0,
                                       Scaled(moon, 0.88f), kLayer + 2, true));
            out_.world.push_back(Shape(x + r * 0.35f, y - r * 0.3f, r * 0.32f, r * 0.32f, 0,
                                       Scaled(moon, 0.9f), kLayer + 2, true));
            return;
        }
        const bool sunset = SunsetSky(horizon_);
        const float y = sunset ? view_.Bottom() + viewH * 0.42f : view_.Top() - viewH * 0.22f;
        const Color sun = sunset ? Color{1.0f, 0.62f, 0.3f, 1} : Color{1.0f, 0.93f, 0.55f, 1};
        out_.world.push_back(
            Shape(x, y, r * 3.6f, r * 3.6f, 0, WithAlpha(sun, 0.18f), kLayer, true));
        out_.world.push_back(
            Shape(x, y, r * 2.6f, r * 2.6f, 0, WithAlpha(sun, 0.3f), kLayer + 1, true));
        out_.world.push_back(Shape(x, y, r * 2, r * 2, 0, sun, kLayer + 2, true));
    }

    // An obstacle ahead and out of view gets a marker at the right edge, at its height.
    void Marker(float y, float distance, float range, float pixelsPerPoint,
                std::vector<render::UiRectShape>& rects) {
        const float size = 30.0f * pixelsPerPoint;
        const float py = std::clamp(view_.Y(y), size, view_.h - size * 1.6f);
        const float px = view_.w - size * 0.9f;
        const float near = 1 - std::clamp(distance / range, 0.0f, 1.0f);
        const float grow = 0.8f + 0.3f * near;
        auto add = [&](float w, Color c, float angle) {
            render::UiRectShape r;
            r.x = px - w * 0.5f;
            r.y = py - w * 0.5f;
            r.w = r.h = w;
            r.color = c;
            r.angle = angle;
            r.radius = w * 0.12f;
            r.layer = 0;
            rects.push_back(r);
        };
        add(size * grow * 1.15f, kOutline, 0.7853982f);
        add(size * grow, kMarker, 0.7853982f);
        render::UiText mark;
        mark.text = "!";
        mark.x = px;
        mark.y = py;
        mark.size = size * grow * 0.8f;
        mark.color = {1, 1, 1, 1};
        mark.layer = 0;
        out_.texts.push_back(mark);
    }

    // The road of each lane as one ribbon along its drawer's path: a dark body with a light
    // edge on top where the wheels ride, through the pieces laid so far (each one a collider of
    // the race, drawn only as part of the ribbon), and a bright tip where the player's drawer
    // is laying it. The opponent's is quieter: nearer the sky's colour, with a dim edge.
    void Roads() {
        for (size_t lane = 0; lane < roads_.size(); ++lane) {
            auto& points = roads_[lane];
            std::sort(points.begin(), points.end(),
                      [](const RoadPoint& a, const RoadPoint& b) { return a.b.cx < b.b.cx; });
            const bool far = lane == 1;
            for (size_t i = 0; i < points.size(); ++i) {
                const RoadPoint& p = points[i];
                const Color body =
                    far ? Mix(Haze(palette_.roadBody), horizon_, 0.25f) : palette_.roadBody;
                const Color edge =
                    far ? Mix(palette_.roadEdge, horizon_, 0.55f) : palette_.roadEdge;
                const float h = p.b.h;
                const bool joined =
                    i + 1 < points.size() && points[i + 1].b.cx - p.b.cx < kRoadJoinUnits + p.b.w;
                // Each stretch runs from this piece to the next; the ends reach half a piece out.
                PlaneBox seg = p.b;
                if (joined) {
                    const PlaneBox& q = points[i + 1].b;
                    const float dx = q.cx - p.b.cx, dy = q.cy - p.b.cy;
                    seg = {(p.b.cx + q.cx) * 0.5f, (p.b.cy + q.cy) * 0.5f,
                           std::hypot(dx, dy) + h * 0.1f, h, std::atan2(dy, dx)};
                }
                out_.world.push_back(Shape(seg.cx, seg.cy, seg.w, h, seg.angle, body, p.layer));
                const float edgeH = h * (far ? 0.16f : 0.24f);
                auto [ex, ey] = Along(seg, 0, h * 0.5f - edgeH * 0.5f);
                out_.world.push_back(Shape(ex, ey, seg.w, edgeH, seg.angle, edge, p.layer + 1));
                // Round joints, so that a bend is a curve rather than a step.
                out_.world.push_back(Shape(p.b.cx, p.b.cy, h, h, 0, body, p.layer, true));
                if (!joined && i + 1 == points.size() && !far) {
                    RoadTip(p.b, p.layer);
                }
            }
        }
    }

    // The heights the player's drawer cannot pass, shown faintly across the view: its ceiling
    // and its floor, as dashed lines behind the lane.
    void DrawerBounds() {
        const float left = view_.Left(), right = view_.Right();
        const Color line = WithAlpha(Mix(horizon_, {1, 1, 1, 1}, 0.5f), 0.35f);
        const int layer = DepthLayer(1.0f, 0);
        for (float y : {pitchline::rules::kDrawerCeiling, pitchline::rules::kDrawerFloor}) {
            const float first = std::floor(left / kBoundDash) * kBoundDash;
            for (float x = first; x < right + kBoundDash; x += kBoundDash) {
                out_.world.push_back(
                    Shape(x, y, kBoundDash * 0.6f, 0.12f, 0, line, layer, false, 0.06f));
            }
        }
    }

  private:
    Color Haze(Color c) const { return WithAlpha(Mix(c, horizon_, kFarLaneHaze), c.a); }

    void Particle(const render::WorldShape& s) {
        if (particles_ < SceneView::kMaxParticles) {
            out_.world.push_back(s);
            ++particles_;
        }
    }

    // Where the road is being laid: a bright tip that flickers a little on its top edge.
    void RoadTip(const PlaneBox& b, int layer) {
        const float flicker = 0.85f + 0.15f * std::sin(t_ * 23.0f);
        auto [x, y] = Along(b, b.w * 0.5f, b.h * 0.3f);
        const float d = b.h * 1.6f * flicker;
        out_.world.push_back(
            Shape(x, y, d * 2.2f, d * 2.2f, 0, WithAlpha(kFlameCore, 0.3f), layer + 2, true));
        out_.world.push_back(Shape(x, y, d, d, 0, kFlameCore, layer + 3, true));
        out_.world.push_back(Shape(x, y, d * 0.5f, d * 0.5f, 0, {1, 1, 1, 1}, layer + 4, true));
    }

    void Slab(const PlaneBox& b, Color color, int layer) {
        out_.world.push_back(Shape(b.cx, b.cy, b.w, b.h, b.angle, color, layer, false, 0.3f));
        auto [x, y] = Along(b, 0, b.h * 0.5f - 0.1f);
        out_.world.push_back(
            Shape(x, y, b.w, 0.2f, b.angle, Mix(color, {1, 1, 1, 1}, 0.35f), layer + 1));
    }

    void Chassis(GameObject& o, const PlaneBox& b, Color color, int layer, bool far) {
        const GameObject* car = CarOf(o);
        const bool player = car && car->CompareTag("Player");
        if (!player) {
            color = far ? Haze(kOpponentPaint) : kOpponentPaint;
        }
        if (player && hitFlash_ > 0) {
            color = Mix(color, kHitFlash, 0.7f * hitFlash_);  // a short red flash after a hit
        }
        // A soft shadow on the road under the car.
        auto [sx, sy] = Along(b, 0, -b.h * 0.5f - 0.45f);
        out_.world.push_back(Shape(sx, sy, b.w * 1.05f, 0.35f, b.angle, kShadow, layer - 6, true));
        const float edge = player ? 0.09f : 0.06f;
        if (player) {
            // A dark line round the light outline: the car reads on light and dark alike.
            const float rim = edge + 0.06f;
            out_.world.push_back(Shape(b.cx, b.cy, b.w + 2 * rim, b.h + 2 * rim, b.angle,
                                       kPlayerRim, layer - 2, false, b.h * 0.4f + rim));
        }
        out_.world.push_back(Shape(b.cx, b.cy, b.w + 2 * edge, b.h + 2 * edge, b.angle,
                                   player ? kLightOutline : Scaled(color, 0.6f), layer - 1, false,
                                   b.h * 0.4f + edge));
        out_.world.push_back(Shape(b.cx, b.cy, b.w, b.h, b.angle, color, layer, false, b.h * 0.4f));
        // A lighter band along the top: light from above.
        auto [tx, ty] = Along(b, 0, b.h * 0.28f);
        out_.world.push_back(Shape(tx, ty, b.w * 0.86f, b.h * 0.16f, b.angle,
                                   Mix(color, {1, 1, 1, 1}, 0.3f), layer + 1, false, b.h * 0.1f));
        auto [hx, hy] = Along(b, 0.46f * b.w, 0.1f * b.h);
        out_.world.push_back(Shape(hx, hy, 0.1f * b.w, 0.3f * b.h, b.angle,
                                   far ? Haze(kHeadlight) : kHeadlight, layer + 2, false, 0.05f));
        if (!far) {
            // The headlight's beam.
            auto [gx, gy] = Along(b, 0.62f * b.w, 0.1f * b.h);
            out_.world.push_back(Shape(gx, gy, 0.5f * b.w, 0.5f * b.h, b.angle,
                                       WithAlpha(kHeadlight, 0.22f), layer + 2, true));
        }
        if (player && !far) {
            Dust(o, b, layer);
        }
        auto [rx, ry] = Along(b, -0.47f * b.w, 0.12f * b.h);
        out_.world.push_back(Shape(rx, ry, 0.06f * b.w, 0.28f * b.h, b.angle,
                                   far ? Haze(kTaillight) : kTaillight, layer + 2, false, 0.04f));
    }

    // Dust kicked up behind the rear wheel while the car moves: puffs that swell and fade.
    void Dust(GameObject& o, const PlaneBox& b, int layer) {
        const GameObject* car = CarOf(o);
        const Rigidbody* body = car ? car->rigidbody() : nullptr;
        const float speed = body ? std::fabs(body->velocity().x) : 0.0f;
        if (speed < 2.0f) {
            return;
        }
        for (int i = 0; i < kDustPuffs; ++i) {
            const float phase = std::fmod(t_ * 2.2f + static_cast<float>(i) / kDustPuffs, 1.0f);
            auto [x, y] = Along(b, -0.5f * b.w - phase * 2.2f, -b.h * 0.6f + phase * 0.7f);
            const float d = 0.3f + phase * 0.8f;
            Particle(Shape(x, y, d, d, 0, WithAlpha(kDust, 0.45f * (1 - phase)), layer - 5, true));
        }
    }

    // The cabin: a window with a highlight across it.
    void Cabin(const PlaneBox& b, Color color, int layer) {
        Color glass = color;
        glass.a = 1;
        out_.world.push_back(Shape(b.cx, b.cy, b.w, b.h, b.angle, Scaled(glass, 0.55f), layer - 1,
                                   false, b.h * 0.45f));
        out_.world.push_back(Shape(b.cx, b.cy - b.h * 0.05f, b.w * 0.86f, b.h * 0.72f, b.angle,
                                   glass, layer, false, b.h * 0.35f));
        auto [x, y] = Along(b, b.w * 0.12f, b.h * 0.05f);
        out_.world.push_back(Shape(x, y, b.w * 0.12f, b.h * 0.6f, b.angle + 0.5f, {1, 1, 1, 0.55f},
                                   layer + 1, false, 0.03f));
    }

    // A tyre with a rim, a hub and spokes that turn with the wheel, so that its spin shows.
    void Wheel(const PlaneBox& b, Color tyre, int layer) {
        const float d = std::min(b.w, b.h);
        out_.world.push_back(Shape(b.cx, b.cy, d, d, 0, tyre, layer, true));
        out_.world.push_back(Shape(b.cx, b.cy, d * 0.62f, d * 0.62f, 0, kRim, layer + 1, true));
        for (float turn : {0.0f, kPi2 / 6, kPi2 / 3}) {
            out_.world.push_back(
                Shape(b.cx, b.cy, d * 0.56f, d * 0.1f, b.angle + turn, kSpoke, layer + 2));
        }
        out_.world.push_back(Shape(b.cx, b.cy, d * 0.2f, d * 0.2f, 0, kSpoke, layer + 3, true));
    }

    // An obstacle reads as danger: a hot block with dark hazard bands and a dark outline. One
    // that reaches over the drawer's ceiling hangs from a girder out of the top of the view;
    // one that reaches under its floor stands on a plinth from the ground: neither can be
    // passed on that side.
    void Obstacle(const PlaneBox& b, Color color, int layer, bool far, bool hangs, bool stands) {
        const float edge = 0.14f, rim = 0.1f;
        const Color dark = far ? Haze(kHazard) : kHazard;
        const Color steel = far ? Haze(kSteel) : kSteel;
        if (hangs) {
            const float from = b.cy + b.h * 0.5f;
            const float to = std::max(view_.Top(), from) + 1.0f;
            const float gw = std::max(0.5f, b.w * 0.45f);
            out_.world.push_back(
                Shape(b.cx, (from + to) * 0.5f, gw, to - from, 0, steel, layer - 3));
            // The girder's cross braces, and a bracket where it holds the block.
            for (float y = from + 0.6f; y < to; y += 1.2f) {
                out_.world.push_back(Shape(b.cx, y, gw * 1.3f, 0.14f, 0.6f,
                                           Mix(steel, {1, 1, 1, 1}, 0.25f), layer - 3));
            }
            out_.world.push_back(
                Shape(b.cx, from + 0.1f, b.w * 0.9f, 0.45f, 0, steel, layer + 2, false, 0.1f));
        }
        if (stands) {
            const float from = b.cy - b.h * 0.5f;
            const float to = std::min(view_.Bottom(), from) - 1.0f;
            out_.world.push_back(Shape(b.cx, (from + to) * 0.5f, b.w * 0.7f, from - to, 0,
                                       Scaled(steel, 1.3f), layer - 3));
            out_.world.push_back(Shape(b.cx, from - 0.25f, b.w * 1.6f, 0.7f, 0, Scaled(steel, 1.5f),
                                       layer + 2, false, 0.2f));
        }
        out_.world.push_back(Shape(b.cx, b.cy, b.w + 2 * (edge + rim), b.h + 2 * (edge + rim),
                                   b.angle, far ? Haze(kDangerRim) : kDangerRim, layer - 2, false,
                                   0.3f + rim));
        out_.world.push_back(Shape(b.cx, b.cy, b.w + 2 * edge, b.h + 2 * edge, b.angle, dark,
                                   layer - 1, false, 0.3f));
        out_.world.push_back(Shape(b.cx, b.cy, b.w, b.h, b.angle, color, layer, false, 0.22f));
        const float band = 1.1f;
        const int bands = static_cast<int>(b.h / band);
        for (int i = 0; i < bands; i += 2) {
            const float ly = -b.h * 0.5f + band * (static_cast<float>(i) + 0.5f) +
                             (b.h - band * static_cast<float>(bands)) * 0.5f;
            auto [x, y] = Along(b, 0, ly);
            out_.world.push_back(Shape(x, y, b.w * 0.72f, band * 0.5f, b.angle + 0.35f, dark,
                                       layer + 1, false, 0.08f));
        }
    }

    // A pickup glows and pulses gently.
    void Pickup(GameObject& o, PlaneBox b, Color color, int layer, bool far) {
        const float pulse =
            1 + kPulseAmount * std::sin(kPi2 * kPulseHz * t_ + static_cast<float>(o.id() % 7));
        b.w *= pulse;
        b.h *= pulse;
        out_.world.push_back(
            Shape(b.cx, b.cy, b.w * 2.0f, b.h * 2.0f, 0,
                  WithAlpha(far ? Haze(kGlow) : kGlow, far ? 0.5f * palette_.glow : palette_.glow),
                  layer - 2, true));
        out_.world.push_back(Shape(b.cx, b.cy, b.w * 1.15f, b.h * 1.15f, b.angle,
                                   far ? Haze(kOutline) : kOutline, layer - 1, false, b.w * 0.3f));
        out_.world.push_back(
            Shape(b.cx, b.cy, b.w * 0.8f, b.h, b.angle, color, layer, false, b.w * 0.25f));
        // A lightning mark: two slanted strokes.
        const Color mark = far ? Haze({1, 1, 1, 1}) : Color{1, 1, 1, 0.95f};
        out_.world.push_back(Shape(b.cx - b.w * 0.05f, b.cy + b.h * 0.15f, b.w * 0.14f, b.h * 0.42f,
                                   0.5f, mark, layer + 1));
        out_.world.push_back(Shape(b.cx + b.w * 0.05f, b.cy - b.h * 0.15f, b.w * 0.14f, b.h * 0.42f,
                                   0.5f, mark, layer + 1));
    }

    // The boost's flame flickers while it lasts.
    void Flame(GameObject& o, PlaneBox b, int layer) {
        const float flicker = 0.8f + 0.3f * std::sin(t_ * 37.0f + static_cast<float>(o.id()));
        const float shift = b.w * (1 - flicker) * 0.5f;
        std::tie(b.cx, b.cy) = Along(b, shift, 0);
        b.w *= flicker * 1.4f;
        out_.world.push_back(
            Shape(b.cx, b.cy, b.w, b.h * 1.3f, b.angle, WithAlpha(kFlame, 0.85f), layer, true));
        auto [x, y] = Along(b, b.w * 0.15f, 0);
        out_.world.push_back(
            Shape(x, y, b.w * 0.55f, b.h * 0.7f, b.angle, kFlameCore, layer + 1, true));
    }

    // Speed lines stream past the car while the boost lasts.
    void SpeedLines(GameObject& o, const PlaneBox& b, int layer) {
        // A glowing trail behind the car, fading away from it.
        if (const GameObject* car = CarOf(o)) {
            const PlaneBox c = OnDrawnCar(*car, BoxOf(*car), carScale_);
            const float half = CarLength(car) * 0.5f * carScale_;
            for (int k = 0; k < kTrailPuffs; ++k) {
                const float f = static_cast<float>(k) / kTrailPuffs;
                const float wobble = 0.1f * std::sin(t_ * 31.0f + static_cast<float>(k));
                auto [x, y] = Along(c, -half - carScale_ * (0.4f + 1.3f * static_cast<float>(k)),
                                    carScale_ * (0.15f + wobble));
                const float d = carScale_ * (0.7f - 0.45f * f);
                Particle(Shape(x, y, d * 2.6f, d, c.angle, WithAlpha(kTrail, 0.55f * (1 - f)),
                               layer - 8, true));
            }
        }
        for (int i = 0; i < kSpeedLines; ++i) {
            const float phase = std::fmod(t_ * 2.5f + Hash(o.id(), i, 21), 1.0f);
            const float lx = -phase * 14.0f + 4.0f;
            const float ly = (Hash(o.id(), i, 22) - 0.5f) * 4.0f + 0.8f;
            auto [x, y] = Along(b, lx, ly);
            Particle(Shape(x, y, 3.0f + 2.0f * Hash(o.id(), i, 23), 0.07f, b.angle,
                           WithAlpha(kSpeedLine, 0.5f * (1 - phase)), layer + 2, false, 0.03f));
        }
    }

    // The start gate: a post with a chequered banner, in each lane.
    void Gate(const PlaneBox& b, Color color, int layer) {
        for (bool far : {false, true}) {
            PlaneBox p = far ? ToFarLane(b) : b;
            const int l = far ? DepthLayer(5.0f, 4) : layer;
            const float h = p.h * 2.2f;
            const float bottom = p.cy - p.h * 0.5f;
            out_.world.push_back(Shape(p.cx, bottom + h * 0.5f, p.w, h, 0,
                                       far ? Haze(color) : color, l, false, p.w * 0.3f));
            const float sq = 0.4f * (far ? kFarLaneScale : 1.0f);
            for (int row = 0; row < 2; ++row) {
                for (int col = 0; col < 6; ++col) {
                    const Color c = (row + col) % 2 ? kChecker : Color{0.98f, 0.98f, 0.98f, 1};
                    out_.world.push_back(
                        Shape(p.cx + p.w * 0.5f + sq * (static_cast<float>(col) + 0.5f),
                              bottom + h - sq * (static_cast<float>(row) + 0.5f), sq, sq, 0,
                              far ? Haze(c) : c, l + 1));
                }
            }
        }
    }

    // Scenery pieces: the ground, near hills, and trees whose foliage is darker than the
    // hills behind them, with a light side.
    void Scenery(GameObject& o, const PlaneBox& b, Color color, bool circle, int layer) {
        const std::string& name = o.name();
        if (name == "Tree") {
            const Color leaves = palette_.foliage;
            out_.world.push_back(Shape(b.cx, b.cy, b.w, b.h, 0, leaves, layer, true));
            out_.world.push_back(Shape(b.cx - b.w * 0.3f, b.cy - b.h * 0.15f, b.w * 0.7f,
                                       b.h * 0.7f, 0, leaves, layer, true));
            out_.world.push_back(Shape(b.cx + b.w * 0.12f, b.cy + b.h * 0.16f, b.w * 0.5f,
                                       b.h * 0.45f, 0, Mix(leaves, {1, 1, 1, 1}, 0.18f), layer + 1,
                                       true));
            return;
        }
        if (name.rfind("Hill", 0) == 0) {
            out_.world.push_back(
                Shape(b.cx, b.cy, b.w, b.h, b.angle, palette_.nearHills, layer, true));
            return;
        }
        if (name == "Ground") {
            out_.world.push_back(Shape(b.cx, b.cy, b.w, b.h, b.angle, palette_.ground, layer));
            out_.world.push_back(Shape(b.cx, b.cy + b.h * 0.5f - 0.3f, b.w, 0.6f, b.angle,
                                       Mix(palette_.ground, {1, 1, 1, 1}, 0.15f), layer + 1));
            return;
        }
        if (name == "Trunk") {
            color = palette_.trunk;
        }
        out_.world.push_back(Shape(b.cx, b.cy, b.w, b.h, b.angle, color, layer, circle));
    }

    // The finish line as a chequered strip of two columns, over the part of it in view.
    void Finish(const PlaneBox& b, Color light, int layer) {
        const float square = b.w * 0.5f;
        if (!(square > 0)) {
            return;
        }
        const float bottom = std::max(b.cy - b.h * 0.5f, view_.Bottom() - square);
        const float top = std::min(b.cy + b.h * 0.5f, view_.Top() + square);
        // Rows keep their place on the line as the view moves along it.
        const float first = b.cy - b.h * 0.5f;
        for (int row = static_cast<int>(std::floor((bottom - first) / square));
             first + square * static_cast<float>(row) < top; ++row) {
            const float y = first + square * (static_cast<float>(row) + 0.5f);
            for (int col = 0; col < 2; ++col) {
                const float x = b.cx + (static_cast<float>(col) - 0.5f) * square;
                const Color c = (row + col) % 2 == 0 ? light : kChecker;
                out_.world.push_back(Shape(x, y, square, square, 0, c, layer));
            }
        }
    }

    // The ten prize zones as big tiles along the player's half of the end platform, from cool
    // to gold, parted by dark seams, each with its multiplier in bold on its face, repeated
    // along it; once the car rests, its zone is lit and glows and the others dim.
    void PrizeZones(GameObject& platform, const PlaneBox& b, int layer) {
        float start = b.cx - 0.5f * platform.transform().localScale().x;
        int lit = 0;
        if (auto* score = scene_.Find<pitchline::Score>()) {
            start = score->prizeZonesStart();
            lit = score->prizeMultiplier;
        }
        const bool anyLit = lit >= 1 && lit <= kPrizeZones;
        const float top = b.cy + 0.5f * b.h;
        const float depth = kZoneTileDepth;
        const float labelPixels =
            std::max(kMinLabelPoints * view_.h / 720.0f, kZoneLabelHeight * view_.pixelsPerUnit);
        for (int i = 0; i < kPrizeZones; ++i) {
            const float x0 = start + kPrizeZoneWidth * static_cast<float>(i);
            if (x0 > view_.Right() + 1 || x0 + kPrizeZoneWidth < view_.Left() - 1) {
                continue;
            }
            const float mid = x0 + kPrizeZoneWidth * 0.5f;
            const bool on = lit == i + 1;
            Color c = Mix(kLowZone, kHighZone, static_cast<float>(i) / (kPrizeZones - 1));
            if (on) {
                // The lit tile turns gold and glows, breathing slowly.
                const float breath = 0.5f + 0.5f * std::sin(t_ * 5);
                out_.world.push_back(
                    Shape(mid, top - depth * 0.5f, kPrizeZoneWidth + 1.4f, depth + 1.4f, 0,
                          WithAlpha(kLitZone, 0.45f + 0.25f * breath), layer + 1, false, 1.0f));
                c = Mix(kLitGold, kLitZone, 0.25f * breath);
            } else {
                c = Scaled(c, anyLit ? 0.62f : 0.78f);
            }
            // The tile: a dark rim, its face, and a light lip on top where the car rolls.
            out_.world.push_back(Shape(mid, top - depth * 0.5f, kPrizeZoneWidth - 0.3f, depth, 0,
                                       Scaled(c, 0.6f), layer + 2, false, 0.5f));
            out_.world.push_back(Shape(mid, top - depth * 0.5f - 0.1f, kPrizeZoneWidth - 0.8f,
                                       depth - 0.5f, 0, c, layer + 3, false, 0.4f));
            out_.world.push_back(Shape(mid, top - 0.2f, kPrizeZoneWidth - 0.8f, 0.3f, 0,
                                       Mix(c, {1, 1, 1, 1}, 0.45f), layer + 4, false, 0.12f));
            // The seams at both ends: a dark post standing a little proud of the top, with a
            // light line down it.
            for (float edge : {x0, x0 + kPrizeZoneWidth}) {
                out_.world.push_back(Shape(edge, top - depth * 0.5f + 0.2f, kZoneSeam, depth + 0.4f,
                                           0, kZoneSeamInk, layer + 5, false, 0.15f));
                out_.world.push_back(Shape(edge, top - depth * 0.5f + 0.2f, kZoneSeam * 0.25f,
                                           depth, 0, kZoneSeamLine, layer + 6));
            }
            // The multiplier on the tile's face, repeated along it so that the zone's own is
            // always near the car and a seam is seen with a zone's number on either side.
            const float spacing = kPrizeZoneWidth / kZoneLabelsPerZone;
            for (int k = 0; k < kZoneLabelsPerZone; ++k) {
                const float lx = x0 + spacing * (static_cast<float>(k) + 0.5f);
                const float px = view_.X(lx), py = view_.Y(top - depth * 0.5f - 0.1f);
                if (view_.Visible(px, py, labelPixels * 3)) {
                    std::string label = "x";  // in two steps: g++ 12 at -O3 warns on "x" + string
                    label += std::to_string(i + 1);
                    labels_.push_back({label,
                                       px,
                                       py,
                                       labelPixels,
                                       on ? kLitZoneInk : kZoneLabel,
                                       false,
                                       false,
                                       {}});
                }
            }
        }
        // The face of the platform in view, for the screens to keep clear of.
        const float x0 = std::max(0.0f, view_.X(start));
        const float x1 = std::min(view_.w, view_.X(start + kPrizeZoneWidth * kPrizeZones));
        const float y0 = std::max(0.0f, view_.Y(top - depth)), y1 = std::min(view_.h, view_.Y(top));
        if (x1 > x0 && y1 > y0) {
            marks_.push_back({"EndPlatform", x0, y0, x1, y1});
        }
    }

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
    float carScale_ = 1;
    bool showChip_ = false;
    struct RoadPoint {
        PlaneBox b;
        int layer;
    };
    std::array<std::vector<RoadPoint>, 2> roads_;  // the player's lane, the opponent's
};

}  // namespace

Vec3 DrawnCarPart(const GameObject& part, float carScale) {
    PlaneBox b = BoxOf(part);
    if (const GameObject* car = CarOf(part)) {
        b = OnDrawnCar(*car, b, carScale);
    }
    return {b.cx, b.cy, part.transform().position().z};
}

// ---- The themes ----------------------------------------------------------------------------

// The game's three themes, by the name of their scenery's material.
struct NamedTheme {
    const char* scenery;
    uint32_t farHills, nearHills, ground, foliage, trunk, roadBody, roadEdge;
    float glow;
};
constexpr NamedTheme kNamedThemes[] = {
    // A clear day: blue hills far off, green ones near, dark leafy trees, a slate road.
    {"Meadow", 0x9ccfc4, 0x74c26a, 0x4fae4a, 0x23692c, 0x6b4a38, 0x3a4150, 0xf6eed2, 0.55f},
    // A sunset: rose hills far off, warm dunes near, dark olive trees, a plum road.
    {"Dunes", 0xd39486, 0xc47a52, 0xb86a40, 0x4b4a24, 0x4a2e22, 0x3b2b3e, 0xffe0b0, 0.5f},
    // A night: indigo hills, blue-grey rock, near-black trees, a road with a pale rim.
    {"Moonrock", 0x383c70, 0x4a4f82, 0x565c8c, 0x1a1d3a, 0x2c2434, 0x1f2236, 0xc8d2ff, 0.4f},
};

ThemePalette PaletteFor(const Material* scenery, Color skyTop, Color skyBottom) {
    ThemePalette p;
    p.skyTop = skyTop;
    p.skyBottom = skyBottom;
    const std::string name = scenery ? scenery->name : std::string();
    for (const NamedTheme& t : kNamedThemes) {
        if (name == t.scenery) {
            p.farHills = Hex(t.farHills);
            p.nearHills = Hex(t.nearHills);
            p.ground = Hex(t.ground);
            p.foliage = Hex(t.foliage);
            p.trunk = Hex(t.trunk);
            p.roadBody = Hex(t.roadBody);
            p.roadEdge = Hex(t.roadEdge);
            p.glow = t.glow;
            return p;
        }
    }
    // Any other scenery: colours derived from its own.
    const Color g = scenery ? scenery->color : Hex(0x4caf50);
    p.farHills = Mix(g, skyBottom, 0.62f);
    p.nearHills = Mix(g, skyBottom, 0.12f);
    p.ground = Scaled(g, 0.85f);
    p.foliage = Scaled(g, 0.55f);
    p.trunk = Hex(0x6d4c41);
    p.roadBody = Hex(0x424242);
    p.roadEdge = Hex(0xede6c7);
    return p;
}

ThemePalette ScenePalette(engine::SceneImpl& scene) {
    render::DrawList defaults;
    Color top = defaults.skyTop, bottom = defaults.skyBottom;
    if (auto* sky = scene.Find<SkyBackground>()) {
        const auto& keys = sky->colorKeys();
        const bool inOrder = keys[0].time <= keys[1].time;
        top = (inOrder ? keys[0] : keys[1]).color;
        bottom = (inOrder ? keys[1] : keys[0]).color;
    }
    // The scenery's material: the pieces of ground share it.
    const Material* scenery = nullptr;
    if (GameObject* ground = scene.Find("Ground"); ground && !ground->destroyed()) {
        if (auto* mr = ground->GetComponent<MeshRenderer>()) {
            scenery = mr->material;
        }
    }
    return PaletteFor(scenery, top, bottom);
}

// ---- The camera ----------------------------------------------------------------------------

layout::Framing RaceFraming(engine::SceneImpl& scene, const UiLayout& ui) {
    layout::FramingInput in;
    in.widthPoints = ui.safeW() / ui.pixelRatio();
    in.heightPoints = ui.safeH() / ui.pixelRatio();
    in.topStripPoints = kStatusStripPoints * ui.scale() / ui.pixelRatio();
    in.carLength = CarLength(PlayerCar(scene));
    in.lowestY = kLowestY;
    in.highestY = kHighestY;
    float base = 0;
    if (auto* player = scene.Find<pitchline::PlayerController>()) {
        base = player->movementSpeed;
    }
    if (GameObject* car = PlayerCar(scene)) {
        if (auto* c = car->GetComponent<pitchline::Car>(); c && c->initialMovementSpeed() > 0) {
            base = c->initialMovementSpeed();
        }
    }
    float boost = 0;
    for (GameObject* o : scene.FindAllWithTag("Nitro")) {
        if (auto* n = o->GetComponent<pitchline::Nitro>()) {
            boost = std::max(boost, n->nitroSpeed);
        }
    }
    if (base > 0) {
        in.baseSpeed = base;
        in.boostedSpeed = base + boost;
    }
    return layout::FrameRace(in);
}

namespace {

// Where a finished car comes to rest on screen, in framebuffer pixels: its rear from the left,
// the end platform's top from the bottom.
struct RestPlace {
    float rear = 0, platformTop = 0;
};

// The multiplier and CLAIM appear in the middle when the car comes to rest, and the won panel
// forms around them. Where the screen is wide enough the car rests beside them, in the middle
// of the room left of the panel; elsewhere (portrait) under them. Either way the platform's
// top, and the multipliers on its face, stay below them.
RestPlace RestPlaceFor(engine::SceneImpl& scene, const UiLayout& ui, float h, float pixelsPerUnit,
                       float carLength, float carHeight) {
    float left = ui.safeX() + ui.safeW() * 0.5f, bottom = ui.safeY() + ui.safeH() * 0.5f;
    if (auto* manager = scene.Find<pitchline::UIManager>()) {
        const GameObject* multiplier =
            manager->rewardMultiplierText ? &manager->rewardMultiplierText->gameObject() : nullptr;
        const std::array<const GameObject*, 3> shown{manager->wonScreen, manager->claimBtn,
                                                     multiplier};
        for (const GameObject* o : shown) {
            UiElement place;
            if (o && ui.PlaceOf(*o, place)) {
                left = std::min(left, place.x);
                if (o != manager->wonScreen) {
                    bottom = std::min(bottom, place.y);
                }
            }
        }
    }
    const float margin = kRestMarginPoints * ui.scale();
    const float carPixels = carLength * pixelsPerUnit;
    // The platform's face shows its multipliers whole: their ink reaches this far down.
    const float lowest = kZoneLabelDepth * pixelsPerUnit + margin;
    RestPlace rest;
    if (left - ui.safeX() >= carPixels + 2 * margin) {
        rest.rear = (ui.safeX() + left - carPixels) * 0.5f;
        rest.platformTop = std::min(bottom - margin, kFinishedHeightLandscape * h);
    } else {
        rest.rear = ui.safeX() + kFinishedRearPortrait * ui.safeW();
        rest.platformTop =
            std::min(bottom - margin - carHeight * pixelsPerUnit, kFinishedHeightPortrait * h);
    }
    rest.platformTop = std::max(rest.platformTop, ui.safeY() + lowest);
    return rest;
}

}  // namespace

ViewCamera SceneCamera(engine::SceneImpl& scene, const UiLayout& ui, int width, int height,
                       float settle, float lead) {
    ViewCamera view;
    VirtualCamera* cam = engine::ActiveCamera(scene);
    GameObject* car = PlayerCar(scene);
    const float w = static_cast<float>(std::max(width, 1));
    const float h = static_cast<float>(std::max(height, 1));
    if (cam && cam->gameObject().name() == "CM_Dancing") {
        view.carScale = RaceFraming(scene, ui).carDrawScale;
        const Vec3 base =
            cam->follow ? PoseOf(*cam->follow).position : PoseOf(cam->gameObject()).position;
        view.x = base.x + cam->offset.x;
        view.y = base.y + cam->offset.y;
        view.halfHeight = cam->size > 0 ? cam->size : kDefaultHalfHeight;
        if (w / h < kMinViewAspect) {
            view.halfHeight *= kMinViewAspect / (w / h);
        }
        return view;
    }
    const layout::Framing f = RaceFraming(scene, ui);
    view.carScale = f.carDrawScale;
    const float pixelsPerUnit = f.pointsPerUnit * ui.pixelRatio();
    view.halfHeight = h * 0.5f / pixelsPerUnit;
    view.edgeMarkers = f.edgeMarkers;
    float carX = 0, carY = f.centreY;
    if (car) {
        carX = PoseOf(*car).position.x;
        carY = PoseOf(*car).position.y;
    } else if (cam) {
        const Vec3 base =
            cam->follow ? PoseOf(*cam->follow).position : PoseOf(cam->gameObject()).position;
        carX = base.x;
    }
    // During the race the car's middle sits at the framing's share of the safe width; once it
    // has finished the view eases to where the car comes to rest (in pixels from the left and
    // the bottom), clear of the reward's labels and controls.
    const float drawnLength = CarLength(car) * view.carScale;
    float raceMiddle = ui.safeX() + layout::kCarCentreShare * ui.safeW();
    if (lead < 1) {
        // Before the race, and while the how-to is shown over it, the car waits by the left
        // edge, clear of the screens' menus and panels.
        const float waiting =
            ui.safeX() + kWaitingRearShare * ui.safeW() + drawnLength * 0.5f * pixelsPerUnit;
        raceMiddle = waiting + (raceMiddle - waiting) * EaseOut(std::max(lead, 0.0f));
    }
    const float ease = EaseOut(settle);
    const RestPlace rest = settle > 0 ? RestPlaceFor(scene, ui, h, pixelsPerUnit, drawnLength,
                                                     kCarHeight * view.carScale)
                                      : RestPlace{};
    const float restMiddle = rest.rear + drawnLength * 0.5f * pixelsPerUnit;
    const float middlePixels = raceMiddle + (restMiddle - raceMiddle) * ease;
    view.x = carX - (middlePixels - w * 0.5f) / pixelsPerUnit;
    // The heights in use stay in view. Once the race is over the view comes down to the end
    // platform, its top at the height found for it, and keeps the car in view above it.
    view.y = f.centreY;
    if (settle > 0) {
        float restY = carY + view.halfHeight * (1 - 2 * kFinishedHeightPortrait);
        if (GameObject* platform = scene.Find("EndPlatform")) {
            const PlaneBox b = BoxOf(*platform);
            restY = b.cy + b.h * 0.5f + (h * 0.5f - rest.platformTop) / pixelsPerUnit;
        }
        // The car flying over the platform stays under the status strip.
        const float strip = kStatusStripPoints * ui.scale() / pixelsPerUnit;
        restY = std::max(restY, carY + kCarAbove * view.carScale + 1.0f - view.halfHeight + strip);
        view.y += (restY - f.centreY) * ease;
    }
    return view;
}

// ---- The frame -----------------------------------------------------------------------------

namespace {

// The options control is drawn as a gear: a disc with teeth and a hole.
void Gear(const UiElement& e, Color color, std::vector<render::UiRectShape>& out) {
    const float d = std::min(e.w, e.h) * 0.56f;
    const float cx = e.x + e.w * 0.5f, cy = e.y + e.h * 0.5f;
    auto add = [&](float w, float h, float angle, Color c, bool circle, float radius) {
        render::UiRectShape r;
        r.x = cx - w * 0.5f;
        r.y = cy - h * 0.5f;
        r.w = w;
        r.h = h;
        r.angle = angle;
        r.color = c;
        r.circle = circle;
        r.radius = radius;
        r.layer = 0;
        out.push_back(r);
    };
    for (int i = 0; i < 4; ++i) {
        add(d * 1.22f, d * 0.24f, static_cast<float>(i) * 0.7853982f, color, false, d * 0.05f);
    }
    add(d * 0.9f, d * 0.9f, 0, color, true, 0);
    add(d * 0.38f, d * 0.38f, 0, {0, 0, 0, 0}, true, 0);
}

// The diamond icon is drawn as a cut gem: a dark outline, a cyan body standing on its point,
// a lighter crown on top, and a sparkle.
void Gem(const UiElement& e, Color color, std::vector<render::UiRectShape>& out) {
    const float d = std::min(e.w, e.h);
    const float cx = e.x + e.w * 0.5f, cy = e.y + e.h * 0.5f;
    auto add = [&](float ox, float oy, float w, float h, float angle, Color c, bool circle) {
        render::UiRectShape r;
        r.x = cx + ox - w * 0.5f;
        r.y = cy + oy - h * 0.5f;
        r.w = w;
        r.h = h;
        r.angle = angle;
        r.color = c;
        r.circle = circle;
        r.radius = circle ? 0 : w * 0.08f;
        r.layer = e.layer;
        out.push_back(r);
    };
    constexpr float kQuarter = 0.7853982f;
    const float side = d * 0.82f;
    add(0, 0, side * 1.18f, side * 1.18f, kQuarter, Scaled(color, 0.32f), false);
    add(0, 0, side, side, kQuarter, color, false);
    // The crown: a band across the upper half, lighter, and its table brighter still.
    add(0, d * 0.2f, d * 0.78f, d * 0.22f, 0, Mix(color, {1, 1, 1, 1}, 0.45f), false);
    add(0, d * 0.26f, d * 0.4f, d * 0.1f, 0, Mix(color, {1, 1, 1, 1}, 0.75f), false);
    add(-d * 0.16f, -d * 0.08f, d * 0.09f, d * 0.32f, 0.5f, Mix(color, {1, 1, 1, 1}, 0.3f), false);
    add(d * 0.24f, d * 0.36f, d * 0.14f, d * 0.14f, kQuarter, {1, 1, 1, 0.95f}, false);
}

// The pause control is drawn as two upright bars.
void PauseBars(const UiElement& e, Color color, int layer, std::vector<render::UiRectShape>& out) {
    const float h = std::min(e.w, e.h) * 0.46f;
    const float w = h * 0.3f;
    const float cx = e.x + e.w * 0.5f, cy = e.y + e.h * 0.5f;
    for (float side : {-1.0f, 1.0f}) {
        render::UiRectShape r;
        r.x = cx + side * w * 0.85f - w * 0.5f;
        r.y = cy - h * 0.5f;
        r.w = w;
        r.h = h;
        r.color = color;
        r.radius = w * 0.3f;
        r.layer = layer;
        out.push_back(r);
    }
}

// A label that is a screen by itself (the multiplier when the car comes to rest) stands over
// the sky, the hills and the far lane's platform, unless an opaque panel of a screen under it
// holds it (the won panel, once it has formed around it).
bool StandsAlone(const UiLayout& layout, const UiElement& e) {
    const GameObject* parent = e.object->parent();
    if (!parent || parent->parent() || (e.rect && e.rect->color.a > 0)) {
        return false;
    }
    for (const UiElement& p : layout.elements()) {
        if (p.layer < e.layer && p.rect && p.rect->color.a >= 0.99f && p.x <= e.x && p.y <= e.y &&
            p.x + p.w >= e.x + e.w && p.y + p.h >= e.y + e.h) {
            return false;
        }
    }
    return true;
}

// Such a label is set on a dark plate around its line, as the race's counters are, so that
// it reads whatever lies behind it; the plate stays inside the label's place.
render::UiRectShape Plate(const UiElement& e, const render::UiText& t, float corner) {
    const float ink = kLabelCharWidth * t.size * static_cast<float>(t.text.size());
    render::UiRectShape r;
    r.w = std::min(e.w, ink + t.size * 0.7f);
    r.h = std::min(e.h, t.size * 1.2f);
    r.x = t.x - r.w * 0.5f;
    r.y = t.y - r.h * 0.5f;
    r.color = kLabelPlate;
    r.radius = std::min(corner, r.h * 0.5f);
    r.layer = e.layer;
    return r;
}

}  // namespace

void SceneView::Feel(engine::SceneImpl& scene, ViewCamera& cam) {
    const double now = scene.time();
    const float dt = static_cast<float>(std::clamp(now - lastTime_, 0.0, 0.1));
    lastTime_ = now;
    // A small zoom out while the player's boost lasts.
    bool boosting = false;
    if (GameObject* car = PlayerCar(scene)) {
        if (GameObject* speed = car->FindChild("SpeedUpEffect")) {
            boosting = speed->activeSelf();
        }
    }
    const float target = boosting ? kBoostZoom : 1.0f;
    zoom_ += (target - zoom_) * std::min(1.0f, dt * kZoomRate);
    cam.halfHeight *= zoom_;
    // A short shake when the player's car hits an obstacle.
    auto* gm = scene.Find<pitchline::GameManager>();
    const std::string sparks = gm ? RootName(gm->obstacleEffectPrefab) : std::string();
    double youngest = 1e9;  // seconds since the latest hit
    for (const auto& [id, start] : effectStart_) {
        GameObject* o = scene.ObjectById(id);
        if (o && o->name() == sparks && !InFarLane(PoseOf(*o).position.z)) {
            youngest = std::min(youngest, now - start);
        }
    }
    hitFlash_ =
        youngest < kHitFlashSeconds ? static_cast<float>(1 - youngest / kHitFlashSeconds) : 0.0f;
    if (youngest < kShakeSeconds) {
        const float left = static_cast<float>(1 - youngest / kShakeSeconds);
        const float t = static_cast<float>(now);
        cam.x += kShakeUnits * left * std::sin(t * 90.0f);
        cam.y += kShakeUnits * left * std::cos(t * 73.0f);
    }
}

float SceneView::Lead(engine::SceneImpl& scene) {
    float target = 1;
    if (auto* gm = scene.Find<pitchline::GameManager>(); gm && !gm->isGameStarted) {
        // The car moves up to its racing place over the end of the count-down.
        target = gm->isStartTriggered
                     ? 1 - std::clamp(gm->countDownTimer / kLeadInSeconds, 0.0f, 1.0f)
                     : 0.0f;
    }
    if (auto* ui = scene.Find<pitchline::UIManager>();
        ui && ui->instructionScreen && ui->instructionScreen->activeInHierarchy()) {
        target = 0;
    }
    const double now = scene.time();
    if (lead_ < 0 || now < leadTime_) {
        lead_ = target;  // the first frame of a scene
    } else {
        const float dt = static_cast<float>(std::clamp(now - leadTime_, 0.0, 0.1));
        lead_ += std::clamp(target - lead_, -dt * kLeadRate, dt * kLeadRate);
    }
    leadTime_ = now;
    return lead_;
}

void SceneView::Observe(engine::SceneImpl& scene) {
    auto* gm = scene.Find<pitchline::GameManager>();
    if (!gm || !gm->isGameFinished) {
        finishedAt_ = -1;
    } else if (finishedAt_ < 0) {
        finishedAt_ = scene.time();
    }
    // The player's pickups in view of this frame; one gone since the last, next to the car,
    // was taken: it bursts.
    const double now = scene.time();
    if (now < lastObserved_) {
        pickups_.clear();  // the scene loaded again
        bursts_.clear();
    }
    lastObserved_ = now;
    std::unordered_map<uint64_t, std::pair<float, float>> seen;
    for (GameObject* o : scene.FindAllWithTag("Nitro")) {
        if (o->activeInHierarchy() && !o->destroyed()) {
            const Vec3 p = o->transform().position();
            seen[o->id()] = {p.x, p.y};
        }
    }
    if (GameObject* car = PlayerCar(scene)) {
        const Vec3 c = car->transform().position();
        for (const auto& [id, at] : pickups_) {
            if (!seen.count(id) && std::hypot(at.first - c.x, at.second - c.y) < kTakenWithin) {
                bursts_.push_back({at.first, at.second, now});
            }
        }
    }
    pickups_ = std::move(seen);
    std::erase_if(bursts_, [&](const Burst& b) { return now - b.at > kBurstSeconds; });
}

namespace {

// Every shown object of the world: its mesh, or the particles of the effect it is (told apart
// by the templates the race controller makes them from), and the nickname over each car.
// `effectStart` keeps when each effect was first seen.
void DrawObjects(engine::SceneImpl& scene, const UiLayout& layout, const pitchline::GameManager* gm,
                 WorldBuilder& world, std::unordered_map<uint64_t, double>& effectStart) {
    std::string sparks, smoke, confetti;
    if (gm) {
        sparks = RootName(gm->obstacleEffectPrefab);
        smoke = RootName(gm->explosionEffectPrefab);
        confetti = RootName(gm->confettiEffectPrefab);
    }
    auto effectOf = [&](const GameObject& o) {
        if (o.name().empty()) {
            return Effect::None;
        }
        if (o.name() == sparks) {
            return Effect::Sparks;
        }
        if (o.name() == smoke) {
            return Effect::Smoke;
        }
        return o.name() == confetti ? Effect::Confetti : Effect::None;
    };

    std::unordered_set<uint64_t> effectsSeen;
    for (GameObject* o : scene.AllObjects()) {
        if (o->isUi() || o->destroyed() || !o->activeInHierarchy()) {
            continue;
        }
        const Effect effect = effectOf(*o);
        auto* mr = o->GetComponent<MeshRenderer>();
        if (effect != Effect::None) {
            auto [it, added] = effectStart.try_emplace(o->id(), scene.time());
            effectsSeen.insert(o->id());
            world.Particles(*o, effect, scene.time() - it->second, mr);
        } else if (mr) {
            world.Mesh(*o, *mr);
        }
        if (o->name() == "PlayerCanvas") {
            world.Nickname(*o, layout.scale());
        }
    }
    std::erase_if(effectStart, [&](const auto& e) { return !effectsSeen.count(e.first); });
}

// The scenery around the race: the hills, the meadow, the sky's sun or moon and its detail, and
// the labels of the lanes placed clear of the status strip.
void DrawScenery(const UiLayout& layout, Color skyTop, WorldBuilder& world) {
    world.Hills();
    world.Meadow();
    world.SkyBody(skyTop);
    world.SkyDetail(skyTop, kHighestY + 1.0f, kStatusStripPoints * layout.scale());
    world.PlaceLabels(layout.scale(), kStatusStripPoints * layout.scale());
}

// What of the player's lane the screens must keep clear of, in points of a layout report.
void WorldMarks(const WorldBuilder& world, const UiLayout& layout,
                std::vector<layout::LayoutEntry>& marks) {
    marks.clear();
    const float toPoints = 1.0f / layout.pixelRatio();
    for (const auto& m : world.Marks()) {
        layout::LayoutEntry e;
        e.kind = m.size > 0 ? layout::LayoutEntry::Kind::Label : layout::LayoutEntry::Kind::World;
        e.path = "world/" + m.name;
        e.x = m.x0 * toPoints;
        e.y = m.y0 * toPoints;
        e.w = (m.x1 - m.x0) * toPoints;
        e.h = (m.y1 - m.y0) * toPoints;
        e.fontPoints = m.size * toPoints;
        e.capPoints = kCapPerSize * m.size * toPoints;
        e.layer = -1;
        marks.push_back(e);
    }
}

// Obstacles in the player's lane ahead of its car and out of view, announced at the right edge.
void DrawEdgeMarkers(engine::SceneImpl& scene, const UiLayout& layout, const Projection& view,
                     GameObject& car, WorldBuilder& world, render::DrawList& out) {
    const float front = PoseOf(car).position.x + CarLength(&car) * 0.5f;
    const float range = layout::MarkerRange();
    for (GameObject* o : scene.FindAllWithTag("Obstacle")) {
        if (!o->activeInHierarchy() || InFarLane(PoseOf(*o).position.z)) {
            continue;
        }
        const PlaneBox b = BoxOf(*o);
        const float distance = b.cx - b.w * 0.5f - front;
        if (b.cx - b.w * 0.5f > view.Right() && distance < range) {
            world.Marker(b.cy, distance, range, layout.scale(), out.uiRects);
        }
    }
}

// A laid-out element's rectangle: a control with its lip, its highlight, its press and its
// pause bars or gear drawn on it.
void DrawRect(const UiLayout& layout, const UiElement& e, const ControlLook& look, float corner,
              render::DrawList& out) {
    const bool gear =
        e.button && e.button->onClick == "UIManager.OpenOptionsScreen" && !FirstText(*e.object);
    render::UiRectShape r;
    r.x = e.x;
    r.y = e.y;
    r.w = e.w;
    r.h = e.h;
    r.color = e.rect->color;
    r.layer = e.layer;
    r.radius = std::min(corner, std::min(e.w, e.h) * 0.5f);
    const uint64_t id = e.object->id();
    r.highlighted = e.button && id == look.hovered;
    r.pressed = e.button && id == look.pressed;
    if (r.pressed) {
        // A held control shrinks a little.
        r.x += r.w * 0.03f;
        r.y += r.h * 0.03f;
        r.w *= 0.94f;
        r.h *= 0.94f;
    }
    if (!e.button && e.object->name() == "DiamondIcon") {
        Gem(e, r.color, out.uiRects);
        return;
    }
    if (e.button) {
        // A dark line and a light rim round a control and its lip: one of them stands out from
        // whatever lies behind it, light or dark.
        const float rim = kControlRimPoints * layout.scale();
        const float lipDrop = kControlLipPoints * layout.scale();
        for (int ring = 2; ring >= 1; --ring) {
            render::UiRectShape edge = r;
            const float grow = rim * static_cast<float>(ring);
            edge.x -= grow;
            edge.w += 2 * grow;
            edge.y -= lipDrop + grow;
            edge.h += lipDrop + 2 * grow;
            edge.radius = r.radius + grow;
            edge.color = ring == 2 ? kControlLine : kControlRim;
            edge.highlighted = edge.pressed = false;
            out.uiRects.push_back(edge);
        }
        // A darker lip under a control gives it depth.
        render::UiRectShape lip = r;
        lip.y -= lipDrop;
        lip.color = Scaled(r.color, 0.65f);
        lip.highlighted = lip.pressed = false;
        out.uiRects.push_back(lip);
    }
    out.uiRects.push_back(r);
    if (e.button && e.button->onClick == "RacePause.Pause" && !FirstText(*e.object)) {
        PauseBars(e, {1, 1, 1, 1}, e.layer, out.uiRects);
    }
    if (gear) {
        const size_t first = out.uiRects.size();
        Gear(e, {1, 1, 1, 1}, out.uiRects);
        for (size_t i = first; i < out.uiRects.size(); ++i) {
            out.uiRects[i].layer = e.layer;
            if (out.uiRects[i].color.a == 0) {
                out.uiRects[i].color = r.color;
            }
        }
    }
}

// A laid-out element's text: on a plate when it stands alone, light text with a shadow.
void DrawText(const UiLayout& layout, const UiElement& e, float corner, render::DrawList& out) {
    render::UiText t;
    t.text = e.text->text();
    t.x = e.x + e.w * 0.5f;
    t.y = e.y + e.h * 0.5f;
    t.size = e.text->fontSize * layout.scale();
    if (StandsAlone(layout, e)) {
        out.uiRects.push_back(Plate(e, t, corner));
    }
    t.color = e.text->color;
    t.layer = e.layer;
    const Color c = e.text->color;
    if (c.r + c.g + c.b > 1.5f) {
        // Light text carries a dark shadow, for contrast over the scene.
        render::UiText shadow = t;
        shadow.x += 1.5f * layout.scale();
        shadow.y -= 1.5f * layout.scale();
        shadow.color = {0, 0, 0, 0.35f * c.a};
        out.texts.push_back(shadow);
    }
    out.texts.push_back(t);
}

// The laid-out screens over the world, element by element.
void DrawScreens(const UiLayout& layout, const ControlLook& look, render::DrawList& out) {
    const float corner = 14.0f * layout.scale();
    for (const UiElement& e : layout.elements()) {
        if (e.rect && e.rect->color.a > 0) {
            DrawRect(layout, e, look, corner, out);
        }
        if (e.text && !e.text->text().empty()) {
            DrawText(layout, e, corner, out);
        }
    }
}

}  // namespace

void SceneView::Build(engine::SceneImpl& scene, const UiLayout& layout, const ControlLook& look,
                      int width, int height, render::DrawList& out, const app::FramePoses* poses,
                      float blend) {
    const PosesInUse inUse(poses, blend);
    out.width = width;
    out.height = height;
    out.world.clear();
    out.uiRects.clear();
    out.texts.clear();

    const ThemePalette palette = ScenePalette(scene);
    out.skyTop = palette.skyTop;
    out.skyBottom = palette.skyBottom;
    auto* gm = scene.Find<pitchline::GameManager>();
    Observe(scene);
    const bool finished = gm && gm->isGameFinished;
    const float settle =
        finished ? static_cast<float>((scene.time() - finishedAt_) / kSettleSeconds) : 0.0f;
    ViewCamera cam = SceneCamera(scene, layout, width, height, std::min(settle, 1.0f), Lead(scene));
    Feel(scene, cam);
    out.cameraX = cam.x;
    out.cameraY = cam.y;
    out.viewHalfHeight = cam.halfHeight;
    const float h = static_cast<float>(std::max(height, 1));
    const Projection view{cam.x, cam.y, h * 0.5f / cam.halfHeight,
                          static_cast<float>(std::max(width, 1)), h};

    WorldBuilder world(scene, view, palette, cam.carScale, out);
    world.SetHitFlash(hitFlash_);
    world.ShowEdgeChip(gm && gm->isGameStarted && !finished);
    for (const Burst& b : bursts_) {
        world.PickupBurst(b.x, b.y, static_cast<float>(scene.time() - b.at));
    }
    DrawObjects(scene, layout, gm, world, effectStart_);
    world.Roads();
    if (gm && gm->isGameStarted && !finished) {
        world.DrawerBounds();
    }
    DrawScenery(layout, out.skyTop, world);

    GameObject* car = PlayerCar(scene);
    if (car) {
        world.MarkCar(*car);
    }
    WorldMarks(world, layout, worldMarks_);
    if (cam.edgeMarkers && car && gm && gm->isGameStarted && !finished) {
        DrawEdgeMarkers(scene, layout, view, *car, world, out);
    }
    DrawScreens(layout, look, out);
}

}  // namespace pl::desktop
