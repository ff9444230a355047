// The settings store on disk: one SQLite file in WAL mode, read through an in-memory copy and
// written once per frame.
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "engine/store_backend.hpp"

namespace pl::engine {
namespace {

namespace fs = std::filesystem;

// Written into the file header, so that a database made by another program is never taken
// for ours (and never gets our table added to it).
constexpr int32_t kApplicationId = 0x506c5331;  // "PlS1"
constexpr int kSchemaVersion = 1;
// How long opening waits for another instance of the game that holds the file.
constexpr int kOpenBusyTimeoutMs = 1000;
// Log size (in pages) at which its pages are copied back into the file (SQLite's default).
constexpr int kCheckpointPages = 1000;
// The log restarts only once the copy has caught up with it. Frames that write back to back,
// without pause, or a copying thread that a busy machine leaves behind never let it catch up:
// past this size the frame copies the log itself (waiting for a copy under way to end), so
// the log stays small whatever the scheduling.
constexpr int kLogPagesLimit = kCheckpointPages * 3 / 2;

constexpr std::string_view kCreateSchema =
    "CREATE TABLE settings("
    " key TEXT PRIMARY KEY NOT NULL,"
    " value INTEGER NOT NULL CHECK (value BETWEEN -2147483648 AND 2147483647)"
    ") STRICT, WITHOUT ROWID;";
// Texts kept beside the progress (a level's best run). A file without the table (of a game
// before it) is still of the same format: the table is added when the file is opened for
// writing, and a game before it reads the file as it always did.
constexpr std::string_view kCreateTexts =
    "CREATE TABLE IF NOT EXISTS texts("
    " key TEXT PRIMARY KEY NOT NULL,"
    " value TEXT NOT NULL"
    ") STRICT, WITHOUT ROWID;";

struct DbClose {
    void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
struct StmtFinalize {
    void operator()(sqlite3_stmt* stmt) const { sqlite3_finalize(stmt); }
};
using Db = std::unique_ptr<sqlite3, DbClose>;
using Stmt = std::unique_ptr<sqlite3_stmt, StmtFinalize>;

// Why a file could not be used. Only a file at fault (damaged contents, or ours in a newer
// format) may be moved aside; any other failure (disk full, read-only, no permission, locked,
// I/O error, no memory) leaves it alone. `reason` is said to the player: "disk full" for a
// fault; for a file at fault, what is wrong with it, said after the file's name ("is damaged
// (…)"). `not_ours`: what stands at the path is not the game's (a folder, a device, another
// program's database), said after the path too; it is never touched nor tried again.
// `held_elsewhere`: another game has the save open.
struct OpenError {
    bool file_at_fault = false;
    std::string reason;
    bool not_ours = false;
    bool held_elsewhere = false;
};

// What the header of a SQLite file says of its maker and format.
struct Header {
    int32_t application_id = 0;
    // The file format's write version: 1 and 2 are written by every SQLite 3, a higher one by
    // none that this game knows, which then opens the file for reading only.
    int write_version = 0;
};
constexpr int kNewestWriteVersion = 2;

// The header of the SQLite file at `path`; nullopt when the file does not start as a SQLite
// database does.
std::optional<Header> ReadHeader(const std::string& path) {
    constexpr std::string_view kMagic("SQLite format 3\0", 16);
    constexpr size_t kWriteVersionOffset = 18;
    constexpr size_t kIdOffset = 68;
    std::array<unsigned char, 100> header{};
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        return std::nullopt;
    }
    const ssize_t got = pread(fd, header.data(), header.size(), 0);
    close(fd);
    if (got != static_cast<ssize_t>(header.size()) ||
        std::string_view(reinterpret_cast<const char*>(header.data()), kMagic.size()) != kMagic) {
        return std::nullopt;
    }
    const uint32_t id = (uint32_t{header[kIdOffset]} << 24) |
                        (uint32_t{header[kIdOffset + 1]} << 16) |
                        (uint32_t{header[kIdOffset + 2]} << 8) | uint32_t{header[kIdOffset + 3]};
    return Header{static_cast<int32_t>(id), header[kWriteVersionOffset]};
}

// What kind of thing a file of type `mode` is, for the player.
const char* KindOfFile(mode_t mode) {
    if (S_ISDIR(mode)) {
        return "a folder";
    }
    if (S_ISFIFO(mode)) {
        return "a FIFO";
    }
    if (S_ISCHR(mode) || S_ISBLK(mode)) {
        return "a device";
    }
    if (S_ISSOCK(mode)) {
        return "a socket";
    }
    return "not a regular file";
}

// What stands at `path` when it is not a regular file (following links), said after the path
// ("is a folder"); empty when the path is free, holds a regular file, or cannot be looked at.
std::string NotAFile(const std::string& path) {
    struct stat link {};
    if (lstat(path.c_str(), &link) != 0) {
        return {};
    }
    struct stat target {};
    const bool reached = stat(path.c_str(), &target) == 0;
    if (reached && S_ISREG(target.st_mode)) {
        return {};
    }
    if (!S_ISLNK(link.st_mode)) {
        return std::string("is ") + KindOfFile(link.st_mode);
    }
    std::error_code ec;
    const fs::path to = fs::read_symlink(path, ec);
    if (!reached) {
        return errno == ENOENT ? "is a symbolic link to " + to.string() + ", which does not exist"
                               : std::string();
    }
    return "is a symbolic link to " + to.string() + ", " + KindOfFile(target.st_mode);
}

bool ContentsAtFault(int rc) {
    switch (rc & 0xff) {
        case SQLITE_NOTADB:
        case SQLITE_CORRUPT:
        case SQLITE_FORMAT:
        case SQLITE_ERROR:  // a table of the wrong shape
            return true;
        default:
            return false;
    }
}

// A header whose format version this game never writes: SQLite opens such a file read-only.
constexpr const char* kReadOnlyHeader = "is in a file format that this game cannot write";

// What is wrong with a file whose contents SQLite refuses, said after the file's name.
std::string ContentsProblem(int rc, const char* detail) {
    switch (rc & 0xff) {
        case SQLITE_CORRUPT:
            return std::string("is damaged (") + detail + ")";
        case SQLITE_FORMAT:
            return std::string("is in a file format that this game cannot read (") + detail + ")";
        case SQLITE_NOTADB:
            return "is not a Pitchline settings file (it is not a database)";
        default:  // a table of the wrong shape
            return std::string("is not a Pitchline settings file (") + detail + ")";
    }
}

// Why the file at `path` cannot be read or written, judged by the system's own checks (which
// also see a read-only disk when run as root); empty when nothing is in the way. Asked before
// SQLite opens the file: SQLite gives the log files it makes the file's own permissions, so an
// attempt on a read-only file would leave a log index that no later attempt could write.
std::string AccessProblem(const std::string& path) {
    const fs::path folder =
        fs::path(path).parent_path().empty() ? fs::path(".") : fs::path(path).parent_path();
    struct statvfs disk {};
    if (statvfs(folder.c_str(), &disk) == 0 && (disk.f_flag & ST_RDONLY) != 0) {
        return "the disk is read-only";
    }
    const bool exists = access(path.c_str(), F_OK) == 0;
    if (exists && access(path.c_str(), R_OK) != 0) {
        return "the settings file cannot be read (no permission)";
    }
    if (exists && access(path.c_str(), W_OK) != 0) {
        return "the settings file is read-only";
    }
    // The log and its index live beside the file.
    for (const char* suffix : {"-wal", "-shm"}) {
        const std::string log = path + suffix;
        if (access(log.c_str(), F_OK) == 0 && access(log.c_str(), R_OK | W_OK) != 0) {
            return "the settings file's log is read-only";
        }
    }
    const bool logs_exist =
        access((path + "-wal").c_str(), F_OK) == 0 && access((path + "-shm").c_str(), F_OK) == 0;
    if (!logs_exist && access(folder.c_str(), W_OK | X_OK) != 0) {
        return "the settings folder is read-only";
    }
    return {};
}

// Why a file cannot be written (or read), in the player's words.
std::string FaultReason(int rc, int system_errno, const std::string& path) {
    if (system_errno == ENOSPC || system_errno == EDQUOT || (rc & 0xff) == SQLITE_FULL) {
        return "disk full";
    }
    switch (rc & 0xff) {
        case SQLITE_READONLY:
        case SQLITE_PERM:
        case SQLITE_AUTH:
        case SQLITE_CANTOPEN:
            if (std::string access = AccessProblem(path); !access.empty()) {
                return access;
            }
            return (rc & 0xff) == SQLITE_READONLY ? "the settings file is read-only"
                                                  : "the settings file cannot be opened";
        case SQLITE_BUSY:
        case SQLITE_LOCKED:
            return "the settings file is locked by another program";
        case SQLITE_NOMEM:
            return "out of memory";
        case SQLITE_IOERR:
            return "disk I/O error";
        default:
            return sqlite3_errstr(rc);
    }
}

OpenError ErrorFrom(sqlite3* db, int rc, const std::string& path) {
    if (ContentsAtFault(rc)) {
        return {true, ContentsProblem(rc, db != nullptr ? sqlite3_errmsg(db) : sqlite3_errstr(rc))};
    }
    return {false, FaultReason(rc, db != nullptr ? sqlite3_system_errno(db) : 0, path)};
}

// `flags`: SQLITE_PREPARE_PERSISTENT for a statement kept for the store's lifetime.
Stmt Prepare(sqlite3* db, std::string_view sql, int* rc, unsigned flags = 0) {
    sqlite3_stmt* raw = nullptr;
    *rc = sqlite3_prepare_v3(db, sql.data(), static_cast<int>(sql.size()), flags, &raw, nullptr);
    return Stmt(raw);
}

// Runs one statement to completion, handing each row to `row` (if given).
int RunSql(sqlite3* db, std::string_view sql,
           const std::function<void(sqlite3_stmt*)>& row = nullptr) {
    int rc = SQLITE_OK;
    Stmt stmt = Prepare(db, sql, &rc);
    if (rc != SQLITE_OK) {
        return rc;
    }
    while ((rc = sqlite3_step(stmt.get())) == SQLITE_ROW) {
        if (row) {
            row(stmt.get());
        }
    }
    return rc == SQLITE_DONE ? SQLITE_OK : rc;
}

std::string ColumnText(sqlite3_stmt* stmt, int column) {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, column));
    return text == nullptr
               ? std::string()
               : std::string(text, static_cast<size_t>(sqlite3_column_bytes(stmt, column)));
}

