// The files the page reads (the content, the fonts), built into the program: the page has no
// file system.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "engine/content.hpp"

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

/// The game's content as the native loader read and checked it at build time (packed by
/// pitchline_pack_content), checked against the content's version that the build read from
/// its files. Null, with `error` filled, when it is missing, damaged or of other content.
std::unique_ptr<engine::Content> ReadPackedContent(const ComponentRegistry& registry,
                                                   engine::ContentError* error);

}  // namespace pl::web
