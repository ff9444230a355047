/*
 * Finds the user's downloads folder and saves a shared race there without replacing an existing
 * file. ShareToDownloads drives it: it asks DownloadsFolder for the place, hands the text to
 * SaveNewFile, and turns the outcome into one line for the player. Failures travel back as text in
 * SavedFile::error, and an empty folder name stands for no folder found.
 */
#include "app/desktop/downloads.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace pl::desktop {

namespace {

namespace fs = std::filesystem;

// The most names tried before a folder is taken to refuse new files.
constexpr int kMostNames = 1000;

std::string Env(const char* name) {
    const char* v = std::getenv(name);
    return v ? std::string(v) : std::string();
}

/// The value of XDG_DOWNLOAD_DIR in a user-dirs.dirs file ("$HOME/Downloads", quoted, $HOME
/// the only variable it may name), or empty.
std::string FromUserDirs(const std::string& file, const std::string& home) {
    // A file that cannot be opened yields no lines, so the result is empty and the caller falls
    // back to its default.
    std::ifstream in(file);
    std::string found;
    for (std::string line; std::getline(in, line);) {
        const std::string key = "XDG_DOWNLOAD_DIR=";
        const size_t start = line.find_first_not_of(" \t");
        // The key must be the first thing on the line after blanks, so a line commented out with #
        // does not match.
        if (start == std::string::npos || line.compare(start, key.size(), key) != 0)
            continue;
        std::string value = line.substr(start + key.size());
        while (!value.empty() && (value.back() == '\r' || value.back() == ' '))
            value.pop_back();
        // The length check keeps a lone quote from counting as both the opening and the closing
        // one.
        if (value.size() < 2 || value.front() != '"' || value.back() != '"')
            continue;
        value = value.substr(1, value.size() - 2);
        // With home /home/me, "$HOME/Downloads" loses its first 5 characters and becomes
        // /home/me/Downloads.
        if (value.rfind("$HOME", 0) == 0)
            value = home + value.substr(5);
        if (!value.empty() && value.front() == '/')
            found = value;  // the last such line wins, as the shell that reads it would
    }
    return found;
}

/// "NAME-2.EXT" for the `n`th name (n from 2).
std::string Numbered(const std::string& name, int n) {
    // Splits at the last dot, so "level-3-38.42s.json" with n = 2 becomes "level-3-38.42s-2.json".
    const size_t dot = name.rfind('.');
    const std::string stem = dot == std::string::npos ? name : name.substr(0, dot);
    const std::string ext = dot == std::string::npos ? std::string() : name.substr(dot);
    return stem + "-" + std::to_string(n) + ext;
}

/// `path` with the home folder written as "~".
std::string Shown(const std::string& path) {
    const std::string home = Env("HOME");
    // The slash is part of the match, so with home /home/me the path /home/me2/x is left as it is.
    if (!home.empty() && path.rfind(home + "/", 0) == 0)
        return "~" + path.substr(home.size());
    return path;
}

}  // namespace

std::string DownloadsFolder() {
    const std::string given = Env("XDG_DOWNLOAD_DIR");
    if (!given.empty() && given.front() == '/')
        return given;
    const std::string home = Env("HOME");
    if (home.empty())
        return {};
    std::string config = Env("XDG_CONFIG_HOME");
    // A relative XDG_CONFIG_HOME is treated as unset.
    if (config.empty() || config.front() != '/')
        config = home + "/.config";
    const std::string fromFile = FromUserDirs(config + "/user-dirs.dirs", home);
    return fromFile.empty() ? home + "/Downloads" : fromFile;
}

SavedFile SaveNewFile(const std::string& folder, const std::string& name, const std::string& text) {
    SavedFile out;
    if (folder.empty()) {
        out.error = "no downloads folder (HOME is not set)";
        return out;
    }
    std::error_code ec;
    // A folder that already exists is not an error here.
    fs::create_directories(folder, ec);
    if (ec) {
        out.error = folder + ": " + ec.message();
        return out;
    }
    for (int n = 1; n <= kMostNames; ++n) {
        const std::string path = folder + "/" + (n == 1 ? name : Numbered(name, n));
        // Made here or not at all: a file of that name already there is left alone.
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        // Only a taken name leads to the next one; another error, such as a denied permission,
        // would most likely meet every name, so it ends the search.
        if (fd < 0 && errno == EEXIST)
            continue;
        if (fd < 0) {
            out.error = path + ": " + std::strerror(errno);
            return out;
        }
        size_t written = 0;
        int failure = 0;
        while (written < text.size()) {
            // write may take only part of the text, so each turn continues from what has been
            // written so far.
            const ssize_t w = ::write(fd, text.data() + written, text.size() - written);
            if (w < 0 && errno == EINTR)
                continue;
            if (w <= 0) {
                // A write of 0 bytes sets no errno; it is reported as a full disk, and stopping
                // here avoids looping forever.
                failure = w < 0 ? errno : ENOSPC;
                break;
            }
            written += static_cast<size_t>(w);
        }
        // close can report a write error that came late. An earlier failure is kept, as it is the
        // cause.
        if (::close(fd) != 0 && failure == 0)
            failure = errno;
        // The error number was saved in failure, so whatever unlink does to errno cannot change
        // the message.
        if (failure != 0) {
            ::unlink(path.c_str());
            out.error = path + ": " + std::strerror(failure);
            return out;
        }
        out.ok = true;
        out.path = path;
        return out;
    }
    out.error = folder + ": no free name for " + name;
    return out;
}

std::string ShareToDownloads(const app::SharedRace& race) {
    if (race.text.empty())
        return "The race could not be shared: its recording could not be read";
    const SavedFile saved = SaveNewFile(DownloadsFolder(), race.fileName, race.text);
    if (!saved.ok)
        return "The race could not be saved: " + saved.error;
    return "Race saved to " + Shown(saved.path);
}

}  // namespace pl::desktop
