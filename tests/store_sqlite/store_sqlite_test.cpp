// The SQLite settings store: round trips through a real file, damaged files, the default path,
// and values that survive a killed process.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "engine/store_backend.hpp"

extern char** environ;

namespace pl::engine {
namespace {

namespace fs = std::filesystem;
using Values = std::map<std::string, int32_t>;

// A fresh folder under the system's temporary folder, removed with everything in it.
class TempDir {
  public:
    TempDir() {
        std::string pattern = (fs::temp_directory_path() / "pitchline-store-XXXXXX").string();
        if (mkdtemp(pattern.data()) != nullptr) {
            path_ = pattern;
        }
    }
    ~TempDir() {
        std::error_code ec;
        // A test may have taken permissions away: give them back so that removal works.
        for (auto it = fs::recursive_directory_iterator(path_, ec);
             it != fs::recursive_directory_iterator(); it.increment(ec)) {
            fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
        }
        fs::remove_all(path_, ec);
    }
    std::string operator/(const std::string& name) const { return (path_ / name).string(); }
    bool ok() const { return !path_.empty(); }

  private:
    fs::path path_;
};

std::unique_ptr<StoreBackend> Open(const std::string& path, std::string* notice = nullptr) {
    std::string ignored;
    return OpenSqliteStore(path, notice != nullptr ? notice : &ignored);
}

void WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteStore(const std::string& path, const Values& values) {
    auto store = Open(path);
    ASSERT_NE(store, nullptr);
    for (const auto& [key, value] : values) {
        store->SetInt(key, value);
    }
    store->EndFrame();
}

// A test with a store file of its own, in a fresh folder.
class SqliteStoreFile : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(dir.ok()); }
    TempDir dir;
    const std::string path = dir / "settings.db";
};

TEST_F(SqliteStoreFile, KeepsKeysAndValuesAcrossReopen) {
    // Keys are whatever text the game uses: none of it may be read as SQL or cut short.
    const Values values = {
        {"", 7},
        {"best_lap", std::numeric_limits<int32_t>::min()},
        {"coins", std::numeric_limits<int32_t>::max()},
        {"zero", 0},
        {"it's'; DROP TABLE settings; --", -1},
        {std::string("nul\0inside", 10), 11},
        {"nul", 3},
        {"pistë/日本", 42},
        {std::string(5000, 'k'), 5000},
    };
    WriteStore(path, values);

    std::string notice;
    auto store = Open(path, &notice);
    ASSERT_NE(store, nullptr);
    EXPECT_EQ(notice, "");
    EXPECT_EQ(store->All(), values);
    EXPECT_EQ(store->GetInt(std::string("nul\0inside", 10)), 11);
    EXPECT_EQ(store->GetInt("never_written"), 0);
}

// Texts beside the progress (a level's best run): kept across a reopen, written at the frame's
// end like a value, never among the progress's values, and written again with the whole
// progress when the file moved away during the session.
TEST_F(SqliteStoreFile, KeepsTextsBesideTheProgress) {
    const std::string run =
        "{\"steps\": [\"it's'; DROP TABLE texts; --\"]}" + std::string(200000, 'x');
    {
        auto store = Open(path);
        ASSERT_NE(store, nullptr);
        store->SetInt("LevelCount", 3);
        store->SetText("BestRun2", "first");
        store->EndFrame();
        store->SetText("BestRun2", run);
        EXPECT_EQ(store->GetText("BestRun2"), run) << "read before the frame ends";
        store->EndFrame();
    }
    auto store = Open(path);
    ASSERT_NE(store, nullptr);
    EXPECT_EQ(store->GetText("BestRun2"), run);
    EXPECT_EQ(store->GetText("BestRun3"), "");
    EXPECT_EQ(store->All(), (Values{{"LevelCount", 3}}));

    // The file is moved away: the next write puts the whole progress, texts too, in a new
    // file at the path.
    fs::rename(path, dir / "elsewhere.db");
    store->SetInt("LevelCount", 4);
    EXPECT_TRUE(store->Flush());
    store.reset();
    auto fresh = Open(path);
    EXPECT_EQ(fresh->GetText("BestRun2"), run);
    EXPECT_EQ(fresh->GetInt("LevelCount"), 4);
}

