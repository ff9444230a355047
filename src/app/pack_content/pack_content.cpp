// pitchline_pack_content GAME_FILE OUT: the game's content loaded and checked as the game loads
// it, written as packed bytes (Content::Pack) for a build that reads it without parsing it (the
// page), and its version on the standard output. A content that does not load stops with the
// loader's message and writes nothing.
#include <cstdio>
#include <string>

#include "engine/engine.hpp"
#include "race/GameComponents.hpp"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: pitchline_pack_content GAME_FILE OUT\n");
        return 2;
    }
    pl::ComponentRegistry registry;
    pl::engine::RegisterEngineComponents(registry);
    pitchline::RegisterGameComponents(registry);
    pl::engine::ContentError error;
    auto content = pl::engine::Content::Load(argv[1], registry, &error);
    if (!content) {
        std::fprintf(stderr, "pitchline_pack_content: %s\n", error.Message().c_str());
        return 1;
    }
    const std::string bytes = content->Pack(registry);
    const std::string out = argv[2];
    const std::string partial = out + ".part";
    std::FILE* f = std::fopen(partial.c_str(), "wb");
    const bool written =
        f != nullptr && std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    if (f == nullptr || std::fclose(f) != 0 || !written ||
        std::rename(partial.c_str(), out.c_str()) != 0) {
        std::fprintf(stderr, "pitchline_pack_content: cannot write %s\n", out.c_str());
        std::remove(partial.c_str());
        return 1;
    }
    std::printf("%s\n", content->version().c_str());
    return 0;
}
