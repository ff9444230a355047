/*
 * Turns one moment of the scene into the renderer's draw list, and keeps the short history this
 * needs: when the race finished, which pickups were last seen, when each effect appeared. Build is
 * the main path: Observe stamps events in game time, SceneCamera frames the scene from those
 * stamps, Feel adds zoom and shake, and a WorldBuilder draws with the resulting projection before
 * the screens are added. A negative stamp means the event has not happened. Effect times are
 * recorded while drawing, so Feel works from what the previous Build left.
 */
#include "app/view/scene_view.hpp"

#include "app/view/ghost_car.hpp"
#include "app/view/world_builder.hpp"
#include "progress/SettingsKeys.hpp"

namespace pl::desktop {

using namespace view_parts;

bool ReducedMotion(engine::SceneImpl& scene) {
    return scene.store().GetInt(pitchline::settings::ReducedMotionStatusCount) == 1;
}

// Adjusts the camera SceneCamera has just made, so it must run before the projection is built from
// it. Hits are read from effectStart_, which DrawObjects fills later in the same Build: a new hit
// is felt one built frame after its sparks are first drawn.
void SceneView::Feel(engine::SceneImpl& scene, ViewCamera& cam) {
    const double now = scene.time();
    // Held to 0..0.1 s: time that runs backwards gives no step, and a long gap between frames
    // cannot make the zoom jump.
    const float dt = static_cast<float>(std::clamp(now - lastTime_, 0.0, 0.1));
    lastTime_ = now;
    // A small zoom out while the player's boost lasts.
    bool boosting = false;
    if (GameObject* car = PlayerCar(scene)) {
        if (GameObject* speed = car->FindChild("SpeedUpEffect")) {
            boosting = speed->activeSelf();
        }
    }
    const float target = boosting && !cam.reducedMotion ? kBoostZoom : 1.0f;
    // Closes a share of the gap each frame; the cap of 1 keeps a large step from overshooting the
    // target.
    zoom_ += (target - zoom_) * std::min(1.0f, dt * kZoomRate);
    // Dropped at once instead of eased, so that turning reduced motion on in the middle of a boost
    // leaves no zoom behind.
    if (cam.reducedMotion) {
        zoom_ = 1;  // the view holds still
    }
    cam.halfHeight *= zoom_;
    // A flash, a bounce and a short shake when a car hits an obstacle (the shake for the
    // player's only).
    auto* gm = scene.Find<pitchline::GameManager>();
    const std::string sparks = gm ? RootName(gm->obstacleEffectPrefab) : std::string();
    // Far longer than any of the effects last, so it stands for no hit.
    nearHitAge_ = farHitAge_ = 1e9;
    for (const auto& [id, start] : effectStart_) {
        GameObject* o = scene.ObjectById(id);
        // The map also holds smoke and confetti, and may hold ids of objects since removed;
        // neither counts as a hit.
        if (o && o->name() == sparks) {
            // Bound by reference to the age of the lane the sparks are in, so the minimum below
            // keeps that lane's latest hit.
            double& age = InFarLane(PoseOf(*o).position.z) ? farHitAge_ : nearHitAge_;
            age = std::min(age, now - start);
        }
    }
    const double youngest = nearHitAge_;
    // Falls evenly from 1 at the hit to 0 at kHitFlashSeconds, from hits in the near lane alone.
    hitFlash_ =
        youngest < kHitFlashSeconds ? static_cast<float>(1 - youngest / kHitFlashSeconds) : 0.0f;
    // The shake shrinks as it goes: halfway through kShakeSeconds it reaches half of kShakeUnits.
    // The two axes swing at different rates, so the view does not just circle.
    if (youngest < kShakeSeconds && !cam.reducedMotion) {
        const float left = static_cast<float>(1 - youngest / kShakeSeconds);
        const float t = static_cast<float>(now);
        cam.x += kShakeUnits * left * std::sin(t * 90.0f);
        cam.y += kShakeUnits * left * std::cos(t * 73.0f);
    }
}

// Relies on Observe having cleared the stamps while the race was unfinished; each stamp below then
// marks a first moment or a change, however often this is called.
void SceneView::ObserveFinish(engine::SceneImpl& scene, const pitchline::GameManager* gm) {
    GameObject* car = PlayerCar(scene);
    auto* body = car ? car->GetComponent<pitchline::Car>() : nullptr;
    if (!gm || !gm->isGameFinished || !body) {
        return;
    }
    const double now = scene.time();
    // Taken once: the height must stay that of the crossing while the car moves on.
    if (crossedAt_ < 0 && body->HasCrossedFinish()) {
        crossedAt_ = now;
        crossedY_ = car->transform().position().y;
    }
    // Only a winner's car lights the zones it slides across.
    auto* score = scene.Find<pitchline::Score>();
    if (!gm->isPlayerWon || !score) {
        return;
    }
    const int zone = score->PrizeZoneAt(car->transform().position().x);
    // Since zone_ starts at 0, a car still in zone 0 leaves zoneAt_ at -1. Going from 0 to 3
    // stamps the time, and staying in 3 keeps it, so the zone's age grows.
    if (zone != zone_) {
        zone_ = zone;
        zoneAt_ = now;
    }
    auto* player = scene.Find<pitchline::PlayerController>();
    if (restAt_ < 0 && player && player->resultCalculated()) {
        restAt_ = now;
    }
}

float SceneView::FinishPush(engine::SceneImpl& scene) const {
    auto* gm = scene.Find<pitchline::GameManager>();
    // finishedAt_ is set by Observe, which has to come first in the frame.
    if (!finishPush_ || ReducedMotion(scene) || !gm || !gm->isPlayerWon || finishedAt_ < 0) {
        return 0;
    }
    const float t = static_cast<float>((scene.time() - finishedAt_) / kPushSeconds);
    const float u = std::clamp(t, 0.0f, 1.0f);
    // A quarter of the way through kPushSeconds this gives 0.0625 * 2.5, about 0.16; halfway it
    // gives 0.5.
    return u * u * (3 - 2 * u);  // eased at both ends
}

float SceneView::Lead(engine::SceneImpl& scene) {
    float target = 1;
    // While the count-down has more than kLeadInSeconds left the target stays 0; with half of that
    // left it is 0.5, and at zero it is 1.
    if (auto* gm = scene.Find<pitchline::GameManager>(); gm && !gm->isGameStarted) {
        // The car moves up to its racing place over the end of the count-down.
        target = gm->isStartTriggered
                     ? 1 - std::clamp(gm->countDownTimer / kLeadInSeconds, 0.0f, 1.0f)
                     : 0.0f;
    }
    // Checked last so that it overrides the race's state: an open how-to sends the car back to its
    // waiting place.
    if (auto* ui = scene.Find<pitchline::UIManager>();
        ui && ui->instructionScreen && ui->instructionScreen->activeInHierarchy()) {
        target = 0;
    }
    const double now = scene.time();
    // A negative lead_ has no value yet, and a clock behind leadTime_ means time started over;
    // both take the target directly rather than sliding from a stale place.
    if (lead_ < 0 || now < leadTime_) {
        lead_ = target;  // the first frame of a scene
    } else {
        const float dt = static_cast<float>(std::clamp(now - leadTime_, 0.0, 0.1));
        // The step is limited both ways to dt * kLeadRate, and is the exact gap once that is
        // smaller, so the car lands on the target without passing it.
        lead_ += std::clamp(target - lead_, -dt * kLeadRate, dt * kLeadRate);
    }
    leadTime_ = now;
    return lead_;
}

// Runs after game frames and again inside Build, so a repeat at the same game time must change
// nothing: stamps are set only while negative, and pickups and set-back counts are compared with
// what the last call stored.
void SceneView::Observe(engine::SceneImpl& scene) {
    auto* gm = scene.Find<pitchline::GameManager>();
    if (!gm || !gm->isGameFinished) {
        finishedAt_ = -1;
        crossedAt_ = zoneAt_ = restAt_ = -1;
        zone_ = 0;
    } else if (finishedAt_ < 0) {
        finishedAt_ = scene.time();
    }
    // Comes after the reset above, so a new race does not inherit the last one's crossing or zone.
    ObserveFinish(scene, gm);
    auto* ui = scene.Find<pitchline::UIManager>();
    const bool won = ui && ui->wonScreen && ui->wonScreen->activeInHierarchy();
    if (!won) {
        // Cleared when the panel closes, so opening it again starts the diamonds' flight afresh.
        wonAt_ = -1;
    } else if (wonAt_ < 0) {
        wonAt_ = scene.time();
    }
    // The player's pickups in view of this frame; one gone since the last, next to the car,
    // was taken: it bursts.
    const double now = scene.time();
    if (now < lastObserved_) {
        pickups_.clear();  // the scene loaded again
        bursts_.clear();
        setBacks_.clear();
        respawns_.clear();
    }
    lastObserved_ = now;
    std::unordered_map<uint64_t, std::pair<float, float>> seen;
    for (GameObject* o : scene.FindAllWithTag("Nitro")) {
        if (o->activeInHierarchy() && !o->destroyed()) {
            const Vec3 p = o->transform().position();
            // The position is kept with the id because a pickup that has gone can no longer be
            // asked where it was.
            seen[o->id()] = {p.x, p.y};
        }
    }
    if (GameObject* car = PlayerCar(scene)) {
        const Vec3 c = car->transform().position();
        for (const auto& [id, at] : pickups_) {
            // Being gone is not enough: a pickup that vanished further than kTakenWithin from the
            // car makes no burst.
            if (!seen.count(id) && std::hypot(at.first - c.x, at.second - c.y) < kTakenWithin) {
                bursts_.push_back({at.first, at.second, now});
            }
        }
    }
    pickups_ = std::move(seen);
    // One list serves both the burst in the world and the pop drawn over the screens, so an entry
    // stays until the longer of the two is over.
    std::erase_if(bursts_, [&](const Burst& b) {
        return now - b.at > std::max(kBurstSeconds, kPopSeconds + kPopFlareSeconds);
    });
    // A car whose count of set-backs went up was just set back on its road.
    for (const char* tag : {"Player", "Opponent"}) {
        GameObject* car = scene.FindWithTag(tag);
        const auto* c = car ? car->GetComponent<pitchline::Car>() : nullptr;
        if (!c) {
            continue;
        }
        // A car met for the first time starts from 0, so a count already above 0 is taken as a
        // set-back happening now.
        int& seenCount = setBacks_[car->id()];
        if (c->SetBackCount() > seenCount) {
            const Vec3 p = car->transform().position();
            respawns_.push_back({car->id(), p.x, p.y, now});
        }
        seenCount = c->SetBackCount();
    }
    std::erase_if(respawns_, [&](const SetBack& r) { return now - r.at > kRespawnSeconds; });
}

namespace {

// How high a car hit `age` seconds ago is lifted: two hops, the second lower.
float HitBounce(double age) {
    if (age >= kBounceSeconds) {
        return 0;
    }
    // With kPi2 as a full turn, the lift is 0.75 of kBounceUnits a quarter of the way through, 0
    // halfway and 0.25 at three quarters.
    const float u = static_cast<float>(age / kBounceSeconds);
    return kBounceUnits * (1 - u) * std::fabs(std::sin(kPi2 * u));
}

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
        // Without a race controller the three template names stay empty, and an unnamed object
        // would match them.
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
            // try_emplace leaves an existing time alone, so the age is 0 in the first frame drawn
            // and grows from there.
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
    // Effects not met this frame are forgotten, so one that is switched on again under the same id
    // starts from age 0 and counts as a new hit.
    std::erase_if(effectStart, [&](const auto& e) { return !effectsSeen.count(e.first); });
}

// The scenery around the race: the hills, the meadow, the sky's sun or moon and its detail, and
// the labels of the lanes placed clear of the status strip.
void DrawScenery(const UiLayout& layout, Color skyTop, WorldBuilder& world) {
    world.Hills();
    world.Meadow();
    world.SkyBody(skyTop);
    world.SkyDetail(skyTop, kHighestY + world.FarLiftOverWide() + 1.0f,
                    kStatusStripPoints * layout.scale());
    world.PlaceLabels(layout.scale(), kStatusStripPoints * layout.scale());
}

// What of the player's lane the screens must keep clear of, in points of a layout report.
void WorldMarks(const WorldBuilder& world, const UiLayout& layout,
                std::vector<layout::LayoutEntry>& marks) {
    marks.clear();
    // Marks are in framebuffer pixels: at a pixel ratio of 2, one from 100 to 300 becomes x 50,
    // width 100.
    const float toPoints = 1.0f / layout.pixelRatio();
    for (const auto& m : world.Marks()) {
        layout::LayoutEntry e;
        // A mark with a type size is text; one without is a plain shape.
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
        // Measured from the car's front to the obstacle's near edge. A car at 10 with length 4 has
        // its front at 12; an obstacle centred on 40 and 2 wide begins at 39, so the distance is
        // 27.
        const float distance = b.cx - b.w * 0.5f - front;
        // The marker goes as soon as the obstacle's near edge enters the view, where the obstacle
        // itself can be seen.
        if (b.cx - b.w * 0.5f > view.Right() && distance < range) {
            world.Marker(b.cy, distance, range, layout.scale(), out.uiRects);
        }
    }
}

}  // namespace

