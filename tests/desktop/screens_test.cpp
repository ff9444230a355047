// The real game's screens drawn offscreen at phone, tablet and desktop sizes: every label
// readable, every control big enough, nothing overlapping, the picture filling the frame; and
// the race's framing measured on every screen shape. Frames are saved as PNG files beside the
// test, where they can be looked at.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <optional>
#include <sstream>

#include "app/desktop/desktop_session.hpp"
#include "app/desktop/desktop_watch.hpp"
#include "app/render_gles3/fill_cost.hpp"
#include "app/render_gles3/font_atlas.hpp"
#include "app/render_gles3/png_file.hpp"
#include "app/render_gles3/renderer.hpp"
#include "app/session/best_runs.hpp"
#include "app/session/race_player.hpp"
#include "colour_vision.hpp"
#include "driving/AIController.hpp"
#include "driving/Car.hpp"
#include "driving/Nitro.hpp"
#include "driving/PlayerController.hpp"
#include "engine/engine.hpp"
#include "engine/store_backend.hpp"
#include "offscreen_gl.hpp"
#include "platform/render.hpp"
#include "presentation/RaceStatus.hpp"
#include "progress/Score.hpp"
#include "race/GameManager.hpp"
#include "race/RaceRules.hpp"
#include "race/UIManager.hpp"
#include "session_driver.hpp"
#include "short_race.hpp"
#include "test_support.hpp"

namespace pl::desktop {
namespace {

using render::Image;

struct Size {
    int w, h;
};
// The line shown while progress cannot be saved, at its longest.
constexpr const char* kSaveProblem =
    "Progress cannot be saved: the settings file cannot be read (no permission)";

// The surface of the lowest road a drawer lays, where a car would ride on it.
constexpr float kLowestRoadY = pitchline::rules::kDrawerFloor;

// A game's services with theme `theme` (its ground and its sky) saved.
engine::EngineServices ThemeServices(int theme) {
    engine::EngineServices services;
    auto store = std::make_unique<engine::MemoryStore>();
    store->SetInt("MaterialCount", theme);
    store->SetInt("GradientCount", 2 * theme);
    services.store = std::move(store);
    return services;
}

// Phones both ways up, a small tablet, desktop windows, an ultra-wide monitor.
constexpr Size kSizes[] = {{390, 844},  {844, 390},   {480, 854},  {800, 480},
                           {1280, 720}, {1920, 1080}, {2560, 1080}};

class ScreensTest : public testing::Test {
  protected:
    static void SetUpTestSuite() {
        offscreen_ = new render::OffscreenRenderer(2560);
        std::string error;
        font_ = new render::FontAtlas;
        fontOk_ = font_->Load(render::FontAtlas::FindFont(&error), &error);
    }
    static void TearDownTestSuite() {
        delete offscreen_;
        offscreen_ = nullptr;
        delete font_;
        font_ = nullptr;
    }
    void SetUp() override {
        ASSERT_TRUE(offscreen_->ready) << offscreen_->error;
        ASSERT_TRUE(fontOk_);
    }

    void Start(std::unique_ptr<test::TestGame> game) {
        game_ = std::move(game);
        ASSERT_TRUE(game_->engine);
        driver_ = std::make_unique<SessionDriver>(*game_->engine);
        driver_->Step();
    }
    engine::SceneImpl& scene() { return game_->scene(); }
    bool StepUntil(const std::function<bool()>& done, double seconds) {
        return driver_->StepUntil(done, static_cast<int>(seconds * 60));
    }

    layout::TextMetrics Metrics() const {
        return {[](std::string_view t, float size) { return font_->Width(t, size); },
                [](float size) { return font_->CapHeight(size); }};
    }

    static std::string Faults(const layout::LayoutReport& report) {
        std::ostringstream problems;
        for (const std::string& p : report.Problems()) {
            problems << "\n  " << p;
        }
        for (auto [a, b] : report.Overlaps()) {
            problems << "\n  " << a->path << " overlaps " << b->path;
        }
        return problems.str();
    }

    // The screens as a window is dragged from each size to the next: at every step between,
    // nothing overlaps, shrinks below the minimum or leaves the frame.
    void CheckResizing(const std::string& state, const std::string& notice = {}) {
        constexpr int kSteps = 6;
        for (size_t i = 0; i + 1 < std::size(kSizes); ++i) {
            const Size a = kSizes[i], b = kSizes[i + 1];
            for (int step = 1; step < kSteps; ++step) {
                const int w = a.w + (b.w - a.w) * step / kSteps;
                const int h = a.h + (b.h - a.h) * step / kSteps;
                SCOPED_TRACE(state + " resized to " + std::to_string(w) + "x" + std::to_string(h));
                UiLayout ui;
                ui.Build(scene(), w, h, 1.0f, {}, notice);
                const std::string faults = Faults(ui.Report(Metrics()));
                EXPECT_TRUE(faults.empty()) << faults;
            }
        }
    }

    // The screens on phones with a notch and a home bar, upright and on their side: nothing
    // reaches into what the phone keeps for itself.
    void CheckNotched(const std::string& state) {
        const struct {
            int w, h;
            layout::Insets safe;
        } phones[] = {{390, 844, {0, 0, 34, 47}}, {844, 390, {47, 47, 21, 0}}};
        for (const auto& p : phones) {
            SCOPED_TRACE(state + " on a notched " + std::to_string(p.w) + "x" +
                         std::to_string(p.h));
            UiLayout ui;
            ui.Build(scene(), p.w, p.h, 1.0f, p.safe);
            const std::string faults = Faults(ui.Report(Metrics()));
            EXPECT_TRUE(faults.empty()) << faults;
        }
    }

    // Renders frame_ into `image` and saves it as STATE_WxH.png.
    void RenderAndSave(const std::string& state, Size s, Image& image) {
        offscreen_->renderer.Draw(frame_);
        ASSERT_TRUE(offscreen_->renderer.ReadPixels(image.rgba, image.w, image.h));
        render::WritePng(std::string(PITCHLINE_TEST_OUTPUT_DIR) + "/" + state + "_" +
                             std::to_string(s.w) + "x" + std::to_string(s.h) + ".png",
                         image.rgba, image.w, image.h);
    }

