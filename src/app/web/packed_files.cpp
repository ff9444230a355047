/*
 * Finds files by exact path in a table built into the program, and unpacks the game's content from
 * two of them.
 */
#include "app/web/packed_files.hpp"

namespace pl::web {

bool ReadPackedFile(const std::string& path, std::string& out) {
    for (size_t i = 0; i < kPackedFileCount; ++i) {
        if (path == kPackedFiles[i].path) {
            // The stored size sets the length, so zero bytes inside binary data are kept.
            out.assign(kPackedFiles[i].data, kPackedFiles[i].size);
            return true;
        }
    }
    // A miss leaves `out` as it was.
    return false;
}

std::unique_ptr<engine::Content> ReadPackedContent(const ComponentRegistry& registry,
                                                   engine::ContentError* error) {
    std::string bytes;
    std::string version;
    if (!ReadPackedFile("/content/game.pack", bytes) ||
        !ReadPackedFile("/content/version", version)) {
        if (error)
            *error = {"/content/game.pack", "(file)", "is not in this build"};
        return nullptr;
    }
    return engine::Content::Unpack(bytes, registry, version, error);
}

}  // namespace pl::web
