// Where the game finds its content: beside the program as installed, or in the source tree
// when it runs from a build folder.
#pragma once

#include <string>

namespace pl::app {

/// The name of the file a build folder holds to point at the source tree's content: one line,
/// the content folder's path relative to that build folder (or absolute).
inline constexpr const char* kContentMarkerFile = "pitchline-content-dir";

/// The folder holding the running program (from /proc/self/exe); empty where that cannot be
/// read (the web build).
std::string ProgramDir();

/// Where the content of a program installed in `programDir` lies: `../share/games/pitchline`
/// from its `games/` folder.
std::string InstalledContentDir(const std::string& programDir);

/// The content folder of a program that lives in `programDir`: the installed layout first (so a
/// moved prefix still works), then a build folder's marker file in `programDir` or up to three
/// folders above it. Empty when neither holds a game.json.
std::string FindContentDir(const std::string& programDir);

/// The game file to load: `explicitPath` when given, else $PITCHLINE_CONTENT, else the game.json
/// of the content found from the program's own location (see FindContentDir).
std::string ContentFile(const std::string& explicitPath);

}  // namespace pl::app