    // Draws the scene as it is at every size; checks the layout report and that the picture
    // fills the frame; saves each frame as STATE_WxH.png. With `carInView`, the player's car
    // is inside the frame; with `clearOfWorld` too, no control or label of the screens lies
    // over it, its name, the end platform or the platform's multipliers.
    void CheckEverySize(const std::string& state, bool carInView = false,
                        bool clearOfWorld = false) {
        for (const Size& s : kSizes) {
            SCOPED_TRACE(state + " at " + std::to_string(s.w) + "x" + std::to_string(s.h));
            driver_->session.Draw(s.w, s.h, frame_);
            Image image;
            ASSERT_NO_FATAL_FAILURE(RenderAndSave(state, s, image));
            layout::LayoutReport report = driver_->session.layout().Report(Metrics());
            if (clearOfWorld) {
                const auto& world = driver_->session.view().worldMarks();
                report.entries.insert(report.entries.end(), world.begin(), world.end());
            }
            const std::string faults = Faults(report);
            EXPECT_TRUE(faults.empty()) << faults;
            if (carInView) {
                const Vec3 car = scene().FindWithTag("Player")->transform().position();
                const float halfW = frame_.viewHalfHeight * static_cast<float>(s.w) / s.h;
                EXPECT_LT(std::fabs(car.x - frame_.cameraX), halfW - 1.5f) << "the car across";
                EXPECT_LT(std::fabs(car.y - frame_.cameraY), frame_.viewHalfHeight - 1.0f)
                    << "the car up and down";
            }
            // Few draw calls, and at most three layers over the whole frame.
            EXPECT_LE(offscreen_->renderer.lastDrawCalls(), 20);
            const render::FillCost fill = render::MeasureFill(frame_);
            EXPECT_LE(fill.fullScreenLayers, 3) << fill.screens << " frames of fill";
            ExpectFilled(image);
        }
    }

    // The first race's how-to lies below the surface of the lowest road the player's drawer
    // can lay (and so below both cars and the road ahead), at every size.
    void CheckHowToBelowTheRoad() {
        GameObject* hint = scene().Find("raceHowTo");
        ASSERT_TRUE(hint && hint->activeSelf());
        for (const Size& s : kSizes) {
            SCOPED_TRACE("the how-to at " + std::to_string(s.w) + "x" + std::to_string(s.h));
            driver_->session.Draw(s.w, s.h, frame_);
            const UiElement* band = driver_->session.layout().Find(hint);
            ASSERT_TRUE(band);
            const float pixelsPerUnit = static_cast<float>(s.h) * 0.5f / frame_.viewHalfHeight;
            const float lowestRoad =
                static_cast<float>(s.h) * 0.5f + (kLowestRoadY - frame_.cameraY) * pixelsPerUnit;
            EXPECT_LT(band->y + band->h, lowestRoad);
        }
    }

    // The ground reaches the bottom edge: the bottom row is not sky.
    void ExpectFilled(const Image& image) {
        int sky = 0;
        for (int x = 0; x < image.w; ++x) {
            sky += render::Near(image.At(x, 0), frame_.skyBottom, 12.0f / 255) ? 1 : 0;
        }
        EXPECT_LT(sky, image.w / 10) << "sky at the bottom edge";
    }

