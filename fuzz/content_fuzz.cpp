// The content loader on arbitrary bytes. The first byte picks the file they stand for: even,
// the scene file, beside copies of the game's own templates and levels; odd, a template file
// named by a scene that holds nothing else. Any input must load or be refused with a file and a
// field, never crash, hang or overflow.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "engine/content.hpp"
#include "engine/engine.hpp"
#include "race/GameComponents.hpp"

namespace {

namespace fs = std::filesystem;

fs::path g_folder;
pl::ComponentRegistry* g_registry = nullptr;

void Write(const fs::path& path, const uint8_t* data, size_t size) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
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
    fs::create_directories(g_folder / "template");
    std::ofstream(g_folder / "template/game.json")
        << R"({"scene": "Fuzz", "templates": ["fuzzed.json"], "objects": []})";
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
    pl::engine::ContentError error;
    auto content = pl::engine::Content::Load(game.string(), *g_registry, &error);
    if (!content && (error.file.empty() || error.where.empty() || error.what.empty())) {
        std::fprintf(stderr, "a rejection without its place: %s\n", error.Message().c_str());
        std::abort();
    }
    return 0;
}
