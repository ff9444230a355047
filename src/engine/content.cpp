// Reads the scene file and the files it names, converts every component field once, and
// checks references, so that a broken content file stops the load with its file and field.
//
// Nothing here throws (the web build has no exceptions): every reader returns a result, and
// the first failure is kept with its file and field path. Trees are read with a stack of their
// own, never by recursion, so a deep file cannot exhaust the program's stack, and references
// are found through an index of names built once per tree.
#include "engine/content.hpp"

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <limits>
#include <set>
#include <sstream>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/field_kinds.hpp"
#include "engine/synth/synth.hpp"

namespace pl::engine {

using nlohmann::json;

namespace {

std::string FolderOf(const std::string& path) {
    auto slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

bool ReadFile(const std::string& path, std::string& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    std::ostringstream ss;
    ss << in.rdbuf();
    out = ss.str();
    return true;
}

std::string Index(size_t i) {
    return "[" + std::to_string(i) + "]";
}

// Builds a JSON value from text while knowing the field path of what it reads, so that a
// syntax error, a number out of range or nesting past the limit is reported at its field.
class PathParser {
  public:
    using number_integer_t = json::number_integer_t;
    using number_unsigned_t = json::number_unsigned_t;
    using number_float_t = json::number_float_t;
    using string_t = json::string_t;
    using binary_t = json::binary_t;

    explicit PathParser(json& root) : root_(root) {}

    bool null() { return Value(nullptr); }
    bool boolean(bool b) { return Value(b); }
    bool number_integer(number_integer_t n) { return Value(n); }
    bool number_unsigned(number_unsigned_t n) { return Value(n); }
    bool number_float(number_float_t n, const string_t&) { return Value(n); }
    bool string(string_t& s) { return Value(std::move(s)); }
    bool binary(binary_t&) { return Fail("binary values are not JSON text"); }
    bool start_object(size_t) { return Open(json::object()); }
    bool key(string_t& k) {
        stack_.back().key = std::move(k);
        return true;
    }
    bool end_object() { return Close(); }
    bool start_array(size_t) { return Open(json::array()); }
    bool end_array() { return Close(); }
    bool parse_error(size_t position, const std::string& token,
                     const nlohmann::detail::exception& ex) {
        std::string message = ex.what();
        // "[json.exception.parse_error.101] parse error at line 1, …": the bracket is ours to drop.
        if (const size_t end = message.find("] "); message.rfind("[json.", 0) == 0 && end != 0)
            message = message.substr(end + 2);
        if (ex.id == 406)  // a number too large for any number type
            return Fail("the number " + token + " is out of range");
        return Fail("is not valid JSON (" + message + ", byte " + std::to_string(position) + ")");
    }

    const std::string& where() const { return where_; }
    const std::string& what() const { return what_; }

  private:
    struct Frame {
        json* value;
        std::string key;  // objects: the key just read
    };

    json* Slot() {
        if (stack_.empty())
            return &root_;
        json& parent = *stack_.back().value;
        if (parent.is_array()) {
            parent.push_back(nullptr);
            return &parent.back();
        }
        return &parent[stack_.back().key];
    }
    template <class V>
    bool Value(V&& v) {
        *Slot() = json(std::forward<V>(v));
        return true;
    }
    bool Open(json empty) {
        if (stack_.size() >= kMaxContentNesting)
            return Fail("is nested more than " + std::to_string(kMaxContentNesting) +
                        " levels deep");
        json* slot = Slot();
        *slot = std::move(empty);
        stack_.push_back({slot, {}});
        return true;
    }
    bool Close() {
        stack_.pop_back();
        return true;
    }
    // The path of the value being read: keys as ".key", array places as "[i]".
    std::string Path() const {
        std::string path;
        for (size_t i = 0; i < stack_.size(); ++i) {
            const Frame& f = stack_[i];
            if (f.value->is_array()) {
                // Below the top the element being read is the last one; at the top it is
                // the next one (not made yet).
                const size_t n = f.value->size();
                path += Index(i + 1 == stack_.size() ? n : n - 1);
            } else if (!f.key.empty() || f.value->size() > 0) {
                if (!path.empty())
                    path += '.';
                path += f.key;
            }
        }
        return path.empty() ? "(file)" : path;
    }
    bool Fail(std::string what) {
        where_ = Path();
        what_ = std::move(what);
        return false;
    }

    json& root_;
    std::vector<Frame> stack_;
    std::string where_;
    std::string what_;
};

/// One object tree of a file before its components are converted.
struct RawUnit {
    std::string file;
    std::vector<const json*> objects;
    std::vector<std::string> paths;  // field path of each object
    std::vector<ObjectDef>* defs = nullptr;
    // Objects by name, and by their parent and name (for paths of names); pre-order indices.
    std::unordered_map<std::string_view, std::vector<size_t>> byName;
    std::map<std::pair<int, std::string_view>, std::vector<size_t>> byParentAndName;
};

// The first failure stops the load; readers return an empty result after it.
struct Failed {
    template <class T>
    operator std::optional<T>() const {
        return std::nullopt;
    }
};

// The value of `key` in the object `j`, or nullptr when absent (or `j` is no object).
const json* Member(const json& j, std::string_view key) {
    if (!j.is_object())
        return nullptr;
    auto it = j.find(key);
    return it == j.end() ? nullptr : &*it;
}

}  // namespace

class ContentLoader {
  public:
    ContentLoader(Content& c, const ComponentRegistry& r) : content_(c), registry_(r) {}

