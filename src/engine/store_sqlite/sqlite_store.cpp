// The settings store on disk: one SQLite file in WAL mode, read through an in-memory copy and
// written once per frame.
#include <sqlite3.h>

#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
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
// without pause, never let it catch up: past this size the frame copies the log itself.
constexpr int kLogPagesLimit = 10000;

constexpr std::string_view kCreateSchema =
    "CREATE TABLE settings("
    " key TEXT PRIMARY KEY NOT NULL,"
    " value INTEGER NOT NULL CHECK (value BETWEEN -2147483648 AND 2147483647)"
    ") STRICT, WITHOUT ROWID;";

struct DbClose {
    void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
struct StmtFinalize {
    void operator()(sqlite3_stmt* stmt) const { sqlite3_finalize(stmt); }
};
using Db = std::unique_ptr<sqlite3, DbClose>;
using Stmt = std::unique_ptr<sqlite3_stmt, StmtFinalize>;

// Why a file could not be used. `unreadable` means the file itself is at fault and may be moved
// aside; otherwise (locked, disk full, no memory) the file is left alone.
struct OpenError {
    bool unreadable = false;
    std::string reason;
};

bool FileIsAtFault(int rc) {
    switch (rc & 0xff) {
        case SQLITE_NOTADB:
        case SQLITE_CORRUPT:
        case SQLITE_CANTOPEN:
        case SQLITE_IOERR:
        case SQLITE_PERM:
        case SQLITE_READONLY:
        case SQLITE_AUTH:
        case SQLITE_FORMAT:
        case SQLITE_ERROR:  // a table of the wrong shape
            return true;
        default:
            return false;
    }
}

OpenError ErrorFrom(sqlite3* db, int rc) {
    std::string reason = db != nullptr ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
    return {FileIsAtFault(rc), std::move(reason)};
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
            // Passive: it never takes the writer's lock, so frames go on committing meanwhile.
            sqlite3_wal_checkpoint_v2(db_.get(), "main", SQLITE_CHECKPOINT_PASSIVE, nullptr,
                                      nullptr);
            lock.lock();
        }
    }

    Db db_;
    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool requested_ = false;
    bool stopping_ = false;
};

class SqliteStore final : public StoreBackend {
  public:
    SqliteStore() = default;
    SqliteStore(const SqliteStore&) = delete;
    SqliteStore& operator=(const SqliteStore&) = delete;

