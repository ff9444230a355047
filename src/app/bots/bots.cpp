#include "app/bots/bots.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "driving/Car.hpp"
#include "platform/object.hpp"
#include "race/LevelCreator.hpp"
#include "race/RaceRules.hpp"

namespace pl::app {

namespace {

// The profiles (the README gives the source of each figure): reaction time and its spread,
// the delay on its own car's motion, aim error, misread distance, overshoot, drag speed spread,
// lapse chance, pickups passed up, hesitation after a hit.
constexpr BotProfile kProfiles[] = {
    {"novice", 0.45, 0.09, 0.25, 0.9f, 0.25f, 8, 0.35f, 0.06f, 0.5f, 0.6},
    {"casual", 0.33, 0.06, 0.20, 0.6f, 0.15f, 5, 0.25f, 0.04f, 0.3f, 0.35},
    {"skilled", 0.24, 0.04, 0.15, 0.35f, 0.08f, 3, 0.18f, 0.02f, 0.15f, 0.0},
    {"expert", 0.18, 0.025, 0.12, 0.2f, 0.04f, 1, 0.12f, 0.01f, 0.05f, 0.0},
};

// A drag moves the finger this many pixels a frame on average; only whole pixels register, so
// a slower drag turns the drawer in fewer frames.
constexpr float kDragPixels = 1.2f;
constexpr float kSlowestDrag = 0.3f;
// A car whose visible speed falls by this much within this long after touching an obstacle
// has been hit; touching is coming this close to the obstacle (world units).
constexpr float kHitSpeedDrop = 10.0f;
constexpr double kHitWindow = 0.4;
constexpr float kTouchMargin = 0.6f;
// The car's length when its chassis cannot be found.
constexpr float kDefaultCarLength = 2.4f;
// The shortest reaction time drawn.
constexpr double kFastestReaction = 0.1;
// The game's frames a second, for lapses counted in frames.
constexpr double kGameFramesPerSecond = 60.0;

/// A draw with mean 0 and standard deviation 1 (the sum of three uniform draws).
float Spread(pl::Random& r) {
    return r.Range(-1.0f, 1.0f) + r.Range(-1.0f, 1.0f) + r.Range(-1.0f, 1.0f);
}

float ChassisLength(const GameObject& car) {
    const GameObject* chassis = car.FindChild("Chassis");
    return chassis ? std::fabs(chassis->transform().lossyScale().z) : kDefaultCarLength;
}

/// The near and far end and bottom and top of an object as drawn: its box is its scale.
struct Extent {
    float x0, x1, y0, y1;
};
Extent ExtentOf(const GameObject& o) {
    const Vec3 p = o.transform().position();
    const Vec3 s = o.transform().lossyScale();
    return {p.x - 0.5f * std::fabs(s.x), p.x + 0.5f * std::fabs(s.x), p.y - 0.5f * std::fabs(s.y),
            p.y + 0.5f * std::fabs(s.y)};
}

bool InPlayerLane(const GameObject& o) {
    return pitchline::rules::NearLane(o.transform().position().z, pitchline::rules::kPlayerLane);
}

}  // namespace

const BotProfile* BotProfileNamed(const std::string& name) {
    for (const BotProfile& p : kProfiles)
        if (name == p.name)
            return &p;
    return nullptr;
}

HumanSenses::HumanSenses(const BotProfile& profile, uint64_t seed, float markerRange)
    : profile_(profile), seed_(seed), random_(seed), markerRange_(markerRange) {}

void HumanSenses::Frame(engine::SceneImpl& scene, Vec3 drawer, float drawerSpeed) {
    now_ = scene.time();
    if (levelFirstId_ == 0)
        if (auto* creator = scene.Find<pitchline::LevelCreator>(); creator && creator->level())
            levelFirstId_ = creator->level()->id();
    motion_.push_back({now_, drawer, drawerSpeed});
    while (motion_.size() > 2 && motion_[1].t <= now_ - profile_.motionDelay)
        motion_.pop_front();

    GameObject* car = scene.FindWithTag("Player");
    if (!car) {
        carFront_ = viewRight_ = drawer.x;
        return;
    }
    const float length = ChassisLength(*car);
    if (!framed_) {
        // The view as the game frames it on a phone held upright, at the car's starting speed,
        // without the effects that move it (a boost's pull-back, the shake).
        pl::layout::FramingInput in;
        in.widthPoints = kBotScreenWidth;
        in.heightPoints = kBotScreenHeight;
        in.carLength = length;
        if (auto* c = car->GetComponent<pitchline::Car>(); c && c->initialMovementSpeed() > 0)
            in.baseSpeed = c->initialMovementSpeed();
        framing_ = pl::layout::FrameRace(in);
        drawnHalfLength_ = 0.5f * length * framing_.carDrawScale;
        framed_ = true;
    }
    const float carX = car->transform().position().x;
    carFront_ = carX + 0.5f * length;
    viewRight_ = carX + drawnHalfLength_ + framing_.aheadUnits;
    WatchForHits(scene, car);
}

void HumanSenses::WatchForHits(engine::SceneImpl& scene, GameObject* car) {
    // The car's speed as the screen shows it, and the obstacles it is touching. A hit destroys
    // the obstacle: one touched in the last frame and gone in this one was hit.
    const Vec3 p = car->transform().position();
    if (lastCarT_ >= 0 && now_ > lastCarT_)
        carSpeed_ = static_cast<float>((p.x - lastCarX_) / (now_ - lastCarT_));
    lastCarX_ = p.x;
    lastCarT_ = now_;
    const float half = 0.5f * ChassisLength(*car) + kTouchMargin;
    std::unordered_set<uint64_t> touching;
    for (GameObject* o : scene.FindAllWithTag("Obstacle")) {
        if (!InPlayerLane(*o))
            continue;
        const Extent e = ExtentOf(*o);
        if (e.x0 < p.x + half && e.x1 > p.x - half && e.y0 < p.y + half && e.y1 > p.y - half)
            touching.insert(o->id());
    }
    bool touched = false;
    for (uint64_t id : touching_)
        touched = touched || touching.count(id) == 0;  // gone since the last frame
    touched = touched || !touching.empty();
    if (touched && now_ - touchedAt_ > kHitWindow) {
        touchedAt_ = now_;
        speedAtTouch_ = carSpeed_;
    }
    touching_ = std::move(touching);
    // Only a slow-down that follows a touch is a hit: a boost's end slows the car as much.
    if (now_ - touchedAt_ <= kHitWindow && speedAtTouch_ - carSpeed_ > kHitSpeedDrop &&
        frozenUntil_ < touchedAt_) {
        frozenUntil_ = now_ + profile_.recoverySeconds;
    }
}

bool HumanSenses::Hesitating() const {
    return now_ < frozenUntil_;
}

void HumanSenses::Perceive(Vec3& drawer, float& speed) const {
    // Its own car's speed as it was a moment ago, carried on from where it was then along the
    // way it has gone since: a change of speed (a boost, a hit) is taken in late.
    if (motion_.empty())
        return;
    const Sample& then = motion_.front();
    const double elapsed = now_ - then.t;
    const Vec3 way = drawer - then.drawer;
    const float length = std::sqrt(Dot(way, way));
    speed = then.speed;
    if (elapsed > 0 && length > 1e-4f)
        drawer = then.drawer + way * (static_cast<float>(then.speed * elapsed) / length);
}

HumanSenses::Seen& HumanSenses::Look(const GameObject& o) {
    auto it = seen_.find(o.id());
    if (it != seen_.end())
        return it->second;
    // Each object's misjudgements are drawn once, from the race's seed and the object, so
    // they do not depend on what else is in view. The object counts by its place among the
    // level's own objects, so that what the scene holds besides the level (its screens) does
    // not change them.
    const uint64_t key =
        levelFirstId_ && o.id() >= levelFirstId_ ? o.id() - levelFirstId_ + 1 : o.id();
    pl::Random r(seed_ ^ (key * 0x9E3779B97F4A7C15ULL));
    Seen s;
    s.since = now_;
    s.react =
        std::max(kFastestReaction, profile_.reactionSeconds + profile_.reactionSpread * Spread(r));
    s.shift = profile_.misreadShare * r.Range(-1.0f, 1.0f);
    s.lift = profile_.aimError * Spread(r);
    s.wanted = r.Range(0.0f, 1.0f) >= profile_.pickupMissChance;
    return seen_.emplace(o.id(), s).first->second;
}

bool HumanSenses::InSight(const GameObject& o) const {
    // Pickups once their near end is in the view; obstacles also once the edge marker
    // announces them.
    const float nearEnd = ExtentOf(o).x0;
    if (o.CompareTag("Obstacle"))
        return nearEnd <= SeesTo();
    return nearEnd <= viewRight_;
}

bool HumanSenses::Noticed(const GameObject& o) {
    if (seen_.count(o.id()) == 0 && !InSight(o))
        return false;
    const Seen& s = Look(o);
    return now_ - s.since >= s.react - 1e-9;
}

double HumanSenses::TakenInAt(const GameObject& o) const {
    auto it = seen_.find(o.id());
    return it == seen_.end() ? -1.0 : it->second.since + it->second.react;
}

void HumanSenses::Read(const GameObject& o, float drawerX, float& x0, float& x1, float& y0,
                       float& y1) {
    const Seen& s = Look(o);
    // Nearer or farther than it is, by a share of how far it still is.
    const float shift = s.shift * std::max(0.0f, x0 - drawerX);
    x0 += shift;
    x1 += shift;
    y0 += s.lift;
    y1 += s.lift;
}

bool HumanSenses::GoesFor(const GameObject& pickup) {
    return Look(pickup).wanted;
}

int HumanSenses::Overshoot() {
    // Released a little late, or now and then late by a whole reaction time.
    if (random_.Range(0.0f, 1.0f) < profile_.lapseChance)
        return static_cast<int>(std::lround(profile_.reactionSeconds * kGameFramesPerSecond));
    return profile_.overshootFrames > 0 ? random_.Range(profile_.overshootFrames + 1) : 0;
}

int HumanSenses::MissedTurn() {
    // Now and then a turn is begun only a reaction time late.
    if (random_.Range(0.0f, 1.0f) < profile_.lapseChance)
        return static_cast<int>(std::lround(profile_.reactionSeconds * kGameFramesPerSecond));
    return 0;
}

float HumanSenses::DragPixels() {
    return std::max(kSlowestDrag,
                    kDragPixels * (1.0f + profile_.dragSpeedSpread * Spread(random_)));
}

}  // namespace pl::app