    const ContentError& error() const { return error_; }
    const Content& content() const { return content_; }

    Failed Fail(const std::string& file, const std::string& where, const std::string& what) {
        if (!failed_)
            error_ = ContentError{file, where, what};
        failed_ = true;
        return {};
    }
    // The same, for a step that returns whether it went well.
    bool Reject(const std::string& file, const std::string& where, const std::string& what) {
        Fail(file, where, what);
        return false;
    }

    // ---- Checked readers ------------------------------------------------------------------

    std::optional<json> ParseFile(const std::string& path, const std::string& shown) {
        std::string text;
        if (!ReadFile(path, text))
            return Fail(shown, "(file)", "cannot be read");
        return ParseText(text, shown);
    }

    std::optional<json> ParseText(const std::string& text, const std::string& shown) {
        json j;
        PathParser parser(j);
        if (!json::sax_parse(text, &parser, json::input_format_t::json, true, false))
            return Fail(shown, parser.where(), parser.what());
        if (!j.is_object())
            return Fail(shown, "(file)", "must hold a JSON object");
        return j;
    }

    std::optional<float> Number(const json& j, const std::string& file, const std::string& where) {
        if (!j.is_number())
            return Fail(file, where, "must be a number");
        const double d = j.get<double>();
        if (!std::isfinite(d) || std::fabs(d) > FLT_MAX)
            return Fail(file, where, "must be a number within the range of a float (±3.4e38)");
        return static_cast<float>(d);
    }

    std::optional<int> Whole(const json& j, const std::string& file, const std::string& where) {
        if (!j.is_number_integer())
            return Fail(file, where, "must be a whole number");
        const bool fits = j.is_number_unsigned()
                              ? j.get<uint64_t>() <= uint64_t{std::numeric_limits<int>::max()}
                              : j.get<int64_t>() >= std::numeric_limits<int>::min() &&
                                    j.get<int64_t>() <= std::numeric_limits<int>::max();
        if (!fits)
            return Fail(file, where, "must be a whole number from -2147483648 to 2147483647");
        return static_cast<int>(j.get<int64_t>());
    }

    std::optional<bool> Boolean(const json& j, const std::string& file, const std::string& where) {
        if (!j.is_boolean())
            return Fail(file, where, "must be true or false");
        return j.get<bool>();
    }

    std::optional<std::string> Text(const json& j, const std::string& file,
                                    const std::string& where) {
        if (!j.is_string())
            return Fail(file, where, "must be a string");
        return j.get<std::string>();
    }