    static inline render::OffscreenRenderer* offscreen_ = nullptr;
    static inline render::FontAtlas* font_ = nullptr;
    static inline bool fontOk_ = false;
    std::unique_ptr<test::TestGame> game_;
    std::unique_ptr<SessionDriver> driver_;
    render::DrawList frame_;
};

TEST_F(ScreensTest, StartAndOptionsFitEverySize) {
    Start(test::LoadGame());
    CheckEverySize("start");
    CheckResizing("start");
    CheckNotched("start");
    driver_->session.SetNotice(kSaveProblem);
    CheckEverySize("start_save_problem");
    driver_->session.SetNotice("");
    driver_->Click("optionsBtn");
    CheckEverySize("options");
    CheckResizing("options");
    CheckNotched("options");
    // Progress that cannot be saved: its line takes the top, the screens keep clear of it.
    driver_->session.SetNotice(kSaveProblem);
    CheckEverySize("options_save_problem");
    CheckResizing("options_save_problem", kSaveProblem);
    driver_->session.SetNotice("");
    driver_->Click("resetBtn");
    CheckEverySize("reset");
    driver_->Click("resetNoBtn");
    driver_->Click("closeOptionsBtn");
    driver_->Click("howToBtn");
    CheckEverySize("howto");
    driver_->Click("howToCloseBtn");
}

// A fresh player's first race from the start screen: the count-down, the race and the pause.
TEST_F(ScreensTest, RaceAndPauseFitEverySize) {
    Start(test::LoadGame());
    driver_->Click("startBtn");
    auto* gm = scene().Find<pitchline::GameManager>();
    // A fresh player's first race shows the how-to over it, clear of the count-down and below
    // the lowest road; then the race alone.
    driver_->Steps(70);
    ASSERT_TRUE(gm->isStartTriggered && !gm->isGameStarted);
    CheckEverySize("countdown_howto");
    CheckHowToBelowTheRoad();
    ASSERT_TRUE(StepUntil([&] { return gm->isGameStarted; }, 5));
    driver_->Steps(150);
    CheckEverySize("race_howto");
    CheckHowToBelowTheRoad();
    // Paused with the how-to up: the pause panel alone.
    GameObject* hint = scene().Find("raceHowTo");
    driver_->Click("pauseBtn");
    driver_->Step();
    ASSERT_TRUE(scene().paused());
    EXPECT_FALSE(hint->activeSelf());
    CheckEverySize("pause");
    CheckResizing("pause");
    CheckNotched("pause");
    driver_->Click("resumeBtn");
    driver_->Step();
    EXPECT_FALSE(scene().paused());
    scene().CallOperation("HowTo.CloseHowTo");
    CheckEverySize("race");
    CheckResizing("race");
    CheckNotched("race");
    driver_->session.SetNotice(kSaveProblem);
    CheckEverySize("race_save_problem");
    CheckResizing("race_save_problem", kSaveProblem);
    driver_->session.SetNotice("");
}

TEST_F(ScreensTest, WonAndLostRacesFitEverySize) {
    test::TempDir dir;
    const std::string content = test::WriteShortRaceContent(dir);
    Start(test::LoadContent(content));
    auto* ui = scene().Find<pitchline::UIManager>();
    driver_->Click("startBtn");
    auto* race = scene().Find<pitchline::GameManager>();
    ASSERT_TRUE(StepUntil([&] { return race->isGameFinished; }, 60));
    // From the finish until it rests, the car slides onto the platform inside the view on
    // every shape, clear of the top and bottom edges; once the view has come round to it (a
    // second and a bit), a car's length and more from either side.
    const double finished = scene().time();
    while (!ui->claimBtn->activeInHierarchy()) {
        ASSERT_TRUE(race->isGameFinished);
        const float length = 2.4f;
        const float room = scene().time() - finished > 1.3 ? 1.5f * length : length;
        for (const Size& s : kSizes) {
            SCOPED_TRACE("sliding, at " + std::to_string(s.w) + "x" + std::to_string(s.h));
            driver_->session.Draw(s.w, s.h, frame_);
            const Vec3 car = scene().FindWithTag("Player")->transform().position();
            const float halfW = frame_.viewHalfHeight * static_cast<float>(s.w) / s.h;
            ASSERT_LT(std::fabs(car.x - frame_.cameraX), halfW - room);
            ASSERT_LT(std::fabs(car.y - frame_.cameraY), frame_.viewHalfHeight - 1.5f);
        }
        driver_->Steps(6);
        ASSERT_LT(scene().time(), 60.0) << "the car never came to rest";
    }
    // At rest, the claim control and the multiplier lie clear of the car, its name, the
    // platform and its multipliers; the multiplier of the zone it rests in is by the car.
    CheckEverySize("platform", true, true);
    const int zone = scene().Find<pitchline::Score>()->prizeMultiplier;
    ASSERT_GE(zone, 1);
    for (const Size& s : kSizes) {
        SCOPED_TRACE("at rest, at " + std::to_string(s.w) + "x" + std::to_string(s.h));
        driver_->session.Draw(s.w, s.h, frame_);
        const layout::LayoutEntry* car = nullptr;
        for (const layout::LayoutEntry& e : driver_->session.view().worldMarks()) {
            car = e.path == "world/car" ? &e : car;
        }
        ASSERT_TRUE(car);
        float nearest = 1e9f;
        for (const layout::LayoutEntry& e : driver_->session.view().worldMarks()) {
            if (e.path == "world/x" + std::to_string(zone) && e.x >= 0 &&
                e.x + e.w <= static_cast<float>(s.w)) {
                nearest = std::min(nearest, std::fabs(e.x + e.w / 2 - (car->x + car->w / 2)));
            }
        }
        EXPECT_LT(nearest, 3 * car->w) << "the zone's multiplier, from the car";
    }
    ASSERT_TRUE(StepUntil([&] { return ui->wonScreen->activeInHierarchy(); }, 5));
    driver_->Steps(60);
    CheckEverySize("won", true);
    CheckResizing("won");
    CheckNotched("won");
    CheckResizing("won_save_problem", kSaveProblem);
    // Claimed (on the panel or before it, the panel is the same): the total as banked.
    driver_->Click("claimBtn");
    driver_->Steps(60);
    ASSERT_FALSE(ui->claimBtn->activeSelf());
    CheckEverySize("won_claimed", true);
    CheckNotched("won_claimed");

    // A fast opponent wins the next race.
    driver_->Click("wonReplayBtn");
    driver_->Step();
    auto* gm = scene().Find<pitchline::GameManager>();
    ui = scene().Find<pitchline::UIManager>();
    driver_->Click("startBtn");
    ASSERT_TRUE(StepUntil([&] { return gm->isOpponentCreated; }, 5));
    scene().Find<pitchline::AIController>()->movementSpeed = 60;
    ASSERT_TRUE(StepUntil([&] { return ui->failScreen->activeInHierarchy(); }, 60));
    driver_->Steps(30);
    CheckEverySize("fail");
    CheckNotched("fail");
}

// The watch screen over a race and over its result at every size: its controls big enough,
// readable, apart and clear of the watched game's screens, which keep to the room left them;
// a click on a control does what it says.
TEST_F(ScreensTest, TheWatchScreenFitsEverySize) {
    test::TempDir dir;
    const std::string content = test::WriteShortRaceContent(dir);
    const std::string run = test::BestRunOfLevelOne(content, dir);
    std::string error;
    auto player = app::RacePlayer::Open(run, "race.json", content, &error);
    ASSERT_TRUE(player) << error;
    DesktopWatch watch(*player);
    InputFrame input;
    input.focused = true;
    auto step = [&](int frames, PointerFrame pointer = {}) {
        for (int i = 0; i < frames; ++i) {
            input.pointer = pointer;
            input.now += 1.0 / 60;
            watch.Frame(input);
        }
    };
    auto check = [&](const std::string& state) {
        for (const Size& s : kSizes) {
            SCOPED_TRACE(state + " at " + std::to_string(s.w) + "x" + std::to_string(s.h));
            watch.Draw(s.w, s.h, frame_);
            Image image;
            ASSERT_NO_FATAL_FAILURE(RenderAndSave(state, s, image));
            const layout::LayoutReport screens = watch.screens().Report(Metrics());
            const std::string faults = Faults(screens);
            EXPECT_TRUE(faults.empty()) << faults;
            const auto controls = layout::WatchEntries(watch.controls(), Metrics());
            for (size_t i = 0; i < controls.size(); ++i) {
                const layout::LayoutEntry& c = controls[i];
                if (c.kind == layout::LayoutEntry::Kind::Label) {
                    EXPECT_GE(c.fontPoints, layout::kMinFontPoints) << c.path;
                    EXPECT_LE(c.w, controls[i - 1].w - 8) << c.path << " fits its control";
                    continue;
                }
                EXPECT_GE(std::min(c.w, c.h), 48.0f) << c.path;
                EXPECT_TRUE(c.x >= 0 && c.y >= 0 && c.x + c.w <= s.w && c.y + c.h <= s.h) << c.path;
                auto apart = [&](const layout::LayoutEntry& o) {
                    return c.x + c.w <= o.x || o.x + o.w <= c.x || c.y + c.h <= o.y ||
                           o.y + o.h <= c.y;
                };
                for (size_t j = i + 2; j < controls.size(); j += 2)
                    EXPECT_TRUE(apart(controls[j])) << c.path << " and " << controls[j].path;
                for (const layout::LayoutEntry& e : screens.entries) {
                    if (e.layer > 0 && e.kind != layout::LayoutEntry::Kind::Panel) {
                        EXPECT_TRUE(apart(e)) << c.path << " over " << e.path;
                    }
                }
            }
        }
    };
    step(4 * 60);
    ASSERT_TRUE(player->game().scene().Find<pitchline::GameManager>()->isGameStarted);
    check("watch_race");

    // A click on a control: pressed and let go over it.
    auto click = [&](layout::WatchAction action) {
        step(1);  // laid out for the window's size
        const layout::WatchButton* b = nullptr;
        for (const layout::WatchButton& c : watch.controls().buttons)
            b = c.action == action ? &c : b;
        ASSERT_TRUE(b);
        PointerFrame p;
        p.x = b->x + b->w / 2;
        p.y = b->y + b->h / 2;
        p.pressed = p.held = true;
        step(1, p);
        p.pressed = p.held = false;
        p.released = true;
        step(1, p);
    };
    input.framebufferWidth = 390;
    input.framebufferHeight = 844;
    click(layout::WatchAction::Pause);
    EXPECT_TRUE(player->paused());
    click(layout::WatchAction::DoubleSpeed);
    EXPECT_EQ(player->speed(), 2.0);
    check("watch_paused");
    click(layout::WatchAction::Pause);
    EXPECT_FALSE(player->paused());
    auto* gm = player->game().scene().Find<pitchline::GameManager>();
    for (int i = 0; i < 60 * 60 && !(player->ended() && gm->isGameFinished); ++i)
        step(1);
    step(5 * 60);
    check("watch_result");
    EXPECT_EQ(player->StatusLine().rfind("Level 1: won in", 0), 0u) << player->StatusLine();
    // Enter races it.
    InputFrame keys = input;
    keys.enter = {true, true};
    keys.now += 1.0 / 60;
    EXPECT_TRUE(watch.Frame(keys));
}

// The finish in each theme: the car through the arch, at rest on its lit zone with the
// multiplier and CLAIM, and the won panel, at every size and clear of the car and the platform.
TEST_F(ScreensTest, TheFinishInEveryTheme) {
    test::TempDir dir;
    const std::string content = test::WriteShortRaceContent(dir);
    for (int theme = 0; theme < 3; ++theme) {
        SCOPED_TRACE("theme " + std::to_string(theme));
        Start(test::LoadContent(content, ThemeServices(theme)));
        auto* ui = scene().Find<pitchline::UIManager>();
        auto* gm = scene().Find<pitchline::GameManager>();
        driver_->Click("startBtn");
        ASSERT_TRUE(StepUntil([&] { return gm->isGameFinished; }, 60));
        driver_->Steps(4);
        const std::string name = "finish_theme" + std::to_string(theme);
        CheckEverySize(name, true);
        ASSERT_TRUE(StepUntil([&] { return ui->claimBtn->activeInHierarchy(); }, 30));
        driver_->Steps(20);
        CheckEverySize(name + "_platform", true, true);
        ASSERT_TRUE(StepUntil([&] { return ui->wonScreen->activeInHierarchy(); }, 5));
        driver_->Steps(20);  // the diamonds on their way, the sum counting up
        CheckEverySize(name + "_counting", true);
        driver_->Steps(40);
        CheckEverySize(name + "_won", true);
    }
}

// From the camera's view and the drivers' speeds: the car is drawn at least 56 points long on
// every screen shape from a tall phone to an ultra-wide monitor, and an eighth of the width on
// a landscape one; the road in view ahead of it lasts 1.5 s at the base speed (1 s upright),
// and an obstacle beyond is announced at the edge 1.5 s ahead at the base speed and 1 s
// under a boost.
TEST_F(ScreensTest, CarSizeAndObstacleWarningOnEveryShape) {
    Start(test::LoadGame());
    struct Shape {
        const char* name;
        int w, h;
    };
    const Shape shapes[] = {{"9:19.5", 390, 844}, {"9:16", 450, 800},   {"3:4", 600, 800},
                            {"1:1", 700, 700},    {"4:3", 800, 600},    {"16:9", 1280, 720},
                            {"19.5:9", 844, 390}, {"21:9", 2560, 1080}, {"16:10", 1920, 1200}};
    for (const Shape& s : shapes) {
        SCOPED_TRACE(s.name);
        UiLayout ui;
        ui.Build(scene(), s.w, s.h);
        const layout::Framing f = RaceFraming(scene(), ui);
        GameObject* chassis = scene().FindWithTag("Player")->FindChild("Chassis");
        const float carPoints = f.CarPoints(std::fabs(chassis->transform().lossyScale().z));
        const bool upright = s.h > s.w;
        EXPECT_GE(carPoints, upright ? layout::kMinCarPoints : 0.12f * static_cast<float>(s.w));
        // The speeds of this level: the player's driver, and one boost on top.
        const float base = scene().Find<pitchline::PlayerController>()->movementSpeed;
        float boost = 0;
        for (GameObject* o : scene().FindAllWithTag("Nitro")) {
            boost = std::max(boost, o->GetComponent<pitchline::Nitro>()->nitroSpeed);
        }
        ASSERT_GT(boost, 0);
        const float boosted = base + boost;
        EXPECT_GE(f.WarnSeconds(base), upright ? 1.0f : 1.5f);
        if (f.edgeMarkers) {
            EXPECT_LT(f.aheadUnits, layout::MarkerRange());
            EXPECT_GE(layout::MarkerRange() / base, 1.5f);
            EXPECT_GE(layout::MarkerRange() / boosted, 1.0f);
        } else {
            EXPECT_GE(f.WarnSeconds(boosted), 1.0f);
        }
        // The view the camera gives matches the framing, and draws the car at its size.
        const ViewCamera cam = SceneCamera(scene(), ui, s.w, s.h);
        EXPECT_NEAR(static_cast<float>(s.h) * 0.5f / cam.halfHeight, f.pointsPerUnit, 1e-3f);
        EXPECT_FLOAT_EQ(cam.carScale, f.carDrawScale);
    }
}

// An opponent out of view is shown by a chip at the edge where it is, with its name and how
// far ahead (+) or behind (-) it is; while it is in view, no chip.
TEST_F(ScreensTest, AnOpponentOutOfViewIsShownAtItsEdge) {
    Start(test::LoadGame());
    driver_->Click("startBtn");
    auto* gm = scene().Find<pitchline::GameManager>();
    ASSERT_TRUE(StepUntil([&] { return gm->isOpponentCreated && gm->isGameStarted; }, 5));
    GameObject* player = scene().FindWithTag("Player");
    GameObject* opponent = nullptr;
    for (GameObject* o : scene().AllObjects()) {
        if (o->GetComponent<pitchline::Car>() && !o->CompareTag("Player")) {
            opponent = o;
        }
    }
    ASSERT_NE(opponent, nullptr);
    // Its nickname, on the text under its canvas.
    std::string name;
    std::function<void(const GameObject&)> find = [&](const GameObject& o) {
        if (const auto* text = o.GetComponent<Text>(); text && name.empty()) {
            name = text->text();
        }
        for (size_t i = 0; i < o.childCount(); ++i) {
            find(*o.GetChild(i));
        }
    };
    find(*opponent->FindChild("PlayerCanvas"));
    ASSERT_FALSE(name.empty());
    auto chip = [&](int w, int h) -> const render::UiText* {
        driver_->session.Draw(w, h, frame_);
        for (const render::UiText& t : frame_.texts) {
            if (t.text.rfind(name + "  ", 0) == 0) {
                return &t;
            }
        }
        return nullptr;
    };
    auto gap = [&] {
        return opponent->transform().position().x - player->transform().position().x;
    };
    driver_->Steps(30);
    ASSERT_LT(std::fabs(gap()), 10.0f);
    EXPECT_EQ(chip(1280, 720), nullptr) << "the opponent is in view";
    const struct {
        float speed, beyond;
        bool ahead;
    } cases[] = {{80, 60, true}, {2, -40, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ahead ? "ahead" : "behind");
        scene().Find<pitchline::AIController>()->movementSpeed = c.speed;
        ASSERT_TRUE(StepUntil([&] { return c.ahead ? gap() > c.beyond : gap() < c.beyond; }, 20));
        for (const Size& s : {Size{1280, 720}, Size{390, 844}}) {
            const render::UiText* t = chip(s.w, s.h);
            ASSERT_NE(t, nullptr) << s.w << "x" << s.h;
            EXPECT_EQ(t->x > s.w * 0.5f, c.ahead) << t->text;
            EXPECT_NE(t->text.find(c.ahead ? "  +" : "  -"), std::string::npos) << t->text;
            EXPECT_TRUE(t->y > 0 && t->y < s.h) << t->text;
            offscreen_->renderer.Draw(frame_);
            Image image;
            ASSERT_TRUE(offscreen_->renderer.ReadPixels(image.rgba, image.w, image.h));
            render::WritePng(std::string(PITCHLINE_TEST_OUTPUT_DIR) + "/opponent_" +
                                 (c.ahead ? "ahead_" : "behind_") + std::to_string(s.w) + "x" +
                                 std::to_string(s.h) + ".png",
                             image.rgba, image.w, image.h);
        }
    }
}

// Relative luminance and contrast ratio, as the readability guidelines define them.
float Luminance(Color c) {
    auto lin = [](float v) {
        return v <= 0.04045f ? v / 12.92f : std::pow((v + 0.055f) / 1.055f, 2.4f);
    };
    return 0.2126f * lin(c.r) + 0.7152f * lin(c.g) + 0.0722f * lin(c.b);
}
float Contrast(Color a, Color b) {
    const float la = Luminance(a), lb = Luminance(b);
    return (std::max(la, lb) + 0.05f) / (std::min(la, lb) + 0.05f);
}
float Distance(Color a, Color b) {
    return std::fabs(a.r - b.r) + std::fabs(a.g - b.g) + std::fabs(a.b - b.b);
}

// The three themes, one case each (the theme loops below run over the case's one theme).
class ScreensThemeTest : public ScreensTest, public testing::WithParamInterface<int> {};
INSTANTIATE_TEST_SUITE_P(Themes, ScreensThemeTest, testing::Range(0, 3));

// Each of the three themes reads: against every part of its backdrop, the obstacles, the
// pickups, the player's car and its road stand out by their fill or their edge; trees stand
// out from the hills; far hills lie nearer the sky's colour than near ones. Each theme's race
// is drawn at every size too, where it can be looked at.
TEST_P(ScreensThemeTest, EveryThemeReads) {
    for (const int theme : {GetParam()}) {
        SCOPED_TRACE("theme " + std::to_string(theme));
        Start(test::LoadGame({}, ThemeServices(theme)));
        const ThemePalette p = ScenePalette(scene());
        auto material = [&](const char* name) {
            for (GameObject* o : scene().AllObjects()) {
                if (auto* mr = o->GetComponent<MeshRenderer>();
                    mr && mr->material && mr->material->name == name) {
                    return mr->material->color;
                }
            }
            ADD_FAILURE() << "no " << name;
            return Color{};
        };
        const struct {
            const char* what;
            Color backdrop;
        } backdrops[] = {{"sky top", p.skyTop},     {"horizon", p.skyBottom},
                         {"far hills", p.farHills}, {"near hills", p.nearHills},
                         {"ground", p.ground},      {"trees", p.foliage}};
        const struct {
            const char* what;
            std::vector<Color> looks;  // fill and edges
        } things[] = {
            {"obstacle", {material("Obstacle"), kDangerEdge, kDangerRim}},
            {"pickup", {material("NitroCan"), kPickupEdge}},
            {"player's car", {material("PlayerPaint"), kPlayerEdge, kPlayerRim}},
            {"road", {p.roadBody, p.roadEdge}},
        };
        for (const auto& thing : things) {
            for (const auto& b : backdrops) {
                float best = 0;
                for (Color c : thing.looks) {
                    best = std::max(best, Contrast(c, b.backdrop));
                }
                EXPECT_GE(best, 3.0f) << thing.what << " against the " << b.what;
            }
        }
        EXPECT_GE(Contrast(p.roadEdge, p.roadBody), 3.0f) << "the road's edge";
        EXPECT_GE(Contrast(p.foliage, p.nearHills), 1.5f) << "trees against near hills";
        EXPECT_GE(Contrast(p.foliage, p.farHills), 1.5f) << "trees against far hills";
        EXPECT_LT(Distance(p.farHills, p.skyBottom), Distance(p.nearHills, p.skyBottom))
            << "far hills take on the sky's colour";

        driver_->Click("startBtn");
        auto* gm = scene().Find<pitchline::GameManager>();
        ASSERT_TRUE(StepUntil([&] { return gm->isGameStarted; }, 5));
        scene().CallOperation("HowTo.CloseHowTo");
        driver_->Steps(240);
        CheckEverySize("theme" + std::to_string(theme));
        // Nearing the first obstacle, its girder or plinth and the drawer's bounds in view.
        GameObject* player = scene().FindWithTag("Player");
        float obstacle = 1e9f;
        for (GameObject* o : scene().FindAllWithTag("Obstacle")) {
            if (o->transform().position().z < 2.5f) {
                obstacle = std::min(obstacle, o->transform().position().x);
            }
        }
        ASSERT_LT(obstacle, 1e9f);
        ASSERT_TRUE(
            StepUntil([&] { return player->transform().position().x > obstacle - 18.0f; }, 30));
        CheckEverySize("theme" + std::to_string(theme) + "_obstacle");
    }
}

// Every control stands out from whatever lies behind it, measured in the frames drawn: the
// colours of its face and its edge, as drawn across its top, against the pixels all round it
// just outside, 3:1 at least for each of them, on the start, options, race and pause screens
// of each theme at every size.
TEST_P(ScreensThemeTest, EveryControlStandsOutInEveryTheme) {
    for (const int theme : {GetParam()}) {
        Start(test::LoadGame({}, ThemeServices(theme)));
        auto check = [&](const std::string& state) {
            for (const Size& s : kSizes) {
                SCOPED_TRACE("theme " + std::to_string(theme) + ", " + state + " at " +
                             std::to_string(s.w) + "x" + std::to_string(s.h));
                driver_->session.Draw(s.w, s.h, frame_);
                offscreen_->renderer.Draw(frame_);
                Image image;
                ASSERT_TRUE(offscreen_->renderer.ReadPixels(image.rgba, image.w, image.h));
                const UiLayout& ui = driver_->session.layout();
                const float edge = 2 * kControlRimPoints * ui.scale();
                const float out = edge + kControlLipPoints * ui.scale() + 2;
                // A control that a tap cannot reach (under a panel, or under the dimmed
                // backdrop of a panel outside the race) is out of play.
                auto covered = [&](const UiElement& e) {
                    return ui.ButtonAt(e.x + e.w / 2, e.y + e.h / 2) != &e;
                };
                for (const UiElement& e : ui.elements()) {
                    if (!e.button || !e.rect || e.rect->color.a <= 0 || covered(e)) {
                        continue;
                    }
                    // The control's look: down its top edge from just inside its face to the
                    // outside of its edge, off centre, clear of its label.
                    std::vector<Color> look;
                    const int lx = static_cast<int>(e.x + std::min(e.w, e.h) * 0.3f);
                    const int top = static_cast<int>(e.y + e.h);
                    for (int y = top - 3; y <= top + static_cast<int>(edge) + 1; ++y) {
                        look.push_back(image.At(lx, std::clamp(y, 0, image.h - 1)));
                    }
                    float worst = 1e9f;
                    constexpr int kSide = 16;
                    const float x0 = e.x - out, x1 = e.x + e.w + out;
                    const float y0 = e.y - out, y1 = e.y + e.h + out;
                    for (int i = 0; i < 4 * kSide; ++i) {
                        const float t = static_cast<float>(i % kSide) / kSide;
                        const float x = i / kSide == 0   ? x0 + (x1 - x0) * t
                                        : i / kSide == 1 ? x1
                                        : i / kSide == 2 ? x1 - (x1 - x0) * t
                                                         : x0;
                        const float y = i / kSide == 0   ? y0
                                        : i / kSide == 1 ? y0 + (y1 - y0) * t
                                        : i / kSide == 2 ? y1
                                                         : y1 - (y1 - y0) * t;
                        const int px = static_cast<int>(x), py = static_cast<int>(y);
                        if (px < 0 || py < 0 || px >= image.w || py >= image.h) {
                            continue;
                        }
                        float best = 0;
                        for (Color c : look) {
                            best = std::max(best, Contrast(c, image.At(px, py)));
                        }
                        worst = std::min(worst, best);
                    }
                    EXPECT_GE(worst, 3.0f) << e.object->name();
                }
            }
        };
        check("start");
        driver_->Click("optionsBtn");
        check("options");
        driver_->Click("closeOptionsBtn");
        driver_->Click("startBtn");
        auto* gm = scene().Find<pitchline::GameManager>();
        ASSERT_TRUE(StepUntil([&] { return gm->isGameStarted; }, 5));
        driver_->Steps(240);
        check("race");
        driver_->Click("pauseBtn");
        driver_->Step();
        check("pause");
    }
}

// What a kind of object looks like in a frame, found by drawing the frame again without it:
// the pixels that change are its own (its glow and shadow too), those that change a lot are its
// body, and the pixels just outside what changes are what it is seen against.
struct KindInFrame {
    std::vector<test::Rgb8> looks;  // its body's most common colours, commonest first
    test::Rgb8 paint;               // its body's most telling colour (common, not grey)
    test::Rgb8 surround;            // the commonest colour just outside it
};

test::Rgb8 Pixel(const render::Image& im, int x, int y) {
    const uint8_t* p = &im.rgba[(static_cast<size_t>(y) * static_cast<size_t>(im.w) + x) * 4];
    return {p[0], p[1], p[2]};
}

// The commonest colours (in buckets of 2^`bits` levels a channel) of the pixels `take` picks,
// each as the mean of its bucket, at most `count` of them; with `shares`, the share of the
// pixels each one holds.
template <class Take>
std::vector<test::Rgb8> Commonest(const render::Image& im, Take take, size_t count, int bits = 3,
                                  std::vector<double>* shares = nullptr) {
    const int levels = 256 >> bits;
    std::vector<std::array<uint32_t, 4>> buckets(static_cast<size_t>(levels * levels * levels));
    for (int y = 0; y < im.h; ++y) {
        for (int x = 0; x < im.w; ++x) {
            if (!take(x, y)) {
                continue;
            }
            const test::Rgb8 c = Pixel(im, x, y);
            auto& b = buckets[static_cast<size_t>(
                ((c.r >> bits) * levels + (c.g >> bits)) * levels + (c.b >> bits))];
            b[0] += c.r;
            b[1] += c.g;
            b[2] += c.b;
            ++b[3];
        }
    }
    std::vector<size_t> order;
    for (size_t i = 0; i < buckets.size(); ++i) {
        if (buckets[i][3] > 0) {
            order.push_back(i);
        }
    }
    std::sort(order.begin(), order.end(),
              [&](size_t a, size_t b) { return buckets[a][3] > buckets[b][3]; });
    std::vector<test::Rgb8> out;
    uint32_t all = 0;
    for (size_t i : order) {
        all += buckets[i][3];
    }
    for (size_t i = 0; i < order.size() && i < count; ++i) {
        const auto& b = buckets[order[i]];
        if (shares) {
            shares->push_back(static_cast<double>(b[3]) / all);
        }
        out.push_back({static_cast<uint8_t>(b[0] / b[3]), static_cast<uint8_t>(b[1] / b[3]),
                       static_cast<uint8_t>(b[2] / b[3])});
    }
    return out;
}

// Compares the frame with every object of the kind drawn and with none of it drawn; empty when
// too little of the kind is in view.
std::optional<KindInFrame> FindKind(const render::Image& with, const render::Image& without) {
    constexpr int kChanged = 10, kBody = 64, kAround = 3, kLeast = 40;
    const int w = with.w, h = with.h;
    auto at = [&](int x, int y) { return static_cast<size_t>(y) * static_cast<size_t>(w) + x; };
    std::vector<uint8_t> change(static_cast<size_t>(w) * static_cast<size_t>(h));
    int body = 0;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const test::Rgb8 a = Pixel(with, x, y), b = Pixel(without, x, y);
            const int d = std::max({std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b)});
            const uint8_t level = d >= kBody ? 2 : d >= kChanged ? 1 : 0;
            change[at(x, y)] = level;
            body += level == 2 ? 1 : 0;
        }
    }
    if (body < kLeast) {
        return std::nullopt;
    }
    // Within kAround pixels of a change, across then down.
    std::vector<uint8_t> across(change.size()), near(change.size());
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            for (int d = -kAround; d <= kAround && !across[at(x, y)]; ++d) {
                across[at(x, y)] = x + d >= 0 && x + d < w && change[at(x + d, y)] > 0;
            }
        }
    }
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            for (int d = -kAround; d <= kAround && !near[at(x, y)]; ++d) {
                near[at(x, y)] = y + d >= 0 && y + d < h && across[at(x, y + d)] > 0;
            }
        }
    }
    KindInFrame k;
    auto inBody = [&](int x, int y) { return change[at(x, y)] == 2; };
    k.looks = Commonest(with, inBody, 3);
    // Its paint: of its commonest colours (in coarser buckets, so that a shaded body counts as
    // one colour), the one whose share of the body times its chroma squared is the largest.
    std::vector<double> shares;
    const std::vector<test::Rgb8> colours = Commonest(with, inBody, 8, 4, &shares);
    double most = -1;
    for (size_t i = 0; i < colours.size(); ++i) {
        const test::Lab lab = test::ToLab(test::Seen(colours[i], test::Vision::Typical));
        if (const double weight = shares[i] * (lab.a * lab.a + lab.b * lab.b); weight > most) {
            most = weight;
            k.paint = colours[i];
        }
    }
    k.surround = Commonest(
                     with, [&](int x, int y) { return near[at(x, y)] && !change[at(x, y)]; }, 1)
                     .at(0);
    return k;
}

