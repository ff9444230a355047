#include "app/install/content_dir.hpp"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <system_error>

// The content folder as installed, relative to the installed program's folder; the build
// computes it from the install destinations.
#ifndef PITCHLINE_CONTENT_FROM_PROGRAM
#define PITCHLINE_CONTENT_FROM_PROGRAM "../share/games/pitchline"
#endif

namespace pl::app {

namespace fs = std::filesystem;

namespace {

// Test binaries sit a few folders below the build folder that holds the marker.
constexpr int kMarkerSearchDepth = 3;

bool HoldsGame(const fs::path& dir) {
    std::error_code ec;
    return !dir.empty() && fs::is_regular_file(dir / "game.json", ec);
}

// The content folder a marker file names, or empty when the file is absent or names nothing
// usable.
fs::path FromMarker(const fs::path& buildDir) {
    std::ifstream in(buildDir / kContentMarkerFile);
    std::string line;
    if (!in || !std::getline(in, line) || line.empty())
        return {};
    fs::path target(line);
    return target.is_absolute() ? target : buildDir / target;
}

}  // namespace

std::string ProgramDir() {
    std::error_code ec;
    fs::path self = fs::read_symlink("/proc/self/exe", ec);
    if (ec || self.empty())
        return {};
    return self.parent_path().string();
}

std::string InstalledContentDir(const std::string& programDir) {
    return (fs::path(programDir) / PITCHLINE_CONTENT_FROM_PROGRAM).lexically_normal().string();
}

std::string FindContentDir(const std::string& programDir) {
    if (programDir.empty())
        return {};
    if (std::string installed = InstalledContentDir(programDir); HoldsGame(installed))
        return installed;
    fs::path dir(programDir);
    for (int up = 0; up <= kMarkerSearchDepth && !dir.empty(); ++up) {
        fs::path content = FromMarker(dir);
        if (HoldsGame(content))
            return content.lexically_normal().string();
        if (dir == dir.root_path())
            break;
        dir = dir.parent_path();
    }
    return {};
}

std::string ContentFile(const std::string& explicitPath) {
    if (!explicitPath.empty())
        return explicitPath;
    if (const char* env = std::getenv("PITCHLINE_CONTENT"); env && *env)
        return env;
    const std::string program = ProgramDir();
    if (program.empty())
        return "content/game.json";  // no program folder to start from (the web build)
    std::string dir = FindContentDir(program);
    // Nothing found: name the installed place, so that the error says where content belongs.
    return (dir.empty() ? InstalledContentDir(program) : dir) + "/game.json";
}

}  // namespace pl::app
