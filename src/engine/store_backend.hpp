// Settings-store backends: in memory, and SQLite on disk.
#pragma once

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
    /// Every key and value, in key order.
    virtual std::map<std::string, int32_t> All() = 0;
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

/// Opens (creating if needed) the SQLite store at `path`, creating missing folders. A file
/// that cannot be read as a store is moved aside (its name gets ".corrupt-<n>") and the game
/// starts with an empty store; `notice` then receives one line that says so. Returns nullptr
/// only when no store file can be created at all (notice says why).
std::unique_ptr<StoreBackend> OpenSqliteStore(const std::string& path, std::string* notice);

}  // namespace pl::engine

namespace pl::engine {
/// Where the desktop game keeps its store: $XDG_DATA_HOME/pitchline/settings.db, or
/// ~/.local/share/pitchline/settings.db when XDG_DATA_HOME is unset or empty.
std::string DefaultStorePath();
}  // namespace pl::engine
