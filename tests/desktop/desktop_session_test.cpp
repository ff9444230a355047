// A whole desktop session in a real window, played with real input events (xdotool) on the
// virtual X server that ctest starts: start, steer, finish, claim, replay and the sound switch,
// a session whose progress cannot be saved, and sessions on a save that is not theirs to write.
// The test waits on the game, never on the clock: the state the window keeps (--state: the
// game frame, the displayed frames, the race's flags, the drawer's pitch), the store file and
// the analytics log; its deadlines only bound a run that went wrong. The session's recording,
// replayed headless, ends with the same store and traces every step.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>

#include "app/session/best_runs.hpp"
#include "app/view/scene_view.hpp"
#include "engine/store_backend.hpp"
#include "short_race.hpp"
#include "test_support.hpp"
#include "wait_until.hpp"

extern char** environ;

namespace pl::desktop {
namespace {

constexpr int kWidth = 1280, kHeight = 720;  // the window, in pixels (the X server's scale is 1)

bool HaveDisplay() {
    return std::getenv("DISPLAY") != nullptr;
}
bool HaveXdotool() {
    return std::system("command -v xdotool >/dev/null 2>&1") == 0;
}

// Every key and value of the store file, read beside the running game.
std::map<std::string, int> ReadStore(const std::string& path) {
    std::map<std::string, int> values;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_busy_timeout(db, 500);
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v2(db, "SELECT key, value FROM settings", -1, &stmt, nullptr) ==
            SQLITE_OK) {
            while (sqlite3_step(stmt) == SQLITE_ROW) {
                values[reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0))] =
                    sqlite3_column_int(stmt, 1);
            }
        }
        sqlite3_finalize(stmt);
    }
    sqlite3_close(db);
    return values;
}

std::vector<nlohmann::json> ReadLines(const std::string& path) {
    std::vector<nlohmann::json> lines;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(nlohmann::json::parse(line, nullptr, false));
    }
    return lines;
}

// Looks at `done` until it holds (the bound only ends a run that went wrong).
bool WaitFor(const std::function<bool()>& done) {
    return test::WaitUntil(done, std::chrono::milliseconds(20));
}
constexpr int kPatienceSeconds = static_cast<int>(test::kPatience.count());

float Signed(float pitch) {
    return pitch > 180 ? pitch - 360 : pitch;
}

class DesktopSessionTest : public testing::Test {
  protected:
    void SetUp() override {
        if (!HaveDisplay() || !HaveXdotool()) {
            GTEST_SKIP() << "needs an X display and xdotool: run through ctest, which starts "
                            "xvfb-run";
        }
        content_ = test::WriteShortRaceContent(dir_);
        store_ = dir_.path() + "/data/pitchline/settings.db";
        analytics_ = dir_.path() + "/state/pitchline/analytics.jsonl";
        record_ = dir_.path() + "/session.json";
        state_ = dir_.path() + "/state.json";
        // Where the controls are: the same screens laid out for the same window.
        game_ = test::LoadContent(content_);
        ASSERT_TRUE(game_->engine);
        game_->Run(1);
    }
    void TearDown() override {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }

    // Starts the game in its window, with its files in the test's folder.
    void Launch(const std::vector<std::string>& more = {}) {
        std::vector<std::string> env;
        for (char** e = environ; *e; ++e) {
            const std::string v = *e;
            if (v.rfind("XDG_DATA_HOME=", 0) != 0 && v.rfind("XDG_STATE_HOME=", 0) != 0) {
                env.push_back(v);
            }
        }
        env.push_back("XDG_DATA_HOME=" + dir_.path() + "/data");
        env.push_back("XDG_STATE_HOME=" + dir_.path() + "/state");
        std::vector<std::string> args = {PITCHLINE_BINARY, "--desktop", "--content", content_,
                                         "--record",       record_,     "--state",   state_};
        args.insert(args.end(), more.begin(), more.end());
        std::vector<char*> argv, envp;
        for (auto& a : args) {
            argv.push_back(a.data());
        }
        argv.push_back(nullptr);
        for (auto& e : env) {
            envp.push_back(e.data());
        }
        envp.push_back(nullptr);
        const std::string log = dir_.path() + "/game.log";
        posix_spawn_file_actions_t files;
        posix_spawn_file_actions_init(&files);
        posix_spawn_file_actions_addopen(&files, 2, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0644);
        ASSERT_EQ(posix_spawn(&pid_, argv[0], &files, nullptr, argv.data(), envp.data()), 0);
        posix_spawn_file_actions_destroy(&files);
        ASSERT_TRUE(Xdotool("windowfocus --sync %1", kPatienceSeconds)) << "the window opens";
    }
    std::string Log() const {
        std::ifstream in(dir_.path() + "/game.log");
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }

