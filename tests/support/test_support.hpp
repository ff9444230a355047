// Shared helpers for the tests: small scenes from JSON text, and headless runs whose trace is
// read back as JSON values.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/engine.hpp"

namespace pl::test {

/// A fresh temporary folder under the build tree, removed when the object goes away.
class TempDir {
  public:
    TempDir();
    ~TempDir();
    const std::string& path() const { return path_; }
    /// Writes `text` to `name` inside the folder (creating sub-folders) and returns its path.
    std::string Write(const std::string& name, const std::string& text) const;

  private:
    std::string path_;
};

/// Every component the game knows, engine and gameplay.
const ComponentRegistry& Registry();

/// A game built from a scene file given as JSON text, plus further files (templates) by
/// relative name. Fails the current test when the content does not load.
struct TestGame {
    TempDir dir;
    std::unique_ptr<engine::Engine> engine;
    engine::ContentError error;

    static std::unique_ptr<TestGame> Load(const nlohmann::json& game,
                                          const std::map<std::string, nlohmann::json>& files = {},
                                          engine::EngineServices services = {},
                                          const ComponentRegistry* registry = nullptr);
    engine::SceneImpl& scene() { return engine->scene(); }
    /// Runs `n` frames of `dt` seconds.
    void Run(int n, float dt = 1.0f / 60.0f);
};

/// The game's own content, copied to a temporary folder with `edit` applied to its scene file
/// first (for instance to change a component's value), loaded with `services`.
std::unique_ptr<TestGame> LoadGame(const std::function<void(nlohmann::json&)>& edit = {},
                                   engine::EngineServices services = {});

/// The first component of `type` on the object named `object` in a scene file's JSON.
nlohmann::json& ComponentIn(nlohmann::json& game, const std::string& object,
                            const std::string& type);

/// Runs the headless game in this process with `args` (as after "--headless") and returns
/// the trace lines. `exitCode` gets the run's result.
std::vector<nlohmann::json> Headless(const std::vector<std::string>& args, int* exitCode = nullptr,
                                     std::string* errors = nullptr);

/// Runs the headless game with `args` and, when `script` is not empty, that script (written
/// into `dir`); fails the current test unless the run ends with exit code 0.
std::vector<nlohmann::json> PlayScript(const TempDir& dir, const std::string& script,
                                       std::vector<std::string> args);

/// The lines of `trace` whose "ev" is `ev`.
std::vector<nlohmann::json> Events(const std::vector<nlohmann::json>& trace, const std::string& ev);

/// The path of the game's own content file.
std::string GameContent();

/// `args` followed by `more`: a command line with a few options added.
inline std::vector<std::string> With(std::vector<std::string> args,
                                     const std::vector<std::string>& more) {
    args.insert(args.end(), more.begin(), more.end());
    return args;
}

}  // namespace pl::test