// Copies the log back into the file on a thread of its own. A checkpoint syncs the file to
// disk, which takes milliseconds: done by the connection that commits, it would stall a frame.
class Checkpointer {
  public:
    Checkpointer() = default;
    Checkpointer(const Checkpointer&) = delete;
    Checkpointer& operator=(const Checkpointer&) = delete;
    ~Checkpointer() {
        if (thread_.joinable()) {
            {
                std::lock_guard lock(mutex_);
                stopping_ = true;
            }
            wake_.notify_one();
            thread_.join();
        }
    }

    // Opens a second connection to `path` and starts the thread. False if either fails.
    bool Start(const std::string& path) {
        sqlite3* raw = nullptr;
        int rc = sqlite3_open_v2(path.c_str(), &raw, SQLITE_OPEN_READWRITE, nullptr);
        db_.reset(raw);
        if (rc != SQLITE_OK) {
            return false;
        }
        // A connection sees the log only once it has read the file; until then a checkpoint
        // does nothing.
        std::string journal;
        rc = RunSql(db_.get(), "PRAGMA journal_mode;",
                    [&](sqlite3_stmt* s) { journal = ColumnText(s, 0); });
        if (rc != SQLITE_OK || journal != "wal") {
            return false;
        }
        thread_ = std::thread([this] { Run(); });
        return true;
    }

