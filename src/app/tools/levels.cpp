// `pitchline levels`: the content check and the autopilot races over every level, and the
// level map. The check looks at each level the way the game meets it: the level is created by
// the game's own start-up in a fresh scene, and the live scene is then inspected.
#include "app/tools/levels.hpp"

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <iomanip>
#include <iostream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <thread>

#include "app/commands.hpp"
#include "driving/Car.hpp"
#include "driving/Nitro.hpp"
#include "engine/engine.hpp"
#include "platform/camera.hpp"
#include "platform/render.hpp"
#include "platform/ui.hpp"
#include "presentation/AudioManager.hpp"
#include "presentation/CameraManager.hpp"
#include "presentation/OptionsManager.hpp"
#include "progress/Score.hpp"
#include "race/GameComponents.hpp"
#include "race/GameManager.hpp"
#include "race/LevelCreator.hpp"
#include "race/LevelManager.hpp"
#include "race/UIManager.hpp"

namespace pl::app {

namespace {

using namespace pitchline::rules;

// A car rides with its wheels on its road piece, half a unit over its drawer, its roof at most
// 1.65 over it, and is at most 3 units long.
constexpr float kCarBottom = 0.5f;
constexpr float kCarTop = 1.65f;
constexpr float kCarHalfLength = 1.5f;
// Before the finish a car is kept within its race heights; its wheels reach 0.5 below that
// and its roof 0.7 above, so this is where a car's body can be.
constexpr float kCarLowest = kLowestCarY - 0.5f;
constexpr float kCarHighest = kHighestCarY + 0.7f;
// The passability sweep lets a drawer climb or dive at most this steeply (tan 25 degrees).
constexpr float kClimbSlope = 0.466f;
constexpr float kSweepStep = 0.25f;
constexpr float kHeightCell = 0.1f;
// The prize zones together: an end platform must be at least this long.
constexpr float kPlatformZones = kPrizeZoneWidth * kPrizeZoneCount;
constexpr float kFinishLaneTolerance = 0.5f;
constexpr float kFrame = 1.0f / 60.0f;
// Races: a win against Easy in this share of seeds, finishing within these times.
constexpr double kEasyWinShare = 0.8;
constexpr double kShortestRace = 20.0;
constexpr double kLongestRace = 90.0;
constexpr int kMinPrizeZones = 5;
constexpr double kRaceLimitSeconds = 240.0;

const char* const kDifficulties[] = {"easy", "medium", "hard"};
const char* const kSoundNames[] = {"CountDown", "StartUp", "Nitro", "Blocked", "Success"};

std::string Num(double v) {
    std::ostringstream s;
    s << std::setprecision(4) << v;
    return s.str();
}

class Problems {
  public:
    explicit Problems(std::vector<LevelProblem>& out) : out_(out) {}
    void Add(const std::string& where, const std::string& what) { out_.push_back({where, what}); }

