#include "app/headless/bots.hpp"

#include <algorithm>
#include <cmath>

#include "platform/camera.hpp"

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
// When the scene has no main camera: what the game's camera shows ahead of the drawer.
constexpr float kDefaultSight = 8.6f;

/// A draw with mean 0 and standard deviation 1 (the sum of three uniform draws).
float Spread(pl::Random& r) {
    return r.Range(-1.0f, 1.0f) + r.Range(-1.0f, 1.0f) + r.Range(-1.0f, 1.0f);
}

/// How far ahead of the drawer the main camera shows on a phone held upright: the camera
/// follows the drawer at its offset, and half its height times the phone's aspect each way.
float SightAhead(engine::SceneImpl& scene) {
    const VirtualCamera* best = nullptr;
    for (GameObject* o : scene.AllObjects()) {
        auto* cam = o->GetComponent<VirtualCamera>();
        if (cam && (!best || cam->priority > best->priority))
            best = cam;
    }
    return best ? best->offset.x + best->size * kPhoneAspect : kDefaultSight;
}

}  // namespace

const BotProfile* BotProfileNamed(const std::string& name) {
    for (const BotProfile& p : kProfiles)
        if (name == p.name)
            return &p;
    return nullptr;
}

HumanSenses::HumanSenses(const BotProfile& profile, uint64_t seed)
    : profile_(profile), seed_(seed), random_(seed) {}

void HumanSenses::Frame(engine::SceneImpl& scene, float drawerX, float drawerSpeed) {
    if (sight_ == 0)
        sight_ = SightAhead(scene);
    now_ = scene.time();
    drawerX_ = drawerX;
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
    // they do not depend on what else is in view.
    pl::Random r(seed_ ^ (o.id() * 0x9E3779B97F4A7C15ULL));
    Seen s;
    s.since = now_;
    s.shift = profile_.misreadShare * r.Range(-1.0f, 1.0f);
    s.lift = profile_.aimError * Spread(r);
    s.wanted = r.Range(0.0f, 1.0f) >= profile_.pickupMissChance;
    return seen_.emplace(o.id(), s).first->second;
}

bool HumanSenses::Noticed(const GameObject& o) {
    // It comes into view when its middle reaches the right edge of the phone's view.
    if (seen_.count(o.id()) == 0 && o.transform().position().x > drawerX_ + sight_)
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
