/*
 * Links live scene objects back to the definitions they were built from, and turns those
 * definitions into world-space boxes for the level checks. The two pairing functions fill one
 * shared DefMap, which CollidersOf then reads, so pairing has to come first; an unpaired object
 * reports no colliders. The map holds bare pointers into the definition lists, which must outlive
 * it unchanged.
 */
#include "app/tools/level_inspect.hpp"

#include <algorithm>
#include <cmath>
#include <iomanip>
#include <sstream>

#include "engine/engine.hpp"

namespace pl::app::inspect {

std::string Num(double v) {
    std::ostringstream s;
    s << std::setprecision(4) << v;
    return s.str();
}

void PairWithDefs(const GameObject* root, const std::vector<ObjectDef>& defs, size_t& next,
                  DefMap& out) {
    // On a name mismatch `next` stays put, so this object's subtree is skipped and its next
    // sibling is tried against the same definition.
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
        // emplace keeps the first definition when several share a path, so same-named siblings all
        // pair with that one.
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
            // A circle continues as a square, so rotation widens its box: radius 1 at 45 degrees
            // gives extents of about 1.41.
            hw = hh = d.radius * std::max(std::fabs(s.x), std::fabs(s.y));
        }
        // Axis-aligned half extents of the turned box: half sizes 2 by 1 at 90 degrees become 1 by
        // 2.
        float ex = std::fabs(ca) * hw + std::fabs(sa) * hh;
        float ey = std::fabs(sa) * hw + std::fabs(ca) * hh;
        float wx = p.x + ca * cx - sa * cy, wy = p.y + sa * cx + ca * cy;
        float zc = p.z + b.centersZ[i] * s.z, hz = 0.5f * b.depths[i] * std::fabs(s.z);
        LevelBox one{wx - ex, wx + ex, wy - ey, wy + ey, zc - hz, zc + hz};
        // The first box replaces the default one, whose extents would otherwise leak into the
        // union.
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
    // allTrigger starts true, so `any` keeps a body without colliders from counting as a trigger.
    c.trigger = c.any && allTrigger;
    return c;
}

std::string LaneName(float lane) {
    return (lane == pitchline::rules::kPlayerLane ? "the player's lane (z "
                                                  : "the opponent's lane (z ") +
           Num(lane) + ")";
}

std::vector<GameObject*> Live(const std::vector<GameObject*>& v) {
    std::vector<GameObject*> out;
    for (GameObject* o : v)
        if (!o->destroyed())
            out.push_back(o);
    return out;
}

}  // namespace pl::app::inspect
