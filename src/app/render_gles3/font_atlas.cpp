/*
 * Bakes a font into a distance-field atlas and turns lines of text into quads that sample it. Load
 * reads and checks the file, makes a field for each glyph found in two code point ranges, packs
 * the fields in rows and replaces the object's state only once nothing more can fail. Layout and
 * Width share Walk, which decodes UTF-8, substitutes '?' and applies kerning, so measured and
 * drawn widths agree. Metrics are kept in pixels at the bake size and scaled by size /
 * kBakePixelHeight on use. The font file's bytes must outlive the bake, because kerning is still
 * read from them.
 */
#include "app/render_gles3/font_atlas.hpp"

#include <stb_truetype.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <memory>

namespace pl::render {
namespace {

constexpr float kBakePixelHeight = 48;  // glyphs are baked at this em size and scaled to any size
constexpr int kSdfPadding = 6;          // pixels of distance kept around each outline
constexpr unsigned char kSdfOnEdge = 128;
// Field steps per pixel of distance, about 21.3. Three pixels outside the outline gives 128 - 64 =
// 64, and three inside gives 192.
constexpr float kSdfPixelScale = 128.0f / kSdfPadding;  // the field falls to 0 at the padding
constexpr int kAtlasWidth = 512;
// One empty texel between neighbours, so linear filtering at a glyph's edge does not pick up the
// next glyph.
constexpr int kGlyphGap = 1;
constexpr uint32_t kFallback = '?';
// Lies outside kRanges, so Find returns null for it and Walk draws the fallback instead.
constexpr uint32_t kInvalid = 0xFFFD;
// Printable ASCII and Latin-1: enough for menus, numbers and most player names.
constexpr std::array<std::array<uint32_t, 2>, 2> kRanges{{{32, 126}, {160, 255}}};

// The next code point of UTF-8 text, or kInvalid for a malformed sequence (skipping one byte).
uint32_t NextCodepoint(std::string_view text, size_t& i) {
    // The cast matters where char is signed: without it bytes from 0x80 up would be negative and
    // fail the comparisons below.
    auto byte = [&](size_t k) { return static_cast<uint8_t>(text[k]); };
    // Needs i < text.size(). The index moves past the lead byte at once, so even malformed input
    // makes progress and Walk's loop ends.
    uint8_t lead = byte(i++);
    if (lead < 0x80) {
        return lead;
    }
    // The lead byte's top bits give the number of continuation bytes: 110 means one, 1110 two,
    // 11110 three. A stray continuation byte matches none of them and gives -1.
    int extra = (lead & 0xE0) == 0xC0   ? 1
                : (lead & 0xF0) == 0xE0 ? 2
                : (lead & 0xF8) == 0xF0 ? 3
                                        : -1;
    // The sign is tested first, since -1 cast to size_t would be huge. The second test stops a
    // sequence cut off by the end of the text before its bytes are read.
    if (extra < 0 || i + static_cast<size_t>(extra) > text.size()) {
        return kInvalid;
    }
    // Keeps the payload bits of the lead byte: the mask is 0x1F, 0x0F or 0x07 for one, two or
    // three extra bytes. For C3 A9 this gives 3, and the loop then makes 3 << 6 | 0x29 = 0xE9, an
    // e with an acute accent.
    uint32_t cp = lead & (0x3F >> extra);
    for (int k = 0; k < extra; ++k) {
        // The index still stands just after the lead byte here, so the bytes that follow are
        // decoded afresh and a valid character among them is not lost.
        if ((byte(i + k) & 0xC0) != 0x80) {
            return kInvalid;
        }
        cp = (cp << 6) | (byte(i + k) & 0x3F);
    }
    i += static_cast<size_t>(extra);
    return cp;
}

// Shared by every FontAtlas; null means the file system.
FontAtlas::FileReader g_fontFiles = nullptr;

// With C's files, not streams: the page's build links no streams.
bool ReadFile(const std::string& path, std::vector<uint8_t>& out) {
    // A reader, once set, replaces the file system altogether: when it returns false there is no
    // second try with fopen.
    if (g_fontFiles) {
        std::string bytes;
        if (!g_fontFiles(path, bytes)) {
            return false;
        }
        out.assign(bytes.begin(), bytes.end());
        return true;
    }
    const std::unique_ptr<std::FILE, int (*)(std::FILE*)> in(std::fopen(path.c_str(), "rb"),
                                                             &std::fclose);
    if (!in) {
        return false;
    }
    out.clear();
    uint8_t buffer[1 << 14];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, in.get())) > 0;) {
        out.insert(out.end(), buffer, buffer + n);
    }
    // fread returns 0 both at the end of the file and on an error, so only ferror tells a whole
    // file from a partial one.
    return std::ferror(in.get()) == 0;
}