    // Copies the log on the calling connection `db` at once, once a copy the thread has
    // under way is done (two cannot run together): for a log the thread has not kept up with.
    void CopyHere(sqlite3* db, const char* name) {
        std::lock_guard copying(copying_);
        sqlite3_wal_checkpoint_v2(db, name, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
    }

    // Asks for a checkpoint; returns at once.
    void Request() {
        {
            std::lock_guard lock(mutex_);
            requested_ = true;
        }
        wake_.notify_one();
    }

  private:
    void Run() {
        std::unique_lock lock(mutex_);
        for (;;) {
            wake_.wait(lock, [this] { return requested_ || stopping_; });
            if (stopping_) {
                return;
            }
            requested_ = false;
            lock.unlock();
            {
                // Passive: it never takes the writer's lock, so frames go on committing
                // meanwhile.
                std::lock_guard copying(copying_);
                sqlite3_wal_checkpoint_v2(db_.get(), "main", SQLITE_CHECKPOINT_PASSIVE, nullptr,
                                          nullptr);
            }
            lock.lock();
        }
    }

    Db db_;
    std::thread thread_;
    std::mutex mutex_;
    std::mutex copying_;  // held through each copy of the log
    std::condition_variable wake_;
    bool requested_ = false;
    bool stopping_ = false;
};

// A value of the file: a whole number of the progress, or a text beside it.
struct Stored {
    int32_t value = 0;
    std::optional<std::string> text;
};
using Values = std::map<std::string, Stored, std::less<>>;

// "file://…" for `path`, so that SQLite takes options after it.
std::string FileUri(const std::string& path, std::string_view options) {
    std::error_code ec;
    fs::path absolute = fs::absolute(path, ec);
    std::string uri = "file://";
    for (const char c : (ec ? fs::path(path) : absolute).string()) {
        if (c == '%' || c == '?' || c == '#') {
            static constexpr char kHex[] = "0123456789abcdef";
            uri += '%';
            uri += kHex[(static_cast<unsigned char>(c) >> 4) & 0xf];
            uri += kHex[static_cast<unsigned char>(c) & 0xf];
        } else {
            uri += c;
        }
    }
    uri += '?';
    uri += options;
    return uri;
}

constexpr const char* kForeignDatabase = "is another program's database";
constexpr const char* kUnwritableDatabase =
    "is a database in a file format that this game cannot write";

// 0 when the file is ours, SQLITE_NOTADB (with `foreign`) when another program made it.
// `empty`: no tables yet, no application id: a new file.
int CheckOwner(sqlite3* db, bool* empty, OpenError* foreign) {
    int32_t application_id = 0;
    int objects = 0;
    int rc = RunSql(db, "PRAGMA application_id;",
                    [&](sqlite3_stmt* s) { application_id = sqlite3_column_int(s, 0); });
    if (rc == SQLITE_OK) {
        rc = RunSql(db, "SELECT count(*) FROM sqlite_schema;",
                    [&](sqlite3_stmt* s) { objects = sqlite3_column_int(s, 0); });
    }
    *empty = rc == SQLITE_OK && application_id == 0 && objects == 0;
    if (rc == SQLITE_OK && application_id != kApplicationId && !*empty) {
        foreign->file_at_fault = false;
        foreign->not_ours = true;
        foreign->reason = kForeignDatabase;
        return SQLITE_NOTADB;
    }
    return rc;
}

// A truncated or damaged file can still have a valid header: look at every page.
int CheckIntegrity(sqlite3* db, OpenError* error) {
    std::string verdict;
    const int rc =
        RunSql(db, "PRAGMA quick_check(1);", [&](sqlite3_stmt* s) { verdict = ColumnText(s, 0); });
    if (rc == SQLITE_OK && verdict != "ok") {
        *error = {true, "is damaged (" + verdict + ")"};
        return SQLITE_CORRUPT;
    }
    return rc;
}

int LoadValues(sqlite3* db, Values* values) {
    int rc = RunSql(db, "SELECT key, value FROM settings;", [&](sqlite3_stmt* s) {
        values->insert_or_assign(ColumnText(s, 0), Stored{sqlite3_column_int(s, 1), {}});
    });
    bool texts = false;
    if (rc == SQLITE_OK) {
        rc = RunSql(db, "SELECT 1 FROM sqlite_schema WHERE type = 'table' AND name = 'texts';",
                    [&](sqlite3_stmt*) { texts = true; });
    }
    if (rc == SQLITE_OK && texts) {
        rc = RunSql(db, "SELECT key, value FROM texts;", [&](sqlite3_stmt* s) {
            values->insert_or_assign(ColumnText(s, 0), Stored{0, ColumnText(s, 1)});
        });
    }
    return rc;
}

// What a file that cannot be opened for writing still holds, read without writing anything
// (not even the log's index), so that the game plays on with the saved progress. Returns
// false when the file cannot be read at all; a file that is not ours reads as empty.
bool ReadWithoutWriting(const std::string& path, Values* values) {
    // No file yet (a new player): nothing saved, nothing to keep. A folder that cannot be
    // looked into says neither way, and the file is then tried.
    std::error_code ec;
    if (fs::symlink_status(path, ec).type() == fs::file_type::not_found) {
        return true;
    }
    // As a reader among others when the log's index is there (it sees the log of a game that
    // was killed); else as an unchanging file, which makes no files beside it.
    const bool index_exists = access((path + "-shm").c_str(), F_OK) == 0;
    for (const char* options : {"mode=ro", "immutable=1"}) {
        if (!index_exists && std::string_view(options) == "mode=ro") {
            continue;
        }
        sqlite3* raw = nullptr;
        int rc =
            sqlite3_open_v2(FileUri(path, options).c_str(), &raw,
                            SQLITE_OPEN_READONLY | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX, nullptr);
        Db db(raw);
        if (rc != SQLITE_OK) {
            continue;
        }
        bool empty = false;
        OpenError foreign;
        rc = CheckOwner(db.get(), &empty, &foreign);
        if (rc == SQLITE_OK && !empty) {
            rc = CheckIntegrity(db.get(), &foreign);
        }
        Values read;
        if (rc == SQLITE_OK && !empty) {
            rc = LoadValues(db.get(), &read);
        }
        if (rc == SQLITE_OK || ContentsAtFault(rc)) {
            *values = rc == SQLITE_OK ? std::move(read) : Values{};
            return true;
        }
    }
    return false;
}

// One connection to the file that has passed every check, with the statements of a frame.
class Connection {
  public:
    Connection() = default;
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
    ~Connection() {
        if (db_ != nullptr) {
            sqlite3_wal_hook(db_.get(), nullptr, nullptr);
        }
        checkpointer_.reset();
        upsert_.reset();
        begin_.reset();
        commit_.reset();
        rollback_.reset();
        db_.reset();
    }

