// Reads the scene file and the files it names, converts every component field once, and
// checks references, so that a broken content file stops the load with its file and field.
#include "engine/content.hpp"

#include <fstream>
#include <set>
#include <sstream>

#include <nlohmann/json.hpp>

#include "engine/synth/synth.hpp"

namespace pl::engine {

using nlohmann::json;

namespace {

struct LoadFailure {
    ContentError error;
};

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

/// One object tree of a file before its components are converted.
struct RawUnit {
    std::string file;
    std::string where;  // field path of the unit's root
    std::vector<const json*> objects;
    std::vector<std::string> paths;  // field path of each object
    std::vector<ObjectDef>* defs = nullptr;
};

}  // namespace

class ContentLoader {
  public:
    ContentLoader(Content& c, const ComponentRegistry& r) : content_(c), registry_(r) {}

    [[noreturn]] void Fail(const std::string& file, const std::string& where,
                           const std::string& what) {
        throw LoadFailure{ContentError{file, where, what}};
    }

    json ParseFile(const std::string& path, const std::string& shown) {
        std::string text;
        if (!ReadFile(path, text))
            Fail(shown, "(file)", "cannot be read");
        json j = json::parse(text, nullptr, false);
        if (j.is_discarded())
            Fail(shown, "(file)", "is not valid JSON");
        if (!j.is_object())
            Fail(shown, "(file)", "must hold a JSON object");
        return j;
    }

    float Number(const json& j, const std::string& file, const std::string& where) {
        if (!j.is_number())
            Fail(file, where, "must be a number");
        return j.get<float>();
    }

    Vec3 Vector(const json& j, const std::string& file, const std::string& where) {
        if (!j.is_array() || j.size() != 3)
            Fail(file, where, "must be an array of 3 numbers");
        Vec3 v;
        v.x = Number(j[0], file, where + "[0]");
        v.y = Number(j[1], file, where + "[1]");
        v.z = Number(j[2], file, where + "[2]");
        return v;
    }

    Color ColorOf(const json& j, const std::string& file, const std::string& where) {
        if (j.is_string()) {
            std::string s = j.get<std::string>();
            if (s.size() != 7 && s.size() != 9)
                Fail(file, where, "must be #rrggbb or #rrggbbaa");
            if (s[0] != '#')
                Fail(file, where, "must be #rrggbb or #rrggbbaa");
            auto hex = [&](size_t at) -> float {
                unsigned v = 0;
                for (size_t i = at; i < at + 2; ++i) {
                    char ch = s[i];
                    unsigned d;
                    if (ch >= '0' && ch <= '9')
                        d = static_cast<unsigned>(ch - '0');
                    else if (ch >= 'a' && ch <= 'f')
                        d = static_cast<unsigned>(ch - 'a' + 10);
                    else if (ch >= 'A' && ch <= 'F')
                        d = static_cast<unsigned>(ch - 'A' + 10);
                    else
                        Fail(file, where, "has a character that is not hexadecimal");
                    v = v * 16 + d;
                }
                return static_cast<float>(v) / 255.0f;
            };
            return {hex(1), hex(3), hex(5), s.size() == 9 ? hex(7) : 1.0f};
        }
        if (!j.is_array() || (j.size() != 3 && j.size() != 4))
            Fail(file, where, "must be [r, g, b], [r, g, b, a] or \"#rrggbb\"");
        Color c;
        c.r = Number(j[0], file, where + "[0]");
        c.g = Number(j[1], file, where + "[1]");
        c.b = Number(j[2], file, where + "[2]");
        c.a = j.size() == 4 ? Number(j[3], file, where + "[3]") : 1.0f;
        return c;
    }

    // ---- Phase 1: object trees ------------------------------------------------------------

