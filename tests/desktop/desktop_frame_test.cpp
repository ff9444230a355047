// The real game drawn offscreen (EGL surfaceless, no window system) as the desktop shows it:
// the start screen, the count-down, a race and the won screen, checked by their pixels. The
// frames are saved as PNG files beside the test, where a failing run can be looked at.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>

#include "app/desktop/desktop_session.hpp"
#include "app/render_gles3/png_file.hpp"
#include "app/render_gles3/renderer.hpp"
#include "app/view/scene_view.hpp"
#include "driving/PlayerController.hpp"
#include "engine/engine.hpp"
#include "offscreen_gl.hpp"
#include "platform/camera.hpp"
#include "platform/render.hpp"
#include "platform/ui.hpp"
#include "presentation/CameraManager.hpp"
#include "race/GameManager.hpp"
#include "race/UIManager.hpp"
#include "session_driver.hpp"
#include "short_race.hpp"
#include "test_support.hpp"

namespace pl::desktop {
namespace {

using render::Image;
using render::Near;

constexpr int kWidth = 1280, kHeight = 720;

class DesktopFrameTest : public testing::Test {
  protected:
    static void SetUpTestSuite() {
        offscreen_ = new render::OffscreenRenderer(kWidth);
        renderer_ = offscreen_->ready ? &offscreen_->renderer : nullptr;
    }
    static void TearDownTestSuite() {
        renderer_ = nullptr;
        delete offscreen_;
        offscreen_ = nullptr;
    }
    void SetUp() override { ASSERT_NE(renderer_, nullptr) << offscreen_->error; }

    void Start(std::unique_ptr<test::TestGame> game) {
        game_ = std::move(game);
        ASSERT_TRUE(game_->engine);
        driver_ = std::make_unique<SessionDriver>(*game_->engine);
        driver_->Step();  // the start-ups
    }
    engine::SceneImpl& scene() { return game_->scene(); }
    void Step() { driver_->Step(); }
    bool StepUntil(const std::function<bool()>& done, double seconds) {
        return driver_->StepUntil(done, static_cast<int>(seconds * 60));
    }
    void Click(const std::string& name) { driver_->Click(name); }
    const UiLayout& layout() { return driver_->session.layout(); }

    Image Render(const std::string& name) {
        driver_->session.Draw(kWidth, kHeight, frame_);
        renderer_->Draw(frame_);
        Image image;
        EXPECT_TRUE(renderer_->ReadPixels(image.rgba, image.w, image.h));
        EXPECT_TRUE(render::WritePng(std::string(PITCHLINE_TEST_OUTPUT_DIR) + "/" + name + ".png",
                                     image.rgba, image.w, image.h));
        return image;
    }

    // Where the frame last drawn shows a world point.
    std::pair<int, int> OnScreen(Vec3 world) {
        const float perUnit = kHeight / 2.0f / frame_.viewHalfHeight;
        return {static_cast<int>(kWidth / 2.0f + (world.x - frame_.cameraX) * perUnit),
                static_cast<int>(kHeight / 2.0f + (world.y - frame_.cameraY) * perUnit)};
    }

    // The pixels of a shown UI object's rectangle that `inked` accepts.
    int InkedIn(const Image& image, const std::string& name,
                const std::function<bool(Color)>& inked) {
        const UiElement* e = layout().Find(scene().Find(name));
        EXPECT_NE(e, nullptr) << name << " is not shown";
        int n = 0;
        for (int y = std::max(0, static_cast<int>(e ? e->y : 0));
             e && y < std::min(kHeight, static_cast<int>(e->y + e->h)); ++y) {
            for (int x = std::max(0, static_cast<int>(e->x));
                 x < std::min(kWidth, static_cast<int>(e->x + e->w)); ++x) {
                n += inked(image.At(x, y));
            }
        }
        return n;
    }

    // The player's car body is drawn in its paint where the camera puts it.
    void ExpectCarOnScreen(const Image& image) {
        GameObject* chassis = scene().FindWithTag("Player")->FindChild("Chassis");
        ASSERT_NE(chassis, nullptr);
        const Color paint = chassis->GetComponent<MeshRenderer>()->material->color;
        const float scale = SceneCamera(scene(), layout(), kWidth, kHeight).carScale;
        auto [x, y] = OnScreen(DrawnCarPart(*chassis, scale));
        ASSERT_TRUE(x > 2 && x < kWidth - 2 && y > 2 && y < kHeight - 2) << x << ", " << y;
        for (auto [dx, dy] : {std::pair{0, 0}, {-2, 0}, {2, 0}, {0, -2}, {0, 2}}) {
            EXPECT_TRUE(Near(image.At(x + dx, y + dy), paint)) << "car body at " << x << ", " << y;
        }
    }