// stb_truetype trusts the offsets in the file: a single font (not a collection) whose table
// directory and tables all lie inside the data.
bool TablesInside(const std::vector<uint8_t>& d) {
    // Font files store their numbers big-endian, so they are put together byte by byte whatever
    // the machine's own order.
    auto u16 = [&](size_t at) { return static_cast<uint32_t>(d[at] << 8 | d[at + 1]); };
    auto u32 = [&](size_t at) { return u16(at) << 16 | u16(at + 2); };
    if (d.size() < 12 || stbtt_GetFontOffsetForIndex(d.data(), 0) != 0) {
        return false;
    }
    const size_t tables = u16(4);
    // The directory is a 12-byte header and 16 bytes per table: 17 tables need 12 + 272 = 284
    // bytes. Checking this first keeps the loop's reads inside the data.
    if (tables == 0 || d.size() < 12 + 16 * tables) {
        return false;
    }
    for (size_t t = 0; t < tables; ++t) {
        // The sum is made in 64 bits because two 32-bit values can wrap: 0xFFFFFFF0 + 0x20 would
        // come out as 0x10 and pass the check.
        const uint64_t offset = u32(12 + 16 * t + 8), length = u32(12 + 16 * t + 12);
        if (offset + length > d.size()) {
            return false;
        }
    }
    return true;
}

// stb_truetype's distance fields leave out cubic curves, which the PostScript-flavoured (CFF)
// fonts are drawn with: such a glyph is flattened into short lines, and its field measured here
// as stb_truetype measures it (same box, padding, edge value and scale; y down).
bool HasCubic(const stbtt_fontinfo& info, int glyph) {
    stbtt_vertex* v = nullptr;
    const int n = stbtt_GetGlyphShape(&info, glyph, &v);
    const bool cubic =
        std::any_of(v, v + n, [](const stbtt_vertex& p) { return p.type == STBTT_vcubic; });
    stbtt_FreeShape(&info, v);
    return cubic;
}

// A straight piece of outline in baked pixels, y down. The direction from start to end matters:
// FlattenedSdf counts windings with it.
struct Segment {
    float x0, y0, x1, y1;
};