TEST_F(SqliteStoreFile, WritesTheLastValueOfAFrame) {
    {
        auto store = Open(path);
        ASSERT_NE(store, nullptr);
        store->SetInt("volume", 1);
        store->SetInt("volume", 2);
        EXPECT_EQ(store->GetInt("volume"), 2);  // reads see a write before the frame ends
        store->SetInt("volume", 3);
        store->EndFrame();
        store->SetInt("volume", 4);
        store->SetInt("volume", 5);
        store->EndFrame();
    }
    EXPECT_EQ(Open(path)->All(), (Values{{"volume", 5}}));
}

TEST_F(SqliteStoreFile, ClosingWritesWhatTheLastFrameLeftQueued) {
    {
        auto store = Open(path);
        ASSERT_NE(store, nullptr);
        store->SetInt("music", 1);
        store->EndFrame();
        store->SetInt("music", 0);
    }
    EXPECT_EQ(Open(path)->All(), (Values{{"music", 0}}));
}

TEST_F(SqliteStoreFile, CreatesMissingFolders) {
    const std::string deep = dir / "a/b/c/settings.db";
    WriteStore(deep, {{"laps", 3}});
    EXPECT_EQ(Open(deep)->GetInt("laps"), 3);
}

// The log grows by at least a page for each frame that writes, and is copied back into the
// file in the background; without that copy it would grow for as long as the game runs.
TEST_F(SqliteStoreFile, KeepsItsLogSmallWhenEveryFrameWrites) {
    auto store = Open(path);
    ASSERT_NE(store, nullptr);
    constexpr int kFrames = 2500;
    constexpr uintmax_t kPageBytes = 4096;
    // Back to back, as fast as the machine goes: however the copying thread is scheduled
    // (or starved by a busy machine), the log stays small.
    for (int i = 1; i <= kFrames; ++i) {
        store->SetInt("distance", i);
        store->EndFrame();
    }
    EXPECT_LT(fs::file_size(path + "-wal"), 2000 * kPageBytes);
    store.reset();
    EXPECT_EQ(Open(path)->GetInt("distance"), kFrames);
}

// --- Files that cannot be read as a store -------------------------------------------------

struct BadFile {
    const char* name;
    std::function<void(const std::string& path)> make;
    const char* said;  // what the notice says is wrong, after the file's name
};

Values ManyKeys() {
    Values values;
    for (int i = 0; i < 3000; ++i) {
        values["opponent/" + std::to_string(i) + "/best_time"] = i;
    }
    return values;
}

const BadFile kBadFiles[] = {
    {"garbage bytes",
     [](const std::string& path) { WriteFile(path, std::string(8192, 'x') + "not a store"); },
     " is not a Pitchline settings file (it is not a database); it was moved to "},
    {"cut to a few bytes",
     [](const std::string& path) {
         WriteStore(path, {{"laps", 3}});
         fs::resize_file(path, 40);
     },
     " is damaged (database disk image is malformed); it was moved to "},
    {"cut in the middle of the table",
     [](const std::string& path) {
         WriteStore(path, ManyKeys());
         fs::resize_file(path, fs::file_size(path) / 2);
     },
     " is damaged ("},
    {"a header that allows reading only",
     [](const std::string& path) {
         WriteStore(path, {{"laps", 3}});
         std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
         file.seekp(18);  // the file format's write version
         file.write("\x2d", 1);
     },
     " is in a file format that this game cannot write; it was moved to "},
    {"ours, from a newer version of the game",
     [](const std::string& path) {
         WriteStore(path, {{"laps", 3}});
         sqlite3* db = nullptr;
         sqlite3_open(path.c_str(), &db);
         sqlite3_exec(db, "PRAGMA user_version=2;", nullptr, nullptr, nullptr);
         sqlite3_close(db);
     },
     " was written by a newer version of the game (format 2; this one reads format 1); it was "
     "moved to "},
};

TEST(SqliteStore, MovesAnUnreadableFileAsideAndStartsEmpty) {
    for (const BadFile& bad : kBadFiles) {
        SCOPED_TRACE(bad.name);
        TempDir dir;
        ASSERT_TRUE(dir.ok());
        const std::string path = dir / "settings.db";
        const std::string aside = path + ".corrupt-1";
        bad.make(path);
        const auto before = fs::status(path).type();

        std::string notice;
        auto store = Open(path, &notice);
        ASSERT_NE(store, nullptr) << notice;
        EXPECT_EQ(store->All(), Values{});
        EXPECT_EQ(notice.rfind("Settings file " + path + bad.said, 0), 0) << notice;
        EXPECT_NE(notice.find(aside), std::string::npos) << notice;
        EXPECT_EQ(notice.find('\n'), std::string::npos) << notice;
        EXPECT_EQ(notice.find("not an error"), std::string::npos) << notice;
        EXPECT_EQ(fs::status(aside).type(), before);

        // The new file is a working store.
        store->SetInt("laps", 5);
        store->EndFrame();
        store.reset();
        notice.clear();
        store = Open(path, &notice);
        ASSERT_NE(store, nullptr);
        EXPECT_EQ(notice, "");
        EXPECT_EQ(store->All(), (Values{{"laps", 5}}));
        EXPECT_FALSE(fs::exists(path + ".corrupt-2"));
    }
}

