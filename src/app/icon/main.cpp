// pitchline-icon: draws the game's icon at any size, as PNG or SVG, in the colours of the
// game's content.
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>

#include "app/icon/icon.hpp"

#include <stb_image_write.h>

namespace {

// Rasterize's image takes four bytes a pixel, so the largest size already needs 4096 × 4096 × 4
// bytes, 64 MiB.
constexpr int kMaxSize = 4096;

int Usage() {
    std::cerr << "usage: pitchline-icon --content GAME.json [--maskable] --size N OUT.png\n"
                 "       pitchline-icon --content GAME.json [--maskable] OUT.svg\n"
                 "  --content   the game file whose player car, road and first theme give the\n"
                 "              colours\n"
                 "  --maskable  the scene fills the square; the car stays inside the central\n"
                 "              80% circle (for launchers that cut their own shape)\n";
    return 2;
}

// The length test comes first because a shorter `s` would make the unsigned subtraction wrap and
// compare throw. Case counts: "icon.PNG" does not end with ".png".
bool EndsWith(const std::string& s, const std::string& end) {
    return s.size() >= end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0;
}

void AppendBytes(void* context, void* data, int size) {
    static_cast<std::string*>(context)->append(static_cast<const char*>(data), size_t(size));
}

bool Write(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
    out.close();
    // The stream is closed before this test because buffered bytes may reach the disk only then;
    // the one test covers a failed open, write or flush.
    if (!out) {
        std::cerr << "pitchline-icon: cannot write " << path << "\n";
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    bool maskable = false;
    int size = 0;
    std::string out, content;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        // A second --content, or one with no value after it, matches no branch and ends in the
        // usage text.
        if (a == "--content" && i + 1 < argc && content.empty()) {
            content = argv[++i];
        } else if (a == "--maskable") {
            maskable = true;
        } else if (a == "--size" && i + 1 < argc) {
            char* end = nullptr;
            long n = std::strtol(argv[++i], &end, 10);
            // "64px" leaves "px" unread and is refused. An empty value parses as 0 and a huge one
            // saturates, so the range test catches both before the narrowing to int.
            if (*end != '\0' || n < 1 || n > kMaxSize) {
                std::cerr << "pitchline-icon: --size takes a whole number from 1 to " << kMaxSize
                          << "\n";
                return 2;
            }
            size = int(n);
        } else if (out.empty() && !a.empty() && a[0] != '-') {
            out = a;
        } else {
            return Usage();
        }
    }
    const bool svg = EndsWith(out, ".svg");
    // A size of 0 means none was given, as the parser lets no 0 through. A PNG needs a size; an
    // SVG must not have one.
    if (out.empty() || content.empty() || (svg && size) ||
        (!svg && (!EndsWith(out, ".png") || !size)))
        return Usage();

    pl::icon::Palette palette;
    if (std::string error; !pl::icon::ReadPalette(content, palette, error)) {
        std::cerr << "pitchline-icon: " << error << "\n";
        return 1;
    }
    pl::icon::Drawing drawing = pl::icon::PlayerCarIcon(palette, maskable);
    if (svg)
        return Write(out, pl::icon::ToSvg(drawing)) ? 0 : 1;
    pl::icon::Image image = pl::icon::Rasterize(drawing, size);
    std::string png;
    // If the encoder fails it appends nothing, and the empty string leads to exit code 1.
    stbi_write_png_to_func(AppendBytes, &png, image.width, image.height, 4, image.rgba.data(),
                           image.width * 4);
    return !png.empty() && Write(out, png) ? 0 : 1;
}
