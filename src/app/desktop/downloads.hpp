// Where the desktop writes what the player shares, and how: the user's downloads folder, a file
// of a new name each time, never one that is there already.
#pragma once

#include <string>

#include "app/session/shared_race.hpp"

namespace pl::desktop {

/// The user's downloads folder: $XDG_DOWNLOAD_DIR when set to an absolute path, else the
/// XDG_DOWNLOAD_DIR line of $XDG_CONFIG_HOME/user-dirs.dirs (~/.config when that is unset),
/// else ~/Downloads. Empty when there is no home to find it in.
std::string DownloadsFolder();

/// A file written, or why it could not be.
struct SavedFile {
    bool ok = false;
    std::string path;   // where it went
    std::string error;  // "/home/me/Downloads: Permission denied"
};

/// Writes `text` into `folder` (made, with its parents, when missing) under `name`, or, when
/// a file of that name is there, under "NAME-2.EXT", "NAME-3.EXT"...: nothing is ever
/// overwritten. A file that could not be written whole is removed.
SavedFile SaveNewFile(const std::string& folder, const std::string& name, const std::string& text);

/// The desktop's way to share a race: written to the downloads folder. Returns the line to
/// show ("Race saved to ~/Downloads/pitchline-level-3-38.42s.json", or why it was not).
std::string ShareToDownloads(const app::SharedRace& race);

}  // namespace pl::desktop