std::vector<Segment> Flatten(const stbtt_fontinfo& info, int glyph, float scale) {
    constexpr int kCurveSteps = 10;
    stbtt_vertex* v = nullptr;
    const int n = stbtt_GetGlyphShape(&info, glyph, &v);
    std::vector<Segment> out;
    float px = 0, py = 0;
    // Adds a line from the current point and moves that point to its end, so successive calls form
    // a connected outline.
    auto to = [&](float x, float y) {
        out.push_back({px, py, x, y});
        px = x;
        py = y;
    };
    for (int i = 0; i < n; ++i) {
        const stbtt_vertex& p = v[i];
        // Font units have y up and bitmaps y down, hence the minus on each y.
        const float x = p.x * scale, y = -p.y * scale;
        const float cx = p.cx * scale, cy = -p.cy * scale;
        const float cx1 = p.cx1 * scale, cy1 = -p.cy1 * scale;
        // The curve formulas need the point where the curve began, but `to` moves px and py at
        // every step, so it is saved first.
        const float sx = px, sy = py;
        switch (p.type) {
            case STBTT_vmove:
                px = x;
                py = y;
                break;
            case STBTT_vline:
                to(x, y);
                break;
            case STBTT_vcurve:
                for (int k = 1; k <= kCurveSteps; ++k) {
                    // Steps run from 1 to kCurveSteps, so the last has t = 1 and u = 0 and lands
                    // exactly on the end point, leaving no gap before the next piece.
                    const float t = static_cast<float>(k) / kCurveSteps, u = 1 - t;
                    to(u * u * sx + 2 * u * t * cx + t * t * x,
                       u * u * sy + 2 * u * t * cy + t * t * y);
                }
                break;
            case STBTT_vcubic:
                for (int k = 1; k <= kCurveSteps; ++k) {
                    const float t = static_cast<float>(k) / kCurveSteps, u = 1 - t;
                    to(u * u * u * sx + 3 * u * u * t * cx + 3 * u * t * t * cx1 + t * t * t * x,
                       u * u * u * sy + 3 * u * u * t * cy + 3 * u * t * t * cy1 + t * t * t * y);
                }
                break;
            default:
                break;
        }
    }
    stbtt_FreeShape(&info, v);
    return out;
}

std::vector<uint8_t> FlattenedSdf(const stbtt_fontinfo& info, int glyph, float scale, int& w,
                                  int& h, int& xoff, int& yoff) {
    int ix0 = 0, iy0 = 0, ix1 = 0, iy1 = 0;
    stbtt_GetGlyphBitmapBoxSubpixel(&info, glyph, scale, scale, 0, 0, &ix0, &iy0, &ix1, &iy1);
    w = h = 0;
    // An empty box is a blank glyph such as a space: the size stays 0, the offsets are left
    // untouched and Load keeps only the advance.
    if (ix0 == ix1 || iy0 == iy1) {
        return {};
    }
    // The box grows on all four sides to leave room for the field outside the outline: a 20 x 30
    // glyph gets a 32 x 42 field.
    ix0 -= kSdfPadding;
    iy0 -= kSdfPadding;
    ix1 += kSdfPadding;
    iy1 += kSdfPadding;
    w = ix1 - ix0;
    h = iy1 - iy0;
    xoff = ix0;
    yoff = iy0;
    const std::vector<Segment> lines = Flatten(info, glyph, scale);
    std::vector<uint8_t> field(static_cast<size_t>(w) * static_cast<size_t>(h));
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const float sx = static_cast<float>(ix0 + x) + 0.5f;
            const float sy = static_cast<float>(iy0 + y) + 0.5f;
            float best = 1e9f;
            int winding = 0;
            for (const Segment& s : lines) {
                // Finds the nearest point of the segment by projecting the pixel centre onto it,
                // with t clamped to the ends. A segment of no length counts as a point. Squared
                // distances are compared so that one root per pixel is enough.
                const float dx = s.x1 - s.x0, dy = s.y1 - s.y0;
                const float len2 = dx * dx + dy * dy;
                const float t =
                    len2 > 0 ? std::clamp(((sx - s.x0) * dx + (sy - s.y0) * dy) / len2, 0.0f, 1.0f)
                             : 0.0f;
                const float ex = s.x0 + t * dx - sx, ey = s.y0 + t * dy - sy;
                best = std::min(best, ex * ex + ey * ey);
                // Half-open on purpose: a vertex shared by two segments counts once. With sy = 5,
                // a segment from y 2 to 5 is not crossed and one from 5 to 9 is. A horizontal
                // segment never passes the test, so dy is not zero in the division below.
                if ((s.y0 <= sy) != (s.y1 <= sy)) {
                    const float cross = s.x0 + (sy - s.y0) / dy * dx;
                    // Only crossings to the right of the pixel count, +1 going down and -1 going
                    // up. A sum other than zero means inside; a hole drawn in the opposite
                    // direction brings the sum back to zero.
                    if (cross > sx) {
                        winding += s.y1 > s.y0 ? 1 : -1;
                    }
                }
            }
            const float d = std::sqrt(best) * (winding != 0 ? 1.0f : -1.0f);
            const float value = kSdfOnEdge + kSdfPixelScale * d;
            field[static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)] =
                static_cast<uint8_t>(std::clamp(value, 0.0f, 255.0f));
        }
    }
    return field;
}

}  // namespace

