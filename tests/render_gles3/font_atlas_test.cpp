// Laying out UTF-8 text with the baked font, without a GL context.
#include "app/render_gles3/font_atlas.hpp"

#include <gtest/gtest.h>

#include <algorithm>

namespace pl::render {
namespace {

// The tests lay out short strings and judge the result by the quads alone: their number, their
// corners and the part of the atlas they sample. The fixture loads one atlas for its whole suite,
// and its tests reach it through the static Layout helper, which starts from an empty vector on
// each call. The per-face test stands apart from the fixture, loads its own atlas for each font
// and also reads the baked pixels under each quad.
class FontAtlasTest : public testing::Test {
  protected:
    static void SetUpTestSuite() {
        font_ = new FontAtlas;
        // A failed load leaves the pointer null and the reason in error_, so SetUp stops each test
        // before its body could dereference the font.
        if (!font_->Load(PITCHLINE_TEST_FONT, &error_)) {
            delete font_;
            font_ = nullptr;
        }
    }
    static void TearDownTestSuite() {
        delete font_;
        font_ = nullptr;
    }
    void SetUp() override { ASSERT_NE(font_, nullptr) << error_; }

    static std::vector<GlyphQuad> Layout(std::string_view text, float x = 0, float y = 0,
                                         float size = 32) {
        std::vector<GlyphQuad> quads;
        font_->Layout(text, x, y, size, quads);
        return quads;
    }

