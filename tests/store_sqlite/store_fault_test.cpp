// Faults that are not the file's: a full disk, a read-only disk or file, a file that cannot be
// read, a read-only folder and a file locked by another program. The file must stay where it
// is, untouched; the game plays on, is told at once, and the pending writes land once the
// fault clears. Each case runs a real session (the store driver) on a real SQLite file.
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sqlite3.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "engine/store_backend.hpp"
#include "spawn_program.hpp"

extern char** environ;

namespace pl::engine {
namespace {

namespace fs = std::filesystem;
using Values = std::map<std::string, int32_t>;

const Values kSaved = {{"LevelCount", 15}, {"DiamondCount", 540}, {"OpponentNameIndex", 3}};
constexpr uid_t kOtherUser = 65534;  // nobody

bool IsRoot() {
    return geteuid() == 0;
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// What the file holds, read by a connection of the test's own (as root, past any mode).
Values ReadStore(const std::string& path) {
    Values values;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v2(db, "SELECT key, value FROM settings;", -1, &stmt, nullptr) ==
            SQLITE_OK) {
            while (sqlite3_step(stmt) == SQLITE_ROW) {
                values[reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0))] =
                    sqlite3_column_int(stmt, 1);
            }
        }
        sqlite3_finalize(stmt);
    }
    sqlite3_close_v2(db);
    return values;
}

void WriteStore(const std::string& path, const Values& values) {
    std::string notice;
    auto store = OpenSqliteStore(path, &notice);
    ASSERT_NE(store, nullptr);
    for (const auto& [key, value] : values) {
        store->SetInt(key, value);
    }
    ASSERT_TRUE(store->Flush()) << store->SaveProblem();
}

// A session of the store driver, run as `uid` (0: as this process), talking through pipes.
class Session {
  public:
    Session(const std::string& path, uid_t uid) {
        int in[2];
        int out[2];
        if (pipe(in) != 0 || pipe(out) != 0) {
            return;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDERR_FILENO);
        for (int fd : {in[0], in[1], out[0], out[1]}) {
            posix_spawn_file_actions_addclose(&actions, fd);
        }
        std::vector<std::string> args;
        if (uid != 0) {
            const std::string id = std::to_string(uid);
            args = {"/usr/bin/setpriv", "--reuid=" + id, "--regid=" + id, "--clear-groups"};
        }
        args.push_back(PITCHLINE_STORE_DRIVER);
        args.push_back(path);
        pid_ = pl::test::SpawnProgram(std::move(args), actions);
        posix_spawn_file_actions_destroy(&actions);
        close(in[0]);
        close(out[1]);
        to_ = in[1];
        from_ = out[0];
        start_ = Reply();
    }
    ~Session() {
        if (to_ >= 0) {
            close(to_);
        }
        if (pid_ > 0) {
            int status = 0;
            waitpid(pid_, &status, 0);
        }
        if (from_ >= 0) {
            close(from_);
        }
    }

    // Sends one command; returns the reply (without "> ").
    std::string Send(const std::string& command) {
        const std::string line = command + "\n";
        if (write(to_, line.data(), line.size()) != static_cast<ssize_t>(line.size())) {
            return "(write failed)";
        }
        return Reply();
    }
    void Set(const Values& values) {
        for (const auto& [key, value] : values) {
            Send("set " + key + " " + std::to_string(value));
        }
    }

    const std::string& start() const { return start_; }  // the problem right after opening
    // Every line the store told the game, the notice at start first.
    const std::string& said() const { return said_; }

  private:
    std::string Reply() {
        for (;;) {
            const size_t end = buffer_.find('\n');
            if (end != std::string::npos) {
                std::string line = buffer_.substr(0, end);
                buffer_.erase(0, end + 1);
                if (line.rfind("> ", 0) == 0) {
                    return line.substr(2);
                }
                said_ += line + "\n";
                continue;
            }
            pollfd p{from_, POLLIN, 0};
            if (poll(&p, 1, 300000) <= 0) {  // minutes: only a writer gone wrong
                return "(no reply)";
            }
            char chunk[4096];
            const ssize_t n = read(from_, chunk, sizeof chunk);
            if (n <= 0) {
                return "(closed)";
            }
            buffer_.append(chunk, static_cast<size_t>(n));
        }
    }

    pid_t pid_ = -1;
    int to_ = -1;
    int from_ = -1;
    std::string buffer_;
    std::string said_;
    std::string start_;
};