    // One of `names`, given as a string; `fallback` when the field is absent.
    std::optional<std::string> Choice(const json& parent, const char* key, const char* fallback,
                                      std::initializer_list<std::string_view> names,
                                      const std::string& file, const std::string& where) {
        const json* j = Member(parent, key);
        if (j == nullptr)
            return std::string(fallback);
        std::string allowed;
        for (std::string_view n : names)
            allowed += (allowed.empty() ? "" : ", ") + std::string(n);
        if (!j->is_string())
            return Fail(file, where, "must be one of " + allowed);
        const std::string& s = j->get_ref<const std::string&>();
        for (std::string_view n : names)
            if (s == n)
                return s;
        return Fail(file, where, "'" + s + "' is not one of " + allowed);
    }

    std::optional<Vec3> Vector(const json& j, const std::string& file, const std::string& where) {
        if (!j.is_array() || j.size() != 3)
            return Fail(file, where, "must be an array of 3 numbers");
        auto x = Number(j[0], file, where + "[0]");
        auto y = x ? Number(j[1], file, where + "[1]") : std::nullopt;
        auto z = y ? Number(j[2], file, where + "[2]") : std::nullopt;
        if (!z)
            return {};
        return Vec3{*x, *y, *z};
    }

    std::optional<Color> ColorOf(const json& j, const std::string& file, const std::string& where) {
        if (j.is_string()) {
            const std::string& s = j.get_ref<const std::string&>();
            if ((s.size() != 7 && s.size() != 9) || s[0] != '#')
                return Fail(file, where, "must be #rrggbb or #rrggbbaa");
            float channels[4] = {0, 0, 0, 1};
            for (size_t c = 0; c * 2 + 1 < s.size(); ++c) {
                unsigned v = 0;
                for (size_t i = 1 + c * 2; i < 3 + c * 2; ++i) {
                    const char ch = s[i];
                    unsigned d = 0;
                    if (ch >= '0' && ch <= '9')
                        d = static_cast<unsigned>(ch - '0');
                    else if (ch >= 'a' && ch <= 'f')
                        d = static_cast<unsigned>(ch - 'a' + 10);
                    else if (ch >= 'A' && ch <= 'F')
                        d = static_cast<unsigned>(ch - 'A' + 10);
                    else
                        return Fail(file, where, "has a character that is not hexadecimal");
                    v = v * 16 + d;
                }
                channels[c] = static_cast<float>(v) / 255.0f;
            }
            return Color{channels[0], channels[1], channels[2], channels[3]};
        }
        if (!j.is_array() || (j.size() != 3 && j.size() != 4))
            return Fail(file, where, "must be [r, g, b], [r, g, b, a] or \"#rrggbb\"");
        float channels[4] = {0, 0, 0, 1};
        for (size_t i = 0; i < j.size(); ++i) {
            auto c = Number(j[i], file, where + Index(i));
            if (!c)
                return {};
            channels[i] = *c;
        }
        return Color{channels[0], channels[1], channels[2], channels[3]};
    }

    // Reads an optional number field of `parent` into `out`.
    bool OptionalNumber(const json& parent, const char* key, float& out, const std::string& file,
                        const std::string& where) {
        if (const json* j = Member(parent, key)) {
            auto v = Number(*j, file, where + "." + key);
            if (!v)
                return false;
            out = *v;
        }
        return true;
    }
    bool OptionalBoolean(const json& parent, const char* key, bool& out, const std::string& file,
                         const std::string& where) {
        if (const json* j = Member(parent, key)) {
            auto v = Boolean(*j, file, where + "." + key);
            if (!v)
                return false;
            out = *v;
        }
        return true;
    }
    bool OptionalVector(const json& parent, const char* key, Vec3& out, const std::string& file,
                        const std::string& where) {
        if (const json* j = Member(parent, key)) {
            auto v = Vector(*j, file, where + "." + key);
            if (!v)
                return false;
            out = *v;
        }
        return true;
    }

