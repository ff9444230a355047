#include "app/bots/bots.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "platform/object.hpp"
#include "race/LevelCreator.hpp"

namespace pl::app {

namespace {

// The profiles. Reaction times run from about 450 ms for a first-time player to about 180 ms
// for a practised one; the weaker profiles misjudge more, overshoot more, skip more pickups and
// are slower to take up steering again after a hit.
constexpr BotProfile kProfiles[] = {
    {"novice", 0.45, 0.9f, 0.25f, 8, 0.5f, 0.6},
    {"casual", 0.33, 0.6f, 0.15f, 5, 0.3f, 0.35},
    {"skilled", 0.24, 0.35f, 0.08f, 3, 0.15f, 0.0},
    {"expert", 0.18, 0.2f, 0.04f, 1, 0.05f, 0.0},
};

// A hit takes this much speed off the drawer at once; a drop this large within a frame is one.
constexpr float kHitSpeedDrop = 10.0f;
// The id of the level's first object in the scene the levels were tuned with.
constexpr uint64_t kTunedLevelFirstId = 233;
// The car's length when its chassis cannot be found.
constexpr float kDefaultCarLength = 2.4f;

/// A draw with mean 0 and standard deviation 1 (the sum of three uniform draws).
float Spread(pl::Random& r) {
    return r.Range(-1.0f, 1.0f) + r.Range(-1.0f, 1.0f) + r.Range(-1.0f, 1.0f);
}

/// Where the front of the player's car is, as the game draws it: its middle plus half its
/// chassis's length; the drawer's place when the scene has no player's car.
float CarFront(engine::SceneImpl& scene, float drawerX) {
    GameObject* car = scene.FindWithTag("Player");
    if (!car)
        return drawerX;
    const GameObject* chassis = car->FindChild("Chassis");
    const float length =
        chassis ? std::fabs(chassis->transform().lossyScale().z) : kDefaultCarLength;
    return car->transform().position().x + 0.5f * length;
}

}  // namespace

const BotProfile* BotProfileNamed(const std::string& name) {
    for (const BotProfile& p : kProfiles)
        if (name == p.name)
            return &p;
    return nullptr;
}

HumanSenses::HumanSenses(const BotProfile& profile, uint64_t seed, float sight)
    : profile_(profile), seed_(seed), random_(seed), sight_(sight) {}

void HumanSenses::Frame(engine::SceneImpl& scene, float drawerX, float drawerSpeed) {
    now_ = scene.time();
    if (levelFirstId_ == 0)
        if (auto* creator = scene.Find<pitchline::LevelCreator>(); creator && creator->level())
            levelFirstId_ = creator->level()->id();
    // Measured from the car each frame: it trails its drawer by more or less as the road bends.
    seesTo_ = CarFront(scene, drawerX) + sight_;
    if (lastSpeed_ - drawerSpeed > kHitSpeedDrop)
        frozenUntil_ = now_ + profile_.recoverySeconds;
    lastSpeed_ = drawerSpeed;
}

bool HumanSenses::Hesitating() const {
    return now_ < frozenUntil_;
}

HumanSenses::Seen& HumanSenses::Look(const GameObject& o) {
    auto it = seen_.find(o.id());
    if (it != seen_.end())
        return it->second;
    // Each object's misjudgements are drawn once, from the race's seed and the object, so
    // they do not depend on what else is in view. The object counts by its place among the
    // level's own objects, so that what the scene holds besides the level (its screens) does
    // not change them; the place is offset by the id the level's first object had when the
    // levels were tuned to the bots, so that the tuned draws stay as they were.
    const uint64_t key = levelFirstId_ ? o.id() - levelFirstId_ + kTunedLevelFirstId : o.id();
    pl::Random r(seed_ ^ (key * 0x9E3779B97F4A7C15ULL));
    Seen s;
    s.since = now_;
    s.shift = profile_.misreadShare * r.Range(-1.0f, 1.0f);
    s.lift = profile_.aimError * Spread(r);
    s.wanted = r.Range(0.0f, 1.0f) >= profile_.pickupMissChance;
    return seen_.emplace(o.id(), s).first->second;
}

bool HumanSenses::Noticed(const GameObject& o) {
    // It comes into sight when its middle comes within the sight of the car's front.
    if (seen_.count(o.id()) == 0 && o.transform().position().x > seesTo_)
        return false;
    return now_ - Look(o).since >= profile_.reactionSeconds - 1e-9;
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
    return profile_.overshootFrames > 0 ? random_.Range(profile_.overshootFrames + 1) : 0;
}

}  // namespace pl::app