    // Runs xdotool on the game's window ("%1" stands for it).
    // Waits are generous: on a small machine running the whole suite, a sanitized game takes
    // a while to open its window and answer. They bound the test, they measure nothing. Only
    // a window already shown is searched for: focusing one that exists but is not yet mapped
    // fails at once.
    static bool Xdotool(const std::string& commands, int seconds = kPatienceSeconds) {
        return std::system(("timeout " + std::to_string(seconds) +
                            " xdotool search --sync --onlyvisible --name '^Pitchline$' " +
                            commands + " >/dev/null 2>&1")
                               .c_str()) == 0;
    }
    // Clicks the centre of a control, shown or not in the test's own copy of the screens.
    bool Click(const std::string& name) {
        for (GameObject* o : game_->scene().AllObjects()) {
            if (o->name() == name) {
                o->SetActive(true);
                for (GameObject* p = o->parent(); p; p = p->parent()) {
                    p->SetActive(true);
                }
            }
        }
        UiLayout layout;
        layout.Build(game_->scene(), kWidth, kHeight);
        const UiElement* e = layout.Find(game_->scene().Find(name));
        if (!e) {
            ADD_FAILURE() << name << " is not on the screens";
            return false;
        }
        const int x = static_cast<int>(e->x + e->w / 2);
        const int y = kHeight - static_cast<int>(e->y + e->h / 2);  // X counts from the top
        return Xdotool("mousemove --window %1 --sync " + std::to_string(x) + " " +
                       std::to_string(y) + " click 1");
    }
    // The game as the window last left it: the final line of a headless run, with
    // "displayedFrames"; an empty object before the first game frame.
    nlohmann::json Now() const {
        std::ifstream in(state_);
        nlohmann::json j = nlohmann::json::parse(in, nullptr, false);
        return j.is_object() ? j : nlohmann::json::object();
    }
    int64_t GameFrame() const { return Now().value("frame", int64_t{-1}); }
    bool Flag(const char* name) const {
        const auto s = Now();
        return s.contains("game") && s["game"].value(name, false);
    }
    float Pitch() const {
        const auto s = Now();
        return s.contains("player") ? Signed(s["player"]["drawer"]["pitch"].get<float>()) : 0;
    }
    // Until the window has shown `n` more frames: events sent before have been handled then.
    bool Displayed(int n) const {
        const int64_t from = Now().value("displayedFrames", int64_t{0});
        return WaitFor([&] { return Now().value("displayedFrames", int64_t{0}) >= from + n; });
    }
    // Until `n` more game frames have run.
    bool GameFrames(int64_t n) const {
        const int64_t from = GameFrame();
        return WaitFor([&] { return GameFrame() >= from + n; });
    }

    // Starts the race and steers it with real input: up with the Up key held, then down with a
    // mouse drag, each until the drawer has turned that way; then the car wins (the opponent
    // is too slow). The first frames of a slow game do not take input (its screens are not
    // laid out yet), so start is clicked until the game has taken it.
    void WinARace() {
        ASSERT_TRUE(WaitFor([&] { return GameFrame() >= 0 && Reports("start") == 1; })) << Log();
        ASSERT_TRUE(WaitFor([&] {
            return Click("startBtn") && Displayed(3) && Flag("isStartTriggered");
        })) << Log();
        ASSERT_TRUE(WaitFor([&] { return Flag("isGameStarted"); })) << "the count-down ends";

        ASSERT_TRUE(Xdotool("keydown --window %1 Up"));
        EXPECT_TRUE(WaitFor([&] { return Pitch() < -5; })) << "the Up key climbs";
        ASSERT_TRUE(Xdotool("keyup --window %1 Up"));
        // Only the direction of the pointer's move between two frames steers: a finger
        // dragging down moves a little in every frame.
        ASSERT_TRUE(Xdotool("mousemove --window %1 --sync 200 200 mousedown 1"));
        bool dived = false;
        for (int i = 0; i < 200 && !dived && !Flag("isGameFinished"); ++i) {
            ASSERT_TRUE(Xdotool("mousemove_relative --sync 0 3"));
            ASSERT_TRUE(Displayed(2));
            dived = Pitch() > 5;
        }
        EXPECT_TRUE(dived) << "a drag down dives";
        ASSERT_TRUE(Xdotool("mouseup 1"));
        EXPECT_TRUE(WaitFor([&] { return Stored("LevelCount") == 2 || Flag("isPlayerFailed"); }))
            << Log();
        EXPECT_EQ(Stored("LevelCount"), 2) << "the race is won";
        // The finish: a won race settles, moves on to the next level and reports.
        EXPECT_TRUE(WaitFor([&] { return Reports("finish") == 1; }));
    }