    void ReadTree(const json& j, int parent, const std::string& file, const std::string& where,
                  RawUnit& unit) {
        if (!j.is_object())
            Fail(file, where, "must be an object");
        static const std::set<std::string> known = {"name",       "tag",      "active", "ui",
                                                    "position",   "euler",    "scale",  "body",
                                                    "components", "children", "comment"};
        for (auto it = j.begin(); it != j.end(); ++it)
            if (!known.count(it.key()))
                Fail(file, where + "." + it.key(), "is not a field of an object");
        ObjectDef def;
        if (!j.contains("name") || !j["name"].is_string())
            Fail(file, where + ".name", "is missing or not a string");
        def.name = j["name"].get<std::string>();
        if (j.contains("tag")) {
            if (!j["tag"].is_string())
                Fail(file, where + ".tag", "must be a string");
            def.tag = j["tag"].get<std::string>();
        }
        if (j.contains("active")) {
            if (!j["active"].is_boolean())
                Fail(file, where + ".active", "must be true or false");
            def.active = j["active"].get<bool>();
        }
        if (j.contains("ui")) {
            if (!j["ui"].is_boolean())
                Fail(file, where + ".ui", "must be true or false");
            def.ui = j["ui"].get<bool>();
        }
        if (j.contains("position"))
            def.position = Vector(j["position"], file, where + ".position");
        if (j.contains("euler"))
            def.euler = Vector(j["euler"], file, where + ".euler");
        if (j.contains("scale"))
            def.scale = Vector(j["scale"], file, where + ".scale");
        if (j.contains("body"))
            def.body = ReadBody(j["body"], file, where + ".body");
        def.parent = parent;
        int index = static_cast<int>(unit.defs->size());
        unit.defs->push_back(std::move(def));
        unit.objects.push_back(&j);
        unit.paths.push_back(where);
        if (j.contains("children")) {
            const json& ch = j["children"];
            if (!ch.is_array())
                Fail(file, where + ".children", "must be an array");
            for (size_t i = 0; i < ch.size(); ++i)
                ReadTree(ch[i], index, file, where + ".children[" + std::to_string(i) + "]", unit);
        }
    }

    BodyDef ReadBody(const json& j, const std::string& file, const std::string& where) {
        if (!j.is_object())
            Fail(file, where, "must be an object");
        BodyDef b;
        std::string type = j.value("type", "static");
        if (type == "static")
            b.desc.type = BodyType::Static;
        else if (type == "kinematic")
            b.desc.type = BodyType::Kinematic;
        else if (type == "dynamic")
            b.desc.type = BodyType::Dynamic;
        else
            Fail(file, where + ".type", "must be static, kinematic or dynamic");
        auto num = [&](const char* key, float& out) {
            if (j.contains(key))
                out = Number(j[key], file, where + "." + key);
        };
        num("mass", b.desc.mass);
        num("linearDamping", b.desc.linearDamping);
        num("angularDamping", b.desc.angularDamping);
        num("gravityScale", b.desc.gravityScale);
        if (j.contains("fixedRotation"))
            b.desc.fixedRotation = j["fixedRotation"].get<bool>();
        if (j.contains("bullet"))
            b.desc.bullet = j["bullet"].get<bool>();
        if (!j.contains("colliders") || !j["colliders"].is_array() || j["colliders"].empty())
            Fail(file, where + ".colliders", "must be a non-empty array");
        const json& cs = j["colliders"];
        for (size_t i = 0; i < cs.size(); ++i) {
            std::string w = where + ".colliders[" + std::to_string(i) + "]";
            const json& c = cs[i];
            if (!c.is_object())
                Fail(file, w, "must be an object");
            ColliderDesc cd;
            std::string shape = c.value("shape", "box");
            Vec3 center = c.contains("center") ? Vector(c["center"], file, w + ".center") : Vec3{};
            float depth = 1.0f;
            if (shape == "box") {
                cd.shape = ColliderDesc::Shape::Box;
                Vec3 size =
                    c.contains("size") ? Vector(c["size"], file, w + ".size") : Vec3{1, 1, 1};
                if (!(size.x > 0 && size.y > 0 && size.z > 0))
                    Fail(file, w + ".size", "must be positive in every axis");
                cd.halfWidth = size.x * 0.5f;
                cd.halfHeight = size.y * 0.5f;
                depth = size.z;
            } else if (shape == "circle") {
                cd.shape = ColliderDesc::Shape::Circle;
                cd.radius = c.contains("radius") ? Number(c["radius"], file, w + ".radius") : 0.5f;
                if (!(cd.radius > 0))
                    Fail(file, w + ".radius", "must be positive");
                depth = c.contains("depth") ? Number(c["depth"], file, w + ".depth") : 1.0f;
            } else {
                Fail(file, w + ".shape", "must be box or circle");
            }
            cd.centerX = center.x;
            cd.centerY = center.y;
            if (c.contains("trigger"))
                cd.trigger = c["trigger"].get<bool>();
            if (c.contains("friction"))
                cd.friction = Number(c["friction"], file, w + ".friction");
            if (c.contains("restitution"))
                cd.restitution = Number(c["restitution"], file, w + ".restitution");
            b.desc.colliders.push_back(cd);
            b.depths.push_back(depth);
            b.centersZ.push_back(center.z);
        }
        return b;
    }

    // ---- Phase 2: components --------------------------------------------------------------

