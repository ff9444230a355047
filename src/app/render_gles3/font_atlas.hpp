// The UI font as a signed-distance atlas: glyph bitmaps baked once, laid out per line of text.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace pl::render {

/// One glyph placed on screen: a quad in pixels (y up) and its place in the atlas (0..1, v down).
struct GlyphQuad {
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // bottom-left and top-right corners
    float u0 = 0, v0 = 0, u1 = 0, v1 = 0;  // atlas corners of the glyph's top-left and bottom-right
};

/// A TrueType font baked into a single-channel distance field (0.5 on the outline).
class FontAtlas {
  public:
    FontAtlas();
    ~FontAtlas();
    FontAtlas(const FontAtlas&) = delete;
    FontAtlas& operator=(const FontAtlas&) = delete;

    /// Reads and bakes the font at `path`. On failure returns false and says why in `error`.
    bool Load(const std::string& path, std::string* error);

    /// Reads a font file whole into `out`; false when it holds no such file.
    using FileReader = bool (*)(const std::string& path, std::string& out);
    /// Where fonts are read from: the file system unless a reader is set (the page's build,
    /// which has no file system, reads them from the program itself).
    static void SetFileReader(FileReader read);

    /// The first readable DejaVuSans.ttf: the one found at build time, then the usual places.
    /// Empty when there is none, with the places searched in `error`.
    static std::string FindFont(std::string* error);

    /// The display face for titles and numbers (League Spartan Bold, Debian package
    /// fonts-league-spartan): the one found at build time, then the usual places. Empty when
    /// there is none: the UI font then sets them too.
    static std::string FindDisplayFont();

    /// Appends the quads of a UTF-8 line set at `size` pixels to the em, centred on (x, y)
    /// (its capitals centred on y). Characters the atlas lacks are drawn as '?'.
    void Layout(std::string_view text, float x, float y, float size,
                std::vector<GlyphQuad>& out) const;

    /// The advance width of a line set at `size` pixels to the em.
    float Width(std::string_view text, float size) const;
    /// The height of the capital letters at `size` pixels to the em.
    float CapHeight(float size) const;

    /// The atlas: width * height bytes, first row at the top.
    int width() const { return width_; }
    int height() const { return height_; }
    const std::vector<uint8_t>& pixels() const { return pixels_; }

  private:
    struct Glyph;
    struct Font;
    const Glyph* Find(uint32_t codepoint) const;
    /// Walks the line's glyphs (the fallback for a missing one), kerned, handing each to `each`
    /// with its pen position in baked pixels; the line's width in baked pixels.
    template <class Each>
    float Walk(std::string_view text, Each&& each) const;

    std::unique_ptr<Font> font_;
    std::vector<Glyph> glyphs_;  // sorted by codepoint
    std::vector<uint8_t> pixels_;
    int width_ = 0, height_ = 0;
    float ascent_ = 0, descent_ = 0;  // baked pixels above (+) and below (-) the baseline
    float capHeight_ = 0;             // baked pixels of a capital H
};

}  // namespace pl::render