    static inline FontAtlas* font_ = nullptr;
    static inline std::string error_;
};

// Only the top-left atlas corner is compared, so the same character matches wherever it stands on
// the line.
bool SameGlyph(const GlyphQuad& a, const GlyphQuad& b) {
    return a.u0 == b.u0 && a.v0 == b.v0;
}

TEST_F(FontAtlasTest, DecodesUtf8AndDrawsUnknownCharactersAsQuestionMarks) {
    const GlyphQuad question = Layout("?").at(0);
    const GlyphQuad eAcute = Layout("\xC3\xA9").at(0);
    EXPECT_FALSE(SameGlyph(eAcute, question)) << "Latin-1 letters are in the atlas";

    struct Case {
        const char* what;
        std::string_view text;
        // Its length is also the expected number of quads: " A B " has five characters but two
        // entries.
        std::vector<bool> unknown;  // per glyph drawn: is it the '?' stand-in
    };
    // A broken sequence costs one '?' and the byte after it is still read: E2 then "ab" gives '?',
    // a, b. Those literals are split because a hex escape swallows every hex digit that follows, b
    // included.
    const Case cases[] = {
        {"ASCII", "Go!", {false, false, false}},
        {"spaces draw nothing", " A B ", {false, false}},
        {"two-byte letter", "caf\xC3\xA9", {false, false, false, false}},
        {"euro sign is not baked", "5\xE2\x82\xAC", {false, true}},
        {"emoji is not baked", "\xF0\x9F\x8F\x81!", {true, false}},
        {"stray continuation byte",
         "a\x80"
         "b",
         {false, true, false}},
        {"cut-off sequence at the end", "a\xC3", {false, true}},
        {"lead byte followed by ASCII",
         "\xE2"
         "ab",
         {true, false, false}},
    };
    for (const Case& c : cases) {
        const std::vector<GlyphQuad> quads = Layout(c.text);
        // This has to stop the test, since the loop below indexes c.unknown by the quad count.
        ASSERT_EQ(quads.size(), c.unknown.size()) << c.what;
        for (size_t i = 0; i < quads.size(); ++i) {
            EXPECT_EQ(SameGlyph(quads[i], question), c.unknown[i]) << c.what << ", glyph " << i;
        }
    }
}

TEST_F(FontAtlasTest, CentresTheLineAndScalesWithSize) {
    // The union of all quads, grown from the first one; at() throws if nothing was laid out.
    auto extent = [](const std::vector<GlyphQuad>& quads) {
        GlyphQuad box = quads.at(0);
        for (const GlyphQuad& q : quads) {
            box.x0 = std::min(box.x0, q.x0);
            box.y0 = std::min(box.y0, q.y0);
            box.x1 = std::max(box.x1, q.x1);
            box.y1 = std::max(box.y1, q.y1);
        }
        return box;
    };
    // "HOH" is symmetric, so its quads are centred on the point in both directions.
    const GlyphQuad small = extent(Layout("HOH", 100, 50, 20));
    const GlyphQuad large = extent(Layout("HOH", 100, 50, 80));
    EXPECT_NEAR((small.x0 + small.x1) / 2, 100, 1);
    EXPECT_NEAR((large.x0 + large.x1) / 2, 100, 2);
    EXPECT_NEAR((large.y0 + large.y1) / 2, 50, 0.05f * 80);
    // Widths do not depend on the anchor point, so the ratio is that of the sizes, 80 / 20 = 4.
    EXPECT_NEAR((large.x1 - large.x0) / (small.x1 - small.x0), 4, 0.01f);
    EXPECT_TRUE(Layout("", 0, 0, 32).empty());
    EXPECT_TRUE(Layout("abc", 0, 0, 0).empty());
}

// Both faces, the UI font (TrueType outlines) and the display face (PostScript outlines, whose
// cubic curves the distance field must follow too), bake every letter and digit whole: each
// glyph's box is partly inked, never empty or filled, and the counters of O, B and 8 are open.
TEST(FontAtlasFacesTest, EveryLetterAndDigitIsBakedWhole) {
    const std::string display = FontAtlas::FindDisplayFont();
    ASSERT_FALSE(display.empty()) << "the display face (Debian package fonts-league-spartan)";
    for (const std::string& path : {std::string(PITCHLINE_TEST_FONT), display}) {
        SCOPED_TRACE(path);
        FontAtlas font;
        std::string error;
        ASSERT_TRUE(font.Load(path, &error)) << error;
        // Reads the nearest pixel of the row-major atlas. The clamp matters at u or v = 1, which
        // would otherwise land one past the last column or row.
        auto at = [&](float u, float v) {
            const int x = std::clamp(static_cast<int>(u * static_cast<float>(font.width())), 0,
                                     font.width() - 1);
            const int y = std::clamp(static_cast<int>(v * static_cast<float>(font.height())), 0,
                                     font.height() - 1);
            return font.pixels()[static_cast<size_t>(y * font.width() + x)];
        };
        for (char c :
             std::string("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789")) {
            std::vector<GlyphQuad> quads;
            font.Layout(std::string(1, c), 0, 0, 48, quads);
            ASSERT_EQ(quads.size(), 1u) << c;
            const GlyphQuad& q = quads[0];
            int ink = 0, all = 0;
            constexpr int kSteps = 40;
            for (int i = 0; i < kSteps; ++i) {
                for (int j = 0; j < kSteps; ++j) {
                    // Samples sit at cell midpoints, from 0.5 / 40 = 0.0125 to 39.5 / 40 = 0.9875
                    // of the box, so none falls on its edge.
                    const float u = q.u0 + (q.u1 - q.u0) * (static_cast<float>(i) + 0.5f) / kSteps;
                    const float v = q.v0 + (q.v1 - q.v0) * (static_cast<float>(j) + 0.5f) / kSteps;
                    ink += at(u, v) >= 128 ? 1 : 0;
                    ++all;
                }
            }
            const float share = static_cast<float>(ink) / static_cast<float>(all);
            // Of the 1600 samples, roughly 64 to 960 may be ink.
            EXPECT_GT(share, 0.04f) << "'" << c << "' has hardly any ink";
            EXPECT_LT(share, 0.6f) << "'" << c << "' is filled in";
            // Only for these two is the middle of the box expected to be open; in B and 8 a stroke
            // crosses near it, so they rely on the share above.
            if (c == 'O' || c == '0') {
                EXPECT_LT(at((q.u0 + q.u1) * 0.5f, (q.v0 + q.v1) * 0.5f), 128)
                    << "the counter of '" << c << "' is filled";
            }
        }
    }
}

}  // namespace
}  // namespace pl::render
