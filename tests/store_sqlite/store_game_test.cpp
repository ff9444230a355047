// The headless game on a save that is not its own, on a save another game has open, and on a
// save deleted or replaced mid-race. A race is held still by not reading its trace: the game
// waits on the full pipe, so each change lands at a known point of the race.
#include <fcntl.h>
#include <spawn.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "save_files.hpp"
#include "spawn_program.hpp"
#include "wait_until.hpp"

extern char** environ;

namespace {

using namespace pl::store_test;

// The headless game with `args`: its standard output on a pipe the test reads at its own
// pace, its standard error in a file.
class Game {
  public:
    Game(std::vector<std::string> args, const std::string& errors) : errors_(errors) {
        int out[2];
        if (pipe(out) != 0) {
            return;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errors.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        posix_spawn_file_actions_addclose(&actions, out[1]);
        args.insert(args.begin(), {PITCHLINE_PROGRAM, "--headless"});
        pid_ = pl::test::SpawnProgram(std::move(args), actions);
        posix_spawn_file_actions_destroy(&actions);
        close(out[1]);
        from_ = out[0];
    }
    ~Game() {
        if (from_ >= 0) {
            close(from_);
        }
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }

    // The next line of its standard output; empty at its end.
    std::string Line() {
        std::string line;
        char c = 0;
        while (read(from_, &c, 1) == 1) {
            line += c;
            if (c == '\n') {
                break;
            }
        }
        return line;
    }
    // Reads the rest of its output and returns its exit status.
    int End() {
        char buffer[65536];
        while (read(from_, buffer, sizeof buffer) > 0) {
        }
        int status = 0;
        waitpid(pid_, &status, 0);
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    std::string errors() const { return ReadFile(errors_); }

  private:
    std::string errors_;
    pid_t pid_ = -1;
    int from_ = -1;
};

// A race that will win and write its progress, held once its first frame has been traced.
std::vector<std::string> RaceOn(const std::string& store) {
    return {"--store", store,     "--autopilot", "--until-settled", "--seconds",
            "120",     "--trace", "-",           "--trace-frames"};
}

TEST(SaveGame, RefusesAStorePathThatIsNotTheGames) {
    Folder dir;
    struct Case {
        std::string path;
        std::string what;
    };
    std::vector<Case> cases = {{dir / "folder", "is a folder"},
                               {dir / "fifo", "is a FIFO"},
                               {dir / "null", "is a symbolic link to /dev/null, a device"},
                               {"/dev/null", "is a device"}};
    fs::create_directory(dir / "folder");
    std::ofstream(dir / "folder/letter.txt") << "kept";
    ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0644), 0);
    fs::create_symlink("/dev/null", dir / "null");
    if (geteuid() == 0) {  // a device node of its own, the same device as /dev/null
        ASSERT_EQ(mknod((dir / "device").c_str(), S_IFCHR | 0666, makedev(1, 3)), 0);
        cases.push_back({dir / "device", "is a device"});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        Game game({"--store", c.path, "--frames", "5", "--set", "DiamondCount=90", "--trace",
                   dir / "trace.jsonl"},
                  dir / "errors.txt");
        EXPECT_EQ(game.End(), 2);
        EXPECT_EQ(game.errors(), "pitchline: --store " + c.path + ": it " + c.what +
                                     ", not a settings file of this game; it is left as it is\n");
        EXPECT_FALSE(fs::exists(dir / "trace.jsonl"));  // nothing ran
    }
    EXPECT_TRUE(fs::is_directory(dir / "folder"));
    EXPECT_EQ(ReadFile(dir / "folder/letter.txt"), "kept");
    EXPECT_TRUE(fs::is_fifo(dir / "fifo"));
    EXPECT_TRUE(fs::is_character_file("/dev/null"));
    for (const char* name : {"folder", "fifo", "null", "device"}) {
        EXPECT_FALSE(fs::exists(dir / (std::string(name) + ".corrupt-1")));
    }
    // Waiting for a save needs one.
    Game waiting({"--frames", "5", "--wait-for-store"}, dir / "errors.txt");
    EXPECT_EQ(waiting.End(), 2);
    EXPECT_EQ(waiting.errors(),
              "pitchline: --wait-for-store waits for the file of --store PATH, which is not given "
              "(pitchline --help shows the options)\n");
}

// A second game on the save plays without saving; one that asks waits for the first to end.
TEST(SaveGame, TwoGamesOnOneSave) {
    Folder dir;
    const std::string save = dir / "settings.db";
    Game first(RaceOn(save), dir / "first.txt");
    ASSERT_NE(first.Line(), "");  // it holds the save, and is held on its trace

    Game second({"--store", save, "--frames", "5", "--set", "DiamondCount=90"}, dir / "second.txt");
    EXPECT_EQ(second.End(), 1);
    const std::string said = second.errors();
    EXPECT_NE(said.find("pitchline: Another game has " + save +
                        " open: this one plays on the progress saved there and saves nothing.\n"),
              std::string::npos)
        << said;
    EXPECT_NE(said.find("the session ends with unsaved progress: Progress cannot be saved: "
                        "another game has settings.db open"),
              std::string::npos)
        << said;

    Game third({"--store", save, "--frames", "5", "--set", "OpponentIndex=7", "--wait-for-store"},
               dir / "third.txt");
    // It says so before it waits: the line is there once the file has it.
    const std::string waiting = "pitchline: Another game has " + save +
                                " open: waiting for it to close before this one starts.\n";
    ASSERT_TRUE(pl::test::WaitUntil([&] {
        return third.errors().find(waiting) != std::string::npos;
    })) << third.errors();
    EXPECT_EQ(first.End(), 0) << first.errors();
    EXPECT_EQ(Saved(save).at("LevelCount"), 2);  // the first game's win, not the second's 90
    EXPECT_NE(Saved(save).at("DiamondCount"), 90);
    EXPECT_EQ(third.End(), 0) << third.errors();
    EXPECT_EQ(Saved(save).at("OpponentIndex"), 7);
    EXPECT_EQ(Saved(save).at("LevelCount"), 2);  // it started from the first game's progress
}

// The save is deleted, or replaced by another program's database, while a race is on.
TEST(SaveGame, TheSaveDeletedOrReplacedMidRace) {
    for (const bool replaced : {false, true}) {
        SCOPED_TRACE(replaced ? "replaced" : "deleted");
        Folder dir;
        const std::string save = dir / "settings.db";
        Game race(RaceOn(save), dir / "errors.txt");
        ASSERT_NE(race.Line(), "");
        if (replaced) {
            MakeForeignDatabase(dir / "notes.db");
            fs::rename(dir / "notes.db", save);
        } else {
            fs::remove(save);
        }
        const int status = race.End();
        const std::string said = race.errors();
        if (replaced) {
            EXPECT_EQ(status, 1) << said;
            EXPECT_NE(said.find("the session ends with unsaved progress: Progress cannot be saved: "
                                "something else took the place of settings.db"),
                      std::string::npos)
                << said;
            std::vector<std::string> rows;
            EXPECT_EQ(Sql(save, "PRAGMA integrity_check; SELECT text FROM notes;", &rows), "");
            EXPECT_EQ(rows, (std::vector<std::string>{"ok", "keep"}));
        } else {
            EXPECT_EQ(status, 0) << said;
            EXPECT_NE(said.find("The settings file " + save +
                                " was moved or deleted during the session; the whole progress "
                                "was written to a new file at " +
                                save + "."),
                      std::string::npos)
                << said;
            const Values whole = Saved(save);
            EXPECT_EQ(whole.at("LevelCount"), 2);
            EXPECT_EQ(whole.at("UI_LevelCount"), 2);
            EXPECT_GT(whole.at("DiamondCount"), 0);
        }
    }
}

}  // namespace
