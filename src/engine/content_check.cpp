// Checking content: what a race can play. Numbers within their ranges, no keys the loader does
// not know, colliders of sizes the physics keeps exact once their objects' scales are applied
// down the tree, and the triggers a template must hold (the finish line in each lane).
#include "engine/content_loader.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <variant>

namespace pl::engine {

namespace {

// Refuses content whose keys, values, sizes or triggers break the rules, and names the field at
// fault. KnownKeys, InRange and CheckValue judge one object, number or field value at a time.
// CheckBodySizes and CheckHeldTriggers judge finished trees, because they need PlaceTree to carry
// the scales of the ancestors down to each object first. A failed check ends in Reject, whose
// result is handed straight back, so checks can be chained with && and stop at the first fault.
std::string Shown(double v) {
    char text[32];
    std::snprintf(text, sizeof text, "%.10g", v);
    return text;
}

// Positions and scales of a tree's objects in the tree's own frame (the template as it stands
// at the world origin); rotations are left aside, the game's bodies and triggers stand upright.
struct Placed {
    Vec3 position;
    Vec3 scale;
};

// Works in one forward pass, which holds only because a parent stands before its children in
// pre-order: its entry is already final when a child reads it. With a parent at x 10 and scale 2,
// a child at x 3 and scale 0.5 lands at 10 + 2 * 3 = 16 with scale 1.
std::vector<Placed> PlaceTree(const std::vector<ObjectDef>& defs) {
    std::vector<Placed> placed(defs.size());
    for (size_t i = 0; i < defs.size(); ++i) {
        const ObjectDef& d = defs[i];
        if (d.parent < 0) {
            placed[i] = {d.position, d.scale};
            continue;
        }
        const Placed& p = placed[static_cast<size_t>(d.parent)];
        placed[i].position = {p.position.x + p.scale.x * d.position.x,
                              p.position.y + p.scale.y * d.position.y,
                              p.position.z + p.scale.z * d.position.z};
        placed[i].scale = {p.scale.x * d.scale.x, p.scale.y * d.scale.y, p.scale.z * d.scale.z};
    }
    return placed;
}

// Starts at the object itself and climbs through the parents until -1, so one inactive ancestor is
// enough to make the whole branch count as inactive.
bool ActiveInTree(const std::vector<ObjectDef>& defs, size_t i) {
    for (int at = static_cast<int>(i); at >= 0; at = defs[static_cast<size_t>(at)].parent)
        if (!defs[static_cast<size_t>(at)].active)
            return false;
    return true;
}

}  // namespace

bool ContentLoader::InRange(double v, double least, double most, bool aboveLeast,
                            const std::string& file, const std::string& where) {
    // The comparisons are negated so that a NaN, which fails every comparison, counts as too low
    // and is refused instead of slipping through.
    const bool low = aboveLeast ? !(v > least) : !(v >= least);
    if (!low && v <= most)
        return true;
    if (aboveLeast)
        return Reject(file, where,
                      "must be more than " + Shown(least) + " and at most " + Shown(most) +
                          " (is " + Shown(v) + ")");
    return Reject(file, where,
                  "must be from " + Shown(least) + " to " + Shown(most) + " (is " + Shown(v) + ")");
}

bool ContentLoader::InRange(double v, double least, double most, bool aboveLeast,
                            const std::string& file, const std::string& where, const char* tail) {
    const bool low = aboveLeast ? !(v > least) : !(v >= least);
    // A failing value is tested a second time by the other overload, which builds the refusal;
    // both must keep the same condition, or a value refused here could be accepted there.
    return (!low && v <= most) || InRange(v, least, most, aboveLeast, file, where + tail);
}

bool ContentLoader::KnownKeys(const json& j, std::initializer_list<std::string_view> keys,
                              const std::string& file, const std::string& where, const char* of) {
    if (!j.is_object())
        return true;  // the reader of `j` says what it must be
    // At the top level `where` is empty, so the key alone is the path and no leading dot appears.
    for (auto it = j.begin(); it != j.end(); ++it)
        if (std::find(keys.begin(), keys.end(), it.key()) == keys.end())
            return Reject(file, where.empty() ? it.key() : where + "." + it.key(),
                          std::string("is not a field of ") + of);
    return true;
}

// The type held by the variant picks the check. Booleans, colours, references and lists match none
// of the branches and pass.
bool ContentLoader::CheckValue(const FieldInfo& info, const FieldValue::Value& v,
                               const std::string& file, const std::string& where) {
    auto range = [&](double x, const std::string& at) {
        return InRange(x, info.least, info.most, info.aboveLeast, file, at);
    };
    if (const float* f = std::get_if<float>(&v))
        return range(*f, where);
    // An enum is held as an int too, but `least` and `most` are applied to FieldKind::Int alone.
    if (const int* n = std::get_if<int>(&v))
        return info.kind != FieldKind::Int || range(*n, where);
    if (const Vec3* p = std::get_if<Vec3>(&v))
        return InRange(p->x, info.least, info.most, info.aboveLeast, file, where, "[0]") &&
               InRange(p->y, info.least, info.most, info.aboveLeast, file, where, "[1]") &&
               InRange(p->z, info.least, info.most, info.aboveLeast, file, where, "[2]");
    if (const std::string* s = std::get_if<std::string>(&v)) {
        // An empty `oneOf` means that the field takes any string.
        if (info.oneOf.empty() ||
            std::find(info.oneOf.begin(), info.oneOf.end(), *s) != info.oneOf.end())
            return true;
        std::string allowed;
        for (const std::string& name : info.oneOf)
            allowed += (allowed.empty() ? "" : ", ") + name;
        return Reject(file, where, "'" + *s + "' is not one of " + allowed);
    }
    return true;
}

// Positions are checked for each object, with or without a body, since a chain of scales can carry
// a child far out even when each number in the file is within range.
bool ContentLoader::CheckBodySizes(const RawUnit& unit) {
    const std::vector<ObjectDef>& defs = *unit.defs;
    const std::vector<Placed> placed = PlaceTree(defs);
    for (size_t i = 0; i < defs.size(); ++i) {
        const Placed& p = placed[i];
        for (float c : {p.position.x, p.position.y, p.position.z})
            if (!(std::fabs(c) <= kMaxContentMagnitude))
                return Reject(unit.file, unit.paths[i] + ".position",
                              "places the object at " + Shown(c) +
                                  " once the scales above it apply, beyond ±" +
                                  Shown(kMaxContentMagnitude));
        if (!defs[i].body)
            continue;
        const BodyDef& b = *defs[i].body;
        for (size_t k = 0; k < b.desc.colliders.size(); ++k) {
            const ColliderDesc& c = b.desc.colliders[k];
            const bool box = c.shape == ColliderDesc::Shape::Box;
            // Full widths along x, y and z. A circle is measured on both x and y, each with its
            // own scale: radius 0.5 under scale (3, 1) gives 3 and 1. The absolute value lets a
            // mirrored, negative scale count by its size.
            const double extents[3] = {
                (box ? 2.0 * c.halfWidth : 2.0 * c.radius) * std::fabs(p.scale.x),
                (box ? 2.0 * c.halfHeight : 2.0 * c.radius) * std::fabs(p.scale.y),
                double{b.depths[k]} * std::fabs(p.scale.z)};
            // `depths` runs parallel to the colliders, so entry k must exist for each collider k.
            for (double e : extents)
                if (!(e >= kMinContentSize && e <= kMaxContentSize))
                    return Reject(unit.file, unit.paths[i] + ".body.colliders" + Index(k),
                                  "is " + Shown(e) +
                                      " across once the scales of its objects apply; it must "
                                      "be from " +
                                      Shown(kMinContentSize) + " to " + Shown(kMaxContentSize));
        }
    }
    return true;
}

bool ContentLoader::CheckHeldTriggers(const FieldInfo& info, const Template& t,
                                      const std::string& file, const std::string& where) {
    if (info.eachHoldsTriggers.empty())
        return true;
    const std::vector<Placed> placed = PlaceTree(t.objects);
    for (const FieldInfo::HeldTrigger& held : info.eachHoldsTriggers) {
        // Each z in `acrossZ` needs a match of its own; a trigger found for one lane does not
        // settle the next.
        for (float z : held.acrossZ) {
            bool found = false;
            for (size_t i = 0; i < t.objects.size() && !found; ++i) {
                const ObjectDef& o = t.objects[i];
                if (o.tag != held.tag || !o.body || !ActiveInTree(t.objects, i))
                    continue;
                // The distance is taken from the placed object and must be strictly less than
                // `within`: for a lane at z 3 and a reach of 0.5, an object at 3.25 matches and
                // one at 3.5 does not.
                for (const ColliderDesc& c : o.body->desc.colliders)
                    found =
                        found || (c.trigger && std::fabs(placed[i].position.z - z) < held.within);
            }
            if (!found)
                return Reject(file, where,
                              "template '" + t.name + "' has no trigger tagged '" + held.tag +
                                  "' in the lane at z " + Shown(z));
        }
    }
    return true;
}

}  // namespace pl::engine