    // The name of a list item (material, mixer group, template): a string field "name".
    std::optional<std::string> ItemName(const json& item, const std::string& file,
                                        const std::string& where) {
        const json* name = Member(item, "name");
        if (name == nullptr || !name->is_string())
            return Fail(file, where + ".name", "is missing or not a string");
        return name->get<std::string>();
    }

    // ---- Phase 1: object trees ------------------------------------------------------------

    // Reads the tree at `root` into `unit` in pre-order, with a stack of its own.
    bool ReadTree(const json& root, const std::string& rootWhere, RawUnit& unit) {
        struct Pending {
            const json* node;
            int parent;
            int depth;
            std::string where;
        };
        std::vector<Pending> stack;
        stack.push_back({&root, -1, 1, rootWhere});
        while (!stack.empty()) {
            Pending item = std::move(stack.back());
            stack.pop_back();
            if (item.depth > kMaxObjectDepth)
                return Reject(
                    unit.file, item.where,
                    "objects are nested more than " + std::to_string(kMaxObjectDepth) + " deep");
            const int index = static_cast<int>(unit.defs->size());
            if (!ReadObject(*item.node, item.parent, unit.file, item.where, unit))
                return false;
            if (const json* children = Member(*item.node, "children")) {
                if (!children->is_array())
                    return Reject(unit.file, item.where + ".children", "must be an array");
                // Last child first on the stack, so that the first is read next.
                for (size_t i = children->size(); i-- > 0;)
                    stack.push_back({&(*children)[i], index, item.depth + 1,
                                     item.where + ".children" + Index(i)});
            }
        }
        return true;
    }

    bool ReadObject(const json& j, int parent, const std::string& file, const std::string& where,
                    RawUnit& unit) {
        if (!j.is_object())
            return Reject(file, where, "must be an object");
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
        if (!OptionalBoolean(j, "active", def.active, file, where) ||
            !OptionalBoolean(j, "ui", def.ui, file, where) ||
            !OptionalVector(j, "position", def.position, file, where) ||
            !OptionalVector(j, "euler", def.euler, file, where) ||
            !OptionalVector(j, "scale", def.scale, file, where))
            return false;
        if (const json* body = Member(j, "body")) {
            auto b = ReadBody(*body, file, where + ".body");
            if (!b)
                return false;
            def.body = std::move(*b);
        }
        def.parent = parent;
        unit.defs->push_back(std::move(def));
        unit.objects.push_back(&j);
        unit.paths.push_back(where);
        return true;
    }

    std::optional<BodyDef> ReadBody(const json& j, const std::string& file,
                                    const std::string& where) {
        if (!j.is_object())
            return Fail(file, where, "must be an object");
        BodyDef b;
        auto type =
            Choice(j, "type", "static", {"static", "kinematic", "dynamic"}, file, where + ".type");
        if (!type)
            return {};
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
            Vec3 center{};
            if (!shape || !OptionalVector(c, "center", center, file, w))
                return {};
            float depth = 1.0f;
            if (*shape == "box") {
                cd.shape = ColliderDesc::Shape::Box;
                Vec3 size{1, 1, 1};
                if (!OptionalVector(c, "size", size, file, w))
                    return {};
                if (!(size.x > 0 && size.y > 0 && size.z > 0))
                    return Fail(file, w + ".size", "must be positive in every axis");
                cd.halfWidth = size.x * 0.5f;
                cd.halfHeight = size.y * 0.5f;
                depth = size.z;
            } else {
                cd.shape = ColliderDesc::Shape::Circle;
                cd.radius = 0.5f;
                if (!OptionalNumber(c, "radius", cd.radius, file, w) ||
                    !OptionalNumber(c, "depth", depth, file, w))
                    return {};
                if (!(cd.radius > 0))
                    return Fail(file, w + ".radius", "must be positive");
            }
            cd.centerX = center.x;
            cd.centerY = center.y;
            if (!OptionalBoolean(c, "trigger", cd.trigger, file, w) ||
                !OptionalNumber(c, "friction", cd.friction, file, w) ||
                !OptionalNumber(c, "restitution", cd.restitution, file, w))
                return {};
            b.desc.colliders.push_back(cd);
            b.depths.push_back(depth);
            b.centersZ.push_back(center.z);
        }
        return b;
    }