    size_t ResolveObject(const json& j, const RawUnit& unit, const std::string& where) {
        if (!j.is_string())
            Fail(unit.file, where, "must name an object");
        std::string name = j.get<std::string>();
        const auto& defs = *unit.defs;
        if (name.find('/') != std::string::npos) {
            // A path of names from a top of the unit.
            for (size_t i = 0; i < defs.size(); ++i) {
                std::string path = defs[i].name;
                for (int p = defs[i].parent; p >= 0; p = defs[static_cast<size_t>(p)].parent)
                    path = defs[static_cast<size_t>(p)].name + "/" + path;
                if (path == name)
                    return i;
            }
            Fail(unit.file, where, "no object at the path '" + name + "'");
        }
        size_t found = defs.size();
        for (size_t i = 0; i < defs.size(); ++i) {
            if (defs[i].name != name)
                continue;
            if (found != defs.size())
                Fail(unit.file, where, "more than one object is named '" + name + "'; give a path");
            found = i;
        }
        if (found == defs.size())
            Fail(unit.file, where, "no object named '" + name + "'");
        return found;
    }

    /// The item of `list` (templates, materials, clips, mixer groups) that `j` names.
    template <class List>
    const void* ByName(const List& list, const json& j, const std::string& file,
                       const std::string& where, const std::string& what) {
        if (!j.is_string())
            Fail(file, where, "must name a " + what);
        const std::string name = j.get<std::string>();
        for (const auto& item : list)
            if (item.name == name)
                return &item;
        Fail(file, where, "no " + what + " named '" + name + "'");
    }

    FieldValue Convert(const FieldInfo& info, const json& j, const RawUnit& unit,
                       const std::string& where) {
        FieldValue v;
        v.info = &info;
        const std::string& file = unit.file;
        switch (info.kind) {
            case FieldKind::Float:
                v.value = Number(j, file, where);
                break;
            case FieldKind::Int:
                if (!j.is_number_integer())
                    Fail(file, where, "must be a whole number");
                v.value = j.get<int>();
                break;
            case FieldKind::Bool:
                if (!j.is_boolean())
                    Fail(file, where, "must be true or false");
                v.value = j.get<bool>();
                break;
            case FieldKind::String:
                if (!j.is_string())
                    Fail(file, where, "must be a string");
                v.value = j.get<std::string>();
                break;
            case FieldKind::Vec3:
                v.value = Vector(j, file, where);
                break;
            case FieldKind::Color:
                v.value = ColorOf(j, file, where);
                break;
            case FieldKind::Enum: {
                if (j.is_number_integer()) {
                    v.value = j.get<int>();
                } else if (j.is_string()) {
                    std::string s = j.get<std::string>();
                    int found = -1;
                    for (size_t i = 0; i < info.enumNames.size(); ++i)
                        if (info.enumNames[i] == s)
                            found = static_cast<int>(i);
                    if (found < 0)
                        Fail(file, where, "'" + s + "' is not one of the allowed names");
                    v.value = found;
                } else {
                    Fail(file, where, "must be a name or a number");
                }
                break;
            }
            case FieldKind::Object:
                if (j.is_null())
                    break;
                v.value = ResolveObject(j, unit, where);
                break;
            case FieldKind::ComponentRef: {
                if (j.is_null())
                    break;
                size_t idx = ResolveObject(j, unit, where);
                const ComponentType* t = registry_.Find(info.componentType);
                bool has = false;
                for (const ComponentDef& cd : (*unit.defs)[idx].components)
                    if (t && cd.type == t)
                        has = true;
                // The component may be declared after this one on the same unit: check the raw.
                if (!has && t) {
                    const json& raw = *unit.objects[idx];
                    if (raw.contains("components"))
                        for (const json& c : raw["components"])
                            if (c.is_object() && c.value("type", "") == t->name)
                                has = true;
                }
                if (!has)
                    Fail(file, where,
                         "object '" + j.get<std::string>() + "' has no " + (t ? t->name : "such") +
                             " component");
                v.value = idx;
                break;
            }
            case FieldKind::Template: {
                if (j.is_null()) {
                    v.value = static_cast<const void*>(nullptr);
                    break;
                }
                v.value = ByName(content_.templates_, j, file, where, "template");
                break;
            }
            case FieldKind::Material:
                v.value = ByName(content_.materials_, j, file, where, "material");
                break;
            case FieldKind::AudioClip:
                v.value = ByName(content_.clips_, j, file, where, "clip");
                break;
            case FieldKind::MixerGroup:
                v.value = ByName(content_.groups_, j, file, where, "mixer group");
                break;
            case FieldKind::Array: {
                if (!j.is_array())
                    Fail(file, where, "must be an array");
                std::vector<FieldValue> elems;
                for (size_t i = 0; i < j.size(); ++i)
                    elems.push_back(Convert(*info.array.element, j[i], unit,
                                            where + "[" + std::to_string(i) + "]"));
                v.value = std::move(elems);
                break;
            }
            case FieldKind::StructArray: {
                if (!j.is_array())
                    Fail(file, where, "must be an array");
                std::vector<std::vector<FieldValue>> recs;
                for (size_t i = 0; i < j.size(); ++i)
                    recs.push_back(ConvertFields(*info.array.structFields, j[i], unit,
                                                 where + "[" + std::to_string(i) + "]", {}));
                v.value = std::move(recs);
                break;
            }
        }
        return v;
    }

