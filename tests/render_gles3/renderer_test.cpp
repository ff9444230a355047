// Draws frames offscreen (EGL surfaceless, no window system) and checks their pixels.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>

#include "app/render_gles3/fill_cost.hpp"
#include "app/render_gles3/png_file.hpp"
#include "app/render_gles3/renderer.hpp"
#include "offscreen_gl.hpp"
#include "process_threads.hpp"
#include "wait_until.hpp"

namespace pl::render {
namespace {

class RendererTest : public testing::Test {
  protected:
    static void SetUpTestSuite() {
        offscreen_ = new OffscreenRenderer;
        renderer_ = offscreen_->ready ? &offscreen_->renderer : nullptr;
    }
    static void TearDownTestSuite() {
        renderer_ = nullptr;
        delete offscreen_;
        offscreen_ = nullptr;
    }
    void SetUp() override { ASSERT_NE(renderer_, nullptr) << offscreen_->error; }

    // Draws the list, reads it back and saves it as <name>.png beside the test.
    static Image Render(const DrawList& list, const std::string& name) {
        Image image;
        renderer_->Draw(list);
        EXPECT_TRUE(renderer_->ReadPixels(image.rgba, image.w, image.h));
        EXPECT_EQ(image.w, list.width);
        EXPECT_EQ(image.h, list.height);
        EXPECT_TRUE(WritePng(std::string(PITCHLINE_TEST_OUTPUT_DIR) + "/" + name + ".png",
                             image.rgba, image.w, image.h));
        return image;
    }