    // The unit's index of names, once every object has been read.
    static void IndexNames(RawUnit& unit) {
        const auto& defs = *unit.defs;
        for (size_t i = 0; i < defs.size(); ++i) {
            unit.byName[defs[i].name].push_back(i);
            unit.byParentAndName[{defs[i].parent, defs[i].name}].push_back(i);
        }
    }

    // ---- Phase 2: components --------------------------------------------------------------

    std::optional<size_t> ResolveObject(const json& j, const RawUnit& unit,
                                        const std::string& where) {
        if (!j.is_string())
            return Fail(unit.file, where, "must name an object");
        const std::string& name = j.get_ref<const std::string&>();
        if (name.find('/') != std::string::npos) {
            // A path of names from a top of the unit: follow every object that matches so far
            // (names may repeat), and take the first in the file.
            std::vector<size_t> matches;
            std::vector<int> parents = {-1};
            std::string_view rest = name;
            while (!parents.empty()) {
                const size_t slash = rest.find('/');
                const std::string_view segment = rest.substr(0, slash);
                matches.clear();
                for (int p : parents) {
                    auto it = unit.byParentAndName.find({p, segment});
                    if (it != unit.byParentAndName.end())
                        matches.insert(matches.end(), it->second.begin(), it->second.end());
                }
                if (slash == std::string_view::npos)
                    break;
                rest = rest.substr(slash + 1);
                parents.assign(matches.begin(), matches.end());
                if (parents.empty())
                    matches.clear();
            }
            if (matches.empty())
                return Fail(unit.file, where, "no object at the path '" + name + "'");
            return *std::min_element(matches.begin(), matches.end());
        }
        auto it = unit.byName.find(name);
        if (it == unit.byName.end())
            return Fail(unit.file, where, "no object named '" + name + "'");
        if (it->second.size() > 1)
            return Fail(unit.file, where,
                        "more than one object is named '" + name + "'; give a path");
        return it->second.front();
    }

    /// The item of `list` (templates, materials, clips, mixer groups) that `j` names.
    template <class List>
    std::optional<const void*> ByName(const List& list, const json& j, const std::string& file,
                                      const std::string& where, const std::string& what) {
        if (!j.is_string())
            return Fail(file, where, "must name a " + what);
        const std::string& name = j.get_ref<const std::string&>();
        for (const auto& item : list)
            if (item.name == name)
                return static_cast<const void*>(&item);
        return Fail(file, where, "no " + what + " named '" + name + "'");
    }

    // A template that the game looks into must hold the objects it looks up there.
    bool CheckHolds(const FieldInfo& info, const Template& t, const std::string& file,
                    const std::string& where) {
        for (const std::string& required : info.eachHolds) {
            bool found = false;
            for (const ObjectDef& o : t.objects)
                found = found || o.name == required;
            if (!found)
                return Reject(file, where,
                              "template '" + t.name + "' has no object named '" + required + "'");
        }
        return true;
    }

    // A field's value, read by the rules of its kind.
    std::optional<FieldValue> Convert(const FieldInfo& info, const json& j, const RawUnit& unit,
                                      const std::string& where) {
        auto value = VisitKind(info.kind, [&](auto rules) {
            return decltype(rules)::Read(*this, info, j, unit, where);
        });
        if (!value)
            return {};
        return FieldValue{&info, std::move(*value)};
    }

    bool CheckList(const FieldInfo& info, const json& j, const std::string& file,
                   const std::string& where) {
        if (!j.is_array())
            return Reject(file, where, "must be an array");
        if (j.size() < info.atLeast)
            return Reject(file, where,
                          "must hold at least " + std::to_string(info.atLeast) +
                              (info.atLeast == 1 ? " item" : " items"));
        return true;
    }