void SceneView::Build(engine::SceneImpl& scene, const UiLayout& layout, const ControlLook& look,
                      int width, int height, render::DrawList& out, const app::FramePoses* poses,
                      float blend) {
    // Must stay a named local, so that it lasts until Build returns and covers everything placed
    // below.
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
    // Has to precede settle: on the first finished frame finishedAt_ would still be -1, and at
    // game time 40 settle would come out as 41 / kSettleSeconds instead of 0.
    Observe(scene);
    const bool finished = gm && gm->isGameFinished;
    const float settle =
        finished ? static_cast<float>((scene.time() - finishedAt_) / kSettleSeconds) : 0.0f;
    // Lead advances its own state, so it is called once per frame built.
    ViewCamera cam = SceneCamera(scene, layout, width, height, std::min(settle, 1.0f), Lead(scene),
                                 FinishPush(scene));
    // Done before the camera is copied out, so the draw list and the projection share the same
    // zoom and shake.
    Feel(scene, cam);
    out.cameraX = cam.x;
    out.cameraY = cam.y;
    out.viewHalfHeight = cam.halfHeight;
    const float h = static_cast<float>(std::max(height, 1));
    // The third value is pixels per world unit: a height of 1080 with a half-height of 9 gives 60.
    const Projection view{
        cam.x, cam.y,      h * 0.5f / cam.halfHeight, static_cast<float>(std::max(width, 1)),
        h,     cam.farLift};

    WorldBuilder world(scene, view, palette, cam.carScale, out);
    world.SetHitFlash(hitFlash_);
    {
        const double now = scene.time();
        // Keeps -1 for an event that has not happened; a plain subtraction would turn it into a
        // large, real-looking age.
        auto age = [&](double at) { return at < 0 ? -1.0f : static_cast<float>(now - at); };
        world.SetFinishLook(
            {age(crossedAt_), crossedY_, gm && gm->isPlayerWon, zone_, age(zoneAt_), age(restAt_)});
    }
    world.SetCalm(cam.reducedMotion);
    // Reduced motion halves the hop rather than removing it, so a hit still shows.
    const float bounceScale = cam.reducedMotion ? 0.5f : 1.0f;
    world.SetHitBounce(bounceScale * HitBounce(nearHitAge_), bounceScale * HitBounce(farHitAge_));
    world.ShowEdgeChip(gm && gm->isGameStarted && !finished);
    for (const Burst& b : bursts_) {
        world.PickupBurst(b.x, b.y, static_cast<float>(scene.time() - b.at));
    }
    for (const SetBack& r : respawns_) {
        if (GameObject* car = scene.ObjectById(r.car)) {
            world.Respawn(*car, r.x, r.y, static_cast<float>(scene.time() - r.at));
        }
    }
    DrawObjects(scene, layout, gm, world, effectStart_);
    // The ghost belongs to a scene of its own, so DrawObjects does not come across it.
    if (ghost_) {
        DrawGhostCar(*ghost_, cam.carScale, out);
    }
    world.Roads();
    if (gm && gm->isGameStarted && !finished) {
        world.DrawerBounds();
    }
    DrawScenery(layout, out.skyTop, world);

    GameObject* car = PlayerCar(scene);
    if (car) {
        world.MarkCar(*car);
    }
    // Copies the marks gathered so far, so it has to follow MarkCar and the label placing in
    // DrawScenery.
    WorldMarks(world, layout, worldMarks_);
    if (cam.edgeMarkers && car && gm && gm->isGameStarted && !finished) {
        DrawEdgeMarkers(scene, layout, view, *car, world, out);
    }
    DrawScreens(layout, look, out);
    // A closed panel gives an age of -1, for which DiamondFlight draws nothing.
    DiamondFlight(scene, layout, view,
                  wonAt_ < 0 ? -1.0f : static_cast<float>(scene.time() - wonAt_), out);
    DrawProgressCars(scene, layout, out);
    for (const Burst& b : bursts_) {
        DrawPickupPop(scene, layout, view, b.x, b.y, static_cast<float>(scene.time() - b.at), out);
    }
}

}  // namespace pl::desktop
