#include "app/view/world_builder.hpp"

namespace pl::desktop {

using namespace view_parts;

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
    ThemePalette::Props props;
    uint32_t farHills, nearHills, ground, foliage, trunk, roadBody, roadEdge;
    float glow;
};
constexpr NamedTheme kNamedThemes[] = {
    // A clear day: blue hills far off, green ones near, dark leafy trees, a slate road.
    {"Meadow", ThemePalette::Props::Day, 0x9ccfc4, 0x74c26a, 0x4fae4a, 0x23692c, 0x6b4a38, 0x3a4150,
     0xf6eed2, 0.55f},
    // A sunset: rose hills far off, warm dunes near, dark olive trees, a plum road.
    {"Dunes", ThemePalette::Props::Sunset, 0xd39486, 0xc47a52, 0xb86a40, 0x4b4a24, 0x4a2e22,
     0x3b2b3e, 0xffe0b0, 0.5f},
    // A night: indigo hills, blue-grey rock, near-black trees, a road with a pale rim.
    {"Moonrock", ThemePalette::Props::Night, 0x383c70, 0x4a4f82, 0x565c8c, 0x1a1d3a, 0x2c2434,
     0x1f2236, 0xc8d2ff, 0.4f},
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
            p.props = t.props;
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
    ThemePalette palette = PaletteFor(scenery, top, bottom);
    if (auto* score = scene.Find<pitchline::Score>()) {
        palette.variant = score->UI_levelCounter;
    }
    return palette;
}

// ---- The camera ----------------------------------------------------------------------------

namespace {

// On an upright screen the race has far more height than its two lanes need at the scale its
// width allows: the far lane goes up, clear of the player's, until the two fill this share of
// the height between the status strip and the bottom edge, the far lane's floor at most this
// much higher than it is drawn on a wide screen.
constexpr float kUprightLanesShare = 0.62f;
constexpr float kMaxUprightLift = 12.0f;

layout::FramingInput RaceInput(engine::SceneImpl& scene, const UiLayout& ui) {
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
    return in;
}

// The framing, and how far up the far lane is drawn in it.
struct LaneFraming {
    layout::Framing framing;
    float farLift = kFarLaneLift;
};

LaneFraming FrameLanes(engine::SceneImpl& scene, const UiLayout& ui) {
    layout::FramingInput in = RaceInput(scene, ui);
    LaneFraming lanes{layout::FrameRace(in)};
    if (in.heightPoints <= in.widthPoints) {
        return lanes;
    }
    // The width sets the scale (the car's size and the road ahead); the height left over
    // spreads the lanes apart, which leaves the scale as it is.
    const float usable = in.heightPoints - in.topStripPoints - in.bottomStripPoints;
    const float wanted = kUprightLanesShare * usable / lanes.framing.pointsPerUnit;
    const float extra = std::clamp(wanted - (in.highestY - in.lowestY), 0.0f, kMaxUprightLift);
    if (extra <= 0) {
        return lanes;
    }
    in.highestY += extra;
    lanes.framing = layout::FrameRace(in);
    lanes.farLift += extra;
    return lanes;
}

}  // namespace

layout::Framing RaceFraming(engine::SceneImpl& scene, const UiLayout& ui) {
    return FrameLanes(scene, ui).framing;
}

namespace {

// Where a finished car comes to rest on screen, in framebuffer pixels: its rear from the left,
// the end platform's top from the bottom.
struct RestPlace {
    float rear = 0, platformTop = 0;
};

// The multiplier and CLAIM appear where the won panel then forms around them, in the lower part
// of the screen. Where the screen is wide enough the car rests beside them, in the middle of the
// room left of the panel; elsewhere (portrait) above the panel, or under the multiplier and
// CLAIM when they stand high enough to leave room. Either way the platform's multipliers stay
// clear of them.
RestPlace RestPlaceFor(engine::SceneImpl& scene, const UiLayout& ui, float h, float pixelsPerUnit,
                       float carLength, float carHeight) {
    float left = ui.safeX() + ui.safeW() * 0.5f, bottom = ui.safeY() + ui.safeH() * 0.5f;
    float top = ui.safeY();
    if (auto* manager = scene.Find<pitchline::UIManager>()) {
        const GameObject* multiplier =
            manager->rewardMultiplierText ? &manager->rewardMultiplierText->gameObject() : nullptr;
        const std::array<const GameObject*, 3> shown{manager->wonScreen, manager->claimBtn,
                                                     multiplier};
        for (const GameObject* o : shown) {
            UiElement place;
            if (o && ui.PlaceOf(*o, place)) {
                left = std::min(left, place.x);
                top = std::max(top, place.y + place.h);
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
        if (rest.platformTop < ui.safeY() + lowest) {
            rest.platformTop = top + lowest;  // no room under them: above the panel
        }
    }
    rest.platformTop = std::max(rest.platformTop, ui.safeY() + lowest);
    return rest;
}

}  // namespace

ViewCamera SceneCamera(engine::SceneImpl& scene, const UiLayout& ui, int width, int height,
                       float settle, float lead, float push) {
    ViewCamera view;
    view.reducedMotion = ReducedMotion(scene);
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
    const LaneFraming lanes = FrameLanes(scene, ui);
    const layout::Framing& f = lanes.framing;
    view.carScale = f.carDrawScale;
    view.farLift = lanes.farLift;
    // Pushed in on a winner's car: everything after is placed at the closer scale, so that
    // the car and the platform's multipliers stay clear of the reward's controls.
    const float pixelsPerUnit =
        f.pointsPerUnit * ui.pixelRatio() * (1 + kFinishPushIn * std::clamp(push, 0.0f, 1.0f));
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

}  // namespace pl::desktop