// Obstacles, pickups, the player's car and the opponent's stay apart for players with
// protanopia, deuteranopia and tritanopia (simulated) as for everyone else, in race frames of
// every theme at every size: one of each kind's main colours (its fill, its outline) differs
// from what lies just round it by at least kFromSurroundings in CIEDE2000, and the paints of
// any two kinds (the colour each is painted in, not its greys) by at least kBetweenKinds.
TEST_F(ScreensTest, KindsStayApartInEveryColourVision) {
    constexpr double kFromSurroundings = 12.0;
    constexpr double kBetweenKinds = 10.0;
    const char* kKinds[] = {"obstacle", "pickup", "player's car", "opponent's car"};
    for (int theme = 0; theme < 3; ++theme) {
        Start(test::LoadGame({}, ThemeServices(theme)));
        driver_->Click("startBtn");
        auto* gm = scene().Find<pitchline::GameManager>();
        ASSERT_TRUE(StepUntil([&] { return gm->isGameStarted; }, 5));
        scene().CallOperation("HowTo.CloseHowTo");

        // What each kind is drawn with: every object of it, or a car's body parts.
        auto partsOf = [&](int kind) {
            std::vector<GameObject*> parts;
            auto carBody = [&](GameObject* car) {
                for (size_t i = 0; car && i < car->childCount(); ++i) {
                    GameObject* c = car->GetChild(i);
                    const std::string& n = c->name();
                    if (n == "Chassis" || n == "Cabin" || n == "RollBar" ||
                        n.rfind("Wheel", 0) == 0) {
                        parts.push_back(c);
                    }
                }
            };
            switch (kind) {
                case 0:
                    parts = scene().FindAllWithTag("Obstacle");
                    break;
                case 1:
                    parts = scene().FindAllWithTag("Nitro");
                    for (GameObject* o : scene().FindAllWithTag("Oppo_Nitro")) {
                        parts.push_back(o);
                    }
                    break;
                case 2:
                    carBody(scene().FindWithTag("Player"));
                    break;
                default:
                    carBody(scene().FindWithTag("Opponent"));
                    break;
            }
            std::erase_if(parts, [](GameObject* o) { return !o->activeSelf(); });
            return parts;
        };
        // The kinds' main colours at each size, from every moment they were seen at.
        std::map<std::pair<int, int>, std::vector<KindInFrame>> seen;
        auto snapshot = [&](const std::string& moment) {
            for (size_t si = 0; si < std::size(kSizes); ++si) {
                const Size s = kSizes[si];
                SCOPED_TRACE("theme " + std::to_string(theme) + ", " + moment + " at " +
                             std::to_string(s.w) + "x" + std::to_string(s.h));
                auto draw = [&](Image& image) {
                    driver_->session.Draw(s.w, s.h, frame_);
                    offscreen_->renderer.Draw(frame_);
                    image.rgba.clear();
                    ASSERT_TRUE(offscreen_->renderer.ReadPixels(image.rgba, image.w, image.h));
                };
                Image with;
                draw(with);
                for (int kind = 0; kind < 4; ++kind) {
                    const std::vector<GameObject*> parts = partsOf(kind);
                    for (GameObject* o : parts) {
                        o->SetActive(false);
                    }
                    Image without;
                    draw(without);
                    for (GameObject* o : parts) {
                        o->SetActive(true);
                    }
                    const std::optional<KindInFrame> k = FindKind(with, without);
                    if (!k) {
                        continue;
                    }
                    seen[{kind, static_cast<int>(si)}].push_back(*k);
                    printf(
                        "DBG theme %d size %zu kind %d paint %02x%02x%02x looks %02x%02x%02x "
                        "surround %02x%02x%02x\n",
                        theme, si, kind, k->paint.r, k->paint.g, k->paint.b, k->looks[0].r,
                        k->looks[0].g, k->looks[0].b, k->surround.r, k->surround.g, k->surround.b);
                    for (test::Vision v : test::kVisions) {
                        double best = 0;
                        for (test::Rgb8 look : k->looks) {
                            best = std::max(best, test::Apart(look, k->surround, v));
                        }
                        EXPECT_GE(best, kFromSurroundings)
                            << "the " << kKinds[kind] << " against what is round it, with "
                            << test::VisionName(v);
                    }
                }
            }
        };
        GameObject* player = scene().FindWithTag("Player");
        auto firstAhead = [&](const char* tag) {
            float x = 1e9f;
            for (GameObject* o : scene().FindAllWithTag(tag)) {
                const Vec3 p = o->transform().position();
                if (p.z < 2.5f && p.x > player->transform().position().x) {
                    x = std::min(x, p.x);
                }
            }
            return x;
        };
        const float pickup = firstAhead("Nitro");
        const float obstacle = firstAhead("Obstacle");
        ASSERT_LT(pickup, 1e9f);
        ASSERT_LT(obstacle, 1e9f);
        // Nearing the first pickup and the first obstacle, whichever comes first.
        const struct {
            const char* what;
            float x;
        } moments[] = {{"nearing the first pickup or obstacle", std::min(pickup, obstacle)},
                       {"nearing the other", std::max(pickup, obstacle)}};
        for (const auto& m : moments) {
            const float x = m.x;
            ASSERT_TRUE(
                StepUntil([&] { return player->transform().position().x > x - 16.0f; }, 40));
            snapshot(m.what);
        }
        for (size_t si = 0; si < std::size(kSizes); ++si) {
            SCOPED_TRACE("theme " + std::to_string(theme) + " at " + std::to_string(kSizes[si].w) +
                         "x" + std::to_string(kSizes[si].h));
            for (int kind = 0; kind < 4; ++kind) {
                EXPECT_TRUE(seen.count({kind, static_cast<int>(si)}))
                    << "no " << kKinds[kind] << " in view at either moment";
            }
            for (int a = 0; a < 4; ++a) {
                for (int b = a + 1; b < 4; ++b) {
                    for (const KindInFrame& ka : seen[{a, static_cast<int>(si)}]) {
                        for (const KindInFrame& kb : seen[{b, static_cast<int>(si)}]) {
                            for (test::Vision v : test::kVisions) {
                                EXPECT_GE(test::Apart(ka.paint, kb.paint, v), kBetweenKinds)
                                    << "the " << kKinds[a] << " (" << test::Hex(ka.paint)
                                    << ") and the " << kKinds[b] << " (" << test::Hex(kb.paint)
                                    << "), with " << test::VisionName(v);
                            }
                        }
                    }
                }
            }
        }
    }
}