  private:
    std::vector<LevelProblem>& out_;
};

/// The definitions the live objects were built from, found by walking the live tree and its
/// definition list side by side (both are in pre-order).
using DefMap = std::map<const GameObject*, const ObjectDef*>;

void PairWithDefs(const GameObject* root, const std::vector<ObjectDef>& defs, size_t& next,
                  DefMap& out) {
    if (next >= defs.size() || defs[next].name != root->name())
        return;
    out[root] = &defs[next++];
    for (size_t i = 0; i < root->childCount(); ++i)
        PairWithDefs(root->GetChild(i), defs, next, out);
}

void PairScene(engine::SceneImpl& scene, DefMap& out) {
    const auto& defs = scene.content().scene().objects;
    std::map<std::string, const ObjectDef*> byPath;
    for (const ObjectDef& d : defs) {
        std::string path = d.name;
        for (int p = d.parent; p >= 0; p = defs[static_cast<size_t>(p)].parent)
            path = defs[static_cast<size_t>(p)].name + "/" + path;
        byPath.emplace(path, &d);
    }
    for (GameObject* o : scene.AllObjects()) {
        if (out.count(o))
            continue;
        auto it = byPath.find(o->Path());
        if (it != byPath.end())
            out[o] = it->second;
    }
}

/// The colliders of an object as the engine builds them: their joint extent, and whether they
/// are triggers (all of them) or solid (any).
struct Colliders {
    bool any = false;
    bool trigger = false;
    bool solid = false;
    LevelBox box;
};

Colliders CollidersOf(const GameObject* o, const DefMap& defs) {
    Colliders c;
    auto it = defs.find(o);
    if (it == defs.end() || !it->second->body)
        return c;
    const engine::BodyDef& b = *it->second->body;
    Vec3 p = o->transform().position();
    Vec3 s = o->transform().lossyScale();
    float a = engine::PlaneAngle(o->transform().rotation());
    float ca = std::cos(a), sa = std::sin(a);
    bool allTrigger = true;
    for (size_t i = 0; i < b.desc.colliders.size(); ++i) {
        const engine::ColliderDesc& d = b.desc.colliders[i];
        float cx = d.centerX * s.x, cy = d.centerY * s.y;
        float hw, hh;
        if (d.shape == engine::ColliderDesc::Shape::Box) {
            hw = d.halfWidth * std::fabs(s.x);
            hh = d.halfHeight * std::fabs(s.y);
        } else {
            hw = hh = d.radius * std::max(std::fabs(s.x), std::fabs(s.y));
        }
        float ex = std::fabs(ca) * hw + std::fabs(sa) * hh;
        float ey = std::fabs(sa) * hw + std::fabs(ca) * hh;
        float wx = p.x + ca * cx - sa * cy, wy = p.y + sa * cx + ca * cy;
        float zc = p.z + b.centersZ[i] * s.z, hz = 0.5f * b.depths[i] * std::fabs(s.z);
        LevelBox one{wx - ex, wx + ex, wy - ey, wy + ey, zc - hz, zc + hz};
        if (!c.any) {
            c.box = one;
        } else {
            c.box = {std::min(c.box.x0, one.x0), std::max(c.box.x1, one.x1),
                     std::min(c.box.y0, one.y0), std::max(c.box.y1, one.y1),
                     std::min(c.box.z0, one.z0), std::max(c.box.z1, one.z1)};
        }
        c.any = true;
        allTrigger = allTrigger && d.trigger;
        c.solid = c.solid || !d.trigger;
    }
    c.trigger = c.any && allTrigger;
    return c;
}

std::string LaneName(float lane) {
    return (lane == kPlayerLane ? "the player's lane (z " : "the opponent's lane (z ") + Num(lane) +
           ")";
}

std::vector<GameObject*> Live(const std::vector<GameObject*>& v) {
    std::vector<GameObject*> out;
    for (GameObject* o : v)
        if (!o->destroyed())
            out.push_back(o);
    return out;
}

/// Sweeps a lane from the start to the finish, carrying the drawer heights from which a car
/// gets this far without touching an obstacle. Returns the x where no height is left, or a
/// negative number when the lane can be passed.
float FirstImpasse(const std::vector<LevelBox>& obstacles, float finishX) {
    const int cells =
        static_cast<int>(std::lround((kDrawerCeiling - kDrawerFloor) / kHeightCell)) + 1;
    auto height = [&](int i) { return kDrawerFloor + static_cast<float>(i) * kHeightCell; };
    std::vector<char> reach(static_cast<size_t>(cells), 0), open(reach.size()), grown(reach.size());
    // The drawer starts at height 0.
    reach[static_cast<size_t>(std::lround((0.0f - kDrawerFloor) / kHeightCell))] = 1;
    const int spread =
        std::max(1, static_cast<int>(std::lround(kSweepStep * kClimbSlope / kHeightCell)));
    for (float x = 0.0f; x <= finishX; x += kSweepStep) {
        std::fill(open.begin(), open.end(), 1);
        for (const LevelBox& b : obstacles) {
            if (b.x1 < x - kCarHalfLength || b.x0 > x + kCarHalfLength)
                continue;
            for (int i = 0; i < cells; ++i) {
                float y = height(i);
                if (y + kCarBottom < b.y1 && y + kCarTop > b.y0)
                    open[static_cast<size_t>(i)] = 0;
            }
        }
        std::fill(grown.begin(), grown.end(), 0);
        bool any = false;
        for (int i = 0; i < cells; ++i) {
            if (!reach[static_cast<size_t>(i)])
                continue;
            for (int k = std::max(0, i - spread); k <= std::min(cells - 1, i + spread); ++k)
                grown[static_cast<size_t>(k)] = 1;
        }
        for (int i = 0; i < cells; ++i) {
            reach[static_cast<size_t>(i)] =
                grown[static_cast<size_t>(i)] && open[static_cast<size_t>(i)];
            any = any || reach[static_cast<size_t>(i)];
        }
        if (!any)
            return x;
    }
    return -1.0f;
}

template <class T>
int CountComponents(engine::SceneImpl& scene) {
    int n = 0;
    for (GameObject* o : scene.AllObjects())
        if (!o->destroyed() && o->GetComponent<T>())
            ++n;
    return n;
}

void CheckLevel(engine::SceneImpl& scene, int number, const Template& tpl, ContentCheck& out) {
    Problems problems(out.problems);
    LevelLayout layout;
    layout.number = number;
    layout.name = tpl.name;
    const std::string where =
        "level " + std::to_string(number) + " (" + tpl.name + ", " + tpl.file + ")";

    auto* creator = scene.Find<pitchline::LevelCreator>();
    GameObject* root = creator ? creator->level() : nullptr;
    if (!root || tpl.objects.empty() || root->name() != tpl.objects[0].name) {
        problems.Add(where, "the game did not create this level at start-up");
        return;
    }
    DefMap defs;
    size_t next = 0;
    PairWithDefs(root, tpl.objects, next, defs);
    PairScene(scene, defs);

    // The finish, in both lanes, tall enough for a car at any height.
    std::vector<GameObject*> finishes = Live(scene.FindAllWithTag("EndTrigger"));
    float finish[2] = {NAN, NAN};
    float finishFar = -INFINITY;
    const float lanes[2] = {kPlayerLane, kOpponentLane};
    bool tall[2] = {false, false};
    for (GameObject* f : finishes) {
        Colliders c = CollidersOf(f, defs);
        if (!c.any) {
            problems.Add(where,
                         "'" + f->Path() +
                             "' is tagged EndTrigger but has no collider: no car can cross it");
            continue;
        }
        if (!c.trigger) {
            problems.Add(where, "'" + f->Path() +
                                    "' is tagged EndTrigger but its collider is solid, not a "
                                    "trigger: cars would crash into the finish");
            continue;
        }
        layout.finishes.push_back(c.box);
        finishFar = std::max(finishFar, c.box.x1);
        for (int l = 0; l < 2; ++l) {
            if (!c.box.InLane(lanes[l]))
                continue;
            finish[l] = std::isnan(finish[l]) ? c.box.x0 : std::min(finish[l], c.box.x0);
            tall[l] = tall[l] || (c.box.y0 <= kCarLowest && c.box.y1 >= kCarHighest);
        }
    }
    for (int l = 0; l < 2; ++l) {
        if (std::isnan(finish[l])) {
            problems.Add(where, std::string("no finish trigger (tagged EndTrigger) in ") +
                                    LaneName(lanes[l]));
        } else if (!tall[l]) {
            problems.Add(where, std::string("the finish trigger in ") + LaneName(lanes[l]) +
                                    " does not span the heights a car can pass at (y " +
                                    Num(kCarLowest) + " to " + Num(kCarHighest) + ")");
        }
    }
    if (!std::isnan(finish[0]) && !std::isnan(finish[1]) &&
        std::fabs(finish[0] - finish[1]) > kFinishLaneTolerance)
        problems.Add(where, "the finish lines of the two lanes are " +
                                Num(std::fabs(finish[0] - finish[1])) + " apart (x " +
                                Num(finish[0]) + " and " + Num(finish[1]) +
                                "): the race is not fair");
    layout.finishX = std::isnan(finish[0]) ? (std::isnan(finish[1]) ? 0.0f : finish[1]) : finish[0];
    const bool haveFinish = !std::isnan(finish[0]) || !std::isnan(finish[1]);

    // The end platform: one, solid, beyond the finish, long enough, across both lanes.
    std::vector<GameObject*> platforms;
    for (GameObject* o : scene.AllObjects())
        if (!o->destroyed() && o->name() == "EndPlatform")
            platforms.push_back(o);
    if (platforms.empty()) {
        problems.Add(where,
                     "no object named \"EndPlatform\": there is nowhere for a winner to rest and "
                     "no prize zones");
    } else if (platforms.size() > 1) {
        problems.Add(where, std::to_string(platforms.size()) +
                                " objects are named \"EndPlatform\"; the game reads one");
    }
    if (!platforms.empty()) {
        GameObject* p = platforms[0];
        float px = p->transform().position().x, sx = p->transform().localScale().x;
        float start = px - 0.5f * sx;
        layout.platformStart = start;
        layout.platformLength = sx;
        Colliders c = CollidersOf(p, defs);
        layout.platformTop = c.any ? c.box.y1 : p->transform().position().y;
        if (!c.solid)
            problems.Add(where,
                         "EndPlatform has no solid collider: a winner would fall through it");
        if (sx < kPlatformZones)
            problems.Add(where, "EndPlatform is " + Num(sx) + " long; the " +
                                    std::to_string(kPrizeZoneCount) + " prize zones of " +
                                    Num(kPrizeZoneWidth) + " units need " + Num(kPlatformZones));
        if (c.solid) {
            float length = c.box.x1 - c.box.x0;
            if (std::fabs(length - sx) > 0.01f * std::max(1.0f, sx))
                problems.Add(where, "EndPlatform's collider is " + Num(length) +
                                        " long but its scale x is " + Num(sx) +
                                        ": the prize zones are measured from the scale");
            if (!c.box.InLane(kPlayerLane) || !c.box.InLane(kOpponentLane))
                problems.Add(where, "EndPlatform does not reach across both lanes (z " +
                                        Num(c.box.z0) + " to " + Num(c.box.z1) + ")");
            if (c.box.y1 > kCarLowest)
                problems.Add(where, "EndPlatform's top is at y " + Num(c.box.y1) +
                                        ", where cars still race: a car low at the finish hits its "
                                        "face (keep it below " +
                                        Num(kCarLowest) + ")");
        }
        float finalX = px + 0.5f * sx - kFinalPointMargin;
        if (sx >= kPlatformZones && finalX >= start + kPlatformZones)
            problems.Add(where, "cars are stopped at x " + Num(finalX) +
                                    ", past the last prize zone (it ends at " +
                                    Num(start + kPlatformZones) +
                                    "): a car that slides to the end earns nothing");
        if (haveFinish && start < finishFar)
            problems.Add(where, "EndPlatform starts at x " + Num(start) +
                                    ", before the finish at x " + Num(finishFar) +
                                    ": the platform must lie beyond the finish");
    }

    // Pickups: tagged by their lane, with a Nitro component and a trigger, within reach.
    const char* tags[2] = {"Nitro", "Oppo_Nitro"};
    int pickups[2] = {0, 0};
    for (int l = 0; l < 2; ++l) {
        for (GameObject* n : Live(scene.FindAllWithTag(tags[l]))) {
            const std::string name = "'" + n->Path() + "' (" + tags[l] + ")";
            ++pickups[l];
            if (!n->GetComponent<pitchline::Nitro>())
                problems.Add(where,
                             name + " has no Nitro component: taking it would give no boost");
            Colliders c = CollidersOf(n, defs);
            if (!c.any) {
                problems.Add(where, name + " has no collider: no car can take it");
                continue;
            }
            if (!c.trigger)
                problems.Add(where,
                             name + " has a solid collider: cars would crash into it, not take it");
            layout.nitros.push_back(c.box);
            const float other = lanes[1 - l];
            if (!c.box.InLane(lanes[l]))
                problems.Add(where, name + " is not in " + LaneName(lanes[l]) +
                                        (c.box.InLane(other) ? ": it lies in the other lane" : ""));
            else if (c.box.InLane(other))
                problems.Add(where, name + " reaches into both lanes");
            if (haveFinish && (c.box.x0 < 0.0f || c.box.x1 > layout.finishX))
                problems.Add(where, name + " at x " + Num(n->transform().position().x) +
                                        " is not between the start and the finish");
            if (c.box.y1 < kCarLowest || c.box.y0 > kCarHighest)
                problems.Add(where, name + " at y " + Num(n->transform().position().y) +
                                        " is out of every car's reach");
        }
    }
    for (int l = 0; l < 2; ++l)
        if (pickups[l] == 0)
            problems.Add(where,
                         std::string("no pickups tagged ") + tags[l] + " in " + LaneName(lanes[l]));
    for (GameObject* o : scene.AllObjects()) {
        if (o->destroyed() || !o->GetComponent<pitchline::Nitro>())
            continue;
        if (!o->CompareTag("Nitro") && !o->CompareTag("Oppo_Nitro"))
            problems.Add(where, "'" + o->Path() + "' has a Nitro component but is tagged '" +
                                    o->tag() +
                                    "': cars only take pickups tagged Nitro or Oppo_Nitro");
    }

    // Obstacles: solid, in a lane, each under a holder that gives its height; passable.
    std::vector<LevelBox> laneObstacles[2];
    for (GameObject* ob : Live(scene.FindAllWithTag("Obstacle"))) {
        const std::string name = "Obstacle '" + ob->Path() + "'";
        Colliders c = CollidersOf(ob, defs);
        if (!c.any) {
            problems.Add(where, name + " has no collider: nothing can hit it");
            continue;
        }
        if (!c.solid)
            problems.Add(where, name + " has only trigger colliders: cars would pass through it");
        layout.obstacles.push_back(c.box);
        GameObject* holder = ob->parent();
        if (!holder || holder == root) {
            problems.Add(where, name +
                                    " stands under no holder of its own: the opponent reads the "
                                    "height of an obstacle's parent to get around it");
        } else {
            float hy = holder->transform().position().y;
            if (hy < c.box.y0 - 0.01f || hy > c.box.y1 + 0.01f)
                problems.Add(where, name + ": its parent stands at y " + Num(hy) +
                                        ", outside the obstacle (y " + Num(c.box.y0) + " to " +
                                        Num(c.box.y1) +
                                        "): the opponent would dodge to the wrong height");
        }
        bool inLane = false;
        for (int l = 0; l < 2; ++l) {
            if (!c.box.InLane(lanes[l]))
                continue;
            inLane = true;
            laneObstacles[l].push_back(c.box);
        }
        if (!inLane)
            problems.Add(where, name + " is in neither lane (z " + Num(c.box.z0) + " to " +
                                    Num(c.box.z1) + ")");
        if (haveFinish && (c.box.x0 < 0.0f || c.box.x1 > layout.finishX))
            problems.Add(where, name + " at x " + Num(ob->transform().position().x) +
                                    " is not between the start and the finish");
    }
    if (haveFinish) {
        for (int l = 0; l < 2; ++l) {
            float at = FirstImpasse(laneObstacles[l], layout.finishX);
            if (at >= 0.0f)
                problems.Add(where, std::string(LaneName(lanes[l])) + " cannot be passed near x " +
                                        Num(at) +
                                        ": no height in the corridor gets a car through there, "
                                        "climbing or diving at 25 degrees at most");
        }
    }

    // The reward.
    int managers = CountComponents<pitchline::LevelManager>(scene);
    if (managers == 0) {
        problems.Add(where, "no LevelManager: a win would pay nothing");
    } else {
        if (managers > 1)
            problems.Add(where, std::to_string(managers) + " LevelManagers; the game reads one");
        auto* lm = scene.Find<pitchline::LevelManager>();
        layout.reward = lm ? lm->diamondCount : 0;
        if (layout.reward <= 0)
            problems.Add(where,
                         "the LevelManager pays " + std::to_string(layout.reward) + " diamonds");
    }
    out.levels.push_back(std::move(layout));
}

// ---- The scene around the levels ------------------------------------------------------------

std::string LookOf(const GameObject* o, const std::string& prefix) {
    std::string s;
    if (auto* r = o->GetComponent<MeshRenderer>()) {
        Vec3 sc = o->transform().localScale();
        s += prefix + ":" + (r->material ? r->material->name : "-") + ":" + r->shape + ":" +
             Num(sc.x) + "," + Num(sc.y) + "," + Num(sc.z) + ";";
    }
    for (size_t i = 0; i < o->childCount(); ++i)
        s += LookOf(o->GetChild(i), prefix + "/" + o->GetChild(i)->name());
    return s;
}

void CheckCar(GameObject* car, const DefMap& defs, bool player, const std::string& where,
              Problems& problems) {
    auto* c = car->GetComponent<pitchline::Car>();
    if (!c) {
        problems.Add(where, "has no Car component");
        return;
    }
    if (player != car->CompareTag("Player"))
        problems.Add(where, player ? "is not tagged Player"
                                   : "is tagged Player: it would be taken for the player's car");
    auto it = defs.find(car);
    if (it == defs.end() || !it->second->body) {
        problems.Add(where, "has no physics body");
    } else {
        const engine::BodyDef& b = *it->second->body;
        if (b.desc.type != engine::BodyType::Dynamic)
            problems.Add(where, "its body is not dynamic: it cannot ride its road");
        Colliders cs = CollidersOf(car, defs);
        if (!cs.solid)
            problems.Add(where, "has no solid collider");
    }
    GameObject* canvas = car->FindChild("PlayerCanvas");
    GameObject* label = canvas ? canvas->GetChild(0) : nullptr;
    if (!label || !label->GetComponent<Text>())
        problems.Add(where, "has no name label: PlayerCanvas -> child 0 must hold a Text");
    for (const char* effect : {"NitroEffect", "SpeedUpEffect"}) {
        GameObject* e = car->FindChild(effect);
        if (!e)
            problems.Add(where, std::string("has no child ") + effect);
        else if (e->activeSelf())
            problems.Add(where, std::string(effect) + " is shown at start");
    }
    if (c->wheels.empty())
        problems.Add(where, "has no wheels");
    for (GameObject* w : c->wheels)
        if (!w)
            problems.Add(where, "a wheel reference is empty");
    GameObject* rays = car->FindChild("RaySenders");
    if (!rays || rays->childCount() < 2)
        problems.Add(where, "needs RaySenders with at least two ray origins (has " +
                                std::to_string(rays ? rays->childCount() : 0) + ")");
    if (!(c->carOffset > 0.0f))
        problems.Add(where, "carOffset must be positive");
}

/// The first control below `o` (or `o` itself) bound to `op`.
GameObject* ControlFor(GameObject* o, const std::string& op) {
    if (!o)
        return nullptr;
    if (auto* b = o->GetComponent<Button>(); b && b->onClick == op)
        return o;
    for (size_t i = 0; i < o->childCount(); ++i)
        if (GameObject* found = ControlFor(o->GetChild(i), op))
            return found;
    return nullptr;
}

void CheckScene(engine::SceneImpl& scene, ContentCheck& out) {
    Problems problems(out.problems);
    DefMap defs;
    PairScene(scene, defs);

    // The player's car.
    std::vector<GameObject*> players = Live(scene.FindAllWithTag("Player"));
    if (players.size() != 1)
        problems.Add("scene", std::to_string(players.size()) +
                                  " objects are tagged Player; the game needs exactly one");
    if (!players.empty())
        CheckCar(players[0], defs, true, "player car '" + players[0]->Path() + "'", problems);

    // The opponent cars, each created the way the race controller does, far from the track.
    auto* creator = scene.Find<pitchline::LevelCreator>();
    if (!creator) {
        problems.Add("scene", "has no LevelCreator");
        return;
    }
    if (creator->levels.empty())
        problems.Add("scene", "LevelCreator has no levels");
    if (creator->carPrefabs.size() < 3)
        problems.Add("scene", "LevelCreator has " + std::to_string(creator->carPrefabs.size()) +
                                  " opponent cars; the rotation needs at least three");
    std::map<std::string, std::string> looks;
    for (size_t i = 0; i < creator->carPrefabs.size(); ++i) {
        const Template* t = creator->carPrefabs[i];
        if (!t)
            continue;
        const std::string where = "opponent car " + t->name + " (" + t->file + ")";
        GameObject* car =
            scene.Instantiate(*t, {-1000.0f - 50.0f * static_cast<float>(i), 100.0f, kOpponentLane},
                              Quat::Identity());
        if (!car) {
            problems.Add(where, "is empty");
            continue;
        }
        DefMap carDefs;
        size_t next = 0;
        PairWithDefs(car, t->objects, next, carDefs);
        CheckCar(car, carDefs, false, where, problems);
        std::string look = LookOf(car, "");
        auto [it, fresh] = looks.emplace(look, t->name);
        if (!fresh)
            problems.Add(where, "looks exactly like " + it->second);
        scene.Destroy(car);
    }

    // Cameras, theme, scenery.
    if (!scene.Find("Camera_Follower"))
        problems.Add("scene", "no object named Camera_Follower for the cameras to follow");
    GameObject* dancing = scene.Find("CM_Dancing");
    auto* dancingCam = dancing ? dancing->GetComponent<VirtualCamera>() : nullptr;
    if (!dancingCam) {
        problems.Add("scene", "no virtual camera on an object named CM_Dancing");
    } else {
        for (GameObject* o : scene.AllObjects()) {
            auto* cam = o->GetComponent<VirtualCamera>();
            if (cam && cam != dancingCam && cam->priority <= dancingCam->priority)
                problems.Add("scene", "CM_Dancing (priority " +
                                          std::to_string(dancingCam->priority) +
                                          ") is not below '" + o->Path() + "' (priority " +
                                          std::to_string(cam->priority) +
                                          "): it would drive the view before it is raised");
        }
    }
    if (auto* cm = scene.Find<pitchline::CameraManager>()) {
        if (cm->colors.size() < 6)
            problems.Add("scene", "CameraManager has " + std::to_string(cm->colors.size()) +
                                      " colours; three themes need six");
        std::set<const Material*> mats(cm->materials.begin(), cm->materials.end());
        mats.erase(nullptr);
        if (mats.size() < 3)
            problems.Add("scene", "CameraManager has " + std::to_string(mats.size()) +
                                      " different materials; three themes need three");
    } else {
        problems.Add("scene", "has no CameraManager");
    }
    auto* gm = scene.Find<pitchline::GameManager>();
    if (!gm || gm->environmentItems.empty()) {
        problems.Add("scene", "GameManager has no environment items");
    } else {
        // Where each item draws, relative to the leapfrog period; together they must tile it.
        std::vector<std::pair<float, float>> spans;
        for (GameObject* item : gm->environmentItems) {
            if (!item)
                continue;
            float x0 = INFINITY, x1 = -INFINITY;
            for (size_t i = 0; i < item->childCount(); ++i) {
                GameObject* ch = item->GetChild(i);
                if (!ch->GetComponent<MeshRenderer>()) {
                    problems.Add("scene",
                                 "environment item '" + ch->Path() +
                                     "' has no renderer: the theme material cannot reach it");
                    continue;
                }
                float half = 0.5f * std::fabs(ch->transform().lossyScale().x);
                x0 = std::min(x0, ch->transform().position().x - half);
                x1 = std::max(x1, ch->transform().position().x + half);
            }
            if (x1 > x0)
                spans.emplace_back(x0, x1);
        }
        // Unroll the spans over three periods and look for a hole in the middle one.
        std::vector<std::pair<float, float>> all;
        for (auto [a, b] : spans) {
            float s = std::fmod(a, kSceneryLeap);
            if (s < 0)
                s += kSceneryLeap;
            for (int k = -1; k <= 1; ++k)
                all.emplace_back(s + kSceneryLeap * static_cast<float>(k),
                                 s + (b - a) + kSceneryLeap * static_cast<float>(k));
        }
        std::sort(all.begin(), all.end());
        float covered = -kSceneryLeap;
        for (auto [a, b] : all) {
            if (a > covered && covered < kSceneryLeap && covered >= 0.0f) {
                problems.Add("scene", "the scenery leaves a gap " + Num(a - covered) +
                                          " wide (at " + Num(covered) + " in the " +
                                          Num(kSceneryLeap) +
                                          "-unit leapfrog period): it shows between the items");
                break;
            }
            covered = std::max(covered, b);
        }
    }

    // Screens, their labels and controls.
    auto* ui = scene.Find<pitchline::UIManager>();
    if (!ui) {
        problems.Add("scene", "has no UIManager");
    } else {
        auto child = [](GameObject* o, size_t i) { return o ? o->GetChild(i) : nullptr; };
        GameObject* total = child(child(child(ui->gameScreen, 0), 0), 0);
        if (!total || !total->GetComponent<Text>())
            problems.Add(
                "scene",
                "gameScreen -> child 0 -> child 0 -> child 0 must hold the total diamonds Text");
        for (auto [screen, name] :
             {std::pair{ui->failScreen, "failScreen"}, std::pair{ui->wonScreen, "wonScreen"}}) {
            GameObject* holder = screen ? screen->FindChild("DiamondObject") : nullptr;
            GameObject* label = child(holder, 1);
            if (!label || !label->GetComponent<Text>())
                problems.Add("scene",
                             std::string(name) +
                                 " -> DiamondObject -> child 1 must hold the earned diamonds Text");
            if (!ControlFor(screen, "UIManager.OpenAgain"))
                problems.Add("scene", std::string(name) +
                                          " has no replay control bound to UIManager.OpenAgain");
        }
        if (!ControlFor(ui->startScreen, "GameManager.StartTriggerEvent"))
            problems.Add("scene",
                         "startScreen has no control bound to GameManager.StartTriggerEvent");
        if (!ControlFor(ui->claimBtn, "Score.ClaimRewardDiamonds"))
            problems.Add("scene", "claimBtn is not bound to Score.ClaimRewardDiamonds");
        for (const char* op :
             {"OptionsManager.ChangeStatusOfSoundEffects",
              "OptionsManager.ChangeStatusOfVibrationEffects", "UIManager.CloseOptionsScreen"})
            if (!ControlFor(ui->optionsScreen, op))
                problems.Add("scene", std::string("optionsScreen has no control bound to ") + op);
        bool opens = false;
        for (GameObject* o : scene.AllObjects())
            opens = opens || ControlFor(o, "UIManager.OpenOptionsScreen");
        if (!opens)
            problems.Add("scene", "no control is bound to UIManager.OpenOptionsScreen");
        GameObject* multiplier =
            ui->rewardMultiplierText ? &ui->rewardMultiplierText->gameObject() : nullptr;
        GameObject* countDown = ui->countDownText ? &ui->countDownText->gameObject() : nullptr;
        const std::pair<GameObject*, const char*> named[] = {
            {ui->startScreen, "startScreen"},
            {countDown, "countDownText"},
            {ui->instructionScreen, "instructionScreen"},
            {ui->gameScreen, "gameScreen"},
            {ui->optionsScreen, "optionsScreen"},
            {ui->failScreen, "failScreen"},
            {ui->wonScreen, "wonScreen"},
            {ui->shopScreen, "shopScreen"},
            {multiplier, "rewardMultiplierText"},
            {ui->claimBtn, "claimBtn"}};
        for (auto [o, field] : named) {
            if (!o)
                problems.Add("scene", std::string("UIManager.") + field + " is not set");
            else if (o->name() != field)
                problems.Add("scene", std::string("UIManager.") + field + " refers to '" +
                                          o->name() + "'; name it after the field");
        }
        if (ui->startScreen && !ui->startScreen->activeInHierarchy())
            problems.Add("scene", "the start screen is hidden at load");
        for (auto [o, field] :
             {std::pair{ui->gameScreen, "gameScreen"},
              std::pair{ui->optionsScreen, "optionsScreen"},
              std::pair{ui->failScreen, "failScreen"}, std::pair{ui->wonScreen, "wonScreen"},
              std::pair{ui->claimBtn, "claimBtn"}, std::pair{multiplier, "rewardMultiplierText"}})
            if (o && o->activeSelf())
                problems.Add("scene", std::string(field) + " is shown at load");
    }
    if (auto* score = scene.Find<pitchline::Score>();
        score && score->diamondFeedbackText &&
        score->diamondFeedbackText->name() != "diamondFeedbackText")
        problems.Add("scene", "Score.diamondFeedbackText refers to '" +
                                  score->diamondFeedbackText->name() +
                                  "'; name it after the field");
    if (gm && gm->startPlatform && gm->startPlatform->name() != "startPlatform")
        problems.Add("scene", "GameManager.startPlatform refers to '" + gm->startPlatform->name() +
                                  "'; name it after the field");
    if (auto* om = scene.Find<pitchline::OptionsManager>()) {
        for (auto [o, field] : {std::pair{om->audioTickBtn, "audioTickBtn"},
                                std::pair{om->audioCloseBtn, "audioCloseBtn"},
                                std::pair{om->vibrationTickBtn, "vibrationTickBtn"},
                                std::pair{om->vibrationCloseBtn, "vibrationCloseBtn"}})
            if (o && o->name() != field)
                problems.Add("scene", std::string("OptionsManager.") + field + " refers to '" +
                                          o->name() + "'; name it after the field");
    }
    if (auto* audio = scene.Find<pitchline::AudioManager>()) {
        for (const char* name : kSoundNames) {
            bool found = false;
            for (const auto& s : audio->sounds)
                found = found || (s.name == name && s.clip);
            if (!found)
                problems.Add("scene", std::string("the sound table has no entry \"") + name +
                                          "\" with a clip");
        }
    } else {
        problems.Add("scene", "has no AudioManager");
    }
}

/// A fresh scene of the loaded game with level `number` saved as the next to race, after its
/// first frame: the start-ups have run and the level has been created.
std::unique_ptr<engine::SceneImpl> StartLevel(const engine::Content& content,
                                              const ComponentRegistry& registry, int number) {
    engine::EngineServices services;
    auto store = std::make_unique<engine::MemoryStore>();
    store->SetInt("LevelCount", number);
    services.store = std::move(store);
    auto scene = std::make_unique<engine::SceneImpl>(content, registry, std::move(services));
    scene->LoadInitial();
    scene->Frame(kFrame);
    return scene;
}

}  // namespace

ContentCheck CheckContent(const std::string& gameFile, int onlyLevel) {
    ContentCheck out;
    Problems problems(out.problems);
    ComponentRegistry registry;
    engine::RegisterEngineComponents(registry);
    pitchline::RegisterGameComponents(registry);
    engine::ContentError error;
    // The content is loaded once; each level gets a scene of its own.
    auto content = engine::Content::Load(gameFile, registry, &error);
    if (!content) {
        problems.Add(error.file, error.where + ": " + error.what);
        return out;
    }
    auto first = StartLevel(*content, registry, 1);
    auto* creator = first->Find<pitchline::LevelCreator>();
    const size_t count = creator ? creator->levels.size() : 0;
    CheckScene(*first, out);
    first.reset();
    for (size_t i = 0; i < count; ++i) {
        const int number = static_cast<int>(i) + 1;
        if (onlyLevel > 0 && number != onlyLevel)
            continue;
        auto scene = StartLevel(*content, registry, number);
        auto* lc = scene->Find<pitchline::LevelCreator>();
        if (!lc || !lc->levels[i])
            continue;
        CheckLevel(*scene, number, *lc->levels[i], out);
    }
    // Harder in steps: longer or as long, as many obstacles or more, a reward that grows.
    for (size_t i = 1; i < out.levels.size(); ++i) {
        const LevelLayout& a = out.levels[i - 1];
        const LevelLayout& b = out.levels[i];
        if (b.number != a.number + 1)
            continue;
        const std::string where = "level " + std::to_string(b.number) + " (" + b.name + ")";
        if (b.reward <= a.reward)
            problems.Add(where, "pays " + std::to_string(b.reward) +
                                    " diamonds, no more than level " + std::to_string(a.number) +
                                    " (" + std::to_string(a.reward) +
                                    "): the reward must grow with the level");
        if (b.finishX < a.finishX)
            problems.Add(where, "is shorter than level " + std::to_string(a.number) +
                                    " (finish at x " + Num(b.finishX) + " against " +
                                    Num(a.finishX) + ")");
        auto inPlayerLane = [](const LevelLayout& l) {
            return std::count_if(l.obstacles.begin(), l.obstacles.end(),
                                 [](const LevelBox& o) { return o.InLane(kPlayerLane); });
        };
        if (inPlayerLane(b) < inPlayerLane(a))
            problems.Add(where, "has fewer obstacles in the player's lane than level " +
                                    std::to_string(a.number) + " (" +
                                    std::to_string(inPlayerLane(b)) + " against " +
                                    std::to_string(inPlayerLane(a)) + ")");
    }
    return out;
}

// ---- Races ------------------------------------------------------------------------------------

namespace {

/// What a race process sends back.
struct RaceRecord {
    int winner = -1;  // 0 none, 1 player, 2 opponent, -1 error
    double raceSeconds = 0;
    int obstaclesHitPlayer = 0;
    int obstaclesHitOpponent = 0;
    int settled = 0;
    int prizeMultiplier = 1;
    int frames = 0;
    int diamonds = 0;
};

}  // namespace

HeadlessOptions LevelRaceOptions(const std::string& gameFile, const RaceRequest& r) {
    HeadlessOptions o;
    o.content = gameFile;
    o.autopilot = true;
    o.ai = r.ai;
    o.seed = r.seed;
    o.seconds = kRaceLimitSeconds;
    o.stopWhenSettled = true;
    o.sets.emplace_back("LevelCount", r.level);
    return o;
}

namespace {

RaceRecord RunOne(const std::string& gameFile, const RaceRequest& r) {
    HeadlessResult res;
    std::ostringstream err;
    RaceRecord rec;
    if (RunHeadless(LevelRaceOptions(gameFile, r), &res, err) != 0)
        return rec;
    rec.winner = res.winner == "player" ? 1 : res.winner == "opponent" ? 2 : 0;
    rec.raceSeconds = res.raceSeconds;
    rec.obstaclesHitPlayer = res.obstaclesHitPlayer;
    rec.obstaclesHitOpponent = res.obstaclesHitOpponent;
    rec.settled = res.settled ? 1 : 0;
    rec.prizeMultiplier = res.prizeMultiplier;
    rec.frames = res.frames;
    rec.diamonds = res.diamonds;
    return rec;
}

HeadlessResult ToResult(const RaceRecord& rec) {
    HeadlessResult r;
    r.winner = rec.winner == 1   ? "player"
               : rec.winner == 2 ? "opponent"
               : rec.winner == 0 ? "none"
                                 : "error";
    r.raceSeconds = rec.raceSeconds;
    r.obstaclesHitPlayer = rec.obstaclesHitPlayer;
    r.obstaclesHitOpponent = rec.obstaclesHitOpponent;
    r.settled = rec.settled != 0;
    r.prizeMultiplier = rec.prizeMultiplier;
    r.frames = rec.frames;
    r.diamonds = rec.diamonds;
    return r;
}

}  // namespace

std::vector<HeadlessResult> RunRaces(const std::string& gameFile,
                                     const std::vector<RaceRequest>& races, int jobs) {
    std::vector<RaceRecord> records(races.size());
    if (jobs <= 1) {
        for (size_t i = 0; i < races.size(); ++i)
            records[i] = RunOne(gameFile, races[i]);
    } else {
        struct Running {
            pid_t pid;
            int fd;
            size_t index;
        };
        std::vector<Running> running;
        size_t next = 0;
        std::cout.flush();
        std::cerr.flush();
        auto reap = [&](Running& r) {
            RaceRecord rec;
            size_t got = 0;
            auto* bytes = reinterpret_cast<char*>(&rec);
            while (got < sizeof rec) {
                ssize_t n = read(r.fd, bytes + got, sizeof rec - got);
                if (n <= 0)
                    break;
                got += static_cast<size_t>(n);
            }
            close(r.fd);
            int status = 0;
            waitpid(r.pid, &status, 0);
            records[r.index] = got == sizeof rec ? rec : RaceRecord{};
        };
        while (next < races.size() || !running.empty()) {
            while (next < races.size() && running.size() < static_cast<size_t>(jobs)) {
                int fds[2];
                if (pipe(fds) != 0) {
                    records[next] = RunOne(gameFile, races[next]);
                    ++next;
                    continue;
                }
                pid_t pid = fork();
                if (pid == 0) {
                    close(fds[0]);
                    RaceRecord rec = RunOne(gameFile, races[next]);
                    const char* bytes = reinterpret_cast<const char*>(&rec);
                    size_t put = 0;
                    while (put < sizeof rec) {
                        ssize_t n = write(fds[1], bytes + put, sizeof rec - put);
                        if (n <= 0)
                            break;
                        put += static_cast<size_t>(n);
                    }
                    close(fds[1]);
                    _exit(0);
                }
                close(fds[1]);
                if (pid < 0) {
                    close(fds[0]);
                    records[next] = RunOne(gameFile, races[next]);
                } else {
                    running.push_back({pid, fds[0], next});
                }
                ++next;
            }
            if (!running.empty()) {
                // Results come back in any order; take the oldest race, the others keep running.
                reap(running.front());
                running.erase(running.begin());
            }
        }
    }
    std::vector<HeadlessResult> out;
    out.reserve(records.size());
    for (const RaceRecord& r : records)
        out.push_back(ToResult(r));
    return out;
}

// ---- The command ------------------------------------------------------------------------------

namespace {

void Usage(std::ostream& out) {
    out << "usage: pitchline levels --check [--seeds N] [--level N] [--jobs N] [--content "
           "GAME.json]\n"
           "       pitchline levels --map N --out FILE.png [--ai easy|medium|hard] [--seed N]\n"
           "                        [--content GAME.json]\n";
}

bool ParseInt(const std::string& s, int& out) {
    char* end = nullptr;
    long v = std::strtol(s.c_str(), &end, 10);
    if (s.empty() || *end != '\0' || v < 0 || v > 1000000)
        return false;
    out = static_cast<int>(v);
    return true;
}

struct LevelStats {
    int runs[3] = {0, 0, 0};
    int wins[3] = {0, 0, 0};
    double seconds[3] = {0, 0, 0};
    double hits[3] = {0, 0, 0};
    std::vector<int> zones[3];
};

int RunCheck(const std::string& gameFile, int seeds, int onlyLevel, int jobs) {
    ContentCheck check = CheckContent(gameFile, onlyLevel);
    std::vector<std::string> failures;
    for (const LevelProblem& p : check.problems)
        failures.push_back(p.Message());

    std::vector<RaceRequest> requests;
    for (const LevelLayout& l : check.levels) {
        if (onlyLevel > 0 && l.number != onlyLevel)
            continue;
        for (const char* ai : kDifficulties)
            for (int s = 1; s <= seeds; ++s)
                requests.push_back({l.number, ai, static_cast<uint64_t>(s)});
    }
    if (onlyLevel > 0 && requests.empty())
        failures.push_back("there is no level " + std::to_string(onlyLevel));
    std::vector<HeadlessResult> results = RunRaces(gameFile, requests, jobs);

    std::map<int, LevelStats> stats;
    std::set<int> zonesSeen;
    for (size_t i = 0; i < requests.size(); ++i) {
        const RaceRequest& r = requests[i];
        const HeadlessResult& res = results[i];
        int d = r.ai == "easy" ? 0 : r.ai == "medium" ? 1 : 2;
        LevelStats& st = stats[r.level];
        const std::string race = "level " + std::to_string(r.level) + " against " + r.ai +
                                 ", seed " + std::to_string(r.seed);
        ++st.runs[d];
        if (res.winner == "error") {
            failures.push_back(race + ": the race could not run");
            continue;
        }
        if (res.winner == "none") {
            failures.push_back(race + ": the player did not reach the finish within " +
                               Num(kRaceLimitSeconds) + " s");
            continue;
        }
        st.seconds[d] += res.raceSeconds;
        st.hits[d] += res.obstaclesHitPlayer;
        if (res.winner == "player") {
            ++st.wins[d];
            if (res.settled) {
                st.zones[d].push_back(res.prizeMultiplier);
                zonesSeen.insert(res.prizeMultiplier);
            } else {
                failures.push_back(race + ": the winner never came to rest on the end platform");
            }
        }
        if (res.raceSeconds < kShortestRace || res.raceSeconds > kLongestRace)
            failures.push_back(race + ": the race took " + Num(res.raceSeconds) +
                               " s; races must take " + Num(kShortestRace) + " to " +
                               Num(kLongestRace) + " s");
    }

    std::ostringstream table;
    table << std::fixed;
    for (const LevelLayout& l : check.levels) {
        auto it = stats.find(l.number);
        if (it == stats.end())
            continue;
        const LevelStats& st = it->second;
        int obstacles[2] = {0, 0}, nitros[2] = {0, 0};
        for (int lane = 0; lane < 2; ++lane) {
            const float z = lane == 0 ? kPlayerLane : kOpponentLane;
            for (const LevelBox& b : l.obstacles)
                obstacles[lane] += b.InLane(z) ? 1 : 0;
            for (const LevelBox& b : l.nitros)
                nitros[lane] += b.InLane(z) ? 1 : 0;
        }
        table << "Level " << std::setw(2) << l.number << " " << l.name << ": finish at "
              << std::setprecision(0) << l.finishX << "; obstacles " << obstacles[0]
              << " (opponent " << obstacles[1] << "), nitros " << nitros[0] << " (opponent "
              << nitros[1] << "), reward " << l.reward << "\n";
        table << "  ai      wins   mean time   obstacles hit   prize zones (x multiplier)\n";
        for (int d = 0; d < 3; ++d) {
            int raced = st.runs[d];
            table << "  " << std::left << std::setw(7) << kDifficulties[d] << std::right << " "
                  << st.wins[d] << "/" << raced << std::setw(raced >= 10 ? 4 : 5) << " "
                  << std::setprecision(1) << std::setw(6) << (raced ? st.seconds[d] / raced : 0.0)
                  << " s" << std::setw(12) << (raced ? st.hits[d] / raced : 0.0) << "      ";
            for (int z : st.zones[d])
                table << " x" << z;
            table << "\n";
            if (d == 0 && raced > 0 && st.wins[0] < kEasyWinShare * raced)
                failures.push_back("level " + std::to_string(l.number) + ": the autopilot won " +
                                   std::to_string(st.wins[0]) + " of " + std::to_string(raced) +
                                   " races against easy; it must win " + Num(100 * kEasyWinShare) +
                                   "%");
        }
    }
    std::cout << table.str();
    if (onlyLevel == 0 && !requests.empty()) {
        std::cout << "\nprize zones reached:";
        for (int z : zonesSeen)
            std::cout << " x" << z;
        std::cout << " (" << zonesSeen.size() << " different)\n";
        if (static_cast<int>(zonesSeen.size()) < kMinPrizeZones)
            failures.push_back(
                "winners came to rest in only " + std::to_string(zonesSeen.size()) +
                " different prize zones; the end shove and the platforms should spread them over " +
                std::to_string(kMinPrizeZones) + " or more");
    }
    if (failures.empty()) {
        if (onlyLevel > 0)
            std::cout << "\nlevels: level " << onlyLevel << " passes\n";
        else
            std::cout << "\nlevels: all " << check.levels.size() << " levels pass\n";
        return 0;
    }
    std::cout << "\nlevels: " << failures.size() << " problem" << (failures.size() == 1 ? "" : "s")
              << ":\n";
    for (const std::string& f : failures)
        std::cout << "  " << f << "\n";
    return 1;
}

}  // namespace

int RunLevelsCommand(const std::vector<std::string>& args) {
    bool check = false;
    int map = -1, seeds = 5, level = 0, seed = 1;
    int jobs = static_cast<int>(std::min(8u, std::max(1u, std::thread::hardware_concurrency())));
    std::string out, content, ai = "easy";
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        auto value = [&](std::string& v) {
            if (i + 1 >= args.size())
                return false;
            v = args[++i];
            return true;
        };
        std::string v;
        if (a == "--check") {
            check = true;
        } else if (a == "--map" && value(v) && ParseInt(v, map) && map >= 1) {
        } else if (a == "--out" && value(out)) {
        } else if (a == "--seeds" && value(v) && ParseInt(v, seeds)) {
        } else if (a == "--level" && value(v) && ParseInt(v, level) && level >= 1) {
        } else if (a == "--jobs" && value(v) && ParseInt(v, jobs) && jobs >= 1) {
        } else if (a == "--seed" && value(v) && ParseInt(v, seed)) {
        } else if (a == "--ai" && value(ai) && (ai == "easy" || ai == "medium" || ai == "hard")) {
        } else if (a == "--content" && value(content)) {
        } else if (a == "--help" || a == "-h") {
            Usage(std::cout);
            return 0;
        } else {
            std::cerr << "pitchline levels: bad option '" << a << "'\n";
            Usage(std::cerr);
            return 2;
        }
    }
    const std::string game = ContentFile(content);
    if (check == (map >= 1)) {
        Usage(std::cerr);
        return 2;
    }
    if (check)
        return RunCheck(game, seeds, level, jobs);
    if (out.empty()) {
        std::cerr << "pitchline levels: --map needs --out FILE.png\n";
        return 2;
    }
    std::string error;
    if (!DrawLevelMap(game, map, ai, static_cast<uint64_t>(seed), out, &error)) {
        std::cerr << "pitchline levels: " << error << "\n";
        return 1;
    }
    std::cout << "level " << map << " drawn to " << out << "\n";
    return 0;
}

}  // namespace pl::app
