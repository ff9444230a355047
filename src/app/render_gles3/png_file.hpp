// Saving frames as PNG files, to look at what was drawn.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace pl::render {

/// Writes `w` x `h` RGBA pixels (top row first) to a PNG file at `path`. False when the size
/// does not match the pixels or the file cannot be written.
bool WritePng(const std::string& path, const std::vector<uint8_t>& rgba, int w, int h);

}  // namespace pl::render