    std::vector<FieldValue> ConvertFields(const std::vector<FieldInfo>& fields, const json& j,
                                          const RawUnit& unit, const std::string& where,
                                          const std::set<std::string>& extraKeys) {
        if (!j.is_object())
            Fail(unit.file, where, "must be an object");
        for (auto it = j.begin(); it != j.end(); ++it) {
            if (extraKeys.count(it.key()))
                continue;
            bool known = false;
            for (const FieldInfo& f : fields)
                known = known || f.name == it.key();
            if (!known)
                Fail(unit.file, where + "." + it.key(), "is not a field of this type");
        }
        std::vector<FieldValue> out;
        for (const FieldInfo& f : fields) {
            if (!j.contains(f.name)) {
                if (!f.optional)
                    Fail(unit.file, where + "." + f.name, "is missing");
                continue;
            }
            out.push_back(Convert(f, j[f.name], unit, where + "." + f.name));
        }
        return out;
    }

    void ConvertComponents(RawUnit& unit) {
        // Types first, so that component references can check their targets.
        for (size_t i = 0; i < unit.objects.size(); ++i) {
            const json& o = *unit.objects[i];
            if (!o.contains("components"))
                continue;
            const json& cs = o["components"];
            if (!cs.is_array())
                Fail(unit.file, unit.paths[i] + ".components", "must be an array");
            for (size_t k = 0; k < cs.size(); ++k) {
                std::string w = unit.paths[i] + ".components[" + std::to_string(k) + "]";
                if (!cs[k].is_object() || !cs[k].contains("type") || !cs[k]["type"].is_string())
                    Fail(unit.file, w + ".type", "is missing");
                const ComponentType* t = registry_.Find(cs[k]["type"].get<std::string>());
                if (!t)
                    Fail(unit.file, w + ".type",
                         "no component type '" + cs[k]["type"].get<std::string>() + "'");
                ComponentDef cd;
                cd.type = t;
                (*unit.defs)[i].components.push_back(std::move(cd));
            }
        }
        for (size_t i = 0; i < unit.objects.size(); ++i) {
            const json& o = *unit.objects[i];
            if (!o.contains("components"))
                continue;
            const json& cs = o["components"];
            for (size_t k = 0; k < cs.size(); ++k) {
                std::string w = unit.paths[i] + ".components[" + std::to_string(k) + "]";
                auto& cd = (*unit.defs)[i].components[k];
                cd.fields = ConvertFields(cd.type->fields, cs[k], unit, w, {"type", "comment"});
            }
        }
    }

