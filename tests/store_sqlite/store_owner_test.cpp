// The save belongs to one game at a time: what is not the game's is never touched, a second
// game on the same file never writes it, and a file that went away mid-session never gets
// written into whatever took its place.
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "engine/store_backend.hpp"
#include "save_files.hpp"

namespace pl::engine {
namespace {

using namespace pl::store_test;

// Everything that can be seen of what stands at `path`, to compare before and after.
std::string Look(const std::string& path) {
    std::error_code ec;
    const fs::file_status link = fs::symlink_status(path, ec);
    std::string seen = std::to_string(static_cast<int>(link.type()));
    if (fs::is_symlink(link)) {
        seen += " -> " + fs::read_symlink(path, ec).string();
    } else if (fs::is_directory(link)) {
        for (const auto& entry : fs::directory_iterator(path, ec)) {
            seen += " " + entry.path().filename().string() + "=" + ReadFile(entry.path());
        }
    } else if (fs::is_regular_file(link)) {
        seen += " bytes " + std::to_string(std::hash<std::string>()(ReadFile(path)));
    }
    for (const char* beside : {"-wal", "-shm", "-journal", ".corrupt-1"}) {
        seen += fs::exists(fs::symlink_status(path + beside, ec)) ? std::string(" ") + beside : "";
    }
    return seen;
}

// The game is given `path`: it refuses it up front, and a store opened there anyway keeps the
// progress in memory, says so once, and leaves the path exactly as it was.
// `shown`: what the line at the top of the window says of it, when shorter than `what`.
void ExpectLeftAlone(const std::string& path, const std::string& what,
                     const std::string& shown = "") {
    const std::string before = Look(path);
    EXPECT_EQ(StorePathRefusal(path), what);

    std::string notice;
    auto store = OpenSqliteStore(path, &notice);
    ASSERT_NE(store, nullptr);
    EXPECT_EQ(notice, "Progress cannot be saved to " + path + ": it " + what +
                          ", not a settings file of this game. It is left as it is, and the game "
                          "plays on with its progress in memory.");
    std::vector<std::string> told;
    store->OnSaveProblem([&](const std::string& problem) { told.push_back(problem); });
    store->SetInt("LevelCount", 4);
    store->EndFrame();
    EXPECT_EQ(store->GetInt("LevelCount"), 4);
    EXPECT_FALSE(store->Flush());
    // The line for the top of the window names the file alone, to stay short on a phone.
    EXPECT_EQ(store->SaveProblem(),
              "Progress cannot be saved: " + fs::path(path).filename().string() + " " +
                  (shown.empty() ? what : shown));
    store.reset();
    EXPECT_EQ(told, std::vector<std::string>{});  // said once, at the start
    EXPECT_EQ(Look(path), before);
}

TEST(SaveOwner, LeavesWhatIsNotTheGamesAlone) {
    struct Case {
        const char* name;
        std::function<void(const std::string&)> make;
        std::string what;
        std::string shown = {};
    };
    const Case cases[] = {
        {"a folder holding a document",
         [](const std::string& p) {
             fs::create_directory(p);
             WriteFile(p + "/letter.txt", "kept");
         },
         "is a folder"},
        {"a FIFO", [](const std::string& p) { ASSERT_EQ(mkfifo(p.c_str(), 0644), 0); },
         "is a FIFO"},
        {"a link to /dev/null", [](const std::string& p) { fs::create_symlink("/dev/null", p); },
         "is a symbolic link to /dev/null, a device", "is a link to a device"},
        {"a link to nothing", [](const std::string& p) { fs::create_symlink(p + ".gone", p); },
         "is a symbolic link to {}.gone, which does not exist", "is a link to nothing"},
        {"another program's database", MakeForeignDatabase, "is another program's database"},
        {"another program's database in a format the game cannot write",
         [](const std::string& p) {
             MakeForeignDatabase(p);
             std::fstream file(p, std::ios::in | std::ios::out | std::ios::binary);
             file.seekp(18);  // the file format's write version
             file.write("\x2d", 1);
         },
         "is a database in a file format that this game cannot write"},
        {"our table under another program's id",
         [](const std::string& p) {
             WriteStore(p, {{"laps", 3}});
             ASSERT_EQ(Sql(p, "PRAGMA application_id=7;"), "");
         },
         "is another program's database"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Folder dir;
        ASSERT_TRUE(dir.ok());
        const std::string path = dir / "settings.db";
        c.make(path);
        std::string what = c.what;
        if (const size_t at = what.find("{}"); at != std::string::npos) {
            what.replace(at, 2, path);
        }
        ExpectLeftAlone(path, what, c.shown);
    }
    // The foreign database still works for its owner.
    Folder dir;
    const std::string path = dir / "notes.db";
    MakeForeignDatabase(path);
    ExpectLeftAlone(path, "is another program's database");
    std::vector<std::string> rows;
    EXPECT_EQ(Sql(path, "PRAGMA journal_mode; SELECT text FROM notes;", &rows), "");
    EXPECT_EQ(rows, (std::vector<std::string>{"delete", "keep"}));
}

TEST(SaveOwner, LeavesADeviceNodeAlone) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "making a device node needs root";
    }
    Folder dir;
    ASSERT_TRUE(dir.ok());
    const std::string path = dir / "settings.db";
    // The same device as /dev/null.
    ASSERT_EQ(mknod(path.c_str(), S_IFCHR | 0666, makedev(1, 3)), 0);
    ExpectLeftAlone(path, "is a device");
}

TEST(SaveOwner, BringsAnOlderFormatOfOursUpToDate) {
    Folder dir;
    ASSERT_TRUE(dir.ok());
    const std::string path = dir / "settings.db";
    WriteStore(path, {{"DiamondCount", 120}});
    ASSERT_EQ(Sql(path, "PRAGMA user_version=0;"), "");
    EXPECT_EQ(StorePathRefusal(path), "");

    std::string notice;
    auto store = OpenSqliteStore(path, &notice);
    ASSERT_NE(store, nullptr);
    EXPECT_EQ(notice, "");
    EXPECT_EQ(store->GetInt("DiamondCount"), 120);
    store.reset();
    std::vector<std::string> version;
    Sql(path, "PRAGMA user_version;", &version);
    EXPECT_EQ(version, std::vector<std::string>{"1"});
    EXPECT_FALSE(fs::exists(path + ".corrupt-1"));
}

TEST(SaveOwner, OneGameWritesTheSaveAtATime) {
    Folder dir;
    ASSERT_TRUE(dir.ok());
    const std::string path = dir / "settings.db";
    WriteStore(path, {{"DiamondCount", 150}});

    std::string notice;
    auto first = OpenSqliteStore(path, &notice);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(notice, "");
    first->SetInt("LevelCount", 3);
    first->EndFrame();

    auto second = OpenSqliteStore(path, &notice);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(notice, "Another game has " + path +
                          " open: this one plays on the progress saved there and saves nothing.");
    EXPECT_EQ(second->GetInt("DiamondCount"), 150);  // what the first has saved
    EXPECT_EQ(second->GetInt("LevelCount"), 3);
    second->SetInt("DiamondCount", 90);
    second->EndFrame();
    EXPECT_FALSE(second->Flush());
    EXPECT_EQ(second->SaveProblem(), "Progress cannot be saved: another game has settings.db open");

    first->SetInt("DiamondCount", 300);
    ASSERT_TRUE(first->Flush());
    second.reset();  // never writes, even at its end
    first.reset();
    EXPECT_EQ(Saved(path), (Values{{"DiamondCount", 300}, {"LevelCount", 3}}));

    // Once the first is gone, the file is free again.
    auto third = OpenSqliteStore(path, &notice);
    EXPECT_EQ(notice, "");
    third->SetInt("DiamondCount", 310);
    EXPECT_TRUE(third->Flush());
}

TEST(SaveOwner, ASecondGameThatAsksWaitsForTheFirst) {
    Folder dir;
    ASSERT_TRUE(dir.ok());
    const std::string path = dir / "settings.db";
    std::string notice;
    auto first = OpenSqliteStore(path, &notice);
    ASSERT_NE(first, nullptr);

    std::promise<std::string> waiting;
    std::future<std::string> said = waiting.get_future();
    StoreOpening how;
    how.waitForOtherGame = true;
    how.waiting = [&](const std::string& line) { waiting.set_value(line); };
    std::promise<int32_t> read;
    std::future<int32_t> seen = read.get_future();
    std::thread second([&] {
        std::string told;
        auto store = OpenSqliteStore(path, &told, how);
        read.set_value(told.empty() ? store->GetInt("DiamondCount") : -1);
    });
    EXPECT_EQ(said.get(), "Another game has " + path +
                              " open: waiting for it to close before this one starts.");
    first->SetInt("DiamondCount", 240);
    first.reset();
    EXPECT_EQ(seen.get(), 240);  // it starts on what the first game saved
    second.join();
}

// The file is moved, deleted or replaced while the game has it open. The game never writes into
// what is at the path now; where the path is free it makes a new file holding the whole
// progress.
TEST(SaveOwner, AFileThatWentAwayIsNeverWrittenThrough) {
    struct Case {
        const char* name;
        std::function<void(const std::string& path, const std::string& dir)> change;
        bool new_file;  // the path is free afterwards: the progress goes to a new file
    };
    const Case cases[] = {
        {"deleted", [](const std::string& p, const std::string&) { fs::remove(p); }, true},
        {"deleted with its log",
         [](const std::string& p, const std::string&) {
             for (const char* suffix : {"", "-wal", "-shm"}) {
                 fs::remove(p + suffix);
             }
         },
         true},
        {"renamed",
         [](const std::string& p, const std::string& d) { fs::rename(p, d + "/elsewhere.db"); },
         true},
        {"replaced by another program's database",
         [](const std::string& p, const std::string& d) {
             MakeForeignDatabase(d + "/foreign.db");
             fs::rename(d + "/foreign.db", p);
         },
         false},
        {"replaced by a copy of an older save",
         [](const std::string& p, const std::string& d) {
             WriteStore(d + "/old.db", {{"DiamondCount", 5}});
             fs::rename(d + "/old.db", p);
         },
         false},
        {"replaced by a folder",
         [](const std::string& p, const std::string&) {
             fs::remove(p);
             fs::create_directory(p);
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Folder dir;
        ASSERT_TRUE(dir.ok());
        const std::string path = dir / "settings.db";
        std::string notice;
        auto store = OpenSqliteStore(path, &notice);
        ASSERT_NE(store, nullptr);
        std::vector<std::string> told;
        store->OnSaveProblem([&](const std::string& problem) { told.push_back(problem); });
        store->SetInt("DiamondCount", 150);
        store->SetInt("LevelCount", 2);
        store->EndFrame();

        c.change(path, dir / "");
        const std::string there = Look(path);
        store->SetInt("DiamondCount", 240);  // the win
        store->EndFrame();
        const bool saved = store->Flush();
        store.reset();

        const Values whole = {{"DiamondCount", 240}, {"LevelCount", 2}};
        if (c.new_file) {
            EXPECT_TRUE(saved);
            EXPECT_EQ(Saved(path), whole);
            EXPECT_EQ(told, (std::vector<std::string>{
                                "The settings file " + path +
                                    " was moved or deleted during the session; the whole "
                                    "progress was written to a new file at " +
                                    path + ".",
                                ""}));
        } else {
            EXPECT_FALSE(saved);
            ASSERT_EQ(told.size(), 1U);
            EXPECT_EQ(told[0],
                      "Progress cannot be saved: something else took the place of settings.db");
            // What took its place is as it was, and a database there still reads whole.
            EXPECT_EQ(Look(path), there);
            if (fs::is_regular_file(path)) {
                std::vector<std::string> check;
                EXPECT_EQ(Sql(path, "PRAGMA integrity_check;", &check), "");
                EXPECT_EQ(check, std::vector<std::string>{"ok"});
            }
        }
        if (fs::exists(dir / "elsewhere.db")) {
            // The moved file has what was saved before it moved.
            EXPECT_EQ(Saved(dir / "elsewhere.db"),
                      (Values{{"DiamondCount", 150}, {"LevelCount", 2}}));
        }
    }
}

}  // namespace
}  // namespace pl::engine
