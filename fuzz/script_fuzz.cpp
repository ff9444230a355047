// The headless script reader on arbitrary text: any input gives a script or an error that
// starts with the file's name, never a crash; a script read is checked against the game's
// names as a run would.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "app/session/script.hpp"
#include "engine/engine.hpp"
#include "race/GameComponents.hpp"

namespace {

pl::ComponentRegistry* g_registry = nullptr;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    static pl::ComponentRegistry registry;
    pl::engine::RegisterEngineComponents(registry);
    pitchline::RegisterGameComponents(registry);
    g_registry = &registry;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    pl::app::ScriptResult read = pl::app::ReadScript(text, "fuzzed.json");
    if (!read.ok) {
        if (read.error.rfind("fuzzed.json", 0) != 0) {
            std::fprintf(stderr, "an error without the file's name: %s\n", read.error.c_str());
            std::abort();
        }
        return 0;
    }
    if (!pl::app::PressesControls(read.script))
        (void)pl::app::CheckScriptNames(read.script, "fuzzed.json", *g_registry, nullptr);
    return 0;
}