    void Load(const std::string& gameFile) {
        content_.folder_ = FolderOf(gameFile);
        const std::string shown = gameFile;
        json game = ParseFile(gameFile, shown);
        if (!game.contains("scene") || !game["scene"].is_string())
            Fail(shown, "scene", "is missing or not a string");
        content_.scene_.name = game["scene"].get<std::string>();
        content_.scene_.file = shown;
        if (game.contains("physics")) {
            const json& p = game["physics"];
            if (p.contains("gravity"))
                content_.gravity_ = Number(p["gravity"], shown, "physics.gravity");
            if (p.contains("rate"))
                content_.physicsRate_ = Number(p["rate"], shown, "physics.rate");
            if (!(content_.physicsRate_ >= 10 && content_.physicsRate_ <= 1000))
                Fail(shown, "physics.rate", "must be between 10 and 1000 steps per second");
        }
        if (game.contains("materials")) {
            const json& ms = game["materials"];
            if (!ms.is_array())
                Fail(shown, "materials", "must be an array");
            for (size_t i = 0; i < ms.size(); ++i) {
                std::string w = "materials[" + std::to_string(i) + "]";
                if (!ms[i].contains("name") || !ms[i]["name"].is_string())
                    Fail(shown, w + ".name", "is missing");
                Material m;
                m.name = ms[i]["name"].get<std::string>();
                if (ms[i].contains("color"))
                    m.color = ColorOf(ms[i]["color"], shown, w + ".color");
                content_.materials_.push_back(m);
            }
        }
        if (game.contains("mixerGroups")) {
            const json& gs = game["mixerGroups"];
            if (!gs.is_array())
                Fail(shown, "mixerGroups", "must be an array");
            for (size_t i = 0; i < gs.size(); ++i) {
                std::string w = "mixerGroups[" + std::to_string(i) + "]";
                if (!gs[i].contains("name") || !gs[i]["name"].is_string())
                    Fail(shown, w + ".name", "is missing");
                MixerGroup g;
                g.name = gs[i]["name"].get<std::string>();
                if (gs[i].contains("volume"))
                    g.volume = Number(gs[i]["volume"], shown, w + ".volume");
                content_.groups_.push_back(g);
            }
        }
        if (game.contains("sounds")) {
            if (!game["sounds"].is_string())
                Fail(shown, "sounds", "must name a recipe file");
            std::string rel = game["sounds"].get<std::string>();
            std::string path = content_.folder_ + "/" + rel;
            std::string text;
            if (!ReadFile(path, text))
                Fail(rel, "(file)", "cannot be read");
            std::vector<AudioClip> clips;
            std::string err;
            if (!SynthesizeClips(text, clips, &err))
                Fail(rel, "(recipes)", err);
            for (auto& c : clips)
                content_.clips_.push_back(std::move(c));
        }

        // Templates: read every tree first, so that templates may name each other.
        std::vector<json> templateFiles;
        std::vector<std::string> templateNames;
        if (game.contains("templates")) {
            const json& ts = game["templates"];
            if (!ts.is_array())
                Fail(shown, "templates", "must be an array of file names");
            templateFiles.reserve(ts.size());
            for (size_t i = 0; i < ts.size(); ++i) {
                if (!ts[i].is_string())
                    Fail(shown, "templates[" + std::to_string(i) + "]", "must be a file name");
                templateNames.push_back(ts[i].get<std::string>());
                templateFiles.push_back(
                    ParseFile(content_.folder_ + "/" + templateNames.back(), templateNames.back()));
            }
        }
        std::vector<RawUnit> units;
        for (size_t f = 0; f < templateFiles.size(); ++f) {
            const json& tf = templateFiles[f];
            const std::string& file = templateNames[f];
            if (!tf.contains("templates") || !tf["templates"].is_array())
                Fail(file, "templates", "must be an array of templates");
            const json& list = tf["templates"];
            for (size_t i = 0; i < list.size(); ++i) {
                std::string w = "templates[" + std::to_string(i) + "]";
                if (!list[i].contains("name") || !list[i]["name"].is_string())
                    Fail(file, w + ".name", "is missing");
                std::string name = list[i]["name"].get<std::string>();
                if (content_.FindTemplate(name))
                    Fail(file, w + ".name", "template '" + name + "' is defined twice");
                if (!list[i].contains("object"))
                    Fail(file, w + ".object", "is missing");
                Template& t = content_.templates_.emplace_back();
                t.name = name;
                t.file = file;
                RawUnit u;
                u.file = file;
                u.defs = &t.objects;
                ReadTree(list[i]["object"], -1, file, w + ".object", u);
                units.push_back(std::move(u));
            }
        }
        RawUnit sceneUnit;
        sceneUnit.file = shown;
        sceneUnit.defs = &content_.scene_.objects;
        if (!game.contains("objects") || !game["objects"].is_array())
            Fail(shown, "objects", "must be an array of objects");
        const json& objs = game["objects"];
        for (size_t i = 0; i < objs.size(); ++i)
            ReadTree(objs[i], -1, shown, "objects[" + std::to_string(i) + "]", sceneUnit);
        for (RawUnit& u : units)
            ConvertComponents(u);
        ConvertComponents(sceneUnit);
        // Keep the raw JSON alive until here: units point into it.
        templateFiles.clear();
    }

  private:
    Content& content_;
    const ComponentRegistry& registry_;
};

std::unique_ptr<Content> Content::Load(const std::string& gameFile,
                                       const ComponentRegistry& registry, ContentError* error) {
    auto content = std::unique_ptr<Content>(new Content());
    ContentLoader loader(*content, registry);
    try {
        loader.Load(gameFile);
    } catch (const LoadFailure& f) {
        if (error)
            *error = f.error;
        return nullptr;
    } catch (const std::exception& e) {
        if (error)
            *error = ContentError{gameFile, "(file)", e.what()};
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