    // Ends the session as a window manager would, and reads its recording.
    nlohmann::json CloseAndReadRecording(int expectedStatus = 0) {
        EXPECT_EQ(kill(pid_, SIGTERM), 0);
        int status = -1;
        EXPECT_EQ(waitpid(pid_, &status, 0), pid_);
        pid_ = -1;
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == expectedStatus) << Log();
        std::ifstream in(record_);
        return nlohmann::json::parse(in, nullptr, false);
    }
    // The store file, as a trace's final line shows a store.
    nlohmann::json StoreFile() const {
        nlohmann::json store = nlohmann::json::object();
        for (const auto& [key, value] : ReadStore(store_)) {
            store[key] = value;
        }
        return store;
    }

    int Stored(const std::string& key) const {
        auto values = ReadStore(store_);
        auto it = values.find(key);
        return it == values.end() ? 0 : it->second;
    }
    int Reports(const std::string& call) const {
        int n = 0;
        for (const auto& line : ReadLines(analytics_)) {
            n += line.is_object() && line.value("call", "") == call;
        }
        return n;
    }

    test::TempDir dir_;
    std::string content_, store_, analytics_, record_, state_;
    std::unique_ptr<test::TestGame> game_;
    pid_t pid_ = -1;
};

TEST_F(DesktopSessionTest, PlaysAWholeRaceFromRealInputAndReplaysItHeadless) {
    Launch({"--display-hz", "60"});
    WinARace();
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_GT(Stored("DiamondCount"), 0);

    // Claim once the won screen is up (two seconds of game time after the car settled), then
    // the next race: Enter presses the won screen's replay control.
    ASSERT_TRUE(GameFrames(3 * 60));
    ASSERT_TRUE(Click("claimBtn"));
    EXPECT_TRUE(WaitFor([&] {
        return Xdotool("key --window %1 Return") && Displayed(3) && Reports("start") == 2;
    })) << "the race is loaded again";

    // The sound switch, through the options opened and closed with Escape. The options open in
    // the frame after the key; a click that comes before falls on the empty start screen, so
    // the switch is clicked again until the store shows it off. A click that was taken is
    // saved in the same frame.
    ASSERT_TRUE(Xdotool("key --window %1 Escape"));
    EXPECT_TRUE(WaitFor([&] {
        return Click("audioTickBtn") && Displayed(3) && Stored("SoundEffectsStatusCount") == 1;
    })) << "the sound is off";
    ASSERT_TRUE(Xdotool("key --window %1 Escape"));

    const nlohmann::json script = CloseAndReadRecording();
    EXPECT_NE(Log().find("replay with: "), std::string::npos) << Log();

    // The recording replayed headless: the same store, and a trace of every step.
    ASSERT_TRUE(script.is_object()) << "the recording is a script";
    const auto trace = test::Headless({"--script", record_, "--frames", script["frames"].dump(),
                                       "--content", content_, "--trace-frames"});
    ASSERT_FALSE(trace.empty());
    const nlohmann::json store = StoreFile();
    EXPECT_EQ(trace.back()["store"], store);

    auto events = [&](const std::string& ev, const std::function<bool(const nlohmann::json&)>& f) {
        int n = 0;
        for (const auto& line : test::Events(trace, ev)) {
            n += f(line);
        }
        return n;
    };
    auto path = [](const char* tail) {
        return [tail](const nlohmann::json& j) {
            const std::string p = j.value("path", "");
            return p.size() >= std::string(tail).size() &&
                   p.compare(p.size() - std::string(tail).size(), std::string::npos, tail) == 0;
        };
    };
    EXPECT_GT(events("store",
                     [](const auto& j) {
                         return j["key"] == "SoundEffectsStatusCount" && j["value"] == 1;
                     }),
              0)
        << "sound switched off";
    EXPECT_GT(events("active", [&](const auto& j) { return path("/gameScreen")(j) && j["value"]; }),
              0)
        << "the race started";
    float lowest = 0, highest = 0;
    for (const auto& f : test::Events(trace, "frame")) {
        if (f["player"].is_object()) {
            const float pitch = Signed(f["player"]["drawer"]["pitch"].get<float>());
            lowest = std::min(lowest, pitch);
            highest = std::max(highest, pitch);
        }
    }
    EXPECT_LT(lowest, -1) << "steered up";
    EXPECT_GT(highest, 1) << "steered down";
    EXPECT_EQ(
        events("analytics", [](const auto& j) { return j["call"] == "finish" && j["completed"]; }),
        1)
        << "won";
    EXPECT_GT(events("active", [&](const auto& j) { return path("/claimBtn")(j) && !j["value"]; }),
              0)
        << "claimed";
    EXPECT_EQ(events("reload", [](const auto&) { return true; }), 1) << "replayed";

    // The same recording on a display of 20 Hz: the drags of three displayed frames coalesce
    // into one, each with its time, and the session comes to the same end.
    const auto slow = test::Headless({"--script", record_, "--frames", script["frames"].dump(),
                                      "--content", content_, "--display-hz", "20"});
    ASSERT_FALSE(slow.empty());
    EXPECT_EQ(slow.back()["store"], store);
}