TEST_F(SqliteStoreFile, MovesAsideUnderTheFirstFreeNumber) {
    WriteFile(path + ".corrupt-1", "first");
    WriteFile(path + ".corrupt-2", "second");
    WriteFile(path, "third, and still not a database, padded out" + std::string(600, '.'));

    std::string notice;
    ASSERT_NE(Open(path, &notice), nullptr);
    EXPECT_NE(notice.find(path + ".corrupt-3"), std::string::npos) << notice;
    EXPECT_EQ(ReadFile(path + ".corrupt-1"), "first");
    EXPECT_EQ(ReadFile(path + ".corrupt-2"), "second");
    EXPECT_EQ(ReadFile(path + ".corrupt-3").substr(0, 5), "third");
}

// What a crash leaves behind: the store file and its write-ahead log, which holds the latest
// frames. When the store file is unreadable, its log goes aside with it and not into the new one.
TEST_F(SqliteStoreFile, MovesTheLogOfAnUnreadableFileWithIt) {
    WriteStore(dir / "live.db", {{"laps", 3}});  // closed: the file holds every page
    {
        auto live = Open(dir / "live.db");
        ASSERT_NE(live, nullptr);
        live->SetInt("laps", 4);  // only the changed page goes into the log
        live->EndFrame();
        fs::copy_file(dir / "live.db", path);
        fs::copy_file(dir / "live.db-wal", path + "-wal");
    }
    const std::string garbage(fs::file_size(path), 'x');
    WriteFile(path, garbage);

    std::string notice;
    auto store = Open(path, &notice);
    ASSERT_NE(store, nullptr) << notice;
    EXPECT_EQ(store->All(), Values{});
    EXPECT_EQ(ReadFile(path + ".corrupt-1"), garbage);  // moved as it was, log not applied
    EXPECT_TRUE(fs::exists(path + ".corrupt-1-wal"));
}

TEST(SqliteStore, ReturnsNullOnlyForNoPath) {
    std::string notice;
    EXPECT_EQ(OpenSqliteStore("", &notice), nullptr);
    EXPECT_NE(notice, "");

    // A file where the folder should be: the game plays on and says why nothing is saved.
    TempDir dir;
    ASSERT_TRUE(dir.ok());
    WriteFile(dir / "file", "a file where a folder should be");
    const std::string path = dir / "file/settings.db";
    auto store = OpenSqliteStore(path, &notice);
    ASSERT_NE(store, nullptr);
    EXPECT_NE(notice.find(path), std::string::npos) << notice;
    store->SetInt("laps", 3);
    EXPECT_EQ(store->GetInt("laps"), 3);
    EXPECT_FALSE(store->Flush());
    EXPECT_NE(store->SaveProblem().find("Progress cannot be saved: could not create the folder"),
              std::string::npos)
        << store->SaveProblem();
    EXPECT_EQ(ReadFile(dir / "file"), "a file where a folder should be");
}

// --- Where the store lives ----------------------------------------------------------------

// Sets an environment variable for the scope of a test (nullptr: unset) and restores it.
class EnvVar {
  public:
    EnvVar(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) {
            old_ = old;
        }
        Set(value);
    }
    ~EnvVar() { Set(old_ ? old_->c_str() : nullptr); }

  private:
    void Set(const char* value) {
        if (value != nullptr) {
            setenv(name_, value, 1);
        } else {
            unsetenv(name_);
        }
    }
    const char* name_;
    std::optional<std::string> old_;
};