    ~SqliteStore() override {
        // A value set after the last frame still reaches the file.
        EndFrame();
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

    // Opens the file at `path` and loads it. On failure the store is unusable and the result
    // says whether the file is to blame.
    bool Open(const std::string& path, OpenError* error) {
        std::error_code ec;
        const fs::file_status status = fs::status(path, ec);
        if (fs::exists(status) && !fs::is_regular_file(status)) {
            *error = {true, "it is not a regular file"};
            return false;
        }
        const bool existed = fs::exists(status);

        sqlite3* raw = nullptr;
        int rc = sqlite3_open_v2(path.c_str(), &raw,
                                 SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                                 nullptr);
        db_.reset(raw);
        if (rc != SQLITE_OK) {
            return Fail(rc, existed, error);
        }
        sqlite3_extended_result_codes(db_.get(), 1);
        // Closing a connection checkpoints its log into the file: a file found bad must be moved
        // aside as it was, with its log, so that is off until the file has passed every check.
        sqlite3_db_config(db_.get(), SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
        sqlite3_busy_timeout(db_.get(), kOpenBusyTimeoutMs);
        if (sqlite3_db_readonly(db_.get(), "main") == 1) {
            *error = {true, "it is read-only"};
            return false;
        }

        std::string journal;
        rc = RunSql(db_.get(), "PRAGMA journal_mode=WAL;",
                    [&](sqlite3_stmt* s) { journal = ColumnText(s, 0); });
        if (rc != SQLITE_OK) {
            return Fail(rc, existed, error);
        }
        if (journal != "wal") {
            *error = {false,
                      "the file system does not support its journal (got '" + journal + "')"};
            return false;
        }
        if ((rc = RunSql(db_.get(), "PRAGMA synchronous=NORMAL;")) != SQLITE_OK ||
            (rc = CheckOwnership()) != SQLITE_OK || (rc = CheckIntegrity(error)) != SQLITE_OK ||
            (rc = Load()) != SQLITE_OK) {
            return error->reason.empty() ? Fail(rc, existed, error) : false;
        }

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
        if (rc != SQLITE_OK) {
            return Fail(rc, existed, error);
        }
        sqlite3_db_config(db_.get(), SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 0, nullptr);
        // Without the thread, SQLite checkpoints in EndFrame itself: slower, still correct.
        checkpointer_ = std::make_unique<Checkpointer>();
        if (checkpointer_->Start(path)) {
            sqlite3_wal_hook(db_.get(), &SqliteStore::OnCommit, checkpointer_.get());
        } else {
            checkpointer_.reset();
        }
        // From here on a frame never waits for another process: a busy file is retried at the
        // next frame end instead.
        sqlite3_busy_timeout(db_.get(), 0);
        return true;
    }

    int32_t GetInt(std::string_view key) override {
        auto it = values_.find(key);
        return it == values_.end() ? 0 : it->second.value;
    }

    void SetInt(std::string_view key, int32_t value) override {
        auto it = values_.find(key);
        if (it == values_.end()) {
            it = values_.emplace(std::string(key), Entry{}).first;
        }
        it->second.value = value;
        if (!it->second.queued) {
            it->second.queued = true;
            queue_.push_back(&*it);
        }
    }

    // Writes every queued key with its latest value in one transaction. When the write fails
    // (disk full, file held by another process) the queue is kept and retried next frame.
    void EndFrame() override {
        if (queue_.empty() || db_ == nullptr) {
            return;
        }
        if (Step(begin_.get()) != SQLITE_DONE) {
            return;
        }
        for (const auto* item : queue_) {
            const std::string& key = item->first;
            sqlite3_bind_text(upsert_.get(), 1, key.data(), static_cast<int>(key.size()),
                              SQLITE_STATIC);
            sqlite3_bind_int(upsert_.get(), 2, item->second.value);
            const int rc = Step(upsert_.get());
            sqlite3_clear_bindings(upsert_.get());
            if (rc != SQLITE_DONE) {
                Step(rollback_.get());
                return;
            }
        }
        if (Step(commit_.get()) != SQLITE_DONE) {
            if (sqlite3_get_autocommit(db_.get()) == 0) {
                Step(rollback_.get());
            }
            return;
        }
        for (auto* item : queue_) {
            item->second.queued = false;
        }
        queue_.clear();
    }

    std::map<std::string, int32_t> All() override {
        std::map<std::string, int32_t> all;
        for (const auto& [key, entry] : values_) {
            all.emplace_hint(all.end(), key, entry.value);
        }
        return all;
    }

    // Releases the file, so that it can be moved aside.
    void Close() { db_.reset(); }

  private:
    struct Entry {
        int32_t value = 0;
        bool queued = false;  // already in queue_ for this frame
    };
    using Values = std::map<std::string, Entry, std::less<>>;

    // Replaces SQLite's own checkpoint after a commit.
    static int OnCommit(void* checkpointer, sqlite3* db, const char* name, int log_pages) {
        if (log_pages >= kLogPagesLimit) {
            sqlite3_wal_checkpoint_v2(db, name, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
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

    bool Fail(int rc, bool existed, OpenError* error) {
        *error = ErrorFrom(db_.get(), rc);
        // Failing to create a file that was not there is the folder's fault, not the file's.
        if ((rc & 0xff) == SQLITE_CANTOPEN && !existed) {
            error->unreadable = false;
        }
        return false;
    }

    // A new file gets our table; an existing one must be ours.
    int CheckOwnership() {
        int32_t application_id = 0;
        int objects = 0;
        int rc = RunSql(db_.get(), "PRAGMA application_id;",
                        [&](sqlite3_stmt* s) { application_id = sqlite3_column_int(s, 0); });
        if (rc == SQLITE_OK) {
            rc = RunSql(db_.get(), "SELECT count(*) FROM sqlite_schema;",
                        [&](sqlite3_stmt* s) { objects = sqlite3_column_int(s, 0); });
        }
        if (rc != SQLITE_OK || application_id == kApplicationId) {
            return rc;
        }
        if (application_id != 0 || objects != 0) {
            return SQLITE_NOTADB;
        }
        const std::string create = "BEGIN IMMEDIATE;" + std::string(kCreateSchema) +
                                   "PRAGMA application_id=" + std::to_string(kApplicationId) +
                                   ";PRAGMA user_version=" + std::to_string(kSchemaVersion) +
                                   ";COMMIT;";
        rc = sqlite3_exec(db_.get(), create.c_str(), nullptr, nullptr, nullptr);
        if (rc != SQLITE_OK && sqlite3_get_autocommit(db_.get()) == 0) {
            sqlite3_exec(db_.get(), "ROLLBACK;", nullptr, nullptr, nullptr);
        }
        return rc;
    }

    // A truncated or damaged file can still have a valid header: look at every page.
    int CheckIntegrity(OpenError* error) {
        std::string verdict;
        const int rc = RunSql(db_.get(), "PRAGMA quick_check(1);",
                              [&](sqlite3_stmt* s) { verdict = ColumnText(s, 0); });
        if (rc == SQLITE_OK && verdict != "ok") {
            *error = {true, "it is damaged (" + verdict + ")"};
            return SQLITE_CORRUPT;
        }
        return rc;
    }

    int Load() {
        return RunSql(db_.get(), "SELECT key, value FROM settings;", [&](sqlite3_stmt* s) {
            values_.insert_or_assign(ColumnText(s, 0), Entry{sqlite3_column_int(s, 1), false});
        });
    }

    Db db_;
    Stmt upsert_;
    Stmt begin_;
    Stmt commit_;
    Stmt rollback_;
    std::unique_ptr<Checkpointer> checkpointer_;
    Values values_;
    std::vector<Values::value_type*> queue_;  // keys set since the last frame end, once each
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

void Tell(std::string* notice, std::string line) {
    if (notice != nullptr) {
        *notice = std::move(line);
    }
}

}  // namespace

std::unique_ptr<StoreBackend> OpenSqliteStore(const std::string& path, std::string* notice) {
    if (path.empty()) {
        Tell(notice, "Settings cannot be saved: no settings file path was given.");
        return nullptr;
    }
    const fs::path parent = fs::path(path).parent_path();
    std::error_code ec;
    if (!parent.empty() && !fs::is_directory(parent, ec)) {
        fs::create_directories(parent, ec);
        if (ec) {
            Tell(notice, "Settings cannot be saved to " + path + ": could not create its folder " +
                             parent.string() + " (" + ec.message() + ").");
            return nullptr;
        }
    }

    auto store = std::make_unique<SqliteStore>();
    OpenError error;
    if (store->Open(path, &error)) {
        return store;
    }
    if (!error.unreadable) {
        Tell(notice,
             "Settings cannot be saved to " + path + ": could not open it (" + error.reason + ").");
        return nullptr;
    }
    store->Close();

    std::string moved_to;
    std::string move_error;
    if (!MoveAside(path, &moved_to, &move_error)) {
        Tell(notice, "Settings cannot be saved to " + path + ": it could not be used (" +
                         error.reason + ") and could not be moved aside (" + move_error + ").");
        return nullptr;
    }
    store = std::make_unique<SqliteStore>();
    OpenError retry;
    if (!store->Open(path, &retry)) {
        Tell(notice, "Settings cannot be saved to " + path + ": it could not be used (" +
                         error.reason + "), it was moved to " + moved_to +
                         ", and a new file could not be made (" + retry.reason + ").");
        return nullptr;
    }
    Tell(notice, "Settings file " + path + " could not be used (" + error.reason +
                     "); it was moved to " + moved_to +
                     " and the game starts with default settings.");
    return store;
}

}  // namespace pl::engine