// The race under way with the how-to gone, on a store that holds `reduced` motion or not.
std::unique_ptr<test::TestGame> RacingGame(bool reduced) {
    engine::EngineServices services;
    auto store = std::make_unique<engine::MemoryStore>();
    store->SetInt("ReducedMotionStatusCount", reduced ? 1 : 0);
    services.store = std::move(store);
    return test::LoadGame({}, std::move(services));
}

// A hit shakes the view and a boost widens it, unless the player asked for reduced motion:
// then the view holds still about the car, and the hit throws fewer particles.
TEST_F(ScreensTest, ReducedMotionHoldsTheViewStillAndCalmsTheParticles) {
    struct Seen {
        float shake = 0, widen = 0;
        size_t shapes = 0;
    };
    auto watch = [&](bool reduced) {
        Seen seen;
        Start(RacingGame(reduced));
        driver_->Click("startBtn");
        auto* gm = scene().Find<pitchline::GameManager>();
        EXPECT_TRUE(StepUntil([&] { return gm->isGameStarted; }, 5));
        scene().CallOperation("HowTo.CloseHowTo");
        driver_->Steps(90);
        GameObject* car = scene().FindWithTag("Player");
        auto offset = [&] {
            driver_->session.Draw(1280, 720, frame_);
            return frame_.cameraX - car->transform().position().x;
        };
        const float still = offset();
        const float height = frame_.viewHalfHeight;
        gm->ShowObstacleEffect(car->transform().position());
        for (int frame = 0; frame < 8; ++frame) {
            driver_->Step();
            seen.shake = std::max(seen.shake, std::fabs(offset() - still));
            seen.shapes = frame == 3 ? frame_.world.size() : seen.shapes;
        }
        car->FindChild("SpeedUpEffect")->SetActive(true);
        for (int frame = 0; frame < 40; ++frame) {
            driver_->Step();
            offset();
        }
        seen.widen = frame_.viewHalfHeight / height - 1;
        return seen;
    };
    const Seen full = watch(false);
    const Seen calm = watch(true);
    EXPECT_GT(full.shake, 0.05f);
    EXPECT_GT(full.widen, 0.03f);
    EXPECT_LT(calm.shake, 1e-3f);
    EXPECT_LT(std::fabs(calm.widen), 1e-4f);
    EXPECT_LT(calm.shapes, full.shapes);
}