    std::optional<int> EnumValue(const FieldInfo& info, const json& j, const std::string& file,
                                 const std::string& where) {
        if (j.is_string()) {
            const std::string& s = j.get_ref<const std::string&>();
            for (size_t i = 0; i < info.enumNames.size(); ++i)
                if (info.enumNames[i] == s)
                    return static_cast<int>(i);
            return Fail(file, where, "'" + s + "' is not one of the allowed names");
        }
        if (!j.is_number_integer())
            return Fail(file, where, "must be a name or a number");
        auto n = Whole(j, file, where);
        if (n && (*n < 0 || static_cast<size_t>(*n) >= info.enumNames.size()))
            return Fail(file, where,
                        "must be a number from 0 to " + std::to_string(info.enumNames.size() - 1));
        return n;
    }

    std::optional<size_t> ResolveComponent(const FieldInfo& info, const json& j,
                                           const RawUnit& unit, const std::string& where) {
        auto idx = ResolveObject(j, unit, where);
        if (!idx)
            return {};
        // Every object's component types are known before any field is converted.
        const ComponentType* t = registry_.Find(info.componentType);
        bool has = false;
        for (const ComponentDef& cd : (*unit.defs)[*idx].components)
            has = has || (t != nullptr && cd.type == t);
        if (!has)
            return Fail(unit.file, where,
                        "object '" + j.get<std::string>() + "' has no " +
                            (t ? t->name : std::string("such")) + " component");
        return idx;
    }

    std::optional<std::vector<FieldValue>> ConvertFields(const std::vector<FieldInfo>& fields,
                                                         const json& j, const RawUnit& unit,
                                                         const std::string& where,
                                                         const std::set<std::string>& extraKeys) {
        if (!j.is_object())
            return Fail(unit.file, where, "must be an object");
        for (auto it = j.begin(); it != j.end(); ++it) {
            if (extraKeys.count(it.key()))
                continue;
            bool known = false;
            for (const FieldInfo& f : fields)
                known = known || f.name == it.key();
            if (!known)
                return Fail(unit.file, where + "." + it.key(), "is not a field of this type");
        }
        std::vector<FieldValue> out;
        for (const FieldInfo& f : fields) {
            const json* value = Member(j, f.name);
            if (value == nullptr) {
                if (!f.optional)
                    return Fail(unit.file, where + "." + f.name, "is missing");
                continue;
            }
            auto v = Convert(f, *value, unit, where + "." + f.name);
            if (!v)
                return {};
            out.push_back(std::move(*v));
        }
        return out;
    }

    bool ConvertComponents(RawUnit& unit) {
        // Types first, so that component references can check their targets.
        for (size_t i = 0; i < unit.objects.size(); ++i) {
            const json* cs = Member(*unit.objects[i], "components");
            if (cs == nullptr)
                continue;
            if (!cs->is_array())
                return Reject(unit.file, unit.paths[i] + ".components", "must be an array");
            for (size_t k = 0; k < cs->size(); ++k) {
                const std::string w = unit.paths[i] + ".components" + Index(k);
                const json* type = Member((*cs)[k], "type");
                if (!(*cs)[k].is_object())
                    return Reject(unit.file, w, "must be an object");
                if (type == nullptr || !type->is_string())
                    return Reject(unit.file, w + ".type", "is missing or not a string");
                const ComponentType* t = registry_.Find(type->get_ref<const std::string&>());
                if (!t)
                    return Reject(unit.file, w + ".type",
                                  "no component type '" + type->get<std::string>() + "'");
                ComponentDef cd;
                cd.type = t;
                (*unit.defs)[i].components.push_back(std::move(cd));
            }
        }
        for (size_t i = 0; i < unit.objects.size(); ++i) {
            const json* cs = Member(*unit.objects[i], "components");
            if (cs == nullptr)
                continue;
            for (size_t k = 0; k < cs->size(); ++k) {
                const std::string w = unit.paths[i] + ".components" + Index(k);
                auto& cd = (*unit.defs)[i].components[k];
                auto fields =
                    ConvertFields(cd.type->fields, (*cs)[k], unit, w, {"type", "comment"});
                if (!fields)
                    return false;
                cd.fields = std::move(*fields);
            }
        }
        return true;
    }

