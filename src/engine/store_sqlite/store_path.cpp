// Where the desktop game keeps its settings, following the XDG base directory rules.
#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "engine/store_backend.hpp"

namespace pl::engine {
namespace {

const char* NonEmptyEnv(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && value[0] != '\0' ? value : nullptr;
}

std::string HomeFolder() {
    if (const char* home = NonEmptyEnv("HOME")) {
        return home;
    }
    // No HOME (a service, a stripped environment): ask the user database.
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 &&
        found != nullptr && found->pw_dir != nullptr) {
        return found->pw_dir;
    }
    return ".";
}

}  // namespace

std::string DefaultStorePath() {
    // A relative XDG_DATA_HOME is invalid by the XDG rules and is ignored like an empty one.
    const char* data_home = NonEmptyEnv("XDG_DATA_HOME");
    if (data_home != nullptr && data_home[0] == '/') {
        return std::string(data_home) + "/pitchline/settings.db";
    }
    return HomeFolder() + "/.local/share/pitchline/settings.db";
}

}  // namespace pl::engine
