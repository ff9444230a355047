/*
 * Turns a JSON game file into the colours of a Palette, and blends colours for those who need
 * further shades. ReadPalette walks the object tree to the component or part that names a
 * material, then looks that name up in the game file's material list; the sky colours stand
 * directly on the camera's component instead. The road comes last, since its object lies in a
 * separate template file that has to be loaded first. The lookups hand out pointers into the
 * loaded JSON, so a document must outlive whatever was found in it.
 */
#include "app/icon/palette.hpp"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <optional>

#include <nlohmann/json.hpp>

namespace pl::icon {

namespace {

using nlohmann::json;

// Keeps the message of the latest failure; ReadPalette copies it to the caller's `error`.
struct Reader {
    std::string error;

    std::optional<json> Load(const std::filesystem::path& path) {
        std::ifstream in(path);
        if (!in) {
            error = path.string() + ": cannot be read";
            return std::nullopt;
        }
        // With exceptions turned off, malformed text gives a discarded value, which the next test
        // turns into an ordinary error.
        json j = json::parse(in, nullptr, false);
        if (j.is_discarded() || !j.is_object()) {
            error = path.string() + ": is not a JSON object";
            return std::nullopt;
        }
        return j;
    }

    // Returns false so that a caller can record the message and fail in one return statement.
    bool Fail(const std::string& file, const std::string& what) {
        error = file + ": " + what;
        return false;
    }
};

// A colour as the content writes it: "#rrggbb", "#rrggbbaa", or [r, g, b(, a)] from 0 to 1.
// The icon is opaque: alpha is dropped.
std::optional<Colour> ColourOf(const json& j) {
    // Clamping first keeps the result within a byte: 0.5 gives 127.5, rounded to 128, and 1.2
    // gives 255.
    auto channel = [](double v) { return uint8_t(std::lround(std::clamp(v, 0.0, 1.0) * 255)); };
    if (j.is_string()) {
        const std::string& s = j.get_ref<const std::string&>();
        // Checking each character here means std::stoul below cannot throw. "#ff8000" is then read
        // at offsets 1, 3 and 5 as 255, 128 and 0.
        if ((s.size() != 7 && s.size() != 9) || s[0] != '#' ||
            s.find_first_not_of("0123456789abcdefABCDEF", 1) != std::string::npos)
            return std::nullopt;
        auto byte = [&](size_t at) { return uint8_t(std::stoul(s.substr(at, 2), nullptr, 16)); };
        return Colour{byte(1), byte(3), byte(5)};
    }
    if (j.is_array() && (j.size() == 3 || j.size() == 4) &&
        std::all_of(j.begin(), j.end(), [](const json& v) { return v.is_number(); }))
        return Colour{channel(j[0].get<double>()), channel(j[1].get<double>()),
                      channel(j[2].get<double>())};
    return std::nullopt;
}

// A missing key and a value that is not a string both give an empty string, which callers treat as
// absent.
std::string StringAt(const json& j, const char* key) {
    auto it = j.find(key);
    return it != j.end() && it->is_string() ? it->get<std::string>() : std::string();
}

const json* Array(const json& j, const char* key) {
    auto it = j.find(key);
    return it != j.end() && it->is_array() ? &*it : nullptr;
}

// The first component of `type` on the object.
const json* Component(const json& object, const std::string& type) {
    if (const json* cs = Array(object, "components"))
        for (const json& c : *cs)
            if (c.is_object() && StringAt(c, "type") == type)
                return &c;
    return nullptr;
}

// The first object of the tree list with a component of `type`, searching depth first.
const json* WithComponent(const json& objects, const std::string& type) {
    // An object is tested before its children, and its children before its next sibling: for A
    // holding B, followed by C, the order is A, B, C.
    for (const json& o : objects) {
        if (!o.is_object())
            continue;
        if (Component(o, type))
            return &o;
        if (const json* children = Array(o, "children"))
            if (const json* found = WithComponent(*children, type))
                return found;
    }
    return nullptr;
}

}  // namespace

Colour Mix(Colour a, Colour b, float t) {
    t = std::clamp(t, 0.0f, 1.0f);
    // The bytes are promoted to int, so the difference may be negative: 200 toward 100 at 0.25
    // gives 175.
    auto mix = [t](uint8_t x, uint8_t y) { return uint8_t(std::lround(x + (y - x) * t)); };
    return {mix(a.r, b.r), mix(a.g, b.g), mix(a.b, b.b)};
}

Colour Shade(Colour c, float amount) {
    // An amount of 0 picks black as the target, but the weight is then 0 too and the colour stays
    // as it is. For a channel of 100, 0.6 gives 193 and -0.6 gives 40.
    const float target = amount > 0 ? 255.0f : 0.0f;
    const float t = std::clamp(std::fabs(amount), 0.0f, 1.0f);
    auto mix = [&](uint8_t v) { return uint8_t(std::lround(float(v) + (target - float(v)) * t)); };
    return {mix(c.r), mix(c.g), mix(c.b)};
}

// The palette is filled step by step, so after a false return it may hold some new colours beside
// old ones.
bool ReadPalette(const std::string& gameFile, Palette& palette, std::string& error) {
    namespace fs = std::filesystem;
    Reader r;
    std::optional<json> game = r.Load(gameFile);
    if (!game) {
        error = r.error;
        return false;
    }
    // Stands in for an absent list in the loops below. Being a named const json, it lets the
    // conditional expressions yield references rather than copies, so pointers taken in those
    // loops stay valid.
    const json empty = json::array();
    const json* objects = Array(*game, "objects");
    const json* materials = Array(*game, "materials");
    if (!objects || !materials) {
        error = gameFile + ": has no objects or no materials";
        return false;
    }
    // The first material with the name decides: if it has no readable colour the lookup fails,
    // without trying a later one of the same name.
    auto material = [&](const std::string& name, Colour& out, const std::string& user) {
        for (const json& m : *materials)
            if (m.is_object() && StringAt(m, "name") == name) {
                auto it = m.find("color");
                if (std::optional<Colour> c = it != m.end() ? ColourOf(*it) : std::nullopt) {
                    out = *c;
                    return true;
                }
                return r.Fail(gameFile, "material \"" + name + "\" has no colour");
            }
        return r.Fail(gameFile, user + " names material \"" + name + "\", which is not defined");
    };
    // The material of an object's first mesh.
    auto meshMaterial = [&](const json& object, Colour& out, const std::string& user) {
        const json* mesh = Component(object, "MeshRenderer");
        if (!mesh || StringAt(*mesh, "material").empty())
            return r.Fail(gameFile, user + " has no mesh with a material");
        return material(StringAt(*mesh, "material"), out, user);
    };

    // The sky and scenery of the first theme.
    const json* cameraObject = WithComponent(*objects, "CameraManager");
    const json* camera = cameraObject ? Component(*cameraObject, "CameraManager") : nullptr;
    const json* skies = camera ? Array(*camera, "colors") : nullptr;
    const json* scenery = camera ? Array(*camera, "materials") : nullptr;
    // The order matters: each test guards the one after it, and the sizes must be known before
    // elements 0 and 1 are read.
    if (!skies || skies->size() < 2 || !scenery || scenery->empty() || !(*scenery)[0].is_string()) {
        error = gameFile + ": no CameraManager with two sky colours and a scenery material";
        return false;
    }
    std::optional<Colour> top = ColourOf((*skies)[0]), bottom = ColourOf((*skies)[1]);
    if (!top || !bottom) {
        error = gameFile + ": the CameraManager's first sky colours are not colours";
        return false;
    }
    palette.skyTop = *top;
    palette.skyBottom = *bottom;
    if (!material((*scenery)[0].get<std::string>(), palette.scenery, "the CameraManager")) {
        error = r.error;
        return false;
    }

    // The player's car and its parts.
    const json* car = nullptr;
    // Only top-level objects are looked at, and the loop runs to its end, so the last one tagged
    // wins.
    for (const json& o : *objects)
        if (o.is_object() && StringAt(o, "tag") == "Player")
            car = &o;
    if (!car) {
        error = gameFile + ": no object is tagged \"Player\"";
        return false;
    }
    const std::string carName = "\"" + StringAt(*car, "name") + "\"";
    const json* parts = Array(*car, "children");
    // Searches the car's direct children only, and gives null when there is no match or no list of
    // children.
    auto part = [&](auto&& match) -> const json* {
        for (const json& c : parts ? *parts : empty)
            if (c.is_object() && match(c))
                return &c;
        return nullptr;
    };
    const json* chassis = part([](const json& c) { return StringAt(c, "name") == "Chassis"; });
    const json* cabin = part([](const json& c) { return StringAt(c, "name") == "Cabin"; });
    // The wheel is known by its mesh's shape, not by its name; the first round child serves for
    // all wheels.
    const json* wheel = part([](const json& c) {
        const json* mesh = Component(c, "MeshRenderer");
        return mesh && StringAt(*mesh, "shape") == "circle";
    });
    if (!chassis || !cabin || !wheel) {
        error = gameFile + ": the player's car " + carName +
                " needs a \"Chassis\", a \"Cabin\" and a round wheel";
        return false;
    }
    // The chain stops at the first failure, so the error copied below is the one that ended it.
    if (!meshMaterial(*chassis, palette.paint, carName + "'s Chassis") ||
        !meshMaterial(*cabin, palette.glass, carName + "'s Cabin") ||
        !meshMaterial(*wheel, palette.tyre, carName + "'s wheel")) {
        error = r.error;
        return false;
    }

    // The player's road: the template its PlayerController lays.
    const json* drawerObject = WithComponent(*objects, "PlayerController");
    // The inner dereference holds because WithComponent returns only objects on which Component
    // finds this type.
    const std::string prefab =
        drawerObject ? StringAt(*Component(*drawerObject, "PlayerController"), "colliderPrefab")
                     : std::string();
    if (prefab.empty()) {
        error = gameFile + ": no PlayerController naming the road piece it lays";
        return false;
    }
    const json* templateFiles = Array(*game, "templates");
    // Files are tried in the order listed. One that cannot be loaded ends the search, while those
    // after the match are never opened.
    for (const json& name : templateFiles ? *templateFiles : empty) {
        if (!name.is_string())
            continue;
        // Names are relative to the game file's folder: "content/game.json" with "road.json" gives
        // "content/road.json". An absolute name replaces the folder.
        fs::path path = fs::path(gameFile).parent_path() / name.get<std::string>();
        std::optional<json> t = r.Load(path);
        if (!t) {
            error = r.error;
            return false;
        }
        const json* list = Array(*t, "templates");
        for (const json& tp : list ? *list : empty) {
            if (!tp.is_object() || StringAt(tp, "name") != prefab)
                continue;
            auto object = tp.find("object");
            // The piece's material name is looked up in the game file's list, not in the template
            // file. Its colour is copied out before `t` goes away.
            if (object == tp.end() || !object->is_object() ||
                !meshMaterial(*object, palette.road, "road piece \"" + prefab + "\"")) {
                // Every earlier failure has already returned, so an empty r.error here means that
                // the object itself was missing, not its material.
                error = r.error.empty()
                            ? path.string() + ": template \"" + prefab + "\" has no object"
                            : r.error;
                return false;
            }
            // The road is the last colour to be read, so the palette is complete here.
            return true;
        }
    }
    error = gameFile + ": no template file holds the road piece \"" + prefab + "\"";
    return false;
}

}  // namespace pl::icon