// A car stranded off its road is set back on it and blinks: while its body is hidden, a ghost
// of it holds its place (a pale outline where it reappears); once the blink is over, only the
// car itself.
TEST_F(ScreensTest, ACarSetBackOnItsRoadIsSeenWhereItReappears) {
    Start(test::LoadGame());
    driver_->Click("startBtn");
    auto* gm = scene().Find<pitchline::GameManager>();
    ASSERT_TRUE(StepUntil([&] { return gm->isGameStarted; }, 5));
    scene().CallOperation("HowTo.CloseHowTo");
    GameObject* car = scene().FindWithTag("Player");
    auto* body = car->GetComponent<pitchline::Car>();
    GameObject* drawer = &scene().Find<pitchline::PlayerController>()->gameObject();
    // Held high over its road until the race sets it back.
    ASSERT_TRUE(StepUntil(
        [&] {
            if (body->SetBackCount() > 0) {
                return true;
            }
            const Vec3 p = car->transform().position();
            car->transform().SetPosition({p.x, drawer->transform().position().y + 12, p.z});
            return false;
        },
        5));
    GameObject* chassis = car->FindChild("Chassis");
    ASSERT_FALSE(chassis->activeSelf()) << "the blink starts hidden";
    auto ghostShapes = [&] {
        driver_->session.Draw(1280, 720, frame_);
        const float x = car->transform().position().x;
        int n = 0;
        for (const render::WorldShape& w : frame_.world) {
            const Color c = w.color;
            const bool edge = std::fabs(c.r - kPlayerEdge.r) + std::fabs(c.g - kPlayerEdge.g) +
                                  std::fabs(c.b - kPlayerEdge.b) <
                              0.01f;
            // Pale: the car's own outline is opaque.
            n += std::fabs(w.cx - x) < 4 && edge && c.a > 0.2f && c.a < 0.99f ? 1 : 0;
        }
        return n;
    };
    EXPECT_GE(ghostShapes(), 4) << "its outline is drawn while the body is hidden";
    offscreen_->renderer.Draw(frame_);
    Image image;
    ASSERT_TRUE(offscreen_->renderer.ReadPixels(image.rgba, image.w, image.h));
    render::WritePng(std::string(PITCHLINE_TEST_OUTPUT_DIR) + "/set_back_1280x720.png", image.rgba,
                     image.w, image.h);
    ASSERT_TRUE(StepUntil([&] { return chassis->activeSelf(); }, 1));
    ASSERT_TRUE(StepUntil([&] { return !chassis->activeSelf(); }, 1));
    EXPECT_GE(ghostShapes(), 4) << "and at every blink";
    driver_->Steps(70);
    ASSERT_TRUE(chassis->activeSelf());
    EXPECT_EQ(ghostShapes(), 0) << "the blink is over";
}