struct FontAtlas::Glyph {
    uint32_t codepoint = 0;
    int ax = 0, ay = 0, w = 0, h = 0;  // place in the atlas; w == 0 for blank glyphs
    float xoff = 0, yoff = 0;          // top-left of the bitmap from the pen, y down
    float advance = 0;
};

// The font file stays loaded for kerning.
struct FontAtlas::Font {
    // info points into these bytes, so they must not be changed or reallocated after
    // stbtt_InitFont. Moving the owning pointer leaves them in place.
    std::vector<uint8_t> data;
    stbtt_fontinfo info{};
    float scale = 0;
};

// Defined here because Font and Glyph are incomplete in the header, and destroying the members
// needs their full types.
FontAtlas::FontAtlas() = default;
FontAtlas::~FontAtlas() = default;

void FontAtlas::SetFileReader(FileReader read) {
    g_fontFiles = read;
}

std::string FontAtlas::FindFont(std::string* error) {
    // The bold face first: titles, numbers and controls read better in it.
    static constexpr const char* kCandidates[] = {
        "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf",
#ifdef PITCHLINE_UI_FONT_PATH
        PITCHLINE_UI_FONT_PATH,
#endif
        "fonts/DejaVuSans.ttf",  // next to the game: the web build's packaged files
        "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
        "/usr/share/fonts/TTF/DejaVuSans.ttf",
        "/usr/share/fonts/dejavu/DejaVuSans.ttf",
        "/usr/local/share/fonts/DejaVuSans.ttf",
    };
    std::string searched;
    for (const char* path : kCandidates) {
        // Opening the file is the whole test; whether it is a usable font is first decided in
        // Load.
        if (std::FILE* f = std::fopen(path, "rb")) {
            std::fclose(f);
            return path;
        }
        searched += searched.empty() ? "" : ", ";
        searched += path;
    }
    if (error) {
        *error =
            "DejaVuSans.ttf not found (Debian package fonts-dejavu-core); looked for " + searched;
    }
    return {};
}

std::string FontAtlas::FindDisplayFont() {
    static constexpr const char* kCandidates[] = {
#ifdef PITCHLINE_DISPLAY_FONT_PATH
        PITCHLINE_DISPLAY_FONT_PATH,
#endif
        "/usr/share/fonts/opentype/league-spartan/LeagueSpartan-Bold.otf",
        "/usr/local/share/fonts/LeagueSpartan-Bold.otf",
    };
    for (const char* path : kCandidates) {
        if (std::FILE* f = std::fopen(path, "rb")) {
            std::fclose(f);
            return path;
        }
    }
    return {};
}

