// Object trees: each tree of a content file read in pre-order with a stack of its own, never by
// recursion, so a deep file cannot exhaust the program's stack; objects and their bodies.
#include "engine/content_loader.hpp"

#include <set>

namespace pl::engine {

namespace {
// Bodies: damping, a pull of gravity of their own and grip far beyond any the game needs and
// within what the physics steps steadily.
constexpr double kMaxBodyDamping = 1000;
// Applied on both sides of zero: a body's gravity scale may run from -100 to 100.
constexpr double kMaxGravityScale = 100;
constexpr double kMaxFriction = 100;
}  // namespace

using json = nlohmann::json;

// Adds the tree's objects to the unit in pre-order, so a parent's index is smaller than its
// children's. A root A with children B and C, where B holds D, is stored as A, B, D, C; starting
// from an empty unit, D gets parent 1 and C parent 0. The first error stops the reading and leaves
// the objects read so far in the unit.
bool ContentLoader::ReadTree(const json& root, const std::string& rootWhere, RawUnit& unit) {
    // An object still to be read. The node points into the parsed JSON, and parent is an index
    // into unit.defs, or -1 for a root.
    struct Pending {
        const json* node;
        int parent;
        int depth;
        std::string where;
    };
    std::vector<Pending> stack;
    stack.push_back({&root, -1, 1, rootWhere});
    while (!stack.empty()) {
        // Taken off the stack before its children are pushed, since a push may move the stack's
        // storage and leave a reference into it dangling.
        Pending item = std::move(stack.back());
        stack.pop_back();
        // The root counts as depth 1, so an object at exactly kMaxObjectDepth is still accepted.
        if (item.depth > kMaxObjectDepth)
            return Reject(
                unit.file, item.where,
                "objects are nested more than " + std::to_string(kMaxObjectDepth) + " deep");
        // Taken before ReadObject, which adds exactly one definition when it succeeds: this is the
        // index the new object gets, and its children record it as their parent.
        const int index = static_cast<int>(unit.defs->size());
        if (!ReadObject(*item.node, item.parent, unit.file, item.where, unit))
            return false;
        if (const json* children = Member(*item.node, "children")) {
            if (!children->is_array())
                return Reject(unit.file, item.where + ".children", "must be an array");
            // Last child first on the stack, so that the first is read next.
            for (size_t i = children->size(); i-- > 0;)
                stack.push_back(
                    {&(*children)[i], index, item.depth + 1, item.where + ".children" + Index(i)});
        }
    }
    return true;
}

// Nothing is added to the unit until all checks have passed, so a refused object leaves no partial
// entry.
bool ContentLoader::ReadObject(const json& j, int parent, const std::string& file,
                               const std::string& where, RawUnit& unit) {
    if (!j.is_object())
        return Reject(file, where, "must be an object");
    // "components" and "children" are only admitted here. ReadTree walks the children, and
    // ConvertComponents reads the components once the whole unit is known.
    static const std::set<std::string, std::less<>> known = {
        "name",  "tag",  "active",     "ui",       "position", "euler",
        "scale", "body", "components", "children", "comment"};
    for (auto it = j.begin(); it != j.end(); ++it)
        if (!known.count(it.key()))
            return Reject(file, where + "." + it.key(), "is not a field of an object");
    ObjectDef def;
    const json* name = Member(j, "name");
    if (name == nullptr || !name->is_string())
        return Reject(file, where + ".name", "is missing or not a string");
    def.name = name->get<std::string>();
    if (const json* tag = Member(j, "tag")) {
        auto t = Text(*tag, file, where + ".tag");
        if (!t)
            return false;
        def.tag = *t;
    }
    // Values go straight into def, and the chain stops at the first reader that fails.
    if (!OptionalBoolean(j, "active", def.active, file, where) ||
        !OptionalBoolean(j, "ui", def.ui, file, where) ||
        !OptionalVector(j, "position", def.position, file, where) ||
        !OptionalVector(j, "euler", def.euler, file, where) ||
        !OptionalVector(j, "scale", def.scale, file, where))
        return false;
    // A scale of zero, below it or past the bounds makes a collider the physics cannot hold.
    if (!InRange(def.scale.x, kMinContentSize, kMaxContentSize, false, file, where, ".scale[0]") ||
        !InRange(def.scale.y, kMinContentSize, kMaxContentSize, false, file, where, ".scale[1]") ||
        !InRange(def.scale.z, kMinContentSize, kMaxContentSize, false, file, where, ".scale[2]"))
        return false;
    if (const json* body = Member(j, "body")) {
        auto b = ReadBody(*body, file, where + ".body");
        if (!b)
            return false;
        def.body = std::move(*b);
    }
    def.parent = parent;
    // The three lists grow together, so one index gives an object's definition, JSON and path.
    // ConvertComponents relies on this.
    unit.defs->push_back(std::move(def));
    // Only the address is kept, so the parsed JSON must stay alive and in place until the
    // components are converted.
    unit.objects.push_back(&j);
    unit.paths.push_back(where);
    return true;
}

// The physics description works in x and y. Each collider's depth and z centre are kept beside it,
// in depths and centersZ.
std::optional<BodyDef> ContentLoader::ReadBody(const json& j, const std::string& file,
                                               const std::string& where) {
    if (!j.is_object())
        return Fail(file, where, "must be an object");
    if (!KnownKeys(j,
                   {"type", "mass", "linearDamping", "angularDamping", "gravityScale",
                    "fixedRotation", "bullet", "colliders", "comment"},
                   file, where, "a body"))
        return {};
    BodyDef b;
    // A body without a type is static.
    auto type =
        Choice(j, "type", "static", {"static", "kinematic", "dynamic"}, file, where + ".type");
    if (!type)
        return {};
    // Choice has let only three names through, so the last branch can only be "dynamic".
    b.desc.type = *type == "static"      ? BodyType::Static
                  : *type == "kinematic" ? BodyType::Kinematic
                                         : BodyType::Dynamic;
    if (!OptionalNumber(j, "mass", b.desc.mass, file, where) ||
        !OptionalNumber(j, "linearDamping", b.desc.linearDamping, file, where) ||
        !OptionalNumber(j, "angularDamping", b.desc.angularDamping, file, where) ||
        !OptionalNumber(j, "gravityScale", b.desc.gravityScale, file, where) ||
        !OptionalBoolean(j, "fixedRotation", b.desc.fixedRotation, file, where) ||
        !OptionalBoolean(j, "bullet", b.desc.bullet, file, where))
        return {};
    // Binds file, so that the checks below give just the value, its bounds and its place.
    auto within = [&](float v, double least, double most, bool above, const std::string& at,
                      const char* tail) { return InRange(v, least, most, above, file, at, tail); };
    // Checked on the stored values, so the limits hold for every body type, static ones included.
    if (!within(b.desc.mass, 0, kMaxContentMagnitude, true, where, ".mass") ||
        !within(b.desc.linearDamping, 0, kMaxBodyDamping, false, where, ".linearDamping") ||
        !within(b.desc.angularDamping, 0, kMaxBodyDamping, false, where, ".angularDamping") ||
        !within(b.desc.gravityScale, -kMaxGravityScale, kMaxGravityScale, false, where,
                ".gravityScale"))
        return {};
    // A body must have a collider, so a returned BodyDef has at least one.
    const json* cs = Member(j, "colliders");
    if (cs == nullptr || !cs->is_array() || cs->empty())
        return Fail(file, where + ".colliders", "must be a non-empty array");
    for (size_t i = 0; i < cs->size(); ++i) {
        const std::string w = where + ".colliders" + Index(i);
        const json& c = (*cs)[i];
        if (!c.is_object())
            return Fail(file, w, "must be an object");
        ColliderDesc cd;
        auto shape = Choice(c, "shape", "box", {"box", "circle"}, file, w + ".shape");
        if (!shape)
            return {};
        // A box has a size, a circle a radius and a depth: the other's field would be ignored.
        const bool box = *shape == "box";
        const char* of = box ? "a box collider" : "a circle collider";
        // A box takes its depth from the third number of its size, so "depth" is refused on it
        // just as "radius" is.
        if (!(box ? KnownKeys(c,
                              {"shape", "center", "size", "trigger", "friction", "restitution",
                               "comment"},
                              file, w, of)
                  : KnownKeys(c,
                              {"shape", "center", "radius", "depth", "trigger", "friction",
                               "restitution", "comment"},
                              file, w, of)))
            return {};
        Vec3 center{};
        if (!OptionalVector(c, "center", center, file, w))
            return {};
        // Stands for a circle that gives no depth; a box replaces it with its size along z.
        float depth = 1.0f;
        if (*shape == "box") {
            cd.shape = ColliderDesc::Shape::Box;
            Vec3 size{1, 1, 1};
            if (!OptionalVector(c, "size", size, file, w))
                return {};
            // Put as a negated test so that a NaN, for which every comparison is false, is refused
            // too.
            if (!(size.x > 0 && size.y > 0 && size.z > 0))
                return Fail(file, w + ".size", "must be positive in every axis");
            if (!within(size.x, 0, kMaxContentSize, true, w, ".size[0]") ||
                !within(size.y, 0, kMaxContentSize, true, w, ".size[1]") ||
                !within(size.z, 0, kMaxContentSize, true, w, ".size[2]"))
                return {};
            // The physics takes half extents: a size of 4, 2, 0.5 gives halfWidth 2, halfHeight 1
            // and a depth of 0.5.
            cd.halfWidth = size.x * 0.5f;
            cd.halfHeight = size.y * 0.5f;
            depth = size.z;
        } else {
            cd.shape = ColliderDesc::Shape::Circle;
            // Half a unit makes the default circle as wide as the default box.
            cd.radius = 0.5f;
            if (!OptionalNumber(c, "radius", cd.radius, file, w) ||
                !OptionalNumber(c, "depth", depth, file, w))
                return {};
            if (!(cd.radius > 0))
                return Fail(file, w + ".radius", "must be positive");
            if (!within(cd.radius, 0, kMaxContentSize, true, w, ".radius") ||
                !within(depth, 0, kMaxContentSize, true, w, ".depth"))
                return {};
        }
        // Only x and y go into the collider; z is stored in centersZ below.
        cd.centerX = center.x;
        cd.centerY = center.y;
        if (!OptionalBoolean(c, "trigger", cd.trigger, file, w) ||
            !OptionalNumber(c, "friction", cd.friction, file, w) ||
            !OptionalNumber(c, "restitution", cd.restitution, file, w))
            return {};
        // A restitution of 0 gives no bounce and 1 a full one; more would add speed at each hit.
        if (!within(cd.friction, 0, kMaxFriction, false, w, ".friction") ||
            !within(cd.restitution, 0, 1, false, w, ".restitution"))
            return {};
        // Pushed together once the collider has passed every check, so entry i of the three lists
        // describes the same collider.
        b.desc.colliders.push_back(cd);
        b.depths.push_back(depth);
        b.centersZ.push_back(center.z);
    }
    return b;
}

}  // namespace pl::engine