    // Opens the file at `path`, making it a store if it is new, and reads it into `values`.
    // `busy_ms`: how long to wait for another program that holds the file.
    bool Open(const std::string& path, int busy_ms, Values* values, OpenError* error) {
        path_ = path;
        if (!OpenFile(path, busy_ms, error)) {
            return false;
        }
        // Whose file it is is asked before the log is set up, which would change the file.
        bool empty = false;
        int rc = CheckOwner(db_.get(), &empty, error);
        if (rc != SQLITE_OK) {
            return error->reason.empty() ? Fail(rc, error) : false;
        }
        if (!UseLog(error)) {
            return false;
        }
        if ((rc = RunSql(db_.get(), "PRAGMA synchronous=NORMAL;")) != SQLITE_OK ||
            (rc = MakeOurs(empty)) != SQLITE_OK ||
            (rc = CheckIntegrity(db_.get(), error)) != SQLITE_OK ||
            (rc = BringUpToDate(error)) != SQLITE_OK ||
            (rc = LoadValues(db_.get(), values)) != SQLITE_OK) {
            return error->reason.empty() ? Fail(rc, error) : false;
        }
        // SQLite knows the header's format version once it has read the file.
        if (sqlite3_db_readonly(db_.get(), "main") == 1) {
            return Fail(SQLITE_READONLY, error);
        }
        if ((rc = PrepareStatements()) != SQLITE_OK) {
            return Fail(rc, error);
        }
        sqlite3_db_config(db_.get(), SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 0, nullptr);
        // Without the thread, SQLite checkpoints in Write itself: slower, still correct.
        checkpointer_ = std::make_unique<Checkpointer>();
        if (checkpointer_->Start(path)) {
            sqlite3_wal_hook(db_.get(), &Connection::OnCommit, checkpointer_.get());
        } else {
            checkpointer_.reset();
        }
        // From here on a frame never waits for another process: a busy file is retried at the
        // next frame end instead.
        sqlite3_busy_timeout(db_.get(), 0);
        return true;
    }