// Works on local variables until the last check has passed, so a failed call leaves an atlas
// loaded earlier as it was.
bool FontAtlas::Load(const std::string& path, std::string* error) {
    auto fail = [&](const std::string& why) {
        if (error) {
            *error = "font " + path + ": " + why;
        }
        return false;
    };
    auto font = std::make_unique<Font>();
    if (!ReadFile(path, font->data)) {
        return fail("cannot be read");
    }
    // The order matters: stbtt_InitFont follows the table offsets, so they are checked before it
    // runs.
    if (!TablesInside(font->data) || !stbtt_InitFont(&font->info, font->data.data(), 0)) {
        return fail("is not a TrueType font, or is cut short");
    }
    // Scales by the em square, not by ascent to descent. With 2048 units to the em, an advance of
    // 1024 units becomes 24 baked pixels.
    font->scale = stbtt_ScaleForMappingEmToPixels(&font->info, kBakePixelHeight);
    int ascent = 0, descent = 0, gap = 0;
    stbtt_GetFontVMetrics(&font->info, &ascent, &descent, &gap);

    std::vector<Glyph> glyphs;
    std::vector<std::vector<uint8_t>> bitmaps;
    int penX = 0, penY = 0, rowHeight = 0;
    for (const auto& range : kRanges) {
        for (uint32_t cp = range[0]; cp <= range[1]; ++cp) {
            int cpi = static_cast<int>(cp);
            // Index 0 is the font's missing-glyph entry. Skipping it leaves the character out of
            // the atlas, so Walk uses '?' instead.
            if (stbtt_FindGlyphIndex(&font->info, cpi) == 0) {
                continue;
            }
            Glyph g;
            g.codepoint = cp;
            int advance = 0, bearing = 0;
            stbtt_GetCodepointHMetrics(&font->info, cpi, &advance, &bearing);
            g.advance = static_cast<float>(advance) * font->scale;
            int xoff = 0, yoff = 0;
            const int index = stbtt_FindGlyphIndex(&font->info, cpi);
            std::vector<uint8_t> bitmap;
            if (HasCubic(font->info, index)) {
                bitmap = FlattenedSdf(font->info, index, font->scale, g.w, g.h, xoff, yoff);
            } else if (unsigned char* sdf = stbtt_GetGlyphSDF(
                           &font->info, font->scale, index, kSdfPadding, kSdfOnEdge, kSdfPixelScale,
                           &g.w, &g.h, &xoff, &yoff)) {
                bitmap.assign(sdf, sdf + static_cast<size_t>(g.w) * static_cast<size_t>(g.h));
                stbtt_FreeSDF(sdf, nullptr);
            }
            if (bitmap.empty()) {
                g.w = g.h = 0;
            }
            g.xoff = static_cast<float>(xoff);
            g.yoff = static_cast<float>(yoff);
            if (g.w > 0) {
                // Starts a new row below the tallest glyph of the current one when the glyph would
                // not fit: at penX 490 a width of 30 reaches 520, past 512.
                if (penX + g.w > kAtlasWidth) {
                    penX = 0;
                    penY += rowHeight + kGlyphGap;
                    rowHeight = 0;
                }
                g.ax = penX;
                g.ay = penY;
                penX += g.w + kGlyphGap;
                rowHeight = std::max(rowHeight, g.h);
            }
            // Pushed in step, so index k pairs a glyph with its bitmap below. Code points arrive
            // in ascending order, which Find's binary search relies on.
            glyphs.push_back(g);
            bitmaps.push_back(std::move(bitmap));
        }
    }
    // Walk uses the fallback glyph without a null check, so a font lacking it is refused here.
    if (std::none_of(glyphs.begin(), glyphs.end(),
                     [](const Glyph& g) { return g.codepoint == kFallback; })) {
        return fail("has no '?' glyph");
    }

    width_ = kAtlasWidth;
    // Rounded up to a multiple of 4: 301 rows become 304, and 300 stay 300.
    height_ = (penY + rowHeight + 3) / 4 * 4;
    pixels_.assign(static_cast<size_t>(width_) * static_cast<size_t>(height_), 0);
    for (size_t k = 0; k < glyphs.size(); ++k) {
        const Glyph& g = glyphs[k];
        for (int row = 0; row < g.h; ++row) {
            std::copy_n(bitmaps[k].begin() + row * g.w, g.w,
                        pixels_.begin() + (g.ay + row) * width_ + g.ax);
        }
    }
    glyphs_ = std::move(glyphs);
    ascent_ = static_cast<float>(ascent) * font->scale;
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    // The top of a capital H above the baseline, or three quarters of the ascent when the font has
    // no box for it.
    capHeight_ = stbtt_GetCodepointBox(&font->info, 'H', &x0, &y0, &x1, &y1)
                     ? static_cast<float>(y1) * font->scale
                     : ascent_ * 0.75f;
    descent_ = static_cast<float>(descent) * font->scale;
    font_ = std::move(font);
    return true;
}