// A pickup the player's car takes pops out of the race and flies to the player's mark on the
// progress strip: it leaves from where it was taken and lands on the mark, on a phone.
TEST_F(ScreensTest, APickupTakenFliesToThePlayersMarkOnTheStrip) {
    Start(test::LoadGame());
    driver_->Click("startBtn");
    auto* gm = scene().Find<pitchline::GameManager>();
    ASSERT_TRUE(StepUntil([&] { return gm->isGameStarted; }, 5));
    scene().CallOperation("HowTo.CloseHowTo");
    driver_->Steps(30);
    GameObject* car = scene().FindWithTag("Player");
    GameObject* nitro = scene().FindWithTag("Nitro");
    ASSERT_TRUE(nitro);
    // Put in the car's way, and taken.
    const Vec3 at = car->transform().position() + Vec3{1.5f, 0.5f, 0};
    nitro->transform().SetPosition(at);
    driver_->session.Draw(390, 844, frame_);
    const uint64_t id = nitro->id();
    ASSERT_TRUE(StepUntil(
        [&] {
            GameObject* o = scene().ObjectById(id);
            return !o || o->destroyed() || !o->activeInHierarchy();
        },
        2));
    const auto* marker = scene().Find<pitchline::RaceStatus>()->playerMarker;
    const Color glow{1.0f, 0.86f, 0.25f, 1};
    // The flying pickup's middle in this frame, from its glow: none when it is not in flight.
    auto flying = [&](float& x, float& y) {
        for (const render::UiRectShape& r : frame_.uiRects) {
            if (std::fabs(r.color.r - glow.r) + std::fabs(r.color.g - glow.g) +
                        std::fabs(r.color.b - glow.b) <
                    0.01f &&
                std::fabs(r.color.a - 0.55f) < 0.01f) {
                x = r.x + r.w * 0.5f;
                y = r.y + r.h * 0.5f;
                return true;
            }
        }
        return false;
    };
    float x = 0, y = 0;
    driver_->session.Draw(390, 844, frame_);
    ASSERT_TRUE(flying(x, y)) << "it pops at once";
    const float ppu = 844 * 0.5f / frame_.viewHalfHeight;
    EXPECT_NEAR(x, 195 + (at.x - frame_.cameraX) * ppu, 40);
    EXPECT_NEAR(y, 422 + (at.y - frame_.cameraY) * ppu, 40);
    const float startX = x, startY = y;
    float lastX = x, lastY = y;
    for (int frame = 0; frame < 60 && flying(x, y); ++frame) {
        lastX = x;
        lastY = y;
        if (frame == 12) {
            offscreen_->renderer.Draw(frame_);
            Image image;
            ASSERT_TRUE(offscreen_->renderer.ReadPixels(image.rgba, image.w, image.h));
            render::WritePng(std::string(PITCHLINE_TEST_OUTPUT_DIR) + "/pickup_pop_390x844.png",
                             image.rgba, image.w, image.h);
        }
        driver_->Step();
        driver_->session.Draw(390, 844, frame_);
    }
    EXPECT_FALSE(flying(x, y)) << "it lands";
    const UiElement* mark = driver_->session.layout().Find(marker);
    ASSERT_TRUE(mark);
    // Its last frame in flight lies within one frame's step of the mark: the flight speeds up
    // toward it, so the step is a share of the way it came.
    const float markX = mark->x + mark->w * 0.5f, markY = mark->y + mark->h * 0.5f;
    EXPECT_NEAR(lastX, markX, std::max(mark->w, 0.1f * std::fabs(markX - startX)));
    EXPECT_NEAR(lastY, markY, std::max(mark->h * 2, 0.1f * std::fabs(markY - startY)));
}

}  // namespace
}  // namespace pl::desktop