    // ---- The scene file -------------------------------------------------------------------

    bool ReadSettings(const json& game, const std::string& shown) {
        if (const json* p = Member(game, "physics")) {
            if (!p->is_object())
                return Reject(shown, "physics", "must be an object");
            if (!OptionalNumber(*p, "gravity", content_.gravity_, shown, "physics") ||
                !OptionalNumber(*p, "rate", content_.physicsRate_, shown, "physics"))
                return false;
            if (!(content_.physicsRate_ >= 10 && content_.physicsRate_ <= 1000))
                return Reject(shown, "physics.rate",
                              "must be between 10 and 1000 steps per second");
        }
        if (const json* ms = Member(game, "materials")) {
            if (!ms->is_array())
                return Reject(shown, "materials", "must be an array");
            for (size_t i = 0; i < ms->size(); ++i) {
                const std::string w = "materials" + Index(i);
                auto name = ItemName((*ms)[i], shown, w);
                if (!name)
                    return false;
                Material m;
                m.name = *name;
                if (const json* color = Member((*ms)[i], "color")) {
                    auto c = ColorOf(*color, shown, w + ".color");
                    if (!c)
                        return false;
                    m.color = *c;
                }
                content_.materials_.push_back(m);
            }
        }
        if (const json* gs = Member(game, "mixerGroups")) {
            if (!gs->is_array())
                return Reject(shown, "mixerGroups", "must be an array");
            for (size_t i = 0; i < gs->size(); ++i) {
                const std::string w = "mixerGroups" + Index(i);
                auto name = ItemName((*gs)[i], shown, w);
                if (!name)
                    return false;
                MixerGroup g;
                g.name = *name;
                if (!OptionalNumber((*gs)[i], "volume", g.volume, shown, w))
                    return false;
                content_.groups_.push_back(g);
            }
        }
        return true;
    }

    bool ReadSounds(const json& game, const std::string& shown) {
        const json* sounds = Member(game, "sounds");
        if (sounds == nullptr)
            return true;
        if (!sounds->is_string())
            return Reject(shown, "sounds", "must name a recipe file");
        const std::string rel = sounds->get<std::string>();
        std::string text;
        if (!ReadFile(content_.folder_ + "/" + rel, text))
            return Reject(rel, "(file)", "cannot be read");
        // Syntax, range and nesting are checked here, with the field; the recipes themselves
        // by the synthesizer.
        std::optional<json> recipes = ParseText(text, rel);
        if (!recipes)
            return false;
        std::vector<AudioClip> clips;
        std::string err;
        if (!SynthesizeClips(*recipes, clips, &err))
            return Reject(rel, "(recipes)", err);
        for (auto& c : clips)
            content_.clips_.push_back(std::move(c));
        return true;
    }

    // Reads every template file; `files` keeps their JSON alive while the units point into it.
    bool ReadTemplates(const json& game, const std::string& shown, std::deque<json>& files,
                       std::deque<RawUnit>& units) {
        const json* ts = Member(game, "templates");
        if (ts == nullptr)
            return true;
        if (!ts->is_array())
            return Reject(shown, "templates", "must be an array of file names");
        for (size_t i = 0; i < ts->size(); ++i) {
            if (!(*ts)[i].is_string())
                return Reject(shown, "templates" + Index(i), "must be a file name");
            const std::string file = (*ts)[i].get<std::string>();
            auto parsed = ParseFile(content_.folder_ + "/" + file, file);
            if (!parsed)
                return false;
            const json& tf = files.emplace_back(std::move(*parsed));
            const json* list = Member(tf, "templates");
            if (list == nullptr || !list->is_array())
                return Reject(file, "templates", "must be an array of templates");
            for (size_t k = 0; k < list->size(); ++k) {
                const std::string w = "templates" + Index(k);
                auto name = ItemName((*list)[k], file, w);
                if (!name)
                    return false;
                if (content_.FindTemplate(*name))
                    return Reject(file, w + ".name", "template '" + *name + "' is defined twice");
                const json* object = Member((*list)[k], "object");
                if (object == nullptr)
                    return Reject(file, w + ".object", "is missing");
                Template& t = content_.templates_.emplace_back();
                t.name = *name;
                t.file = file;
                RawUnit& u = units.emplace_back();
                u.file = file;
                u.defs = &t.objects;
                if (!ReadTree(*object, w + ".object", u))
                    return false;
                IndexNames(u);
            }
        }
        return true;
    }