TEST_F(DesktopSessionTest, ASlowDisplayRecordsARaceThatReplaysToTheSameResult) {
    // A display of 20 Hz: each displayed frame runs about three game frames.
    Launch({"--display-hz", "20"});
    WinARace();
    ASSERT_FALSE(HasFatalFailure());

    const nlohmann::json script = CloseAndReadRecording();
    ASSERT_TRUE(script.is_object() && script.contains("displayedFrameNs")) << Log();
    int slowFrames = 0;
    for (const auto& ns : script["displayedFrameNs"]) {
        slowFrames += ns.get<int64_t>() >= 45'000'000;
    }
    EXPECT_GT(slowFrames, static_cast<int>(script["displayedFrameNs"].size()) / 2)
        << "most displayed frames lasted about 1/20 s";
    const auto trace = test::Headless(
        {"--script", record_, "--frames", script["frames"].dump(), "--content", content_});
    ASSERT_FALSE(trace.empty());
    EXPECT_EQ(trace.back()["store"], StoreFile());
    EXPECT_TRUE(trace.back()["game"]["isPlayerWon"]);
}

// Where the settings file should be there is a file in place of its folder: the window plays
// on, the player is told at once, and closing the window with the progress unsaved says so and
// exits with status 1.
TEST_F(DesktopSessionTest, SaysWhenProgressCannotBeSavedAndEndsWithStatusOne) {
    const std::string folder = dir_.path() + "/data/pitchline";
    std::filesystem::create_directories(dir_.path() + "/data");
    std::ofstream(folder) << "not a folder";
    Launch();
    ASSERT_TRUE(WaitFor([&] {
        return Log().find("Progress cannot be saved to ") != std::string::npos;
    })) << Log();
    // The race starts: the game is playing (and past the start-up, where a stop request would
    // not yet be heard).
    ASSERT_TRUE(WaitFor([&] {
        return Click("startBtn") && Displayed(3) && Flag("isStartTriggered");
    })) << Log();

    CloseAndReadRecording(1);
    EXPECT_NE(Log().find("pitchline: the session ends with unsaved progress: Progress cannot be "
                         "saved: could not create the folder " +
                         folder),
              std::string::npos)
        << Log();
    EXPECT_EQ(std::ifstream(folder).get(), 'n') << "the file in the way is left as it was";
}

