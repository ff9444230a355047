// Progress that lasts: real `pitchline` processes on a real settings file, quitting between
// races, and one killed with SIGKILL right after its won race has settled.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <utility>

#include "scenario.hpp"
#include "spawn_program.hpp"

extern char** environ;

namespace {

using namespace pitchline::scenario;
using pl::test::TempDir;

const std::string kTotal = "Canvas/gameScreen/DiamondPanel/DiamondIcon/totalDiamondText";

/// A started `pitchline` process. Its standard output goes to `out` (a file), or to a pipe
/// read through `lines` when `out` is empty; standard error goes to `err`.
class Game {
  public:
    Game(std::vector<std::string> args, const std::string& out, const std::string& err) {
        args.insert(args.begin(), {PITCHLINE_BINARY, "--headless"});
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        int fds[2] = {-1, -1};
        if (out.empty()) {
            if (pipe(fds) != 0)
                return;
            posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
            posix_spawn_file_actions_addclose(&actions, fds[0]);
            posix_spawn_file_actions_addclose(&actions, fds[1]);
        } else {
            posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out.c_str(),
                                             O_WRONLY | O_CREAT | O_TRUNC, 0644);
        }
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, err.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0644);
        pid_ = pl::test::SpawnProgram(std::move(args), actions);
        posix_spawn_file_actions_destroy(&actions);
        if (fds[1] >= 0)
            close(fds[1]);
        if (fds[0] >= 0)
            lines_ = fdopen(fds[0], "r");
    }
    ~Game() {
        if (pid_ > 0 && !reaped_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (lines_)
            fclose(lines_);
    }
    bool started() const { return pid_ > 0; }
    /// The next line of its standard output, or false at its end.
    bool Next(std::string& line) {
        char* buf = nullptr;
        size_t cap = 0;
        ssize_t n = lines_ ? getline(&buf, &cap, lines_) : -1;
        if (n > 0)
            line.assign(buf, static_cast<size_t>(n));
        free(buf);
        return n > 0;
    }
    void Kill() { kill(pid_, SIGKILL); }
    /// Waits for the end; the raw wait status.
    int Wait() {
        int status = 0;
        waitpid(pid_, &status, 0);
        reaped_ = true;
        return status;
    }

  private:
    pid_t pid_ = -1;
    bool reaped_ = false;
    FILE* lines_ = nullptr;
};

