// Writes settings frame after frame and prints the frame number once each frame has ended, so
// that a test can kill it at a known point. Usage: store_writer PATH FRAMES (0: never stop).
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "engine/store_backend.hpp"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: store_writer PATH FRAMES\n");
        return 2;
    }
    std::string notice;
    auto store = pl::engine::OpenSqliteStore(argv[1], &notice);
    if (store == nullptr) {
        std::fprintf(stderr, "store_writer: %s\n", notice.c_str());
        return 1;
    }
    const long frames = std::strtol(argv[2], nullptr, 10);
    // Frame i writes "frame" and one of six lap keys, both to i: after a kill, the lap keys
    // show whether every frame up to "frame" landed whole.
    for (int32_t i = 1; frames == 0 || i <= frames; ++i) {
        store->SetInt("frame", i);
        store->SetInt("lap/" + std::to_string(i % 6), i);
        store->EndFrame();
        std::printf("%d\n", i);
        std::fflush(stdout);
    }
    for (;;) {
        pause();
    }
}
