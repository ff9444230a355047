// Files for the save's tests: a fresh folder, whole files, and databases read and made by the
// tests' own SQLite connections.
#pragma once

#include <sqlite3.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "engine/store_backend.hpp"

namespace pl::store_test {

namespace fs = std::filesystem;
using Values = std::map<std::string, int32_t>;

// A fresh folder under the system's temporary folder, removed with everything in it.
class Folder {
  public:
    Folder() {
        std::string pattern = (fs::temp_directory_path() / "pitchline-save-XXXXXX").string();
        if (mkdtemp(pattern.data()) != nullptr) {
            path_ = pattern;
        }
    }
    ~Folder() {
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    std::string operator/(const std::string& name) const { return (path_ / name).string(); }
    bool ok() const { return !path_.empty(); }

  private:
    fs::path path_;
};

inline std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// Runs statements on a database of the test's own; "" when they ran, else SQLite's message.
inline std::string Sql(const std::string& path, const std::string& sql,
                       std::vector<std::string>* rows = nullptr) {
    sqlite3* db = nullptr;
    std::string said;
    if (sqlite3_open(path.c_str(), &db) != SQLITE_OK) {
        said = sqlite3_errmsg(db);
    } else {
        auto row = [](void* out, int columns, char** text, char**) {
            if (out != nullptr) {
                std::string line;
                for (int i = 0; i < columns; ++i) {
                    line += (i > 0 ? "|" : "") + std::string(text[i] != nullptr ? text[i] : "");
                }
                static_cast<std::vector<std::string>*>(out)->push_back(line);
            }
            return 0;
        };
        char* error = nullptr;
        if (sqlite3_exec(db, sql.c_str(), row, rows, &error) != SQLITE_OK) {
            said = error != nullptr ? error : "failed";
        }
        sqlite3_free(error);
    }
    sqlite3_close_v2(db);
    return said;
}

// Another program's database, in its own rollback journal: a note it keeps.
inline void MakeForeignDatabase(const std::string& path) {
    ASSERT_EQ(Sql(path, "CREATE TABLE notes(text); INSERT INTO notes VALUES('keep');"), "");
}

inline Values Saved(const std::string& path) {
    std::vector<std::string> rows;
    Sql(path, "SELECT key, value FROM settings;", &rows);
    Values values;
    for (const std::string& row : rows) {
        const size_t bar = row.find('|');
        values[row.substr(0, bar)] = std::stoi(row.substr(bar + 1));
    }
    return values;
}

inline void WriteStore(const std::string& path, const Values& values) {
    std::string notice;
    auto store = engine::OpenSqliteStore(path, &notice);
    ASSERT_NE(store, nullptr);
    for (const auto& [key, value] : values) {
        store->SetInt(key, value);
    }
    ASSERT_TRUE(store->Flush()) << store->SaveProblem();
}
}  // namespace pl::store_test
