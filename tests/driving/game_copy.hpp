// A copy of the game's own content in a temporary folder, for whole-race tests that need
// one thing changed: the opponent's speed, or the obstacles and pickups of the first level.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "test_support.hpp"

namespace driving_test {

using nlohmann::json;

/// An obstacle block in the player's lane at `x`, from height `y0` to `y1`.
inline json Block(const std::string& name, float x, float y0, float y1) {
    return {{"name", name},
            {"position", {x, 0.5f * (y0 + y1), 0}},
            {"children",
             {{{"name", name + "Block"},
               {"tag", "Obstacle"},
               {"scale", {1.4f, y1 - y0, 2}},
               {"body",
                {{"type", "static"}, {"colliders", {{{"shape", "box"}, {"size", {1, 1, 1}}}}}}}}}}};
}

/// A nitro pickup in the player's lane at (`x`, `y`).
inline json Can(const std::string& name, float x, float y) {
    return {{"name", name},
            {"tag", "Nitro"},
            {"position", {x, y, 0}},
            {"body",
             {{"type", "static"},
              {"colliders", {{{"shape", "box"}, {"size", {1.6, 1.6, 2}}, {"trigger", true}}}}}},
            {"components", {{{"type", "Nitro"}, {"nitroSpeed", 15}}}}};
}

class GameCopy {
  public:
    GameCopy() {
        std::filesystem::path game = pl::test::GameContent();
        dir_ = game.parent_path();
        std::filesystem::copy(dir_, copy_.path(), std::filesystem::copy_options::recursive);
        game_ = json::parse(std::ifstream(game));
    }

    /// Every component of `type` in the scene's top-level objects.
    void EachComponent(const std::string& type, const std::function<void(json&)>& f) {
        for (json& o : game_["objects"]) {
            if (!o.contains("components"))
                continue;
            for (json& c : o["components"])
                if (c.value("type", "") == type)
                    f(c);
        }
    }

    /// The object tree of the first level, as the level creator makes it on an empty store.
    json& FirstLevel() {
        if (level_.is_null()) {
            std::string name;
            EachComponent("LevelCreator", [&](json& c) { name = c["levels"][0]; });
            for (const json& file : game_["templates"]) {
                json t = json::parse(std::ifstream(dir_ / file.get<std::string>()));
                for (size_t i = 0; i < t["templates"].size(); ++i) {
                    if (t["templates"][i]["name"] != name)
                        continue;
                    levelFile_ = file.get<std::string>();
                    levelIndex_ = i;
                    levelTemplates_ = t;
                    level_ = t["templates"][i]["object"];
                }
            }
            EXPECT_FALSE(level_.is_null()) << "no template named " << name;
        }
        return level_;
    }

    /// The first level with its own obstacles and pickups in the player's lane replaced by
    /// `course`.
    void LayCourse(const std::vector<json>& course) {
        json kept = json::array();
        for (const json& c : FirstLevel()["children"])
            if (!InPlayersLane(c))
                kept.push_back(c);
        for (const json& c : course)
            kept.push_back(c);
        FirstLevel()["children"] = kept;
    }

    /// The x of the first level's finish trigger in the lane at world z `lane`.
    double FinishX(double lane) {
        double x = -1;
        Walk(FirstLevel(), {0, 0, 0}, [&](const json& o, const json& pos) {
            if (o.value("tag", "") == "EndTrigger" && std::abs(pos[2].get<double>() - lane) < 1)
                x = pos[0];
        });
        return x;
    }

    /// The scene file, to change before it is written.
    json& Scene() { return game_; }

    /// Writes the copy and returns the path of its game file.
    std::string Write() {
        if (!level_.is_null()) {
            levelTemplates_["templates"][levelIndex_]["object"] = level_;
            copy_.Write(levelFile_, levelTemplates_.dump(1));
        }
        return copy_.Write("game.json", game_.dump(1));
    }

    const pl::test::TempDir& dir() const { return copy_; }

  private:
    static bool InPlayersLane(const json& o, float z = 0.0f) {
        const float at = z + o.value("position", json::array({0, 0, 0}))[2].get<float>();
        const std::string tag = o.value("tag", "");
        if ((tag == "Obstacle" || tag == "Nitro") && std::fabs(at) < 1.0f)
            return true;
        if (o.contains("children"))
            for (const json& c : o["children"])
                if (InPlayersLane(c, at))
                    return true;
        return false;
    }

    static void Walk(const json& o, json base,
                     const std::function<void(const json&, const json&)>& f) {
        json p = o.value("position", json::array({0, 0, 0}));
        json at = {base[0].get<double>() + p[0].get<double>(),
                   base[1].get<double>() + p[1].get<double>(),
                   base[2].get<double>() + p[2].get<double>()};
        f(o, at);
        if (o.contains("children"))
            for (const json& c : o["children"])
                Walk(c, at, f);
    }

    pl::test::TempDir copy_;
    std::filesystem::path dir_;
    json game_;
    json level_;
    json levelTemplates_;
    std::string levelFile_;
    size_t levelIndex_ = 0;
};

}  // namespace driving_test