std::string ReadFile(const std::string& path) {
    std::ifstream in(path);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

/// Runs `pitchline --headless` with `args` to its end and reads back its trace.
Trace Play(const TempDir& dir, std::vector<std::string> args) {
    std::string trace = dir.path() + "/trace.jsonl", err = dir.path() + "/stderr.txt";
    args.insert(args.end(), {"--trace", trace});
    Game game(args, dir.path() + "/stdout.txt", err);
    EXPECT_TRUE(game.started());
    int status = game.Wait();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << ReadFile(err);
    EXPECT_EQ(ReadFile(err), "") << "no store moved aside, no error";
    Trace t;
    std::ifstream in(trace);
    std::string line;
    while (std::getline(in, line))
        if (!line.empty())
            t.lines.push_back(json::parse(line));
    return t;
}

TEST(Process, QuittingAndStartingAgainKeepsEveryCounter) {
    TempDir dir;
    std::string content = ContentWithOpponentSpeed(dir, kHeldBack);
    ContentFacts facts = FactsOf(content);
    ASSERT_GE(facts.levels.size(), 3u);
    std::string store = dir.path() + "/saves/settings.db";
    // The first race also switches the sound effects off in the options.
    std::string script =
        dir.Write("options.json", json{{"steps",
                                        {{{"t", 0.02}, {"press", "optionsBtn"}},
                                         {{"t", 0.04}, {"press", "audioTickBtn"}},
                                         {{"t", 0.06}, {"press", "closeOptionsBtn"}}}}}
                                      .dump());
    std::vector<std::string> race = {"--content",   content,     "--store", store,
                                     "--autopilot", "--seconds", "300",     "--until-settled"};
    std::vector<std::string> first = race;
    first.insert(first.end(), {"--script", script});
    Trace one = Play(dir, first);
    json saved = one.Final()["store"];
    ASSERT_EQ(saved.value("LevelCount", 0), 2) << one.Final().dump();
    EXPECT_EQ(saved.value("SoundEffectsStatusCount", 0), 1);

    // Started again: every counter as it was saved, and nothing written at start-up.
    Trace look = Play(dir, {"--content", content, "--store", store, "--frames", "2"});
    EXPECT_EQ(look.Final()["store"], saved);
    EXPECT_TRUE(look.Of("store").empty());
    const json& score = look.Final()["score"];
    EXPECT_EQ(score["levelCounter"], 2);
    EXPECT_EQ(score["UI_levelCounter"], 2);
    EXPECT_EQ(score["sumDiamondCounter"], saved["DiamondCount"]);
    EXPECT_EQ(score["levelMaterialCounter"], 1);
    EXPECT_EQ(score["cameraGradientCounter"], 2);
    EXPECT_EQ(score["opponentNameIndex"], 1);
    EXPECT_EQ(score["opponentCarIndex"], saved["OppoCarIndex"]);

    // And the next race goes on from there: the second template, sounds still off.
    Trace two = Play(dir, race);
    json started = two.First("analytics", [](const json& l) { return l["call"] == "start"; });
    EXPECT_EQ(started.value("label", ""), "UserGameLevelNumber2");
    int banked = saved["DiamondCount"];
    EXPECT_FALSE(two.First("text",
                           [&](const json& l) {
                               return l["path"] == kTotal &&
                                      l["text"] == std::to_string(banked + facts.rewards[1]);
                           })
                     .is_null());
    json beep = two.First("sound", [](const json& l) { return l["name"] == "CountDown"; });
    EXPECT_EQ(beep.value("muted", false), true);
    const json& after = two.Final()["store"];
    EXPECT_EQ(after["LevelCount"], 3);
    EXPECT_EQ(after["UI_LevelCount"], 3);
    EXPECT_EQ(after["MaterialCount"], 2);
    EXPECT_EQ(after["GradientCount"], 4);
    EXPECT_EQ(after["OpponentIndex"], 2);
    EXPECT_EQ(after["DiamondCount"], banked + facts.rewards[1]);
}

TEST(Process, AKillRightAfterTheWonRaceSettlesKeepsWhatItWrote) {
    TempDir dir;
    std::string content = ContentWithOpponentSpeed(dir, kHeldBack);
    std::string store = dir.path() + "/settings.db";
    Game game({"--content", content, "--store", store, "--autopilot", "--seconds", "600", "--trace",
               "-", "--trace-frames"},
              "", dir.path() + "/stderr.txt");
    ASSERT_TRUE(game.started());

    // Read the trace as it is written: the settle's store writes, then a frame line from
    // after that frame has ended (a frame's writes are durable once it has ended).
    long settle = -1;
    Writes written;
    bool killed = false;
    std::string line;
    while (game.Next(line)) {
        json l = json::parse(line, nullptr, false);
        if (l.is_discarded())
            continue;
        std::string ev = l.value("ev", "");
        if (ev == "store")
            written.emplace_back(l["key"], l["value"]);
        if (ev == "haptic" && l["pattern"] == "success")
            settle = l["frame"];
        if (ev == "frame" && settle >= 0 && l["frame"].get<long>() > settle) {
            game.Kill();
            killed = true;
            break;
        }
    }
    ASSERT_TRUE(killed) << "the race never settled";
    int status = game.Wait();
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);

    std::map<std::string, int> expected;
    for (auto& [k, v] : written)
        expected[k] = v;
    ASSERT_EQ(expected["LevelCount"], 2);
    Trace reopened = Play(dir, {"--content", content, "--store", store, "--frames", "1"});
    std::map<std::string, int> kept = reopened.Final()["store"];
    EXPECT_EQ(kept, expected);
    EXPECT_TRUE(reopened.Of("store").empty());
}

}  // namespace
