#include "app/bots/autopilot.hpp"

#include <algorithm>
#include <cmath>

#include "driving/Car.hpp"
#include "driving/DrawerLimits.hpp"
#include "driving/Nitro.hpp"
#include "driving/PlayerController.hpp"
#include "race/GameManager.hpp"

namespace pl::app {

namespace {
constexpr float kCarOffset = 6.0f;  // behind its drawer, when the scene has no car
// Room kept between the car and an obstacle, up and down and along the race. Under an
// obstacle the room is larger: coming out of a dive, the car rides high over its road.
constexpr float kClearance = 0.45f;
constexpr float kClearanceUnder = 0.8f;
constexpr float kLengthMargin = 1.0f;
// The part of the drawer's height corridor that the plan uses.
constexpr float kCorridorMargin = 0.3f;
constexpr float kLowestRoad = pitchline::rules::kDrawerFloor + kCorridorMargin;
constexpr float kHighestRoad = pitchline::rules::kDrawerCeiling - kCorridorMargin;
// Where the road runs when nothing is near: the middle of the corridor, room either way.
constexpr float kCruise = -1.0f;
// An obstacle this far from the drawer is planned for from the cruise height.
constexpr float kFarAway = 20.0f;
// The steepest slope of the road: the pitch band's edge less a turn of this many degrees to
// spare; and the fastest rise or fall (units per second) when no obstacle asks for more.
constexpr float kPitchToSpare = 4.0f;
const float kSteepest = std::tan((pitchline::kPitchBandDown - kPitchToSpare) * kDegToRad);
constexpr float kMaxRise = 9.0f;
// The share of gravity that the road may bend away from under the car: bent harder, it
// leaves the car flying above it.
constexpr float kFollowShare = 0.5f;
// A dive under an obstacle ends this far before it (units, plus seconds at the drawer's
// speed), so that the car has landed; heights are met with a little to spare.
constexpr float kDiveLead = 4.0f;
constexpr float kLandingSeconds = 0.15f;
constexpr float kSlack = 0.15f;
// A pickup is taken when the road can reach it at this slope from where the drawer is, and
// while the boost would leave the car slow enough to follow its road closely.
constexpr float kNitroSlope = 0.3f;
constexpr float kNitroHalfLength = 1.2f;
constexpr float kFastestBoost = 75.0f;
constexpr float kHopSeconds = 1.2f;
// The drawer aims at the planned road this far ahead (seconds of its speed, at least units),
// and checks the obstacles' envelope at these shares of that distance.
constexpr float kLookAheadSeconds = 0.3f;
constexpr float kLookAheadMin = 3.0f;
constexpr float kLookShares[] = {0.25f, 0.5f, 1.0f, 1.5f, 2.0f};
// The finger: one pixel a frame is a drag (only its direction counts); near the top or the
// bottom of the screen it is lifted in a frame that holds, and goes down in the middle.
constexpr float kPointerX = 640.0f;
constexpr float kPointerMiddle = 360.0f;
constexpr float kPointerLow = 40.0f;
constexpr float kPointerHigh = 680.0f;
constexpr float kDragPixels = 1.0f;
// Obstacle extents are probed by rays from this far out; a probe that fails assumes this box.
constexpr float kProbeFirst = 0.25f;
constexpr float kProbeReach = 40.0f;
constexpr float kProbeAhead = 8.0f;
constexpr float kFallbackHalfWidth = 1.0f;
constexpr float kFallbackHalfHeight = 2.0f;

float Signed(float pitch) {
    return pitch > 180.0f ? pitch - 360.0f : pitch;
}

bool InLane(const GameObject& o) {
    return pitchline::rules::NearLane(o.transform().position().z, pitchline::rules::kPlayerLane);
}

/// How far `x` lies outside [x0, x1].
float Outside(float x, float x0, float x1) {
    return x < x0 ? x0 - x : (x > x1 ? x - x1 : 0.0f);
}

/// The lowest and highest point and the half length of a body's colliders, at `scale`.
struct Extent {
    float low = 0, high = 0, halfLength = 0;
};
Extent ColliderExtent(const engine::BodyDesc& body, Vec3 scale) {
    Extent e{INFINITY, -INFINITY, 0.0f};
    for (const engine::ColliderDesc& c : body.colliders) {
        const bool circle = c.shape == engine::ColliderDesc::Shape::Circle;
        const float r = c.radius * std::max(std::fabs(scale.x), std::fabs(scale.y));
        const float hw = circle ? r : c.halfWidth * std::fabs(scale.x);
        const float hh = circle ? r : c.halfHeight * std::fabs(scale.y);
        e.low = std::min(e.low, c.centerY * scale.y - hh);
        e.high = std::max(e.high, c.centerY * scale.y + hh);
        e.halfLength = std::max(e.halfLength, std::fabs(c.centerX * scale.x) + hw);
    }
    if (body.colliders.empty())
        e = {};
    return e;
}

}  // namespace

Autopilot::CarShape Autopilot::ReadCarShape(const engine::SceneImpl& scene,
                                            const pitchline::PlayerController& pc) {
    // The wheels stand on the top of the road piece that the drawer lays at its own height;
    // the car's colliders give how far its middle, roof and ends are from its wheels.
    CarShape shape;
    if (pc.colliderPrefab && !pc.colliderPrefab->objects.empty()) {
        const ObjectDef& road = pc.colliderPrefab->objects.front();
        if (road.body)
            shape.bottom = ColliderExtent(road.body->desc, road.scale).high;
    }
    shape.ride = shape.top = shape.bottom;
    for (const ObjectDef& o : scene.content().scene().objects) {
        if (o.tag != "Player" || !o.body)
            continue;
        const Extent car = ColliderExtent(o.body->desc, o.scale);
        shape.ride = shape.bottom - car.low;
        shape.top = shape.ride + car.high;
        shape.halfLength = car.halfLength;
        break;
    }
    return shape;
}

void Autopilot::Reset() {
    fingerDown_ = false;
    carRead_ = false;
    boxes_.clear();
    bands_.clear();
    nitroPlanned_ = false;
    lastNoseDown_ = -1e9;
}

const Autopilot::Box& Autopilot::Probe(engine::SceneImpl& scene, GameObject& obstacle) {
    auto found = boxes_.find(obstacle.id());
    if (found != boxes_.end())
        return found->second;
    Vec3 p = obstacle.transform().position();
    Box box{p.x - kFallbackHalfWidth, p.x + kFallbackHalfWidth, p.y - kFallbackHalfHeight,
            p.y + kFallbackHalfHeight};
    // A ray that starts inside a collider does not see it, so each side is looked for from
    // ever farther out; the first ray that meets this obstacle gives that side exactly, before
    // anything beyond it can get in the way.
    Physics& physics = scene.physics();
    auto side = [&](Vec3 dir, float& out) {
        for (float k = kProbeFirst; k <= kProbeReach; k *= 2.0f) {
            Vec3 from = Vec3{p.x, p.y, pitchline::rules::kPlayerLane} - dir * k;
            auto hit = physics.Raycast(from, dir, k);
            if (!hit)
                continue;
            if (hit->object != &obstacle)
                return;  // something else stands in front
            out = Dot(from + dir * hit->distance, dir.x != 0.0f ? Vec3{1, 0, 0} : Vec3{0, 1, 0});
            return;
        }
    };
    side({0, -1, 0}, box.y1);
    side({0, 1, 0}, box.y0);
    side({1, 0, 0}, box.x0);
    side({-1, 0, 0}, box.x1);
    return boxes_.emplace(obstacle.id(), box).first->second;
}

void Autopilot::BuildBands(std::vector<Box> ahead, float drawerX, float drawerY) {
    std::sort(ahead.begin(), ahead.end(), [](const Box& a, const Box& b) {
        return a.x0 != b.x0 ? a.x0 < b.x0 : (a.x1 != b.x1 ? a.x1 < b.x1 : a.y0 < b.y0);
    });
    bands_.clear();
    const float reach = car_.halfLength + kLengthMargin;
    for (const Box& b : ahead) {
        Band above{b.x0 - reach, b.x1 + reach, b.y1 - car_.bottom + kClearance, kHighestRoad};
        Band below{b.x0 - reach, b.x1 + reach, kLowestRoad, b.y0 - car_.top - kClearanceUnder};
        // Where the road comes from: the band before, or the drawer (the cruise height when
        // the obstacle is far).
        float fromLo = drawerY, fromHi = drawerY, gap = above.x0 - drawerX;
        if (!bands_.empty()) {
            fromLo = bands_.back().lo;
            fromHi = bands_.back().hi;
            gap = above.x0 - bands_.back().x1;
        } else if (gap > kFarAway) {
            fromLo = fromHi = kCruise;
        }
        const float from = std::clamp(kCruise, fromLo, fromHi);
        // A side costs the height that the road must change by; one that the road cannot
        // reach in the gap costs more than any that it can.
        auto cost = [&](const Band& side) {
            if (side.lo > side.hi)
                return INFINITY;
            if (gap <= 0.0f)
                return side.lo > fromHi || side.hi < fromLo ? INFINITY : 0.0f;
            float climb = side.lo - fromHi, dive = fromLo - side.hi;
            float late = std::max({climb - Rise(gap), dive - Drop(gap - Lead()), 0.0f});
            return late * 1e3f + std::max({side.lo - from, from - side.hi, 0.0f});
        };
        float up = cost(above), down = cost(below);
        if (std::isinf(up) && std::isinf(down))
            continue;  // nothing gets past it: drive on
        bands_.push_back(up <= down ? above : below);
    }
}

void Autopilot::PlanBands(engine::SceneImpl& scene, float drawerX, float drawerY, float carBackX,
                          float speed) {
    // Obstacles still ahead of the car's back. They are probed before the drawer reaches
    // them: behind it, its own road pieces would stand in the way of the rays.
    auto still = [&](GameObject& o) {
        return boxes_.count(o.id()) != 0 || o.transform().position().x >= drawerX + kProbeAhead;
    };
    std::vector<Box> ahead;
    for (GameObject* o : scene.FindAllWithTag("Obstacle")) {
        if (!InLane(*o) || !still(*o))
            continue;
        Box b = Probe(scene, *o);
        if (senses_) {
            if (!senses_->Noticed(*o))
                continue;
            senses_->Read(*o, drawerX, b.x0, b.x1, b.y0, b.y1);
        }
        if (b.x1 + car_.halfLength + kLengthMargin > carBackX)
            ahead.push_back(b);
    }
    BuildBands(ahead, drawerX, drawerY);

    // Pickups ahead of the drawer, nearest first. A boost is not sought when it would make
    // the car too fast to follow its road, nor shortly before the road has to pass under an
    // obstacle: the hop and the speed would throw the car against it.
    struct Pickup {
        float x, roadY;
    };
    std::vector<Pickup> pickups;
    for (GameObject* n : scene.FindAllWithTag("Nitro")) {
        if (!InLane(*n) || (senses_ && (!senses_->Noticed(*n) || !senses_->GoesFor(*n))))
            continue;
        Vec3 p = n->transform().position();
        if (p.x <= drawerX + 1.0f)
            continue;
        auto* nitro = n->GetComponent<pitchline::Nitro>();
        float boosted = speed + (nitro ? nitro->nitroSpeed : 0.0f);
        bool wanted = boosted <= kFastestBoost;
        for (const Band& b : bands_)
            if (b.hi < kHighestRoad && b.x0 > p.x - car_.halfLength &&
                b.x0 < p.x + boosted * kHopSeconds)
                wanted = false;
        if (wanted)
            pickups.push_back({p.x, p.y - car_.ride});
    }
    std::sort(pickups.begin(), pickups.end(),
              [](const Pickup& a, const Pickup& b) { return a.x < b.x; });

    // A wanted pickup is taken when the road can reach it gently and no obstacle is in the
    // way. One planned in an earlier frame is kept while it stays clear of the obstacles.
    bool had = nitroPlanned_;
    float hadX = nitroX_;
    nitroPlanned_ = false;
    for (const Pickup& p : pickups) {
        bool clear = std::fabs(RoadHeightWanted(p.x, p.roadY) - p.roadY) < 0.05f;
        bool keep = had && p.x == hadX;
        bool reachable = std::fabs(p.roadY - drawerY) <= kNitroSlope * (p.x - drawerX) + 0.3f;
        if (clear && p.roadY >= kLowestRoad && p.roadY <= kHighestRoad && (keep || reachable)) {
            nitroPlanned_ = true;
            nitroX_ = p.x;
            nitroRoadY_ = p.roadY;
            break;
        }
    }
}

float Autopilot::Preferred(float x) const {
    if (!nitroPlanned_)
        return kCruise;
    float d = Outside(x, nitroX_ - kNitroHalfLength, nitroX_ + kNitroHalfLength);
    return std::clamp(kCruise, nitroRoadY_ - kNitroSlope * d, nitroRoadY_ + kNitroSlope * d);
}

float Autopilot::Rise(float distance) const {
    return Bent(motion_.upBend, distance);
}
float Autopilot::Drop(float distance) const {
    return Bent(motion_.downBend, distance);
}
float Autopilot::Lead() const {
    return kDiveLead + motion_.speed * kLandingSeconds;
}

float Autopilot::Bent(float curvature, float distance) {
    // The road bends at `curvature` (per unit) until it reaches the steepest slope, then runs
    // straight: the height it gains over `distance`.
    if (distance <= 0.0f)
        return 0.0f;
    float bendLength = kSteepest / curvature;
    if (distance <= bendLength)
        return 0.5f * curvature * distance * distance;
    return 0.5f * kSteepest * bendLength + kSteepest * (distance - bendLength);
}

void Autopilot::Envelope(float x, float& lo, float& hi) const {
    lo = kLowestRoad;
    hi = kHighestRoad;
    for (const Band& b : bands_) {
        if (x > b.x1)
            continue;
        if (b.lo > kLowestRoad)
            lo = std::max(lo, b.lo + kSlack - Rise(b.x0 - x));
        if (b.hi < kHighestRoad)
            hi = std::min(hi, b.hi - kSlack + Drop(b.x0 - Lead() - x));
    }
}

float Autopilot::RoadHeightWanted(float x, float wish) const {
    float lo, hi;
    Envelope(x, lo, hi);
    float y = lo <= hi ? std::clamp(wish, lo, hi) : 0.5f * (lo + hi);
    return std::clamp(y, kLowestRoad, kHighestRoad);
}

pitchline::PlayerController* Autopilot::TakeTheWheel(engine::SceneImpl& scene,
                                                     PointerState& pointer) {
    auto* gm = scene.Find<pitchline::GameManager>();
    auto* pc = scene.Find<pitchline::PlayerController>();
    if (!gm || !pc)
        return nullptr;
    if (gm->gameObject().id() != race_) {
        race_ = gm->gameObject().id();
        Reset();
    }
    if (!gm->isStartTriggered)
        scene.CallOperation("GameManager.StartTriggerEvent");
    if (!gm->isGameStarted || gm->isGameFinished) {
        // No finger on the screen outside the race: it goes down afresh when the race runs.
        pointer.held = false;
        fingerDown_ = false;
        return nullptr;
    }
    if (!fingerDown_ || !pointer.held) {
        // The finger goes down; the frame it goes down never turns the drawer.
        pointer.pressed = true;
        pointer.held = true;
        pointer.position = {kPointerX, kPointerMiddle, 0};
        fingerY_ = kPointerMiddle;
        fingerDown_ = true;
        return nullptr;
    }
    if (!carRead_) {
        car_ = ReadCarShape(scene, *pc);
        carRead_ = true;
    }
    return pc;
}

void Autopilot::ReadMotion(engine::SceneImpl& scene, const pitchline::PlayerController& pc,
                           float speed) {
    // How the road can bend: upward as fast as the drawer turns; downward no harder than
    // gravity pulls, or the car flies off above it.
    const float v = std::max(std::fabs(speed), 1.0f);
    const float bend = kFollowShare * std::fabs(scene.content().gravity());  // vertical, u/s^2
    const float turnUp = std::max(std::fabs(pc.rotationSpeed) * kDegToRad, 1e-3f);  // rad/s
    const float turnDown = std::min(turnUp, bend / v);
    motion_ = {v, turnUp / v, turnDown / v, bend, turnDown};
}

float Autopilot::PitchWanted(float x, float y) const {
    // The slope (rising positive) toward the preferred height, in proportion, never steeper
    // than a car can be brought level from, and upward no faster than a levelling turn can
    // still stop short of it; inside the envelope that the obstacles leave, looked at from
    // near to far.
    const float v = motion_.speed;
    const float ahead = std::max(kLookAheadMin, v * kLookAheadSeconds);
    const float steepest = std::min(kSteepest, kMaxRise / v);
    auto braking = [&](float room) {
        return room > 0.0f ? std::sqrt(2.0f * motion_.fall * room) / v : 0.0f;
    };
    float dy = Preferred(x + ahead) - y;
    float slope = std::clamp(dy / ahead, -steepest, steepest);
    if (dy > 0.0f)
        slope = std::min(slope, braking(dy));
    float need = -INFINITY, limit = braking(kHighestRoad - y);
    for (float share : kLookShares) {
        float a = share * ahead, lo, hi;
        Envelope(x + a, lo, hi);
        need = std::max(need, (lo - y) / a);
        limit = std::min(limit, (hi - y) / a);
        if (share == 1.0f && hi > y)
            limit = std::min(limit, braking(hi - y));
    }
    slope = need <= limit ? std::clamp(slope, need, limit) : 0.5f * (need + limit);
    slope = std::clamp(slope, -kSteepest, kSteepest);
    return -std::atan(slope) * kRadToDeg;  // the pitch grows downward
}

Autopilot::Drag Autopilot::ByHand(Drag drag) {
    if (!senses_)
        return drag;
    // A person now and then begins a turn late.
    if (drag != Drag::Hold && lastDrag_ == Drag::Hold) {
        if (!missDrawn_) {
            missed_ = senses_->MissedTurn();
            missDrawn_ = true;
        }
        if (missed_ > 0) {
            --missed_;
            return Drag::Hold;
        }
    }
    missDrawn_ = false;
    // And stops turning a little late.
    if (drag == Drag::Hold && lastDrag_ != Drag::Hold) {
        if (!overshootDrawn_) {
            overshoot_ = senses_->Overshoot();
            overshootDrawn_ = true;
        }
        if (overshoot_ > 0) {
            --overshoot_;
            drag = lastDrag_;
        }
    } else {
        overshootDrawn_ = false;
        overshoot_ = 0;
    }
    if (drag != Drag::Hold && drag != lastDrag_)
        dragPixels_ = senses_->DragPixels();
    lastDrag_ = drag;
    return drag;
}

std::vector<Autopilot::Drag> Autopilot::PlanDrags(engine::SceneImpl& scene,
                                                  const pitchline::PlayerController& pc,
                                                  Vec3 drawer, float speed, int gameFrames) {
    const Transform& t = pc.transform();
    const float step = std::fabs(pc.rotationSpeed) * scene.deltaTime();
    const float offset = pc.playerCar ? pc.playerCar->carOffset : kCarOffset;
    const float dt = scene.deltaTime();
    // One turn a game frame at most: nose up, nose down (no sooner than the falling car
    // allows), or none; on a slow display, the turns of each game frame the finger's move
    // covers, as the pitch will stand then.
    float pitch = Signed(t.eulerAngles().x);
    std::vector<Drag> drags;
    for (int f = 0; f < std::max(1, gameFrames); ++f) {
        const double now = scene.time() + f * static_cast<double>(dt);
        PlanBands(scene, drawer.x, drawer.y, drawer.x - offset - car_.halfLength, speed);
        const float wanted = PitchWanted(drawer.x, drawer.y);
        int turn = 0;
        if (step > 0.0f && pitch > wanted + 0.5f * step)
            turn = -1;
        if (step > 0.0f && pitch < wanted - 0.5f * step) {
            double wait = step * kDegToRad / motion_.turnDown;
            if (now - lastNoseDown_ + 0.5 * dt >= wait)
                turn = 1;
        }
        if (turn == 1)
            lastNoseDown_ = now;
        pitch += static_cast<float>(turn) * step;
        // Where the drawer will be after the frame, heading at that pitch.
        drawer.x += speed * dt * std::cos(pitch * kDegToRad);
        drawer.y -= speed * dt * std::sin(pitch * kDegToRad);
        // Dragging up turns the nose up while the turn rate is above zero; a stalled rate
        // below zero turns the other way round.
        Drag drag = turn == 0 ? Drag::Hold
                              : ((turn < 0) == (pc.rotationSpeed > 0.0f) ? Drag::Up : Drag::Down);
        drags.push_back(ByHand(drag));
    }
    return drags;
}

void Autopilot::Drive(engine::SceneImpl& scene, PointerState& pointer, int gameFrames,
                      std::vector<float>* path) {
    if (path)
        path->clear();
    pitchline::PlayerController* pc = TakeTheWheel(scene, pointer);
    if (!pc)
        return;
    // Where the drawer is and how fast it goes: as it is, or as a person takes it in.
    Vec3 drawer = pc->transform().position();
    float speed = pc->movementSpeed;
    if (senses_) {
        senses_->Frame(scene, drawer, speed);
        if (senses_->Hesitating()) {
            lastDrag_ = Drag::Hold;
            return;
        }
        senses_->Perceive(drawer, speed);
    }
    ReadMotion(scene, *pc, speed);
    const std::vector<Drag> drags = PlanDrags(scene, *pc, drawer, speed, gameFrames);

    if (std::all_of(drags.begin(), drags.end(), [](Drag d) { return d == Drag::Hold; })) {
        // A still finger near the top or the bottom of the screen is lifted, to go down
        // again in the middle.
        if (pointer.position.y < kPointerLow || pointer.position.y > kPointerHigh) {
            pointer.held = false;
            fingerDown_ = false;
        }
        return;
    }
    for (Drag drag : drags) {
        if (drag != Drag::Hold && senses_) {
            // A person's finger moves at its own speed; the screen reports whole pixels, so a
            // slow drag leaves some frames without a move.
            fingerY_ += drag == Drag::Up ? dragPixels_ : -dragPixels_;
            pointer.position.y = std::round(fingerY_);
        } else if (drag != Drag::Hold) {
            pointer.position.y += drag == Drag::Up ? kDragPixels : -kDragPixels;
        }
        if (path)
            path->push_back(pointer.position.y);
    }
}

}  // namespace pl::app
