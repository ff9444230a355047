// The files the page reads (the content, the fonts), built into the program: the page has no
// file system.
#pragma once

#include <cstddef>
#include <string>

namespace pl::web {

struct PackedFile {
    const char* path;  // as the game reads it: "/content/game.json"
    size_t size;
    const char* data;
};

// Written at build time (web/embed_files.py).
extern const PackedFile kPackedFiles[];
extern const size_t kPackedFileCount;

/// The file at `path` whole into `out`; false when the build packed no such file.
bool ReadPackedFile(const std::string& path, std::string& out);

}  // namespace pl::web
