// Starting a program from a test with its standard files set up by the caller.
// Header-only, so that tests which do not link the shared test support can use it too.
#pragma once

#include <spawn.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace pl::test {

/// Starts `args[0]` with the arguments `args`, this process's environment and `actions`;
/// the new process's id, or -1 when it could not be started.
inline pid_t SpawnProgram(std::vector<std::string> args,
                          const posix_spawn_file_actions_t& actions) {
    std::vector<char*> argv;
    for (std::string& arg : args) {
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) {
        return -1;
    }
    return pid;
}

}  // namespace pl::test
