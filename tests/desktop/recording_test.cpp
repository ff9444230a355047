// A desktop session recorded with its frame times and inputs replays headless, frame for frame,
// to the same race, store and car.
#include "app/session/session_recorder.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

#include "driving/Car.hpp"
#include "progress/Score.hpp"
#include "race/GameManager.hpp"
#include "race/UIManager.hpp"
#include "session_driver.hpp"
#include "short_race.hpp"

namespace pl::desktop {
namespace {

TEST(SessionRecordingTest, ReplaysHeadlessToTheSameStoreRaceAndCar) {
    test::TempDir dir;
    const std::string content = test::WriteShortRaceContent(dir);
    auto game = test::LoadContent(content);
    ASSERT_TRUE(game->engine);
    SessionRecorder recorder(7, {});
    SessionDriver d(*game->engine, &recorder);
    // Frames as a real display gives them: uneven, with a hitch now and then.
    d.frameTime = [](int i) { return i % 97 == 50 ? 0.09 : (0.7 + 0.06 * (i * 37 % 11)) / 60; };
    engine::SceneImpl& scene = d.scene();

    d.Steps(3);
    d.Key(&InputFrame::escape);  // the options, sound off, and back
    d.Click("audioTickBtn");
    d.Key(&InputFrame::escape);
    d.Key(&InputFrame::enter);  // start
    auto* gm = scene.Find<pitchline::GameManager>();
    ASSERT_TRUE(d.StepUntil([&] { return gm->isGameStarted; }, 400));

    // Steer: Up held for a while, then a mouse drag downward, a tap, and a stretch in which
    // the window lost its focus while the mouse was held.
    InputFrame up;
    up.up = {true, true};
    for (int i = 0; i < 15; ++i) {
        d.Step({}, &up);
        up.up.pressed = false;
    }
    d.Step();
    PointerFrame drag{true, true, false, 300, 500};
    for (int i = 0; i < 20; ++i) {
        d.Step(drag);
        drag.pressed = false;
        drag.y -= 3;
    }
    d.Step({false, false, true, 300, drag.y});
    d.Step({true, false, true, 900, 200});  // a tap quicker than a frame
    d.Step({true, true, false, 700, 300});
    d.input.focused = false;
    d.Step({false, false, true, 700, 300});  // the window lets go of the mouse as focus goes
    const double pausedAt = scene.time();
    d.Steps(20);
    EXPECT_EQ(scene.time(), pausedAt) << "the clock stands still without focus";
    d.input.focused = true;
    d.Step();

    auto* ui = scene.Find<pitchline::UIManager>();
    ASSERT_TRUE(d.StepUntil([&] { return ui->claimBtn->activeInHierarchy(); }, 3000))
        << "the short race is won and settles";
    d.Click("claimBtn");
    ASSERT_TRUE(d.StepUntil([&] { return ui->wonScreen->activeInHierarchy(); }, 400));
    d.Key(&InputFrame::enter);  // the next race
    d.Steps(10);

    const auto store = scene.storeBackend().All();
    EXPECT_EQ(store.at("SoundEffectsStatusCount"), 1);
    EXPECT_EQ(store.at("LevelCount"), 2) << "the next level";
    EXPECT_GT(store.at("DiamondCount"), 0) << "the reward was claimed";
    EXPECT_FALSE(scene.Find<pitchline::GameManager>()->isStartTriggered) << "a fresh race";

    const std::string script = dir.path() + "/session.json";
    std::string error;
    ASSERT_TRUE(recorder.Save(script, &error)) << error;
    const auto trace =
        test::Headless({"--script", script, "--frames", std::to_string(recorder.frames()), "--seed",
                        "7", "--content", content});
    ASSERT_FALSE(trace.empty());
    const nlohmann::json& final = trace.back();
    ASSERT_EQ(final["ev"], "final");
    nlohmann::json expected = nlohmann::json::object();
    for (const auto& [key, value] : store) {
        expected[key] = value;
    }
    EXPECT_EQ(final["store"], expected);
    EXPECT_DOUBLE_EQ(final["t"].get<double>(), scene.time());
    pl::ForEachTraced(*scene.Find<pitchline::GameManager>(), [&](const TracedField& t, double v) {
        EXPECT_EQ(final["game"][t.name], v != 0) << t.name;
    });
    // Counts are written as whole numbers, measures as the number they hold.
    pl::ForEachTraced(*scene.Find<pitchline::Score>(), [&](const TracedField& t, double v) {
        const nlohmann::json& written = final["score"][t.name];
        EXPECT_EQ(written.is_number_integer(), t.kind == FieldKind::Int || v == std::floor(v))
            << t.name;
        EXPECT_FLOAT_EQ(written.get<float>(), static_cast<float>(v)) << t.name;
    });
    const Vec3 car = scene.FindWithTag("Player")->transform().position();
    EXPECT_EQ(final["player"]["car"]["x"].get<float>(), car.x);
    EXPECT_EQ(final["player"]["car"]["y"].get<float>(), car.y);

    std::ifstream in(script);
    const nlohmann::json saved = nlohmann::json::parse(in);
    EXPECT_EQ(saved["frames"], recorder.frames());
    EXPECT_EQ(saved["seed"], 7);
}

TEST(SessionRecordingTest, SaveSaysWhenTheFileCannotBeWritten) {
    SessionRecorder recorder(1, {{"LevelCount", 2}});
    std::string error;
    EXPECT_FALSE(recorder.Save("/nonexistent-folder/session.json", &error));
    EXPECT_NE(error.find("/nonexistent-folder/session.json"), std::string::npos) << error;
    EXPECT_NE(recorder.ReplayCommand("s.json").find("--set LevelCount=2"), std::string::npos);
}

}  // namespace
}  // namespace pl::desktop
