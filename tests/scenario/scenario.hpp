// Whole races on the game's own content: a copy of it with the opponent held back or made
// fast, and small readers for the headless trace.
#pragma once

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "test_support.hpp"

namespace pitchline::scenario {

using nlohmann::json;
using Writes = std::vector<std::pair<std::string, int>>;

inline json ReadJson(const std::string& path) {
    std::ifstream in(path);
    std::stringstream ss;
    ss << in.rdbuf();
    return json::parse(ss.str(), nullptr, false);
}

/// The component of `type` on the top-level object that has one, or null.
inline json* ComponentOf(json& game, const std::string& type) {
    for (json& o : game["objects"]) {
        if (!o.contains("components"))
            continue;
        for (json& c : o["components"])
            if (c.value("type", "") == type)
                return &c;
    }
    return nullptr;
}

/// Copies the game's content into `dir` with the opponent's drawer moving at `speed`, so that
/// a race's outcome does not hang on the opponent's tuning. Returns the copied game file.
inline std::string ContentWithOpponentSpeed(const pl::test::TempDir& dir, float speed) {
    namespace fs = std::filesystem;
    fs::path from = fs::path(pl::test::GameContent()).parent_path();
    fs::path to = fs::path(dir.path()) / "content";
    fs::copy(from, to, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    json game = ReadJson((to / "game.json").string());
    if (json* ai = ComponentOf(game, "AIController"))
        (*ai)["movementSpeed"] = speed;
    std::ofstream((to / "game.json").string()) << game.dump(1);
    return (to / "game.json").string();
}

/// The opponent held back: the player's autopilot wins every race.
constexpr float kHeldBack = 5.0f;
/// The opponent twice as fast as the player: it crosses first.
constexpr float kFast = 60.0f;

/// What the content says of its levels and opponent cars, in the LevelCreator's order.
struct ContentFacts {
    std::vector<std::string> levels;
    std::vector<int> rewards;
    std::vector<std::string> cars;
};

inline ContentFacts FactsOf(const std::string& gameFile) {
    namespace fs = std::filesystem;
    ContentFacts f;
    json game = ReadJson(gameFile);
    json* creator = ComponentOf(game, "LevelCreator");
    if (!creator)
        return f;
    std::map<std::string, int> reward;
    for (const json& file : game["templates"]) {
        json t = ReadJson((fs::path(gameFile).parent_path() / file.get<std::string>()).string());
        for (const json& tpl : t["templates"])
            for (const json& c : tpl["object"].value("components", json::array()))
                if (c.value("type", "") == "LevelManager")
                    reward[tpl["name"]] = c["diamondCount"];
    }
    for (const json& l : (*creator)["levels"]) {
        f.levels.push_back(l);
        f.rewards.push_back(reward[l]);
    }
    for (const json& c : (*creator)["carPrefabs"])
        f.cars.push_back(c);
    return f;
}

/// A headless trace, read back.
struct Trace {
    std::vector<json> lines;

    std::vector<json> Where(const std::function<bool(const json&)>& keep) const {
        std::vector<json> out;
        for (const json& l : lines)
            if (keep(l))
                out.push_back(l);
        return out;
    }
    std::vector<json> Of(const std::string& ev) const {
        return Where([&](const json& l) { return l.value("ev", "") == ev; });
    }
    /// The first line of `ev` for which `match` holds; a null value when there is none.
    json First(
        const std::string& ev,
        const std::function<bool(const json&)>& match = [](const json&) { return true; }) const {
        for (const json& l : lines)
            if (l.value("ev", "") == ev && match(l))
                return l;
        return nullptr;
    }
    /// The texts a label showed, in order.
    std::vector<std::string> Texts(const std::string& path) const {
        std::vector<std::string> out;
        for (const json& l : Of("text"))
            if (l["path"] == path)
                out.push_back(l["text"]);
        return out;
    }
    /// Store writes from `from` (a frame number) on, up to and including frame `to`.
    Writes StoreWrites(long from = 0, long to = -1) const {
        Writes out;
        for (const json& l : Of("store")) {
            long f = l["frame"];
            if (f >= from && (to < 0 || f <= to))
                out.emplace_back(l["key"], l["value"]);
        }
        return out;
    }
    /// The final line; an empty one when the run wrote none.
    const json& Final() const {
        static const json none = {
            {"store", json::object()}, {"game", json::object()}, {"score", json::object()}};
        return !lines.empty() && lines.back().value("ev", "") == "final" ? lines.back() : none;
    }
};

inline bool Is(const json& l, const char* key, const json& value) {
    return l.contains(key) && l[key] == value;
}

}  // namespace pitchline::scenario
