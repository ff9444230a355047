// The content loader on arbitrary bytes. The first byte picks the file they stand for: even,
// the scene file, beside copies of the game's own templates and levels; odd, a template file
// named by the game's own scene in place of a level. Any input must load or be refused with a
// file and a field, never crash, hang or overflow; content that loads builds its scene, which
// then starts a race and runs a few seconds of it, where bad numbers would break the physics or
// the arithmetic.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <nlohmann/json.hpp>

#include "engine/content.hpp"
#include "engine/engine.hpp"
#include "race/GameComponents.hpp"

namespace {

namespace fs = std::filesystem;

// Five seconds of game: the three of the count-down and two of racing.
constexpr int kFrames = 15;
constexpr float kFrameSeconds = 1.0f / 3;

fs::path g_folder;
nlohmann::json g_game;  // the game's own scene file
pl::ComponentRegistry* g_registry = nullptr;

void Write(const fs::path& path, const uint8_t* data, size_t size) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

// The name of the first template of a template file, when the bytes are one; else a name that
// the file does not hold (and the scene is refused for it).
std::string FirstTemplateName(const uint8_t* data, size_t size) {
    const auto j = nlohmann::json::parse(data, data + size, nullptr, false);
    if (j.is_object() && j.contains("templates") && j["templates"].is_array() &&
        !j["templates"].empty() && j["templates"][0].is_object()) {
        const auto name = j["templates"][0].value("name", nlohmann::json());
        if (name.is_string())
            return name.get<std::string>();
    }
    return "Level01";
}

// The game's scene with one level: the template of that name.
void WriteSceneRacing(const std::string& level, const fs::path& path) {
    nlohmann::json game = g_game;
    for (auto& o : game["objects"])
        if (o.contains("components"))
            for (auto& c : o["components"])
                if (c.value("type", "") == "LevelCreator")
                    c["levels"] = {level};
    std::ofstream(path, std::ios::trunc) << game.dump();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // Memory, where the machine has it: a fuzzer writes thousands of files a second.
    const fs::path base =
        fs::is_directory("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
    g_folder = base / ("pitchline-fuzz-content-" + std::to_string(getpid()));
    std::error_code ec;
    fs::remove_all(g_folder, ec);
    fs::create_directories(g_folder / "scene");
    // The game's templates and levels, and a short sound recipe file in place of the real one
    // (synthesizing every sound for each input would leave little time for anything else).
    fs::copy(PITCHLINE_CONTENT_DIR "/templates", g_folder / "scene/templates",
             fs::copy_options::recursive, ec);
    fs::copy(PITCHLINE_CONTENT_DIR "/levels", g_folder / "scene/levels",
             fs::copy_options::recursive, ec);
    std::ofstream(g_folder / "scene/sounds.json")
        << R"({"beep": {"layers": [{"wave": "sine", "freq": 880, "duration": 0.01, "gain": 0.5}]}})";
    // A template file takes the levels' place in a copy of the game's own scene.
    fs::copy(g_folder / "scene", g_folder / "template", fs::copy_options::recursive, ec);
    std::ifstream game(PITCHLINE_CONTENT_DIR "/game.json");
    g_game = nlohmann::json::parse(game, nullptr, false);
    g_game["templates"] = {"templates/road.json", "templates/cars.json", "templates/effects.json",
                           "fuzzed.json"};
    static pl::ComponentRegistry registry;
    pl::engine::RegisterEngineComponents(registry);
    pitchline::RegisterGameComponents(registry);
    g_registry = &registry;
    std::atexit([] {
        std::error_code ignored;
        fs::remove_all(g_folder, ignored);
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    const bool asTemplate = (data[0] & 1) != 0;
    const fs::path game = g_folder / (asTemplate ? "template" : "scene") / "game.json";
    Write(asTemplate ? g_folder / "template/fuzzed.json" : game, data + 1, size - 1);
    if (asTemplate)
        WriteSceneRacing(FirstTemplateName(data + 1, size - 1), game);
    pl::engine::ContentError error;
    pl::engine::EngineServices services;
    services.seed = size;
    auto engine =
        pl::engine::Engine::Create(game.string(), *g_registry, std::move(services), &error);
    if (!engine) {
        if (error.file.empty() || error.where.empty() || error.what.empty()) {
            std::fprintf(stderr, "a rejection without its place: %s\n", error.Message().c_str());
            std::abort();
        }
        return 0;
    }
    // The count-down and the first seconds of the race, in frames as long as the engine takes.
    engine->scene().CallOperation("GameManager.StartTriggerEvent");
    for (int frame = 0; frame < kFrames; ++frame)
        engine->Frame(kFrameSeconds);
    return 0;
}
