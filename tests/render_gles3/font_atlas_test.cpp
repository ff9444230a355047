// Laying out UTF-8 text with the baked font, without a GL context.
#include "app/render_gles3/font_atlas.hpp"

#include <gtest/gtest.h>

namespace pl::render {
namespace {

// Checks how FontAtlas turns UTF-8 text into positioned glyph quads. The font is loaded once for
// the suite into a shared static pointer; if loading fails, the pointer returns to null and SetUp
// fails each test with the stored reason. The tests go through a wrapper that returns a fresh
// vector per call, then compare texture corners to tell glyphs apart and screen corners to measure
// placement.
class FontAtlasTest : public testing::Test {
  protected:
    static void SetUpTestSuite() {
        font_ = new FontAtlas;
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

// Compares the texture corner only, so a glyph matches itself wherever and at whatever size it is
// drawn.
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
        std::vector<bool> unknown;  // per glyph drawn: is it the '?' stand-in
    };
    // A valid character missing from the atlas gives one '?' however many bytes it has: the
    // three-byte euro sign after "5" makes two quads. A broken sequence costs only its bad byte,
    // so E2 before "ab" gives '?', 'a', 'b'. The split literals stop the hex escapes from
    // swallowing the letters that follow.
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
        // Fatal, because the loop below indexes both vectors by the same i.
        ASSERT_EQ(quads.size(), c.unknown.size()) << c.what;
        for (size_t i = 0; i < quads.size(); ++i) {
            EXPECT_EQ(SameGlyph(quads[i], question), c.unknown[i]) << c.what << ", glyph " << i;
        }
    }
}

TEST_F(FontAtlasTest, CentresTheLineAndScalesWithSize) {
    auto extent = [](const std::vector<GlyphQuad>& quads) {
        // Starts from the first quad, so an empty layout throws here instead of yielding a made-up
        // box.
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
    EXPECT_NEAR((large.x1 - large.x0) / (small.x1 - small.x0), 4, 0.01f);
    EXPECT_TRUE(Layout("", 0, 0, 32).empty());
    EXPECT_TRUE(Layout("abc", 0, 0, 0).empty());
}

}  // namespace
}  // namespace pl::render