    bool Load(const std::string& gameFile) {
        content_.folder_ = FolderOf(gameFile);
        const std::string& shown = gameFile;
        auto parsed = ParseFile(gameFile, shown);
        if (!parsed)
            return false;
        const json& game = *parsed;
        const json* sceneName = Member(game, "scene");
        if (sceneName == nullptr || !sceneName->is_string())
            return Reject(shown, "scene", "is missing or not a string");
        content_.scene_.name = sceneName->get<std::string>();
        content_.scene_.file = shown;
        if (!ReadSettings(game, shown) || !ReadSounds(game, shown))
            return false;

        // Templates: read every tree first, so that templates may name each other.
        std::deque<json> files;
        std::deque<RawUnit> units;
        if (!ReadTemplates(game, shown, files, units))
            return false;
        RawUnit sceneUnit;
        sceneUnit.file = shown;
        sceneUnit.defs = &content_.scene_.objects;
        const json* objs = Member(game, "objects");
        if (objs == nullptr || !objs->is_array())
            return Reject(shown, "objects", "must be an array of objects");
        for (size_t i = 0; i < objs->size(); ++i)
            if (!ReadTree((*objs)[i], "objects" + Index(i), sceneUnit))
                return false;
        IndexNames(sceneUnit);
        for (RawUnit& u : units)
            if (!ConvertComponents(u))
                return false;
        return ConvertComponents(sceneUnit);
    }

  private:
    Content& content_;
    const ComponentRegistry& registry_;
    ContentError error_;
    bool failed_ = false;
};

std::string ContentError::Message() const {
    // The steps of the field path, each from one '.' to the next.
    std::vector<std::string_view> steps;
    const std::string_view path = where;
    for (size_t at = 0; at < path.size();) {
        const size_t next = path.find('.', at + 1);
        const size_t end = next == std::string_view::npos ? path.size() : next;
        steps.push_back(path.substr(at, end - at));
        at = end;
    }
    constexpr size_t kLongRun = 4;
    std::string said;
    for (size_t i = 0; i < steps.size();) {
        size_t run = 1;
        while (i + run < steps.size() && steps[i + run] == steps[i])
            ++run;
        if (run >= kLongRun)
            said += "(" + std::string(steps[i]) + " x" + std::to_string(run) + ")";
        else
            for (size_t k = 0; k < run; ++k)
                said += steps[i];
        i += run;
    }
    return file + ": " + said + ": " + what;
}

std::unique_ptr<Content> Content::Load(const std::string& gameFile,
                                       const ComponentRegistry& registry, ContentError* error) {
    auto content = std::unique_ptr<Content>(new Content());
    ContentLoader loader(*content, registry);
    if (!loader.Load(gameFile)) {
        if (error)
            *error = loader.error();
        return nullptr;
    }
    return content;
}

const Template* Content::FindTemplate(std::string_view name) const {
    for (const Template& t : templates_)
        if (t.name == name)
            return &t;
    return nullptr;
}

const Material* Content::FindMaterial(std::string_view name) const {
    for (const Material& m : materials_)
        if (m.name == name)
            return &m;
    return nullptr;
}

}  // namespace pl::engine