    // Writes every pair in one transaction. SQLITE_OK, or why nothing was written.
    template <typename Pairs>
    int Write(const Pairs& pairs) {
        int rc = Step(begin_.get());
        if (rc != SQLITE_DONE) {
            return rc;
        }
        const bool madeTexts = !upsertText_;
        auto undo = [&] {
            Step(rollback_.get());
            if (madeTexts) {
                upsertText_.reset();  // the table made in this transaction is gone with it
            }
        };
        for (const auto* item : pairs) {
            if (item->second.text && (rc = PrepareTexts()) != SQLITE_OK) {
                undo();
                return rc;
            }
            const std::string& key = item->first;
            const std::optional<std::string>& text = item->second.text;
            sqlite3_stmt* upsert = text ? upsertText_.get() : upsert_.get();
            sqlite3_bind_text(upsert, 1, key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
            if (text) {
                sqlite3_bind_text(upsert, 2, text->data(), static_cast<int>(text->size()),
                                  SQLITE_STATIC);
            } else {
                sqlite3_bind_int(upsert, 2, item->second.value);
            }
            rc = Step(upsert);
            sqlite3_clear_bindings(upsert);
            if (rc != SQLITE_DONE) {
                undo();
                return rc;
            }
        }
        rc = Step(commit_.get());
        if (rc != SQLITE_DONE) {
            if (sqlite3_get_autocommit(db_.get()) == 0) {
                undo();
            } else if (madeTexts) {
                upsertText_.reset();
            }
            return rc;
        }
        return SQLITE_OK;
    }

    sqlite3* db() const { return db_.get(); }

    // Lets go of a file that is no longer the one at the path: what the log holds is copied
    // into that file wherever it went, and the log beside the path is emptied, so that nothing
    // put in the file's place ever reads it.
    void Abandon() {
        if (db_ == nullptr) {
            return;
        }
        sqlite3_wal_hook(db_.get(), nullptr, nullptr);
        checkpointer_.reset();
        sqlite3_wal_checkpoint_v2(db_.get(), "main", SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
    }

  private:
    // A connection to the file at `path`, which may be written: not a folder or a device, not
    // refused by its permissions, and not of a format this game never writes.
    bool OpenFile(const std::string& path, int busy_ms, OpenError* error) {
        if (std::string what = NotAFile(path); !what.empty()) {
            error->not_ours = true;
            error->reason = std::move(what);
            return false;
        }
        if (std::string access = AccessProblem(path); !access.empty()) {
            *error = {false, std::move(access)};
            return false;
        }
        sqlite3* raw = nullptr;
        int rc = sqlite3_open_v2(path.c_str(), &raw,
                                 SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                                 nullptr);
        db_.reset(raw);
        if (rc != SQLITE_OK) {
            return Fail(rc, error);
        }
        sqlite3_extended_result_codes(db_.get(), 1);
        // Closing a connection checkpoints its log into the file: a file found bad must be moved
        // aside as it was, with its log, so that is off until the file has passed every check.
        sqlite3_db_config(db_.get(), SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
        sqlite3_busy_timeout(db_.get(), busy_ms);
        if (sqlite3_db_readonly(db_.get(), "main") == 1) {
            // Nothing around the file said read-only (asked above), so its own header does: a
            // format version that this game never writes.
            const std::string access = AccessProblem(path);
            *error = access.empty() ? ReadOnlyHeader(path) : OpenError{false, access};
            return false;
        }
        return true;
    }

    // Writes go through a write-ahead log, which the file system must support.
    bool UseLog(OpenError* error) {
        std::string journal;
        int rc = RunSql(db_.get(), "PRAGMA journal_mode=WAL;",
                        [&](sqlite3_stmt* s) { journal = ColumnText(s, 0); });
        if (rc != SQLITE_OK) {
            return Fail(rc, error);
        }
        if (journal != "wal") {
            *error = {false,
                      "the file system does not support its journal (got '" + journal + "')"};
            return false;
        }
        return true;
    }

    // The statements of a frame's write, made once.
    int PrepareStatements() {
        int rc = SQLITE_OK;
        upsert_ = Prepare(db_.get(),
                          "INSERT INTO settings(key, value) VALUES(?1, ?2)"
                          " ON CONFLICT(key) DO UPDATE SET value = excluded.value;",
                          &rc, SQLITE_PREPARE_PERSISTENT);
        if (rc == SQLITE_OK) {
            begin_ = Prepare(db_.get(), "BEGIN IMMEDIATE;", &rc, SQLITE_PREPARE_PERSISTENT);
        }
        if (rc == SQLITE_OK) {
            commit_ = Prepare(db_.get(), "COMMIT;", &rc, SQLITE_PREPARE_PERSISTENT);
        }
        if (rc == SQLITE_OK) {
            rollback_ = Prepare(db_.get(), "ROLLBACK;", &rc, SQLITE_PREPARE_PERSISTENT);
        }
        return rc;
    }

    // Replaces SQLite's own checkpoint after a commit.
    static int OnCommit(void* checkpointer, sqlite3* db, const char* name, int log_pages) {
        if (log_pages >= kLogPagesLimit) {
            static_cast<Checkpointer*>(checkpointer)->CopyHere(db, name);
        } else if (log_pages >= kCheckpointPages) {
            static_cast<Checkpointer*>(checkpointer)->Request();
        }
        return SQLITE_OK;
    }

    static int Step(sqlite3_stmt* stmt) {
        const int rc = sqlite3_step(stmt);
        sqlite3_reset(stmt);
        return rc;
    }

    bool Fail(int rc, OpenError* error) {
        *error = ErrorFrom(db_.get(), rc, path_);
        if (rc == SQLITE_READONLY && AccessProblem(path_).empty()) {
            // Nothing around the file says read-only: its own header does.
            *error = ReadOnlyHeader(path_);
        }
        return false;
    }

    // A header that allows reading only: a file of ours in a newer format may be moved aside;
    // another program's is left alone.
    static OpenError ReadOnlyHeader(const std::string& path) {
        const std::optional<Header> header = ReadHeader(path);
        if (header && header->application_id == kApplicationId) {
            return {true, kReadOnlyHeader};
        }
        OpenError error;
        error.not_ours = true;
        error.reason = kUnwritableDatabase;
        return error;
    }

    // A file of ours in an older format is brought up to this one; a newer one is refused.
    int BringUpToDate(OpenError* error) {
        int version = 0;
        int rc = RunSql(db_.get(), "PRAGMA user_version;",
                        [&](sqlite3_stmt* s) { version = sqlite3_column_int(s, 0); });
        if (rc != SQLITE_OK || version == kSchemaVersion) {
            return rc;
        }
        if (version > kSchemaVersion) {
            *error = {true, "was written by a newer version of the game (format " +
                                std::to_string(version) + "; this one reads format " +
                                std::to_string(kSchemaVersion) + ")"};
            return SQLITE_FORMAT;
        }
        // Format 0 had no format number and the same table, which may not have been made yet.
        const std::string table(kCreateSchema.substr(std::string_view("CREATE TABLE ").size()));
        return InOneTransaction("CREATE TABLE IF NOT EXISTS " + table +
                                "PRAGMA user_version=" + std::to_string(kSchemaVersion) + ";");
    }

    // Inside a write's transaction: the table of texts, made with the first text written (a
    // file is never changed for it before), and the statement that writes into it.
    int PrepareTexts() {
        if (upsertText_) {
            return SQLITE_OK;
        }
        const std::string create(kCreateTexts);
        int rc = sqlite3_exec(db_.get(), create.c_str(), nullptr, nullptr, nullptr);
        if (rc == SQLITE_OK) {
            upsertText_ = Prepare(db_.get(),
                                  "INSERT INTO texts(key, value) VALUES(?1, ?2)"
                                  " ON CONFLICT(key) DO UPDATE SET value = excluded.value;",
                                  &rc, SQLITE_PREPARE_PERSISTENT);
        }
        return rc;
    }

    // A new file gets our table (its owner was asked before).
    int MakeOurs(bool empty) {
        if (!empty) {
            return SQLITE_OK;
        }
        return InOneTransaction(std::string(kCreateSchema) +
                                "PRAGMA application_id=" + std::to_string(kApplicationId) +
                                ";PRAGMA user_version=" + std::to_string(kSchemaVersion) + ";");
    }

    // Runs `statements` whole or not at all.
    int InOneTransaction(const std::string& statements) {
        const std::string sql = "BEGIN IMMEDIATE;" + statements + "COMMIT;";
        const int rc = sqlite3_exec(db_.get(), sql.c_str(), nullptr, nullptr, nullptr);
        if (rc != SQLITE_OK && sqlite3_get_autocommit(db_.get()) == 0) {
            sqlite3_exec(db_.get(), "ROLLBACK;", nullptr, nullptr, nullptr);
        }
        return rc;
    }

    std::string path_;
    Db db_;
    Stmt upsert_;
    Stmt upsertText_;
    Stmt begin_;
    Stmt commit_;
    Stmt rollback_;
    std::unique_ptr<Checkpointer> checkpointer_;
};

// Renames `path` (and the journal that belongs to it) to the first free "<path>.corrupt-<n>".
bool MoveAside(const std::string& path, std::string* moved_to, std::string* reason) {
    std::error_code ec;
    for (int n = 1; n < 1000; ++n) {
        std::string candidate = path + ".corrupt-" + std::to_string(n);
        if (fs::exists(fs::symlink_status(candidate, ec))) {
            continue;
        }
        fs::rename(path, candidate, ec);
        if (ec) {
            *reason = ec.message();
            return false;
        }
        // The journal beside the bad file holds its latest writes: it goes along (and must not
        // meet the new file). An empty one is only what the failed open left.
        for (const char* suffix : {"-wal", "-journal"}) {
            const std::string journal = path + suffix;
            if (!fs::exists(fs::symlink_status(journal, ec))) {
                continue;
            }
            if (fs::file_size(journal, ec) != 0 || ec) {
                fs::rename(journal, candidate + suffix, ec);
            }
            fs::remove(journal, ec);
        }
        fs::remove(path + "-shm", ec);
        *moved_to = std::move(candidate);
        return true;
    }
    *reason = "no free name to move it to";
    return false;
}

// The save held for the session: an exclusive lock on the file itself, so that one game at a
// time writes it (the kernel lets go of it when the process ends, however it ends). The lock's
// descriptor also tells whether the file at the path is still the one held. It is closed only
// after every SQLite connection to the file, since closing any descriptor of a file drops the
// process's record locks on it, SQLite's included.
class SaveLock {
  public:
    enum class Taken { kHeld, kHeldElsewhere, kNoFile, kNotAFile };

    SaveLock() = default;
    SaveLock(const SaveLock&) = delete;
    SaveLock& operator=(const SaveLock&) = delete;
    ~SaveLock() { Release(); }

    // Takes the file at `path`, making an empty one when there is none. kNoFile: it cannot be
    // opened (no permission, no folder), and the caller finds out why. `how.waitForOtherGame`:
    // waits for another game that holds it, after saying so through `how.waiting`.
    Taken Take(const std::string& path, const StoreOpening& how) {
        Release();
        bool said = false;
        // The file may be replaced while the lock is awaited: the one at the path is held.
        for (int attempt = 0; attempt < kAttempts; ++attempt) {
            int fd =
                open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, kFileMode);
            if (fd < 0 && (errno == EACCES || errno == EROFS || errno == EPERM)) {
                fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
            }
            if (fd < 0) {
                return Taken::kNoFile;
            }
            struct stat st {};
            if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
                close(fd);
                return Taken::kNotAFile;
            }
            if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
                if (errno != EWOULDBLOCK || !how.waitForOtherGame) {
                    close(fd);
                    return errno == EWOULDBLOCK ? Taken::kHeldElsewhere : Taken::kNoFile;
                }
                if (!said && how.waiting) {
                    how.waiting("Another game has " + path +
                                " open: waiting for it to close before this one starts.");
                }
                said = true;
                int locked = -1;
                while ((locked = flock(fd, LOCK_EX)) != 0 && errno == EINTR) {
                }
                if (locked != 0) {
                    close(fd);
                    return Taken::kNoFile;
                }
            }
            fd_ = fd;
            if (StillAt(path)) {
                return Taken::kHeld;
            }
            Release();
        }
        return Taken::kNoFile;
    }