// A race watched in the window plays through to its result, and RACE IT (Enter) races that
// level against it; neither opens the save file.
TEST_F(DesktopSessionTest, WatchesARaceAndRacesItWithoutOpeningTheSave) {
    const std::string run = test::BestRunOfLevelOne(content_, dir_);
    ASSERT_FALSE(run.empty());
    const std::string file = dir_.Write("race.json", run);
    Launch({"--watch", file});
    ASSERT_TRUE(WaitFor([&] { return Flag("isGameFinished") && Flag("isPlayerWon"); })) << Log();
    const int64_t watchedFrames = GameFrame();
    ASSERT_TRUE(Xdotool("key --window %1 Return"));
    // The race against it starts afresh, from its start screen.
    ASSERT_TRUE(WaitFor([&] { return GameFrame() >= 0 && GameFrame() < watchedFrames; })) << Log();
    ASSERT_TRUE(WaitFor([&] {
        return Click("startBtn") && Displayed(3) && Flag("isStartTriggered");
    })) << Log();
    ASSERT_TRUE(WaitFor([&] { return Flag("isGameFinished"); })) << Log();
    CloseAndReadRecording(0);
    EXPECT_FALSE(std::filesystem::exists(store_)) << "no save file was made";
    EXPECT_EQ(Log().find("is not replayed"), std::string::npos) << Log();
}

// A file that would not replay the same race is refused with the headless watch's line, and
// the game is played as usual, on the player's own save.
TEST_F(DesktopSessionTest, ARefusedWatchSaysWhyAndPlaysTheGame) {
    auto race = nlohmann::json::parse(test::BestRunOfLevelOne(content_, dir_));
    race["contentVersion"] = "0123456789abcdef";
    const std::string file = dir_.Write("race.json", race.dump());
    Launch({"--watch", file});
    ASSERT_TRUE(WaitFor([&] { return GameFrame() >= 0; })) << Log();
    EXPECT_NE(Log().find("pitchline: " + file +
                         ": was made with other content (version 0123456789abcdef"),
              std::string::npos)
        << Log();
    ASSERT_TRUE(WaitFor([&] {
        return Click("startBtn") && Displayed(3) && Flag("isStartTriggered");
    })) << Log();
    CloseAndReadRecording(0);
    EXPECT_TRUE(std::filesystem::exists(store_)) << "the player's own game, saved";
}

// Something that is not a settings file stands at the default path: it is left as it is, the
// game plays with its progress in memory, says so once, and ends with status 1.
TEST_F(DesktopSessionTest, LeavesAFolderAtTheSavePathAloneAndPlaysInMemory) {
    std::filesystem::create_directories(store_);
    std::ofstream(store_ + "/letter.txt") << "kept";
    Launch();
    const std::string said = "Progress cannot be saved to " + store_ + ": it is a folder";
    ASSERT_TRUE(WaitFor([&] { return Log().find(said) != std::string::npos; })) << Log();
    ASSERT_TRUE(WaitFor([&] { return Now().contains("store"); })) << Log();
    EXPECT_EQ(Now()["store"].value("LevelCount", 0), 1) << "the progress is in memory";
    CloseAndReadRecording(1);
    EXPECT_EQ(Log().find(said), Log().rfind(said)) << "said once: " << Log();
    std::ifstream letter(store_ + "/letter.txt");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(letter), {}), "kept");
    EXPECT_FALSE(std::filesystem::exists(store_ + ".corrupt-1"));
}

// Another game has the save open: this one is told at start, plays on what that game saved
// and writes nothing.
TEST_F(DesktopSessionTest, ASecondGameOnTheSaveIsToldAndSavesNothing) {
    std::string notice;
    auto other = engine::OpenSqliteStore(store_, &notice);
    ASSERT_NE(other, nullptr);
    other->SetInt("DiamondCount", 150);
    ASSERT_TRUE(other->Flush()) << other->SaveProblem();

    Launch();
    ASSERT_TRUE(WaitFor([&] {
        return Log().find("Another game has " + store_ +
                          " open: this one plays on the progress saved there and saves "
                          "nothing.") != std::string::npos;
    })) << Log();
    ASSERT_TRUE(WaitFor([&] { return Now().contains("store"); })) << Log();
    EXPECT_EQ(Now()["store"].value("DiamondCount", 0), 150);
    // Its first start-up sets the level, which it cannot save.
    EXPECT_EQ(Now()["store"].value("LevelCount", 0), 1);
    CloseAndReadRecording(1);
    EXPECT_NE(Log().find("the session ends with unsaved progress: Progress cannot be saved: "
                         "another game has settings.db open"),
              std::string::npos)
        << Log();
    other.reset();
    EXPECT_EQ(ReadStore(store_), (std::map<std::string, int>{{"DiamondCount", 150}}));
}

}  // namespace
}  // namespace pl::desktop
