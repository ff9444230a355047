// The settings store of the browser: every key in localStorage under a prefix, each write
// made at once, and a store that goes on in memory when the browser refuses to keep it.
#pragma once

#include <functional>
#include <map>
#include <set>
#include <string>
#include <utility>

#include "engine/store_backend.hpp"

namespace pl::web {

/// How the store reaches the page's storage; the real one is web_page's, tests give their own.
struct StorageAccess {
    /// Every item whose key starts with the prefix, as key -> text; false: unreadable.
    std::function<bool(std::map<std::string, std::string>&)> items;
    std::function<bool(const std::string& key, const std::string& value)> set;
    std::function<void(const std::string& key)> remove;
    /// One line for the developer's console.
    std::function<void(const std::string&)> console;
    /// The one message for the player on screen.
    std::function<void(const std::string&)> notice;
    /// False when another tab of the game holds the save: this one then never writes it.
    /// Null: held.
    std::function<bool()> held;
};

/// The store over localStorage. A value that is not a saved 32-bit whole number is read as
/// absent, moved to the backup key and said once in the console. When a write is refused,
/// the values stay in memory, are written again once a second until the storage takes
/// them, and the player is told once that progress cannot be saved. While another tab holds
/// the save, the store plays on what that tab has saved and writes nothing at all.
class WebStore final : public engine::StoreBackend {
  public:
    static constexpr const char* kPrefix = "pitchline:";
    static constexpr const char* kBackupPrefix = "pitchline-backup:";
    /// Texts beside the progress (a level's best run) are kept under this prefix, under the
    /// same rules as the values.
    static constexpr const char* kTextPrefix = "pitchline:text:";
    static constexpr const char* kCannotSave =
        "Progress cannot be saved in this browser: it is kept until the page is closed.";
    static constexpr const char* kOtherTab =
        "The game is open in another tab: progress in this one is not saved.";
    /// Frames between two tries of the writes the storage refused (one second at 60 Hz).
    static constexpr int kRetryFrames = 60;

    explicit WebStore(StorageAccess access);
    /// The store of the page's own localStorage.
    static StorageAccess PageStorage();

    /// What `key` reads while nothing is saved under it (the page's own preference, such as
    /// the browser's reduced motion), without saving it: a saved value, or a write, wins.
    void Presume(std::string_view key, int32_t value) { presumed_[std::string(key)] = value; }

    int32_t GetInt(std::string_view key) override;
    void SetInt(std::string_view key, int32_t value) override;
    void EndFrame() override;
    std::map<std::string, int32_t> All() override { return values_; }
    std::string GetText(std::string_view key) override;
    void SetText(std::string_view key, std::string text) override;
    /// Tries the refused writes again at once.
    bool Flush() override;
    std::string SaveProblem() const override {
        return !held_ ? kOtherTab : unsaved_.empty() && unsavedTexts_.empty() ? "" : kCannotSave;
    }
    void OnSaveProblem(std::function<void(const std::string&)> listener) override {
        listener_ = std::move(listener);
    }

    /// Keys whose values the storage has not taken yet.
    const std::set<std::string>& unsaved() const { return unsaved_; }

  private:
    bool Write(const std::string& key, int32_t value);
    bool WriteText(const std::string& key);
    bool WriteUnsaved();
    void Refused();

    StorageAccess access_;
    std::map<std::string, int32_t> values_;
    std::map<std::string, int32_t> presumed_;
    std::set<std::string> unsaved_;
    std::map<std::string, std::string> texts_;
    std::set<std::string> unsavedTexts_;
    int framesToRetry_ = 0;
    bool held_ = true;  // this page holds the save
    bool told_ = false;
    std::function<void(const std::string&)> listener_;
};

/// The value of a stored text, when it is a saved 32-bit whole number.
bool ParseStoredInt(const std::string& text, int32_t& out);

}  // namespace pl::web
