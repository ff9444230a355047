// The structure check of one level, as the live scene holds it once the game has created it:
// the finish in both lanes, the end platform with its prize zones, the pickups, the obstacles
// (and that each lane can be passed) and the reward.
#include <algorithm>
#include <cmath>

#include "app/tools/level_inspect.hpp"
#include "driving/Nitro.hpp"
#include "race/LevelCreator.hpp"
#include "race/LevelManager.hpp"

namespace pl::app::inspect {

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
constexpr float kLanes[2] = {kPlayerLane, kOpponentLane};

/// One level under check: its live scene, the definitions its objects came from, where the
/// problems are reported and the layout being measured.
struct LevelUnderCheck {
    engine::SceneImpl& scene;
    GameObject* root;
    DefMap defs;
    std::string where;
    Problems problems;
    LevelLayout layout;
    bool haveFinish = false;
    float finishFar = -INFINITY;  ///< the far edge of the farthest finish trigger

    /// True when `box` lies anywhere outside the stretch from the start to the finish.
    bool OffCourse(const LevelBox& box) const {
        return haveFinish && (box.x0 < 0.0f || box.x1 > layout.finishX);
    }
};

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

/// The finish: a trigger in both lanes, tall enough for a car at any height, level with the
/// other lane's.
void CheckFinish(LevelUnderCheck& lv) {
    float finish[2] = {NAN, NAN};
    bool tall[2] = {false, false};
    for (GameObject* f : Live(lv.scene.FindAllWithTag("EndTrigger"))) {
        Colliders c = CollidersOf(f, lv.defs);
        if (!c.any) {
            lv.problems.Add(lv.where,
                            "'" + f->Path() +
                                "' is tagged EndTrigger but has no collider: no car can cross it");
            continue;
        }
        if (!c.trigger) {
            lv.problems.Add(lv.where, "'" + f->Path() +
                                          "' is tagged EndTrigger but its collider is solid, not "
                                          "a trigger: cars would crash into the finish");
            continue;
        }
        lv.layout.finishes.push_back(c.box);
        lv.finishFar = std::max(lv.finishFar, c.box.x1);
        for (int l = 0; l < 2; ++l) {
            if (!c.box.InLane(kLanes[l]))
                continue;
            finish[l] = std::isnan(finish[l]) ? c.box.x0 : std::min(finish[l], c.box.x0);
            tall[l] = tall[l] || (c.box.y0 <= kCarLowest && c.box.y1 >= kCarHighest);
        }
    }
    for (int l = 0; l < 2; ++l) {
        if (std::isnan(finish[l])) {
            lv.problems.Add(lv.where,
                            "no finish trigger (tagged EndTrigger) in " + LaneName(kLanes[l]));
        } else if (!tall[l]) {
            lv.problems.Add(lv.where, "the finish trigger in " + LaneName(kLanes[l]) +
                                          " does not span the heights a car can pass at (y " +
                                          Num(kCarLowest) + " to " + Num(kCarHighest) + ")");
        }
    }
    if (!std::isnan(finish[0]) && !std::isnan(finish[1]) &&
        std::fabs(finish[0] - finish[1]) > kFinishLaneTolerance)
        lv.problems.Add(lv.where, "the finish lines of the two lanes are " +
                                      Num(std::fabs(finish[0] - finish[1])) + " apart (x " +
                                      Num(finish[0]) + " and " + Num(finish[1]) +
                                      "): the race is not fair");
    lv.layout.finishX =
        std::isnan(finish[0]) ? (std::isnan(finish[1]) ? 0.0f : finish[1]) : finish[0];
    lv.haveFinish = !std::isnan(finish[0]) || !std::isnan(finish[1]);
}

/// The end platform: one, solid, beyond the finish, long enough for the prize zones, across
/// both lanes, below the cars, and stopping cars inside the last zone.
void CheckPlatform(LevelUnderCheck& lv) {
    std::vector<GameObject*> platforms;
    for (GameObject* o : lv.scene.AllObjects())
        if (!o->destroyed() && o->name() == "EndPlatform")
            platforms.push_back(o);
    if (platforms.empty()) {
        lv.problems.Add(lv.where,
                        "no object named \"EndPlatform\": there is nowhere for a winner "
                        "to rest and no prize zones");
        return;
    }
    if (platforms.size() > 1)
        lv.problems.Add(lv.where, std::to_string(platforms.size()) +
                                      " objects are named \"EndPlatform\"; the game reads one");
    GameObject* p = platforms[0];
    float px = p->transform().position().x, sx = p->transform().localScale().x;
    float start = px - 0.5f * sx;
    lv.layout.platformStart = start;
    lv.layout.platformLength = sx;
    Colliders c = CollidersOf(p, lv.defs);
    lv.layout.platformTop = c.any ? c.box.y1 : p->transform().position().y;
    if (!c.solid)
        lv.problems.Add(lv.where,
                        "EndPlatform has no solid collider: a winner would fall through it");
    if (sx < kPlatformZones)
        lv.problems.Add(lv.where, "EndPlatform is " + Num(sx) + " long; the " +
                                      std::to_string(kPrizeZoneCount) + " prize zones of " +
                                      Num(kPrizeZoneWidth) + " units need " + Num(kPlatformZones));
    if (c.solid) {
        float length = c.box.x1 - c.box.x0;
        if (std::fabs(length - sx) > 0.01f * std::max(1.0f, sx))
            lv.problems.Add(lv.where, "EndPlatform's collider is " + Num(length) +
                                          " long but its scale x is " + Num(sx) +
                                          ": the prize zones are measured from the scale");
        if (!c.box.InLane(kPlayerLane) || !c.box.InLane(kOpponentLane))
            lv.problems.Add(lv.where, "EndPlatform does not reach across both lanes (z " +
                                          Num(c.box.z0) + " to " + Num(c.box.z1) + ")");
        if (c.box.y1 > kCarLowest)
            lv.problems.Add(lv.where, "EndPlatform's top is at y " + Num(c.box.y1) +
                                          ", where cars still race: a car low at the finish "
                                          "hits its face (keep it below " +
                                          Num(kCarLowest) + ")");
    }
    float finalX = px + 0.5f * sx - kFinalPointMargin;
    if (sx >= kPlatformZones && finalX >= start + kPlatformZones)
        lv.problems.Add(lv.where, "cars are stopped at x " + Num(finalX) +
                                      ", past the last prize zone (it ends at " +
                                      Num(start + kPlatformZones) +
                                      "): a car that slides to the end earns nothing");
    if (lv.haveFinish && start < lv.finishFar)
        lv.problems.Add(lv.where, "EndPlatform starts at x " + Num(start) +
                                      ", before the finish at x " + Num(lv.finishFar) +
                                      ": the platform must lie beyond the finish");
}

/// Pickups: tagged by their lane, with a Nitro component and a trigger, within reach; and no
/// Nitro component under another tag.
void CheckPickups(LevelUnderCheck& lv) {
    const char* tags[2] = {"Nitro", "Oppo_Nitro"};
    int pickups[2] = {0, 0};
    for (int l = 0; l < 2; ++l) {
        for (GameObject* n : Live(lv.scene.FindAllWithTag(tags[l]))) {
            const std::string name = "'" + n->Path() + "' (" + tags[l] + ")";
            ++pickups[l];
            if (!n->GetComponent<pitchline::Nitro>())
                lv.problems.Add(lv.where,
                                name + " has no Nitro component: taking it would give no boost");
            Colliders c = CollidersOf(n, lv.defs);
            if (!c.any) {
                lv.problems.Add(lv.where, name + " has no collider: no car can take it");
                continue;
            }
            if (!c.trigger)
                lv.problems.Add(lv.where, name +
                                              " has a solid collider: cars would crash into "
                                              "it, not take it");
            lv.layout.nitros.push_back(c.box);
            const float other = kLanes[1 - l];
            if (!c.box.InLane(kLanes[l]))
                lv.problems.Add(lv.where,
                                name + " is not in " + LaneName(kLanes[l]) +
                                    (c.box.InLane(other) ? ": it lies in the other lane" : ""));
            else if (c.box.InLane(other))
                lv.problems.Add(lv.where, name + " reaches into both lanes");
            if (lv.OffCourse(c.box))
                lv.problems.Add(lv.where, name + " at x " + Num(n->transform().position().x) +
                                              " is not between the start and the finish");
            if (c.box.y1 < kCarLowest || c.box.y0 > kCarHighest)
                lv.problems.Add(lv.where, name + " at y " + Num(n->transform().position().y) +
                                              " is out of every car's reach");
        }
    }
    for (int l = 0; l < 2; ++l)
        if (pickups[l] == 0)
            lv.problems.Add(lv.where, std::string("no pickups tagged ") + tags[l] + " in " +
                                          LaneName(kLanes[l]));
    for (GameObject* o : lv.scene.AllObjects()) {
        if (o->destroyed() || !o->GetComponent<pitchline::Nitro>())
            continue;
        if (!o->CompareTag("Nitro") && !o->CompareTag("Oppo_Nitro"))
            lv.problems.Add(lv.where, "'" + o->Path() + "' has a Nitro component but is tagged '" +
                                          o->tag() +
                                          "': cars only take pickups tagged Nitro or Oppo_Nitro");
    }
}

/// The holder of an obstacle gives the height the opponent dodges around: it must exist and
/// stand within the obstacle.
void CheckHolder(LevelUnderCheck& lv, GameObject* obstacle, const LevelBox& box,
                 const std::string& name) {
    GameObject* holder = obstacle->parent();
    if (!holder || holder == lv.root) {
        lv.problems.Add(lv.where, name +
                                      " stands under no holder of its own: the opponent reads "
                                      "the height of an obstacle's parent to get around it");
        return;
    }
    float hy = holder->transform().position().y;
    if (hy < box.y0 - 0.01f || hy > box.y1 + 0.01f)
        lv.problems.Add(lv.where, name + ": its parent stands at y " + Num(hy) +
                                      ", outside the obstacle (y " + Num(box.y0) + " to " +
                                      Num(box.y1) +
                                      "): the opponent would dodge to the wrong height");
}

/// Obstacles: solid, in a lane, each under a holder that gives its height; every lane passable.
void CheckObstacles(LevelUnderCheck& lv) {
    std::vector<LevelBox> laneObstacles[2];
    for (GameObject* ob : Live(lv.scene.FindAllWithTag("Obstacle"))) {
        const std::string name = "Obstacle '" + ob->Path() + "'";
        Colliders c = CollidersOf(ob, lv.defs);
        if (!c.any) {
            lv.problems.Add(lv.where, name + " has no collider: nothing can hit it");
            continue;
        }
        if (!c.solid)
            lv.problems.Add(lv.where,
                            name + " has only trigger colliders: cars would pass through it");
        lv.layout.obstacles.push_back(c.box);
        CheckHolder(lv, ob, c.box, name);
        bool inLane = false;
        for (int l = 0; l < 2; ++l) {
            if (!c.box.InLane(kLanes[l]))
                continue;
            inLane = true;
            laneObstacles[l].push_back(c.box);
        }
        if (!inLane)
            lv.problems.Add(lv.where, name + " is in neither lane (z " + Num(c.box.z0) + " to " +
                                          Num(c.box.z1) + ")");
        if (lv.OffCourse(c.box))
            lv.problems.Add(lv.where, name + " at x " + Num(ob->transform().position().x) +
                                          " is not between the start and the finish");
    }
    if (!lv.haveFinish)
        return;
    for (int l = 0; l < 2; ++l) {
        float at = FirstImpasse(laneObstacles[l], lv.layout.finishX);
        if (at >= 0.0f)
            lv.problems.Add(lv.where, LaneName(kLanes[l]) + " cannot be passed near x " + Num(at) +
                                          ": no height in the corridor gets a car through there, "
                                          "climbing or diving at 25 degrees at most");
    }
}

/// The reward: one LevelManager that pays diamonds.
void CheckReward(LevelUnderCheck& lv) {
    int managers = CountComponents<pitchline::LevelManager>(lv.scene);
    if (managers == 0) {
        lv.problems.Add(lv.where, "no LevelManager: a win would pay nothing");
        return;
    }
    if (managers > 1)
        lv.problems.Add(lv.where, std::to_string(managers) + " LevelManagers; the game reads one");
    auto* lm = lv.scene.Find<pitchline::LevelManager>();
    lv.layout.reward = lm ? lm->diamondCount : 0;
    if (lv.layout.reward <= 0)
        lv.problems.Add(lv.where,
                        "the LevelManager pays " + std::to_string(lv.layout.reward) + " diamonds");
}

}  // namespace

void CheckLevel(engine::SceneImpl& scene, int number, const Template& tpl, ContentCheck& out) {
    const std::string where =
        "level " + std::to_string(number) + " (" + tpl.name + ", " + tpl.file + ")";
    auto* creator = scene.Find<pitchline::LevelCreator>();
    GameObject* root = creator ? creator->level() : nullptr;
    if (!root || tpl.objects.empty() || root->name() != tpl.objects[0].name) {
        Problems(out.problems).Add(where, "the game did not create this level at start-up");
        return;
    }
    LevelUnderCheck lv{scene, root, {}, where, Problems(out.problems), {}};
    lv.layout.number = number;
    lv.layout.name = tpl.name;
    size_t next = 0;
    PairWithDefs(root, tpl.objects, next, lv.defs);
    PairScene(scene, lv.defs);

    CheckFinish(lv);
    CheckPlatform(lv);
    CheckPickups(lv);
    CheckObstacles(lv);
    CheckReward(lv);
    out.levels.push_back(std::move(lv.layout));
}

}  // namespace pl::app::inspect
