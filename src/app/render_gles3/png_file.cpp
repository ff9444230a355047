/*
 * Hands tightly packed RGBA rows to stb_image_write once the buffer is known to hold exactly w * h
 * pixels.
 */
#include "app/render_gles3/png_file.hpp"

#include <stb_image_write.h>

namespace pl::render {

bool WritePng(const std::string& path, const std::vector<uint8_t>& rgba, int w, int h) {
    if (w <= 0 || h <= 0 || rgba.size() != static_cast<size_t>(w) * static_cast<size_t>(h) * 4) {
        return false;
    }
    return stbi_write_png(path.c_str(), w, h, 4, rgba.data(), w * 4) != 0;
}

}  // namespace pl::render
