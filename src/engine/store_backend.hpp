// Settings-store backends: in memory, and SQLite on disk.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>

#include "platform/store.hpp"

namespace pl::engine {

/// A store that the engine tells when a frame has ended, so that what was written during it
/// becomes durable (one transaction per frame).
class StoreBackend : public SettingsStore {
  public:
    virtual void EndFrame() {}
    /// Every key and value, in key order (the whole numbers; texts are not among them).
    virtual std::map<std::string, int32_t> All() = 0;

    /// A text kept beside the progress under `key` (a level's best run); "" when none. The
    /// save file keeps it under the same rules as the progress (written at the frame's end,
    /// pending while the file cannot be written, written again with the rest when the file
    /// moved); a store without a place for texts keeps them for the session. The keys of
    /// texts are never the progress's keys.
    virtual std::string GetText(std::string_view key) {
        auto it = texts_.find(key);
        return it == texts_.end() ? std::string() : it->second;
    }
    virtual void SetText(std::string_view key, std::string text) {
        texts_.insert_or_assign(std::string(key), std::move(text));
    }

    /// Writes everything pending at once, trying the file again if it failed. False when some
    /// progress is still unsaved; SaveProblem() then says why. Front ends call it at the end of
    /// a session so that they can say so.
    virtual bool Flush() {
        EndFrame();
        return true;
    }
    /// Why progress cannot be saved at the moment, as one line for the player ("Progress cannot
    /// be saved: disk full"); empty while every write reaches the file.
    virtual std::string SaveProblem() const { return {}; }
    /// `listener` is called at once each time SaveProblem() changes, with its new text (empty:
    /// saving works again). Called from EndFrame and Flush, on the caller's thread.
    virtual void OnSaveProblem(std::function<void(const std::string&)> listener) { (void)listener; }

  private:
    std::map<std::string, std::string, std::less<>> texts_;
};

class MemoryStore : public StoreBackend {
  public:
    int32_t GetInt(std::string_view key) override {
        auto it = values_.find(std::string(key));
        return it == values_.end() ? 0 : it->second;
    }
    void SetInt(std::string_view key, int32_t value) override { values_[std::string(key)] = value; }
    std::map<std::string, int32_t> All() override { return values_; }

  private:
    std::map<std::string, int32_t> values_;
};

/// How a store is opened when another game already has the same save open.
struct StoreOpening {
    /// False: play on the progress saved there and save nothing. True: wait until it closes.
    bool waitForOtherGame = false;
    /// Called once, with one line to say, before waiting for the other game.
    std::function<void(const std::string&)> waiting;
};

/// Opens (creating if needed) the SQLite store at `path`, creating missing folders, and holds
/// it for the store's lifetime (an exclusive lock on the file, which the kernel releases if the
/// process dies). Only a regular file whose contents are damaged, or a file of ours in a newer
/// format, is moved aside (its name gets ".corrupt-<n>") and the game starts with an empty
/// store; an older format of ours is brought up to date. Anything else at the path (a folder,
/// a device, a FIFO, a link to one, another program's database) is never touched: the store
/// keeps the progress in memory. While another game holds the file, the store plays on what it
/// holds and never writes (or waits, see `how`). A file that cannot be written for any other
/// reason (disk full, read-only, no permission, locked, I/O error) is left as it is: the store
/// plays on from what it could read, keeps the writes pending and tries the file again. Before
/// each write and at Flush it checks that the file it has open is still the one at the path;
/// once it is not, it never writes into what is there now, and writes the whole progress to a
/// new file when the path is free. `notice` receives one line whenever the file was moved or
/// cannot be used. Returns nullptr only for an empty path.
std::unique_ptr<StoreBackend> OpenSqliteStore(const std::string& path, std::string* notice,
                                              const StoreOpening& how = {});

/// Why the game may not keep its save at `path` ("is a folder", "is a symbolic link to
/// /dev/null, a device", "is another program's database"), said after the path; empty when the
/// path is free or holds a regular file the game may use (its own, or one it can tell is
/// damaged). Looks without changing anything.
std::string StorePathRefusal(const std::string& path);

}  // namespace pl::engine

namespace pl::engine {
/// Where the desktop game keeps its store: $XDG_DATA_HOME/pitchline/settings.db, or
/// ~/.local/share/pitchline/settings.db when XDG_DATA_HOME is unset or empty.
std::string DefaultStorePath();
}  // namespace pl::engine