const FontAtlas::Glyph* FontAtlas::Find(uint32_t codepoint) const {
    auto it = std::lower_bound(glyphs_.begin(), glyphs_.end(), codepoint,
                               [](const Glyph& g, uint32_t cp) { return g.codepoint < cp; });
    return it != glyphs_.end() && it->codepoint == codepoint ? &*it : nullptr;
}

template <class Each>
float FontAtlas::Walk(std::string_view text, Each&& each) const {
    // The pen starts at 0 in baked pixels. previous == 0 marks the start of the line, where there
    // is no pair to kern.
    float pen = 0;
    uint32_t previous = 0;
    for (size_t i = 0; i < text.size();) {
        const Glyph* g = Find(NextCodepoint(text, i));
        if (!g) {
            g = Find(kFallback);
        }
        if (previous != 0) {
            // Kerning uses the glyphs actually drawn, so a missing character is kerned as '?'. It
            // is added before `each` sees the pen, and the advance after.
            pen += static_cast<float>(stbtt_GetCodepointKernAdvance(
                       &font_->info, static_cast<int>(previous), static_cast<int>(g->codepoint))) *
                   font_->scale;
        }
        each(*g, pen);
        pen += g->advance;
        previous = g->codepoint;
    }
    return pen;
}

float FontAtlas::Width(std::string_view text, float size) const {
    // Written as a negation so that a NaN size is refused too.
    if (!font_ || !(size > 0)) {
        return 0;
    }
    return Walk(text, [](const Glyph&, float) {}) * size / kBakePixelHeight;
}

float FontAtlas::CapHeight(float size) const {
    return capHeight_ * size / kBakePixelHeight;
}

void FontAtlas::Layout(std::string_view text, float x, float y, float size,
                       std::vector<GlyphQuad>& out) const {
    if (!font_ || text.empty() || !(size > 0)) {
        return;
    }
    // First pass: the glyphs and their pen positions in baked pixels, to centre the line.
    struct Placed {
        const Glyph* glyph;
        float penX;
    };
    std::vector<Placed> placed;
    // Keeps pointers into glyphs_, which stay good here because nothing changes that vector during
    // the call.
    const float pen = Walk(text, [&](const Glyph& g, float at) { placed.push_back({&g, at}); });

    const float s = size / kBakePixelHeight;
    const float left = x - pen * s * 0.5f;
    // Capitals and digits are centred on y: labels are mostly those.
    const float baseline = y - capHeight_ * 0.5f * s;
    const float invW = 1.0f / static_cast<float>(width_);
    const float invH = 1.0f / static_cast<float>(height_);
    for (const Placed& p : placed) {
        const Glyph& g = *p.glyph;
        if (g.w == 0) {
            continue;
        }
        GlyphQuad q;
        // The offsets and size include the field's padding, so the quad reaches beyond the visible
        // outline and neighbouring quads may overlap.
        q.x0 = left + (p.penX + g.xoff) * s;
        q.x1 = q.x0 + static_cast<float>(g.w) * s;
        // yoff runs down from the baseline while the screen's y runs up, hence the minus: yoff =
        // -40 at s = 0.5 puts the top 20 pixels above the baseline.
        q.y1 = baseline - g.yoff * s;
        q.y0 = q.y1 - static_cast<float>(g.h) * s;
        q.u0 = static_cast<float>(g.ax) * invW;
        q.v0 = static_cast<float>(g.ay) * invH;
        q.u1 = static_cast<float>(g.ax + g.w) * invW;
        q.v1 = static_cast<float>(g.ay + g.h) * invH;
        out.push_back(q);
    }
}

}  // namespace pl::render