    bool held() const { return fd_ >= 0; }

    // True while the file at `path` is the one held (same device and inode).
    bool StillAt(const std::string& path) const {
        struct stat held {};
        struct stat there {};
        return fd_ >= 0 && fstat(fd_, &held) == 0 && stat(path.c_str(), &there) == 0 &&
               held.st_dev == there.st_dev && held.st_ino == there.st_ino;
    }

    void Release() {
        if (fd_ >= 0) {
            close(fd_);
            fd_ = -1;
        }
    }

  private:
    static constexpr int kAttempts = 5;
    static constexpr mode_t kFileMode = 0644;  // as SQLite makes its files
    int fd_ = -1;
};

// True when something (anything, even a dangling link) stands at `path`.
bool PathTaken(const std::string& path) {
    struct stat st {};
    return lstat(path.c_str(), &st) == 0 || errno != ENOENT;
}

constexpr std::string_view kCannotSave = "Progress cannot be saved: ";
// How often a file that could not be opened is tried again while the game plays.
constexpr auto kRetryInterval = std::chrono::seconds(1);

// The store: every value in memory, the writes of each frame in one transaction. While the file
// cannot be written the writes stay pending and the file is tried again.
class SqliteStore final : public StoreBackend {
  public:
    SqliteStore(std::string path, StoreOpening how)
        : path_(std::move(path)), how_(std::move(how)) {}
    SqliteStore(const SqliteStore&) = delete;
    SqliteStore& operator=(const SqliteStore&) = delete;

    ~SqliteStore() override {
        // A value set after the last frame still reaches the file; what cannot is said, unless
        // the front end has just been told by Flush.
        const bool told = told_;
        if (!Flush() && !told) {
            std::fprintf(stderr, "pitchline: %s\n", SaveProblem().c_str());
        }
    }

    // Opens the file for the first time; a file at fault is moved aside and a new one made.
    // `notice` says what happened when anything did.
    void Start(std::string* notice) {
        OpenError error;
        if (Connect(kOpenBusyTimeoutMs, &error, notice)) {
            return;
        }
        next_try_ = Clock::now() + kRetryInterval;
        if (error.not_ours) {
            // Whatever stands there is left alone for the whole session.
            given_up_ = true;
            SetProblem(NotOursProblem(error.reason));
            *notice = "Progress cannot be saved to " + path_ + ": it " + error.reason +
                      ", not a settings file of this game. It is left as it is, and the game "
                      "plays on with its progress in memory.";
            return;
        }
        if (error.held_elsewhere) {
            // The other game's progress is played on, and nothing of this one reaches the file.
            given_up_ = true;
            Values held;
            ReadWithoutWriting(path_, &held);
            for (auto& [key, value] : held) {
                values_.emplace(key, Entry{value.value, value.text, false});
            }
            SetProblem(error.reason);
            *notice = "Another game has " + path_ +
                      " open: this one plays on the progress saved there and saves nothing.";
            return;
        }
        SetProblem(error.reason);
        if (!notice->empty()) {  // the file was at fault: it is no longer the progress
            *notice += " The game plays on and tries again.";
            return;
        }
        // The file is left as it is; the game plays on with what it holds.
        Values held;
        base_known_ = ReadWithoutWriting(path_, &held);
        for (auto& [key, value] : held) {
            values_.emplace(key, Entry{value.value, value.text, false});
        }
        *notice = "Progress cannot be saved to " + path_ + ": " + error.reason +
                  (base_known_ ? "; the game plays on with the progress it holds and tries again."
                               : "; the game starts from nothing, will not write over the file, "
                                 "and tries again.");
    }

