// Watching a race in a front end: the recorded race played back exactly at every speed and
// through pauses and restarts, in a store of its own; a shared race is the recording without
// what is the player's own and plays back as the same race; what would not replay the same
// race is refused with the headless watch's line.
#include <gtest/gtest.h>

#include <sstream>

#include "app/session/best_runs.hpp"
#include "app/session/race_player.hpp"
#include "app/session/shared_race.hpp"
#include "app/session/trace_writer.hpp"
#include "engine/store_backend.hpp"
#include "race/GameManager.hpp"

#include "test_support.hpp"

namespace pl::app {
namespace {

using Trace = std::vector<nlohmann::json>;

// A won race of level 1 as the best runs keep it, with the trace of the run that made it.
// The start store holds what is the player's own (banked diamonds, the sound option).
struct BestRun {
    test::TempDir dir;
    std::string text;
    Trace frames;
    BestRun() {
        const std::string db = dir.path() + "/settings.db";
        frames =
            test::Events(test::Headless({"--autopilot", "--display-hz", "60", "--store", db,
                                         "--set", "LevelCount=1", "--set", "DiamondCount=57",
                                         "--set", "SoundEffectsStatusCount=1", "--until-settled",
                                         "--seconds", "120", "--trace-frames"}),
                         "frame");
        std::string notice;
        auto store = engine::OpenSqliteStore(db, &notice);
        text = store ? store->GetText(BestRunKey(1)) : std::string();
    }
};

const BestRun& TheBestRun() {
    static const BestRun run;
    return run;
}

// The frame lines of a watch, one after each game frame it runs.
struct Watched {
    std::string lines;
    TraceWriter writer{&lines};
    Trace Frames() const {
        Trace out;
        std::istringstream in(lines);
        for (std::string line; std::getline(in, line);)
            out.push_back(nlohmann::json::parse(line));
        return test::Events(out, "frame");
    }
    std::function<void(engine::SceneImpl&)> After() {
        return [this](engine::SceneImpl& scene) {
            writer.Attach(&scene);
            writer.WriteFrame(scene);
        };
    }
};

void ExpectRecordedFrames(const Trace& watched, const Trace& recorded, size_t n) {
    ASSERT_GE(watched.size(), n);
    ASSERT_GE(recorded.size(), n);
    for (size_t i = 0; i < n; ++i)
        ASSERT_EQ(watched[i], recorded[i]) << "frame line " << i;
}

constexpr int64_t kDisplayNs = 16'666'667;

TEST(RacePlayerTest, PlaysTheRecordedRaceFrameForFrameAtEverySpeedThroughPauses) {
    const BestRun& run = TheBestRun();
    ASSERT_GT(BestRunSeconds(run.text), 0) << "the autopilot won its race";
    const struct {
        layout::WatchAction speed;
        double framesPerDisplayed;
    } cases[] = {{layout::WatchAction::NormalSpeed, 1.0},
                 {layout::WatchAction::HalfSpeed, 0.5},
                 {layout::WatchAction::DoubleSpeed, 2.0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.framesPerDisplayed);
        std::string error;
        auto player = RacePlayer::Open(run.text, "best.json", test::GameContent(), &error);
        ASSERT_TRUE(player) << error;
        EXPECT_FALSE(player->Act(c.speed));
        Watched watched;
        // A stretch at the speed: its game frames as the speed says.
        int ran = 0;
        for (int i = 0; i < 600; ++i)
            ran += player->Advance(kDisplayNs, watched.After());
        EXPECT_NEAR(ran, 600 * c.framesPerDisplayed, 2);
        // Paused, nothing runs.
        EXPECT_FALSE(player->Act(layout::WatchAction::Pause));
        EXPECT_TRUE(player->paused());
        for (int i = 0; i < 30; ++i)
            EXPECT_EQ(player->Advance(kDisplayNs, watched.After()), 0);
        player->Act(layout::WatchAction::Pause);
        const long frames = player->recording().frames;
        EXPECT_GT(frames, 1200) << "a whole race";
        for (int i = 0; i < 20000 && !player->ended(); ++i)
            player->Advance(kDisplayNs, watched.After());
        ASSERT_TRUE(player->ended());
        ExpectRecordedFrames(watched.Frames(), run.frames, static_cast<size_t>(frames));
        // The race runs on to its result, in the watch's own store.
        for (int i = 0; i < 600; ++i)
            player->Advance(kDisplayNs);
        auto* gm = player->game().scene().Find<pitchline::GameManager>();
        ASSERT_TRUE(gm);
        EXPECT_TRUE(gm->isPlayerWon);
        EXPECT_EQ(player->StatusLine().rfind("Level 1: won in ", 0), 0u) << player->StatusLine();
    }
}

TEST(RacePlayerTest, RestartPlaysTheRaceAgainFromItsStartAndRaceItStartsFromItsStore) {
    const BestRun& run = TheBestRun();
    std::string error;
    auto player = RacePlayer::Open(run.text, "best.json", test::GameContent(), &error);
    ASSERT_TRUE(player) << error;
    for (int i = 0; i < 900; ++i)
        player->Advance(kDisplayNs);
    player->Act(layout::WatchAction::Pause);
    player->Act(layout::WatchAction::Restart);
    EXPECT_FALSE(player->paused());
    Watched watched;
    for (int i = 0; i < 300; ++i)
        player->Advance(kDisplayNs, watched.After());
    ExpectRecordedFrames(watched.Frames(), run.frames, 300);

    EXPECT_TRUE(player->Act(layout::WatchAction::RaceIt)) << "the front end starts that race";
    engine::EngineServices services = player->RaceItServices();
    EXPECT_EQ(services.seed, player->recording().seed);
    EXPECT_EQ(services.store->All(), player->recording().startStore);
}

TEST(RacePlayerTest, WatchingKeepsEverythingInItsOwnStore) {
    // The watcher's options are the watch's; the watched race's win is written to the watch's
    // store alone (there is no other it could reach).
    const BestRun& run = TheBestRun();
    std::string error;
    auto player = RacePlayer::Open(run.text, "best.json", test::GameContent(), &error,
                                   {{"SoundEffectsStatusCount", 0}, {"LevelCount", 9}});
    ASSERT_TRUE(player) << error;
    EXPECT_EQ(player->store().GetInt("SoundEffectsStatusCount"), 0) << "the watcher's option";
    EXPECT_EQ(player->store().GetInt("LevelCount"), 1) << "progress is never the watcher's";
    for (int i = 0; i < 20000 && !player->ended(); ++i)
        player->Advance(kDisplayNs);
    for (int i = 0; i < 600; ++i)
        player->Advance(kDisplayNs);
    EXPECT_EQ(player->store().GetInt("LevelCount"), 2) << "the race was won in the watch";
}

TEST(RacePlayerTest, ARaceThatWouldNotReplayTheSameIsRefusedWithTheWatchsLine) {
    const BestRun& run = TheBestRun();
    nlohmann::json other = nlohmann::json::parse(run.text);
    other["contentVersion"] = "0123456789abcdef";
    nlohmann::json newer = nlohmann::json::parse(run.text);
    newer["recordingFormat"] = kRecordingFormat + 1;
    const struct {
        std::string text;
        const char* says;
    } cases[] = {
        {run.text.substr(0, run.text.size() / 2), "race.json: is not valid JSON"},
        {other.dump(), "race.json: was made with other content (version 0123456789abcdef"},
        {newer.dump(), "race.json: was written by a newer version of the game"},
    };
    test::TempDir dir;
    for (const auto& c : cases) {
        std::string error;
        EXPECT_FALSE(RacePlayer::Open(c.text, "race.json", test::GameContent(), &error));
        EXPECT_NE(error.find(c.says), std::string::npos) << error;
        // The headless watch says the same line.
        const std::string file = dir.Write("race.json", c.text);
        int rc = 0;
        std::string said;
        test::Headless({"--watch", file}, &rc, &said);
        EXPECT_EQ(rc, 2);
        EXPECT_NE(said.find(error.substr(std::string("race.json").size())), std::string::npos)
            << said;
    }
}

TEST(RacePlayerTest, ASharedRaceLeavesOutWhatIsThePlayersOwnAndPlaysTheSameRace) {
    const BestRun& run = TheBestRun();
    auto kept = nlohmann::json::parse(run.text);
    ASSERT_EQ(kept["startStore"]["DiamondCount"], 57) << "the fixture holds the player's own";
    FinishedRace finished{1, BestRunSeconds(run.text), true, run.text};
    const SharedRace shared = ShareOf(finished);
    EXPECT_EQ(shared.fileName, SharedRaceFileName(1, finished.raceSeconds));
    const auto j = nlohmann::json::parse(shared.text);
    for (const char* key :
         {"DiamondCount", "SoundEffectsStatusCount", "VibrationEffectsStatusCount",
          "ReducedMotionStatusCount", "GhostStatusCount"})
        EXPECT_FALSE(j["startStore"].contains(key)) << key;
    EXPECT_EQ(j["startStore"]["LevelCount"], 1);
    EXPECT_EQ(j["raceSeconds"], finished.raceSeconds);
    EXPECT_EQ(j["level"], 1);
    EXPECT_TRUE(j["won"]);
    EXPECT_EQ(j.size(), kept.size() + 2) << "the recording's own fields, and level and won";

    std::string error;
    auto player = RacePlayer::Open(shared.text, "shared.json", test::GameContent(), &error);
    ASSERT_TRUE(player) << error;
    Watched watched;
    for (int i = 0; i < 20000 && !player->ended(); ++i)
        player->Advance(kDisplayNs, watched.After());
    ExpectRecordedFrames(watched.Frames(), run.frames,
                         static_cast<size_t>(player->recording().frames));
}

TEST(RacePlayerTest, SharedFileNamesSayTheLevelAndTime) {
    EXPECT_EQ(SharedRaceFileName(3, 38.4249), "pitchline-level-3-38.42s.json");
    EXPECT_EQ(SharedRaceFileName(20, 61.0), "pitchline-level-20-61.00s.json");
}

}  // namespace
}  // namespace pl::app
