// The ghost in the window: a won race kept as the level's best run is raced beside the player
// the next time, drawn as a pale outline behind the player's car, with the gap under the race
// status; the ghost option switches it off. Frames are saved as PNG files beside the test.
#include <gtest/gtest.h>

#include <algorithm>

#include "app/render_gles3/font_atlas.hpp"
#include "app/render_gles3/png_file.hpp"
#include "app/render_gles3/renderer.hpp"
#include "app/session/best_runs.hpp"
#include "engine/engine.hpp"
#include "engine/store_backend.hpp"
#include "offscreen_gl.hpp"
#include "race/GameManager.hpp"
#include "session_driver.hpp"
#include "test_support.hpp"

namespace pl::desktop {
namespace {

// The autopilot's won race of level 1, kept in a save file as a headless run on a display
// keeps it; made once.
const std::string& BestRunOfLevelOne() {
    static const std::string run = [] {
        test::TempDir dir;
        const std::string db = dir.path() + "/settings.db";
        test::Headless({"--autopilot", "--display-hz", "60", "--store", db, "--set", "LevelCount=1",
                        "--until-settled", "--seconds", "120"});
        std::string notice;
        auto store = engine::OpenSqliteStore(db, &notice);
        return store ? store->GetText(app::BestRunKey(1)) : std::string();
    }();
    return run;
}

std::unique_ptr<engine::Engine> GameWithBestRun(int32_t ghostOption,
                                                const std::string& run = BestRunOfLevelOne()) {
    auto store = std::make_unique<engine::MemoryStore>();
    store->SetInt("LevelCount", 1);
    store->SetInt("GhostStatusCount", ghostOption);
    store->SetText(app::BestRunKey(1), run);
    engine::EngineServices services;
    services.store = std::move(store);
    engine::ContentError error;
    return engine::Engine::Create(test::GameContent(), test::Registry(), std::move(services),
                                  &error);
}

bool HasGhostShapes(const render::DrawList& frame) {
    return std::any_of(frame.world.begin(), frame.world.end(),
                       [](const render::WorldShape& s) { return s.layer == -900; });
}

TEST(GhostViewTest, TheBestRunIsRacedBesideThePlayerAndDrawnPale) {
    ASSERT_GT(app::BestRunSeconds(BestRunOfLevelOne()), 0) << "the won race was kept";
    auto game = GameWithBestRun(0);
    ASSERT_TRUE(game);
    SessionDriver driver(*game);
    driver.session.KeepBestRuns(test::GameContent(), 1);
    driver.Step();
    game->scene().CallOperation("GameManager.StartTriggerEvent");
    auto* gm = game->scene().Find<pitchline::GameManager>();
    ASSERT_TRUE(driver.StepUntil([&] { return gm->isGameStarted; }, 600));
    driver.Steps(11 * 60);  // the autopilot's ghost has pulled ahead of a car left to itself

    render::OffscreenRenderer offscreen(2560);
    ASSERT_TRUE(offscreen.ready) << offscreen.error;
    render::DrawList frame;
    for (auto [w, h] : {std::pair{1280, 720}, std::pair{390, 844}}) {
        SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
        driver.session.Draw(w, h, frame);
        EXPECT_TRUE(HasGhostShapes(frame));
        const bool said = std::any_of(frame.texts.begin(), frame.texts.end(), [](const auto& t) {
            return t.text.rfind("Ghost: ", 0) == 0;
        });
        EXPECT_TRUE(said) << "the gap to the ghost is shown";
        offscreen.renderer.Draw(frame);
        render::Image image;
        ASSERT_TRUE(offscreen.renderer.ReadPixels(image.rgba, image.w, image.h));
        render::WritePng(std::string(PITCHLINE_TEST_OUTPUT_DIR) + "/ghost_" + std::to_string(w) +
                             "x" + std::to_string(h) + ".png",
                         image.rgba, image.w, image.h);
    }
}

TEST(GhostViewTest, TheGhostOptionSwitchesItOff) {
    auto game = GameWithBestRun(1);
    ASSERT_TRUE(game);
    SessionDriver driver(*game);
    driver.session.KeepBestRuns(test::GameContent(), 1);
    driver.Step();
    game->scene().CallOperation("GameManager.StartTriggerEvent");
    driver.Steps(6 * 60);
    render::DrawList frame;
    driver.session.Draw(1280, 720, frame);
    EXPECT_FALSE(HasGhostShapes(frame));
}

TEST(GhostViewTest, ABestRunOfOtherContentIsNotRacedAndThatIsSaidOnce) {
    auto run = nlohmann::json::parse(BestRunOfLevelOne());
    run["contentVersion"] = "0123456789abcdef";
    auto game = GameWithBestRun(0, run.dump());
    ASSERT_TRUE(game);
    SessionDriver driver(*game);
    driver.session.KeepBestRuns(test::GameContent(), 1);
    std::vector<std::string> said;
    for (int race = 0; race < 2; ++race) {
        for (int i = 0; i < 60; ++i) {
            driver.Step();
            if (std::string line = driver.session.TakeBestRunNotice(); !line.empty())
                said.push_back(line);
        }
        render::DrawList frame;
        driver.session.Draw(1280, 720, frame);
        EXPECT_FALSE(HasGhostShapes(frame));
        game->scene().LoadScene(game->scene().activeSceneName());  // the next race
    }
    ASSERT_EQ(said.size(), 1u);
    EXPECT_EQ(said[0],
              "The best run of level 1 was made with other content or rules: it is not raced as "
              "a ghost.");
}

}  // namespace
}  // namespace pl::desktop