    int32_t GetInt(std::string_view key) override {
        auto it = values_.find(key);
        return it == values_.end() || it->second.text ? 0 : it->second.value;
    }

    void SetInt(std::string_view key, int32_t value) override {
        Entry& entry = Queued(key);
        entry.value = value;
        entry.text.reset();
    }

    std::string GetText(std::string_view key) override {
        auto it = values_.find(key);
        return it == values_.end() || !it->second.text ? std::string() : *it->second.text;
    }

    void SetText(std::string_view key, std::string text) override {
        Queued(key).text = std::move(text);
    }

    void EndFrame() override { Save(/*now=*/false); }

    bool Flush() override {
        if (connection_ != nullptr && queue_.empty() && !lock_.StillAt(path_)) {
            Moved();  // the progress lives in a file that is no longer at the path
        }
        Save(/*now=*/true);
        told_ = !Saved();
        return Saved();
    }

    std::string SaveProblem() const override {
        if (!problem_.empty()) {
            return std::string(kCannotSave) + problem_;
        }
        return lost_.empty() ? std::string() : lost_;
    }

    void OnSaveProblem(std::function<void(const std::string&)> listener) override {
        listener_ = std::move(listener);
    }

    std::map<std::string, int32_t> All() override {
        std::map<std::string, int32_t> all;
        for (const auto& [key, entry] : values_) {
            if (!entry.text) {
                all.emplace_hint(all.end(), key, entry.value);
            }
        }
        return all;
    }

  private:
    using Clock = std::chrono::steady_clock;
    struct Entry {
        int32_t value = 0;
        std::optional<std::string> text;  // a text kept beside the progress, in place of a value
        bool queued = false;              // already in queue_, waiting to be written
    };
    using Entries = std::map<std::string, Entry, std::less<>>;

    // The entry of `key`, queued to be written at the frame's end.
    Entry& Queued(std::string_view key) {
        auto it = values_.find(key);
        if (it == values_.end()) {
            it = values_.emplace(std::string(key), Entry{}).first;
        }
        if (!it->second.queued) {
            it->second.queued = true;
            queue_.push_back(&*it);
        }
        told_ = false;
        return it->second;
    }

    bool Saved() const { return queue_.empty() && lost_.empty(); }

    // Opens the file and takes in what it holds. A file at fault is moved aside (`notice` says
    // so) and a new one made. False when the file cannot be used: `error` says why.
    bool Connect(int busy_ms, OpenError* error, std::string* notice) {
        if (moved_ && PathTaken(path_)) {
            *error = {false, "something else took the place of " + FileName()};
            return false;
        }
        const fs::path parent = fs::path(path_).parent_path();
        std::error_code ec;
        if (!parent.empty() && !fs::is_directory(parent, ec)) {
            fs::create_directories(parent, ec);
            if (ec) {
                *error = {false, "could not create the folder " + parent.string() + " (" +
                                     ec.message() + ")"};
                return false;
            }
        }
        if (!Hold(error)) {
            return false;
        }
        Values held;
        auto connection = std::make_unique<Connection>();
        if (!connection->Open(path_, busy_ms, &held, error)) {
            connection.reset();
            if (error->not_ours) {
                lock_.Release();
            }
            if (!error->file_at_fault) {
                return false;
            }
            std::string moved_to;
            std::string move_error;
            if (!MoveAside(path_, &moved_to, &move_error)) {
                *notice = "Settings file " + path_ + " " + error->reason +
                          " and could not be moved aside (" + move_error + ").";
                error->reason = "the settings file could not be moved aside (" + move_error + ")";
                return false;
            }
            *notice = "Settings file " + path_ + " " + error->reason + "; it was moved to " +
                      moved_to + " and the game starts with default settings.";
            held.clear();
            lock_.Release();  // the lock went along with the file moved aside
            if (!Hold(error)) {
                return false;
            }
            connection = std::make_unique<Connection>();
            // What the damaged file held is gone from the path: whatever the session has
            // (nothing, at start-up) is the progress now.
            base_known_ = true;
            if (!connection->Open(path_, busy_ms, &held, error)) {
                *notice += " A new file could not be made: " + error->reason + ".";
                return false;
            }
        }
        if (!lock_.held() && !Hold(error)) {  // the file was made by SQLite, not here
            return false;
        }
        if (!lock_.held()) {
            // Only a file held for the session is written: it is tried again later.
            *error = {false, "the settings file cannot be held for this game alone"};
            return false;
        }
        TakeIn(std::move(held));
        connection_ = std::move(connection);
        return true;
    }

    // Holds the file at the path for the session, unless it is held already. False when it
    // is not a file or another game holds it; a file that cannot be opened is left for SQLite
    // to say why.
    bool Hold(OpenError* error) {
        if (lock_.held()) {
            return true;
        }
        // Asked before SQLite opens it, which would make a log beside another's database.
        if (std::string what = StorePathRefusal(path_); !what.empty()) {
            error->not_ours = true;
            error->reason = std::move(what);
            return false;
        }
        switch (lock_.Take(path_, how_)) {
            case SaveLock::Taken::kHeld:
            case SaveLock::Taken::kNoFile:
                return true;
            case SaveLock::Taken::kNotAFile:
                error->not_ours = true;
                error->reason = NotAFile(path_);
                if (error->reason.empty()) {
                    error->reason = "is not a regular file";
                }
                return false;
            case SaveLock::Taken::kHeldElsewhere:
                error->held_elsewhere = true;
                error->reason = "another game has " + FileName() + " open";
                return false;
        }
        return false;
    }