    static inline OffscreenRenderer* offscreen_ = nullptr;
    static inline Renderer* renderer_ = nullptr;
};

WorldShape Box(float cx, float cy, float w, float h, Color color, int layer = 0) {
    WorldShape s;
    s.cx = cx;
    s.cy = cy;
    s.w = w;
    s.h = h;
    s.color = color;
    s.layer = layer;
    return s;
}

// A race frame: 640 x 360 pixels, 9 world units from the centre to the top, so 20 pixels a unit
// and the world point (x, y) at pixel (320 + 20x, 180 + 20y).
TEST_F(RendererTest, DrawsSkyWorldUiAndText) {
    constexpr Color kTop{0.2f, 0.4f, 0.8f, 1}, kBottom{0.9f, 0.8f, 0.6f, 1};
    constexpr Color kGreen{0.1f, 0.6f, 0.2f, 1}, kRoad{0.35f, 0.35f, 0.35f, 1};
    constexpr Color kRed{0.9f, 0.1f, 0.1f, 1}, kBlue{0.1f, 0.2f, 0.9f, 1};
    constexpr Color kYellow{0.9f, 0.9f, 0.1f, 1}, kPurple{0.5f, 0.1f, 0.6f, 1};
    constexpr Color kOrange{1, 0.5f, 0, 1}, kWheel{0.8f, 0.2f, 0.7f, 1};
    constexpr Color kButton{0.2f, 0.5f, 0.3f, 1}, kPanel{0.1f, 0.1f, 0.15f, 1};
    constexpr Color kWhite{1, 1, 1, 1};
    auto world = [](float x, float y) {
        return std::pair{static_cast<int>(320 + 20 * x), static_cast<int>(180 + 20 * y)};
    };

    DrawList list;
    list.width = 640;
    list.height = 360;
    list.skyTop = kTop;
    list.skyBottom = kBottom;
    list.viewHalfHeight = 9;
    list.world.push_back(Box(-10, 3, 4, 4, kGreen));
    for (int i = 0; i < 300; ++i) {
        list.world.push_back(Box(-15 + 0.1f * static_cast<float>(i), -6, 0.12f, 1, kRoad, 1));
    }
    // A higher layer wins over a later shape; within a layer the later shape wins.
    list.world.push_back(Box(5, 3, 2, 2, kRed, 3));
    list.world.push_back(Box(6, 3, 2, 2, kBlue, 2));
    list.world.push_back(Box(9, 3, 2, 2, kYellow, 2));
    list.world.push_back(Box(10, 3, 2, 2, kPurple, 2));
    WorldShape tilted = Box(-4, -1, 4, 0.4f, kOrange, 1);
    tilted.angle = kPi / 4;  // counter-clockwise: up to the right
    list.world.push_back(tilted);
    // Below the scenery's layer, though later in the list: behind it where they overlap.
    list.world.push_back(Box(-10, 5.5f, 1, 3, kBlue, -1));
    WorldShape wheel = Box(0, 2, 3, 3, kWheel, 4);
    wheel.circle = true;
    list.world.push_back(wheel);

    UiRectShape button;
    button.x = 20;
    button.y = 20;
    button.w = 80;
    button.h = 40;
    button.color = kButton;
    UiRectShape hovered = button, held = button, panel = button, shade = button;
    hovered.x = 120;
    hovered.highlighted = true;
    held.x = 220;
    held.pressed = true;
    panel = {440, 30, 120, 100, kPanel};
    shade = {20, 300, 60, 40, {0, 0, 0, 0.5f}};  // half-transparent over the sky
    list.uiRects = {button, hovered, held, panel, shade};
    UiText label;
    label.text = "3";
    label.x = 500;
    label.y = 80;
    label.size = 64;
    label.color = kWhite;
    list.texts.push_back(label);

    Image image = Render(list, "race_frame");
    ASSERT_EQ(image.rgba.size(), 640u * 360u * 4u);

    EXPECT_TRUE(Near(image.At(600, 359), kTop));
    EXPECT_TRUE(Near(image.At(600, 0), kBottom));
    EXPECT_EQ(image.rgba[3], 255) << "the frame stays opaque";

    struct Probe {
        const char* what;
        std::pair<int, int> at;
        Color expected;
    };
    const Color skyAtRow3 = image.At(600, world(0, 3).second);
    const Probe probes[] = {
        {"scenery centre", world(-10, 3), kGreen},
        {"scenery just inside its corner", world(-11.9f, 1.1f), kGreen},
        {"just left of the scenery", world(-12.15f, 3), skyAtRow3},
        {"road", world(0, -6), kRoad},
        {"scenery over a later shape of a negative layer", world(-10, 4.5f), kGreen},
        {"negative layer where uncovered", world(-10, 6.5f), kBlue},
        {"higher layer over later shape", world(5.5f, 3), kRed},
        {"lower layer where uncovered", world(6.5f, 3), kBlue},
        {"later shape in the same layer", world(9.5f, 3), kPurple},
        {"earlier shape where uncovered", world(8.5f, 3), kYellow},
        {"tilted box, up to the right", world(-4 + 1.2f, -1 + 1.2f), kOrange},
        {"tilted box, not down to the right", world(-4 + 1.2f, -1 - 1.2f),
         image.At(600, world(0, -2.2f).second)},
        {"wheel centre", world(0, 2), kWheel},
        {"wheel near its rim", world(1.3f, 2), kWheel},
        {"wheel's square corner stays sky", world(1.35f, 3.35f),
         image.At(600, world(0, 3.35f).second)},
    };
    for (const Probe& p : probes) {
        EXPECT_TRUE(Near(image.At(p.at.first, p.at.second), p.expected)) << p.what;
    }

    const Color normal = image.At(60, 40), lighter = image.At(160, 40), darker = image.At(260, 40);
    EXPECT_TRUE(Near(normal, kButton));
    EXPECT_TRUE(lighter.r > normal.r && lighter.g > normal.g && lighter.b > normal.b);
    EXPECT_TRUE(darker.r < normal.r && darker.g < normal.g && darker.b < normal.b);
    EXPECT_TRUE(Near(image.At(19, 40), image.At(110, 40))) << "the button starts at x = 20";
    const Color sky = image.At(100, 320);
    EXPECT_TRUE(Near(image.At(50, 320), {sky.r * 0.5f, sky.g * 0.5f, sky.b * 0.5f, 1}));

    // The digit: light pixels over the dark panel, centred on the label's point.
    int inked = 0, left = 640, right = 0, bottom = 360, top = 0;
    for (int y = 35; y < 125; ++y) {
        for (int x = 445; x < 555; ++x) {
            if (Difference(image.At(x, y), kPanel) > 0.5f) {
                ++inked;
                left = std::min(left, x);
                right = std::max(right, x);
                bottom = std::min(bottom, y);
                top = std::max(top, y);
            }
        }
    }
    EXPECT_GT(inked, 150);
    EXPECT_NEAR((left + right) / 2.0, 500, 3);
    EXPECT_NEAR((bottom + top) / 2.0, 80, 4);
    EXPECT_GT(top - bottom, 35) << "a 64-pixel font has digits about 40 pixels tall";
    EXPECT_LT(top - bottom, 55);

    EXPECT_GE(renderer_->lastDrawCalls(), 1);
    EXPECT_LE(renderer_->lastDrawCalls(), 20);
}

// The camera's point is the centre of the frame; the view's height is fixed and its width
// follows the frame's shape.
TEST_F(RendererTest, PlacesWorldPointsByCameraAndAspect) {
    struct Case {
        int width, height;
        float cameraX, cameraY, halfHeight;
        float dx, dy;  // the box from the camera, in world units
    };
    const Case cases[] = {
        {640, 360, 0, 0, 9, 6, -2},
        {240, 400, 10, -3, 5, -1.5f, 2},  // portrait: narrower than tall
        {320, 320, -2.5f, 7, 20, 12, 9},
    };
    constexpr Color kBox{0.9f, 0.2f, 0.1f, 1};
    for (const Case& c : cases) {
        const float pixelsPerUnit = c.height / 2.0f / c.halfHeight;
        DrawList list;
        list.width = c.width;
        list.height = c.height;
        list.cameraX = c.cameraX;
        list.cameraY = c.cameraY;
        list.viewHalfHeight = c.halfHeight;
        const float side = 10 / pixelsPerUnit;  // 10 pixels
        list.world.push_back(Box(c.cameraX + c.dx, c.cameraY + c.dy, side, side, kBox));
        Image image =
            Render(list, "camera_" + std::to_string(c.width) + "x" + std::to_string(c.height));
        const int px = static_cast<int>(c.width / 2.0f + c.dx * pixelsPerUnit);
        const int py = static_cast<int>(c.height / 2.0f + c.dy * pixelsPerUnit);
        SCOPED_TRACE(testing::Message()
                     << c.width << "x" << c.height << " at " << px << ", " << py);
        EXPECT_TRUE(Near(image.At(px, py), kBox));
        for (auto [ox, oy] : {std::pair{-8, 0}, {8, 0}, {0, -8}, {0, 8}}) {
            EXPECT_FALSE(Near(image.At(px + ox, py + oy), kBox, 0.1f)) << ox << ", " << oy;
        }
    }
}

// A screen's panel covers the labels of the screens below it, whatever the list order.
TEST_F(RendererTest, DrawsUiLayerByLayerEachRectsThenTexts) {
    constexpr Color kPanel{0.2f, 0.3f, 0.4f, 1}, kBelow{0.9f, 0.2f, 0.2f, 1};
    DrawList list;
    list.width = 400;
    list.height = 200;
    UiRectShape panel{50, 40, 200, 120, kPanel};
    panel.layer = 2;
    UiRectShape under{20, 20, 360, 160, kBelow};  // later in the list, lower layer
    under.layer = 1;
    list.uiRects = {panel, under};
    UiText hidden{"8", 100, 100, 64, {1, 1, 1, 1}};
    hidden.layer = 1;
    UiText shown{"8", 200, 100, 64, {1, 1, 1, 1}};
    shown.layer = 2;
    list.texts = {shown, hidden};
    Image image = Render(list, "ui_layers");

    auto inked = [&](int cx) {
        int n = 0;
        for (int y = 70; y < 130; ++y) {
            for (int x = cx - 25; x < cx + 25; ++x) {
                n += Difference(image.At(x, y), kPanel) > 0.3f;
            }
        }
        return n;
    };
    EXPECT_EQ(inked(100), 0) << "the lower layer's label is under the panel";
    EXPECT_GT(inked(200), 150) << "the panel's own label is on it";
    EXPECT_TRUE(Near(image.At(30, 30), kBelow));
    EXPECT_EQ(renderer_->lastDrawCalls(), 5);  // sky, then rects and texts of two layers
}

TEST_F(RendererTest, InitFailsWithTheReason) {
    const std::string dir = PITCHLINE_TEST_OUTPUT_DIR;
    std::ofstream(dir + "/not_a_font.ttf") << "just some text, long enough to look at";
    // The real font cut short: its table directory points past the end of the file.
    std::vector<char> font(4096);
    std::ifstream(PITCHLINE_TEST_FONT, std::ios::binary).read(font.data(), 4096);
    std::ofstream(dir + "/cut_font.ttf", std::ios::binary).write(font.data(), 4096);

    for (const std::string& path :
         {dir + "/missing.ttf", dir + "/not_a_font.ttf", dir + "/cut_font.ttf"}) {
        Renderer renderer;
        std::string error;
        EXPECT_FALSE(renderer.Init(&error, path));
        EXPECT_NE(error.find(path), std::string::npos) << error;
        // A renderer that failed to start draws nothing and has nothing to read.
        renderer.Draw(DrawList{});
        EXPECT_EQ(renderer.lastDrawCalls(), 0);
        std::vector<uint8_t> rgba;
        int w = 0, h = 0;
        EXPECT_FALSE(renderer.ReadPixels(rgba, w, h));
    }
}

TEST(WritePngTest, RefusesPixelsThatDoNotMatchTheSize) {
    const std::string dir = PITCHLINE_TEST_OUTPUT_DIR;
    const std::vector<uint8_t> twoByTwo(16, 200);
    EXPECT_TRUE(WritePng(dir + "/two_by_two.png", twoByTwo, 2, 2));
    EXPECT_FALSE(WritePng(dir + "/wrong.png", twoByTwo, 3, 2));
    EXPECT_FALSE(WritePng(dir + "/empty.png", {}, 0, 0));
    EXPECT_FALSE(WritePng(dir + "/no/such/folder.png", twoByTwo, 2, 2));
}

}  // namespace
}  // namespace pl::render

