// A copy of the game's content in which a race is over in a few seconds, for tests that play
// whole races.
#pragma once

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include "app/session/best_runs.hpp"
#include "engine/store_backend.hpp"
#include "test_support.hpp"

namespace pl::test {

/// Where the finish line is in the short levels, and how fast the opponent drives there.
constexpr float kShortFinishX = 150.0f;
constexpr float kShortOpponentSpeed = 15.0f;

/// Copies the game's content into `dir` with every level cut short: the finish at
/// kShortFinishX and the end platform moved along with it, no pickups or obstacles, and an
/// opponent too slow to win. Returns the path of the copy's game file.
inline std::string WriteShortRaceContent(const TempDir& dir) {
    namespace fs = std::filesystem;
    const fs::path from = fs::path(GameContent()).parent_path();
    fs::copy(from, dir.path(), fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    auto edit = [](const fs::path& path, auto change) {
        std::ifstream in(path);
        nlohmann::json j = nlohmann::json::parse(in, nullptr, false);
        in.close();
        change(j);
        std::ofstream(path, std::ios::binary | std::ios::trunc) << j.dump(1);
    };
    for (const auto& entry : fs::directory_iterator(fs::path(dir.path()) / "levels")) {
        edit(entry.path(), [](nlohmann::json& file) {
            for (auto& level : file["templates"]) {
                auto& children = level["object"]["children"];
                float finish = 0;
                for (auto& c : children) {
                    if (c.value("tag", "") == "EndTrigger") {
                        finish = c["position"][0].get<float>();
                    }
                }
                nlohmann::json kept = nlohmann::json::array();
                for (auto& c : children) {
                    const std::string name = c.value("name", "");
                    const bool finishLine = c.value("tag", "") == "EndTrigger" ||
                                            name == "FinishLine" || name == "EndPlatform";
                    if (finishLine) {
                        c["position"][0] = c["position"][0].get<float>() - finish + kShortFinishX;
                        kept.push_back(c);
                    }
                }
                children = kept;
            }
        });
    }
    const std::string game = (fs::path(dir.path()) / "game.json").string();
    edit(game, [](nlohmann::json& j) {
        ComponentIn(j, "OpponentDrawer", "AIController")["movementSpeed"] = kShortOpponentSpeed;
    });
    return game;
}

/// A game loaded from the content file at `path`, with the services given.
inline std::unique_ptr<TestGame> LoadContent(const std::string& path,
                                             engine::EngineServices services = {}) {
    auto g = std::make_unique<TestGame>();
    g->engine = engine::Engine::Create(path, Registry(), std::move(services), &g->error);
    if (!g->engine) {
        ADD_FAILURE() << "content did not load: " << g->error.Message();
    }
    return g;
}

/// The autopilot's won race of level 1 of the content at `game`, as the best runs keep it:
/// raced headless on a 60 Hz display, its save file made in `dir`.
inline std::string BestRunOfLevelOne(const std::string& game, const TempDir& dir) {
    const std::string db = dir.path() + "/best-run-made/settings.db";
    Headless({"--content", game, "--autopilot", "--display-hz", "60", "--store", db,
              "--until-settled", "--seconds", "60"});
    std::string notice;
    auto store = engine::OpenSqliteStore(db, &notice);
    return store ? store->GetText(app::BestRunKey(1)) : std::string();
}

}  // namespace pl::test