    static inline render::OffscreenRenderer* offscreen_ = nullptr;
    static inline render::Renderer* renderer_ = nullptr;
    std::unique_ptr<test::TestGame> game_;
    std::unique_ptr<SessionDriver> driver_;
    render::DrawList frame_;
};

bool White(Color c) {
    return c.r > 0.9f && c.g > 0.9f && c.b > 0.9f;
}

TEST_F(DesktopFrameTest, StartScreenShowsTheThemeSkyTheCarAndTheTitle) {
    Start(test::LoadGame());
    Image image = Render("start_screen");
    const auto& palette = scene().Find<pitchline::CameraManager>()->colors;
    ASSERT_GE(palette.size(), 2u);

    // Down the left edge the sky is all there is from above the start platform (and its far
    // half, drawn higher) to the top: a straight line through its rows gives the colours at the
    // top and the bottom of the frame.
    constexpr int kFrom = 480;
    double n = 0, sy = 0, syy = 0;
    double s[3] = {}, sxy[3] = {};
    for (int y = kFrom; y < kHeight; ++y) {
        const Color c = image.At(20, y);
        const double t = (y + 0.5) / kHeight;
        n += 1;
        sy += t;
        syy += t * t;
        const float channel[3] = {c.r, c.g, c.b};
        for (int k = 0; k < 3; ++k) {
            s[k] += channel[k];
            sxy[k] += t * channel[k];
        }
    }
    Color top, bottom;
    float* topChannel[3] = {&top.r, &top.g, &top.b};
    float* bottomChannel[3] = {&bottom.r, &bottom.g, &bottom.b};
    for (int k = 0; k < 3; ++k) {
        const double slope = (n * sxy[k] - sy * s[k]) / (n * syy - sy * sy);
        const double at0 = (s[k] - slope * sy) / n;
        *bottomChannel[k] = static_cast<float>(at0);
        *topChannel[k] = static_cast<float>(at0 + slope);
    }
    EXPECT_TRUE(Near(image.At(20, kHeight - 1), palette[0]));
    EXPECT_TRUE(Near(top, palette[0], 4.0f / 255)) << "sky at the top";
    EXPECT_TRUE(Near(bottom, palette[1], 4.0f / 255)) << "sky at the bottom";

    ExpectCarOnScreen(image);
    EXPECT_GT(InkedIn(image, "Title", White), 2000) << "the title is written";
    const UiElement* start = layout().Find(scene().Find("startBtn"));
    ASSERT_NE(start, nullptr);
    // Its fill, left of its label and clear of its rounded corners.
    EXPECT_TRUE(Near(image.At(static_cast<int>(start->x + start->w * 0.06f),
                              static_cast<int>(start->y + start->h * 0.5f)),
                     start->rect->color));
}

TEST_F(DesktopFrameTest, CountDownShowsItsDigitThenTheRaceShowsTheCarOnTheRoad) {
    Start(test::LoadGame());
    Click("startBtn");
    auto* ui = scene().Find<pitchline::UIManager>();
    ASSERT_TRUE(StepUntil([&] { return ui->countDownText->gameObject().activeInHierarchy(); }, 1));
    Step();
    const std::string digit = ui->countDownText->text();
    ASSERT_EQ(digit.size(), 1u);
    EXPECT_TRUE(digit[0] >= '1' && digit[0] <= '3') << digit;
    Image countDown = Render("count_down");
    const Color yellow = ui->countDownText->color;
    EXPECT_GT(InkedIn(countDown, "countDownText", [&](Color c) { return Near(c, yellow, 0.1f); }),
              800)
        << "the digit " << digit << " is written in the count-down's colour";

    auto* gm = scene().Find<pitchline::GameManager>();
    ASSERT_TRUE(StepUntil([&] { return gm->isGameStarted; }, 5));
    for (int i = 0; i < 90; ++i) {
        Step();
    }
    Image race = Render("race");
    ExpectCarOnScreen(race);
    EXPECT_LE(renderer_->lastDrawCalls(), 20);

    // The road the drawer laid runs under the car: the theme's road colour (or its lighter
    // edge) just below the wheels.
    ASSERT_NE(scene().Find("RoadPiece"), nullptr);
    const ThemePalette theme = ScenePalette(scene());
    auto [x, y] = OnScreen(scene().FindWithTag("Player")->transform().position());
    int roadPixels = 0;
    for (int dy = 0; dy < 60; ++dy) {
        roadPixels +=
            Near(race.At(x, y - dy), theme.roadBody) || Near(race.At(x, y - dy), theme.roadEdge);
    }
    EXPECT_GT(roadPixels, 5) << "road under the car at " << x << ", " << y;
}

TEST_F(DesktopFrameTest, WonScreenOverThePrizeZones) {
    test::TempDir dir;
    const std::string content = test::WriteShortRaceContent(dir);
    Start(test::LoadContent(content));
    Click("startBtn");
    auto* ui = scene().Find<pitchline::UIManager>();
    ASSERT_TRUE(StepUntil([&] { return ui->wonScreen->activeInHierarchy(); }, 60))
        << "the short race is won";
    for (int i = 0; i < 30; ++i) {
        Step();  // the confetti flies
    }
    Image image = Render("won_screen");
    EXPECT_GT(InkedIn(image, "wonScreenTitle", White), 1500) << "the won screen's title";
    int zoneLabels = 0;
    for (const render::UiText& t : frame_.texts) {
        zoneLabels += t.text.size() >= 2 && t.text[0] == 'x';
    }
    EXPECT_GT(zoneLabels, 0) << "the prize zones around the car are marked";
}

}  // namespace
}  // namespace pl::desktop