    // The file held is no longer the one at the path (moved, deleted or replaced): it is let
    // go, and the whole progress waits for a new file at the path, made only where it is free.
    void Moved() {
        connection_->Abandon();
        connection_.reset();
        lock_.Release();
        moved_ = true;
        for (auto& item : values_) {
            if (!item.second.queued) {
                item.second.queued = true;
                queue_.push_back(&item);
            }
        }
        next_try_ = Clock::now();
    }

    // The file's values become the store's, except for the writes still pending.
    void TakeIn(Values held) {
        if (!base_known_) {
            // The session started without the saved progress: what it wrote was worked out from
            // nothing and must not replace it.
            if (!queue_.empty()) {
                lost_ =
                    "Progress of this session was not saved: the settings file could not be "
                    "read when the game started, and the progress it holds is kept.";
            }
            queue_.clear();
            values_.clear();
            base_known_ = true;
        }
        for (auto& [key, value] : held) {
            auto it = values_.find(key);
            if (it == values_.end()) {
                values_.emplace(key, Entry{value.value, value.text, false});
            } else if (!it->second.queued) {
                it->second.value = value.value;
                it->second.text = value.text;
            }
        }
    }

    // Writes the pending values; without a connection, tries the file again first (at once
    // when `now`, else at most once per retry interval).
    void Save(bool now) {
        if (given_up_) {
            return;
        }
        if (connection_ != nullptr && !queue_.empty() && !lock_.StillAt(path_)) {
            Moved();
        }
        if (connection_ == nullptr) {
            if (!now && Clock::now() < next_try_) {
                return;
            }
            OpenError error;
            std::string notice;
            const bool connected = Connect(0, &error, &notice);
            if (!notice.empty() && listener_) {
                listener_(notice);  // a file found at fault on a later try was moved aside
            }
            if (!connected) {
                next_try_ = Clock::now() + kRetryInterval;
                given_up_ = error.not_ours || error.held_elsewhere;
                SetProblem(error.not_ours ? NotOursProblem(error.reason) : error.reason);
                return;
            }
        }
        if (!queue_.empty()) {
            const int rc = connection_->Write(queue_);
            if (rc != SQLITE_OK) {
                SetProblem(FaultReason(rc, sqlite3_system_errno(connection_->db()), path_));
                return;
            }
            for (auto* item : queue_) {
                item->second.queued = false;
            }
            queue_.clear();
        }
        if (moved_) {
            moved_ = false;
            if (listener_) {
                listener_("The settings file " + path_ +
                          " was moved or deleted during the session; the whole progress was "
                          "written to a new file at " +
                          path_ + ".");
                // Nothing is wrong now: the line at the top of the window goes.
                listener_("");
            }
        }
        SetProblem("");
    }

    // The file's own name: the line that says why saving fails stays short on a phone (the
    // notice at the start names the whole path).
    std::string FileName() const { return fs::path(path_).filename().string(); }
    std::string NotOursProblem(const std::string& reason) const {
        // "is a symbolic link to /dev/null, a device": "is a link to a device".
        const std::string link = "is a symbolic link to ";
        if (reason.rfind(link, 0) == 0) {
            const size_t comma = reason.rfind(", ");
            const std::string what = comma == std::string::npos ? "" : reason.substr(comma + 2);
            return FileName() + " is a link to " +
                   (what.rfind("which", 0) == 0 || what.empty() ? "nothing" : what);
        }
        return FileName() + " " + reason;
    }

    void SetProblem(std::string problem) {
        if (problem == problem_) {
            return;
        }
        problem_ = std::move(problem);
        if (listener_) {
            listener_(SaveProblem());
        }
    }

    const std::string path_;
    const StoreOpening how_;
    SaveLock lock_;  // declared before the connection: it is closed after it
    std::unique_ptr<Connection> connection_;  // null while the file cannot be used
    Entries values_;
    std::vector<Entries::value_type*> queue_;  // keys set and not yet written, once each
    bool base_known_ = true;  // values_ started from the file's contents (or a new file)
    std::string problem_;     // why saving fails now ("disk full"); empty while it works
    std::string lost_;        // said once writes had to be given up
    bool told_ = false;       // the last Flush reported what is unsaved
    bool given_up_ = false;   // the file is not ours or another game holds it: never tried
    bool moved_ = false;      // the file held went away: only a free path may be taken
    Clock::time_point next_try_{};
    std::function<void(const std::string&)> listener_;
};

}  // namespace

std::unique_ptr<StoreBackend> OpenSqliteStore(const std::string& path, std::string* notice,
                                              const StoreOpening& how) {
    std::string said;
    if (path.empty()) {
        if (notice != nullptr) {
            *notice = "Settings cannot be saved: no settings file path was given.";
        }
        return nullptr;
    }
    auto store = std::make_unique<SqliteStore>(path, how);
    store->Start(&said);
    if (notice != nullptr) {
        *notice = std::move(said);
    }
    return store;
}

}  // namespace pl::engine

namespace pl::engine {

std::string StorePathRefusal(const std::string& path) {
    if (std::string what = NotAFile(path); !what.empty()) {
        return what;
    }
    const std::optional<Header> header = ReadHeader(path);
    if (!header || header->application_id == kApplicationId) {
        return {};  // free, ours, or a file that is not a database at all (damaged)
    }
    if (header->write_version > kNewestWriteVersion) {
        return kUnwritableDatabase;
    }
    if (header->application_id != 0) {
        return kForeignDatabase;
    }
    // No id: a new database made by SQLite, or another program's with tables. Read as an
    // unchanging file, which makes nothing beside it.
    sqlite3* raw = nullptr;
    const int rc = sqlite3_open_v2(FileUri(path, "immutable=1").c_str(), &raw,
                                   SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr);
    Db db(raw);
    bool empty = false;
    OpenError foreign;
    if (rc == SQLITE_OK && CheckOwner(db.get(), &empty, &foreign) == SQLITE_NOTADB &&
        foreign.not_ours) {
        return kForeignDatabase;
    }
    return {};
}

}  // namespace pl::engine