// A folder of the test's own, open to every user, with everything mounted in it undone.
class Folder {
  public:
    Folder() {
        std::string pattern = (fs::temp_directory_path() / "pitchline-fault-XXXXXX").string();
        if (mkdtemp(pattern.data()) != nullptr) {
            path_ = pattern;
            chmod(path_.c_str(), 0777);
        }
    }
    ~Folder() {
        for (auto it = mounts_.rbegin(); it != mounts_.rend(); ++it) {
            umount2(it->c_str(), MNT_DETACH);
        }
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    std::string operator/(const std::string& name) const { return (path_ / name).string(); }

    // A folder `name` on a tmpfs of `bytes`.
    bool SmallDisk(const std::string& name, size_t bytes) {
        const std::string at = *this / name;
        fs::create_directory(at);
        const std::string options = "size=" + std::to_string(bytes) + ",mode=0777";
        if (mount("tmpfs", at.c_str(), "tmpfs", 0, options.c_str()) != 0) {
            return false;
        }
        mounts_.push_back(at);
        return true;
    }
    // `name` shows the folder `source`, read-only until Writable(name).
    bool ReadOnlyView(const std::string& source, const std::string& name) {
        const std::string at = *this / name;
        fs::create_directory(at);
        if (mount((*this / source).c_str(), at.c_str(), nullptr, MS_BIND, nullptr) != 0) {
            return false;
        }
        mounts_.push_back(at);
        return mount(nullptr, at.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) == 0;
    }
    bool Writable(const std::string& name) {
        return mount(nullptr, (*this / name).c_str(), nullptr, MS_REMOUNT | MS_BIND, nullptr) == 0;
    }

  private:
    fs::path path_;
    std::vector<std::string> mounts_;
};

// Fills the disk that holds `folder` (a file that takes every free byte).
void FillDisk(const std::string& folder) {
    const std::string filler = folder + "/filler";
    const int fd = open(filler.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    ASSERT_GE(fd, 0);
    const std::string block(4096, 'f');
    while (write(fd, block.data(), block.size()) > 0) {
    }
    while (write(fd, block.data(), 1) > 0) {
    }
    close(fd);
}

// One fault: how to make it around a saved file, how to clear it, and what the store can
// still do meanwhile.
struct Fault {
    const char* name;
    bool as_root;         // needs a mount; otherwise the session runs as a user that file modes
                          // bind (another user when the test runs as root, else this one)
    bool readable;        // the saved progress can still be read during the fault
    const char* problem;  // what the player is told
    // Makes the fault; returns the path the session opens.
    std::function<std::string(Folder&, const std::string& saved_path)> make;
    std::function<void(Folder&)> clear;
};

const Fault kFaults[] = {
    {"disk full at start-up", true, true, "Progress cannot be saved: disk full",
     [](Folder& dir, const std::string&) {
         const std::string path = dir / "disk/settings.db";
         WriteStore(path, kSaved);
         FillDisk(dir / "disk");
         return path;
     },
     [](Folder& dir) { fs::remove(dir / "disk/filler"); }},
    {"read-only disk", true, true, "Progress cannot be saved: the disk is read-only",
     [](Folder& dir, const std::string& saved) {
         fs::create_directory(dir / "real");
         fs::copy_file(saved, dir / "real/settings.db");
         EXPECT_TRUE(dir.ReadOnlyView("real", "view"));
         return dir / "view/settings.db";
     },
     [](Folder& dir) { EXPECT_TRUE(dir.Writable("view")); }},
    {"read-only file", false, true, "Progress cannot be saved: the settings file is read-only",
     [](Folder& dir, const std::string& saved) {
         fs::copy_file(saved, dir / "settings.db");
         chmod((dir / "settings.db").c_str(), 0444);
         return dir / "settings.db";
     },
     [](Folder& dir) { chmod((dir / "settings.db").c_str(), 0666); }},
    {"read-only folder", false, true, "Progress cannot be saved: the settings folder is read-only",
     [](Folder& dir, const std::string& saved) {
         fs::create_directory(dir / "shut");
         fs::copy_file(saved, dir / "shut/settings.db");
         chmod((dir / "shut/settings.db").c_str(), 0666);
         chmod((dir / "shut").c_str(), 0555);
         return dir / "shut/settings.db";
     },
     [](Folder& dir) { chmod((dir / "shut").c_str(), 0777); }},
    {"unreadable file", false, false,
     "Progress cannot be saved: the settings file cannot be read (no permission)",
     [](Folder& dir, const std::string& saved) {
         fs::copy_file(saved, dir / "settings.db");
         chmod((dir / "settings.db").c_str(), 0);
         return dir / "settings.db";
     },
     [](Folder& dir) { chmod((dir / "settings.db").c_str(), 0666); }},
};

// The cases share their steps: save, fault, play a race's writes, check, clear, check again.
TEST(SqliteStoreFault, KeepsTheFileAndSavesOnceTheFaultClears) {
    for (const Fault& fault : kFaults) {
        SCOPED_TRACE(fault.name);
        if (fault.as_root && !IsRoot()) {
            continue;  // mounts need root
        }
        Folder dir;
        if (!fault.as_root) {
            fs::create_directory(dir / "disk");
        } else if (!dir.SmallDisk("disk", 64 * 1024)) {
            GTEST_SKIP() << "no tmpfs here";
        }
        const std::string saved = dir / "disk/saved.db";
        WriteStore(saved, kSaved);
        const std::string path = fault.make(dir, saved);
        const std::string before = ReadFile(path);

        Session session(path, fault.as_root || !IsRoot() ? 0 : kOtherUser);
        EXPECT_EQ(session.start(), fault.problem);
        EXPECT_NE(session.said().find(path), std::string::npos) << session.said();
        EXPECT_EQ(session.Send("get LevelCount"), fault.readable ? "15" : "0");

        // The race is won during the fault: the game plays on and the file stays as it was.
        session.Set({{"DiamondCount", 590}, {"LevelCount", 16}});
        EXPECT_EQ(session.Send("end"), fault.problem);
        EXPECT_EQ(session.Send("flush"), "unsaved");
        EXPECT_EQ(ReadFile(path), before);
        EXPECT_FALSE(fs::exists(path + ".corrupt-1"));

        fault.clear(dir);
        EXPECT_EQ(session.Send("flush"), fault.readable ? "saved" : "unsaved");
        EXPECT_EQ(session.Send("get LevelCount"), fault.readable ? "16" : "15");
        EXPECT_EQ(session.Send("quit"), "bye");
        Values after = kSaved;
        if (fault.readable) {
            EXPECT_NE(session.said().find("told \n"), std::string::npos) << session.said();
            after["DiamondCount"] = 590;
            after["LevelCount"] = 16;
        } else {
            // Worked out from nothing, the session's progress never replaces the saved one;
            // the player is told, and the game reads the saved progress from then on.
            EXPECT_NE(session.said().find("told Progress of this session was not saved"),
                      std::string::npos)
                << session.said();
        }
        EXPECT_EQ(ReadStore(path), after);
    }
}

// A new player whose folder cannot be written yet: there is no file to keep, so once the
// folder can be written the session's progress is saved.
TEST(SqliteStoreFault, SavesANewPlayersProgressOnceTheFolderCanBeWritten) {
    Folder dir;
    fs::create_directory(dir / "shut");
    chmod((dir / "shut").c_str(), 0555);
    const std::string path = dir / "shut/settings.db";
    Session session(path, IsRoot() ? kOtherUser : 0);
    EXPECT_EQ(session.start(), "Progress cannot be saved: the settings folder is read-only");
    EXPECT_NE(session.said().find("the game plays on"), std::string::npos) << session.said();
    session.Set({{"DiamondCount", 40}, {"LevelCount", 2}});
    EXPECT_EQ(session.Send("end"), "Progress cannot be saved: the settings folder is read-only");
    EXPECT_EQ(session.Send("flush"), "unsaved");

    chmod((dir / "shut").c_str(), 0777);
    EXPECT_EQ(session.Send("flush"), "saved");
    EXPECT_EQ(session.Send("quit"), "bye");
    EXPECT_EQ(ReadStore(path), (Values{{"DiamondCount", 40}, {"LevelCount", 2}}));
}

TEST(SqliteStoreFault, TellsAtOnceWhenTheDiskFillsMidRace) {
    if (!IsRoot()) {
        GTEST_SKIP() << "a small disk needs root";
    }
    Folder dir;
    ASSERT_TRUE(dir.SmallDisk("disk", 64 * 1024));
    const std::string path = dir / "disk/settings.db";
    WriteStore(path, kSaved);
    {
        Session session(path, 0);
        ASSERT_EQ(session.start(), "");
        session.Set({{"DiamondCount", 560}});
        ASSERT_EQ(session.Send("end"), "");
        FillDisk(dir / "disk");
        session.Set({{"DiamondCount", 590}});
        EXPECT_EQ(session.Send("end"), "Progress cannot be saved: disk full");
        EXPECT_NE(session.said().find("told Progress cannot be saved: disk full\n"),
                  std::string::npos)
            << session.said();
        // The game goes on: later frames keep their writes pending too.
        session.Set({{"LevelCount", 16}});
        EXPECT_EQ(session.Send("end"), "Progress cannot be saved: disk full");
        EXPECT_EQ(session.Send("get DiamondCount"), "590");

        // Closing with the disk still full says what was lost.
        EXPECT_EQ(session.Send("quit"), "bye");
        EXPECT_NE(session.said().find("pitchline: Progress cannot be saved: disk full"),
                  std::string::npos)
            << session.said();
    }
    EXPECT_EQ(ReadStore(path).at("DiamondCount"), 560);
    EXPECT_FALSE(fs::exists(path + ".corrupt-1"));

    // Space comes back during a session: the writes pending land at the next frame end.
    Session session(path, 0);
    session.Set({{"DiamondCount", 600}});
    fs::remove(dir / "disk/filler");
    EXPECT_EQ(session.Send("flush"), "saved");
    EXPECT_EQ(session.Send("quit"), "bye");
    EXPECT_EQ(ReadStore(path).at("DiamondCount"), 600);
}

// The headless game on a disk that is full from the start: it plays its frames, says why at
// once, and ends with a non-zero exit that says the progress is unsaved.
TEST(SqliteStoreFault, AHeadlessRunWithUnsavedProgressSaysSoAndFails) {
    if (!IsRoot()) {
        GTEST_SKIP() << "a small disk needs root";
    }
    Folder dir;
    ASSERT_TRUE(dir.SmallDisk("disk", 64 * 1024));
    const std::string path = dir / "disk/settings.db";
    WriteStore(path, kSaved);
    FillDisk(dir / "disk");
    const std::string command = std::string(PITCHLINE_PROGRAM) + " --headless --frames 5 --store " +
                                path + " --set DiamondCount=590 --summary 2>&1";
    FILE* run = popen(command.c_str(), "r");
    ASSERT_NE(run, nullptr);
    std::string said;
    char buffer[4096];
    while (fgets(buffer, sizeof buffer, run) != nullptr) {
        said += buffer;
    }
    const int status = pclose(run);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status << "\n" << said;
    EXPECT_NE(said.find("Progress cannot be saved to " + path + ": disk full"), std::string::npos)
        << said;
    EXPECT_NE(
        said.find("the session ends with unsaved progress: Progress cannot be saved: disk full"),
        std::string::npos)
        << said;
    // The race played is still summed up.
    EXPECT_NE(said.find("winner: none\n"), std::string::npos) << said;
    EXPECT_NE(said.find("diamonds: 590\n"), std::string::npos) << said;
    fs::remove(dir / "disk/filler");
    EXPECT_EQ(ReadStore(path), kSaved);
}

// Another program holds the file for writing: the game waits for it, briefly at start and
// then at frame ends, and never takes the file for damaged.
TEST(SqliteStoreFault, WaitsForAFileLockedByAnotherProgram) {
    char pattern[] = "/tmp/pitchline-lock-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string path = std::string(pattern) + "/settings.db";
    WriteStore(path, kSaved);

    sqlite3* holder = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &holder), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(holder, "PRAGMA locking_mode=EXCLUSIVE; BEGIN EXCLUSIVE;", nullptr,
                           nullptr, nullptr),
              SQLITE_OK);
    {
        Session session(path, 0);
        EXPECT_EQ(session.start(),
                  "Progress cannot be saved: the settings file is locked by "
                  "another program");
        EXPECT_EQ(session.Send("get DiamondCount"), "540");
        session.Set({{"DiamondCount", 590}});
        EXPECT_EQ(session.Send("flush"), "unsaved");
        EXPECT_FALSE(fs::exists(path + ".corrupt-1"));

        sqlite3_exec(holder, "COMMIT;", nullptr, nullptr, nullptr);
        sqlite3_close_v2(holder);
        EXPECT_EQ(session.Send("flush"), "saved");
        EXPECT_EQ(session.Send("quit"), "bye");
    }
    Values after = kSaved;
    after["DiamondCount"] = 590;
    EXPECT_EQ(ReadStore(path), after);
    std::error_code ec;
    fs::remove_all(pattern, ec);
}

}  // namespace
}  // namespace pl::engine