TEST(DefaultStorePath, FollowsXdgDataHomeElseHome) {
    struct Case {
        const char* xdg_data_home;
        const char* expected;
    };
    const Case cases[] = {
        {"/data", "/data/pitchline/settings.db"},
        {nullptr, "/home/driver/.local/share/pitchline/settings.db"},
        {"", "/home/driver/.local/share/pitchline/settings.db"},
        {"relative/data", "/home/driver/.local/share/pitchline/settings.db"},
    };
    EnvVar home("HOME", "/home/driver");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.xdg_data_home != nullptr ? c.xdg_data_home : "(unset)");
        EnvVar xdg("XDG_DATA_HOME", c.xdg_data_home);
        EXPECT_EQ(DefaultStorePath(), c.expected);
    }
}

// --- A killed process ---------------------------------------------------------------------

// The store writer, running with its output on a pipe.
class Writer {
  public:
    Writer(const std::string& path, int frames) {
        int fds[2];
        if (pipe(fds) != 0) {
            return;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        posix_spawn_file_actions_addclose(&actions, fds[1]);
        std::string frames_arg = std::to_string(frames);
        std::string program = PITCHLINE_STORE_WRITER;
        std::string path_arg = path;
        char* argv[] = {program.data(), path_arg.data(), frames_arg.data(), nullptr};
        if (posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv, environ) != 0) {
            pid_ = -1;
        }
        posix_spawn_file_actions_destroy(&actions);
        close(fds[1]);
        out_ = fds[0];
    }
    ~Writer() {
        Kill();
        if (out_ >= 0) {
            close(out_);
        }
    }

    // The last frame the writer reported once `frame` has been reported, or what it reached
    // before it stopped reporting (its output closed or minutes went by).
    int WaitForFrame(int frame) {
        while (last_ < frame) {
            pollfd p{out_, POLLIN, 0};
            if (poll(&p, 1, 300000) <= 0) {  // minutes: only a writer gone wrong
                break;
            }
            char buffer[4096];
            const ssize_t n = read(out_, buffer, sizeof buffer);
            if (n <= 0) {
                break;
            }
            for (ssize_t i = 0; i < n; ++i) {
                if (buffer[i] == '\n') {
                    last_ = std::atoi(line_.c_str());
                    line_.clear();
                } else {
                    line_ += buffer[i];
                }
            }
        }
        return last_;
    }

    // Sends SIGKILL and waits until the process is gone. True if it was killed by the signal.
    bool Kill() {
        if (pid_ <= 0) {
            return false;
        }
        kill(pid_, SIGKILL);
        int status = 0;
        const bool waited = waitpid(pid_, &status, 0) == pid_;
        pid_ = -1;
        return waited && WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
    }

    bool started() const { return pid_ > 0; }

  private:
    pid_t pid_ = -1;
    int out_ = -1;
    std::string line_;
    int last_ = 0;
};

// What the store holds after the writer's frames 1..frame, each landed whole.
Values AfterFrame(int32_t frame) {
    Values values = {{"frame", frame}};
    for (int32_t i = std::max(1, frame - 5); i <= frame; ++i) {
        values["lap/" + std::to_string(i % 6)] = i;
    }
    return values;
}

TEST(SqliteStore, KeepsEveryEndedFrameWhenTheProcessIsKilled) {
    struct Case {
        int kill_after;     // frames reported before the kill
        int writer_frames;  // 0: the writer is still writing when it is killed
    };
    const Case cases[] = {{1, 0}, {40, 0}, {3000, 0}, {25, 25}};
    for (const Case& c : cases) {
        SCOPED_TRACE("killed after frame " + std::to_string(c.kill_after) +
                     (c.writer_frames == 0 ? ", mid-write" : ", idle"));
        TempDir dir;
        ASSERT_TRUE(dir.ok());
        const std::string path = dir / "settings.db";
        Writer writer(path, c.writer_frames);
        ASSERT_TRUE(writer.started());
        const int reported = writer.WaitForFrame(c.kill_after);
        ASSERT_GE(reported, c.kill_after);
        ASSERT_TRUE(writer.Kill());

        std::string notice;
        auto store = Open(path, &notice);
        ASSERT_NE(store, nullptr) << notice;
        EXPECT_EQ(notice, "");
        const int32_t landed = store->GetInt("frame");
        // Every reported frame is there; a frame in flight at the kill is all there or absent.
        EXPECT_GE(landed, reported);
        if (c.writer_frames != 0) {
            EXPECT_EQ(landed, c.writer_frames);
        }
        EXPECT_EQ(store->All(), AfterFrame(landed));
    }
}

}  // namespace
}  // namespace pl::engine