namespace pl::render {
namespace {

// The fill measure: the sky, and what of each quad falls inside the frame, world shapes
// through the view; only what covers nearly all of it is a full-screen layer.
TEST(FillCost, CountsWhatCoversTheFrame) {
    DrawList list;
    list.width = 400;
    list.height = 200;
    list.cameraX = 10;
    list.cameraY = 0;
    list.viewHalfHeight = 5;  // 20 pixels a unit: the view is 20 x 10 units
    EXPECT_EQ(MeasureFill(list).fullScreenLayers, 1) << "the sky";

    WorldShape ground;
    ground.cx = 10;
    ground.cy = -2.5f;
    ground.w = 100;  // reaches far out of the view: only what is in it counts
    ground.h = 5;
    list.world.push_back(ground);
    UiRectShape panel;
    panel.x = -50;
    panel.y = -50;
    panel.w = 500;
    panel.h = 300;
    panel.color = {0, 0, 0, 0.5f};
    list.uiRects.push_back(panel);
    UiRectShape unseen = panel;
    unseen.color.a = 0;
    list.uiRects.push_back(unseen);
    const FillCost cost = MeasureFill(list);
    EXPECT_NEAR(cost.screens, 2.5f, 1e-4f);
    EXPECT_EQ(cost.fullScreenLayers, 2) << "the sky and the panel, not the lower half";

    // A thin bar turned on end covers its turned box only.
    list.world = {ground};
    list.world[0].w = 10;
    list.world[0].h = 0.5f;
    list.world[0].cy = 0;
    list.world[0].angle = 1.5707963f;
    list.uiRects.clear();
    EXPECT_NEAR(MeasureFill(list).screens, 1 + (10.0f * 200) / (400 * 200), 1e-3f);
}

// The driver's threads (its rasterisers, its shader cache writer) end with the context, so that
// the leak check at exit meets the main thread alone; the driver stays loaded, and a context
// made afterwards draws again.
TEST(OffscreenGlTest, EndsTheDriversThreadsWhenItGoesAndANewOneDrawsAgain) {
    const Color colours[] = {{0.8f, 0.2f, 0.1f, 1}, {0.1f, 0.6f, 0.3f, 1}};
    for (const Color& colour : colours) {
        {
            OffscreenRenderer offscreen(64);
            ASSERT_TRUE(offscreen.ready) << offscreen.error;
            DrawList list;
            list.width = list.height = 64;
            list.skyTop = list.skyBottom = colour;
            offscreen.renderer.Draw(list);
            Image image;
            ASSERT_TRUE(offscreen.renderer.ReadPixels(image.rgba, image.w, image.h));
            EXPECT_TRUE(Near(image.At(32, 32), colour));
        }
        EXPECT_TRUE(test::WaitUntil([] { return test::ThreadsRunning() == 1; }))
            << test::ThreadsRunning() << " threads run once the context is gone";
    }
}

}  // namespace
}  // namespace pl::render
