// How many threads the test process runs: the leak checker of sanitized builds stops every
// one of them at exit, so code that starts threads (a GL driver does) must end them first.
// Header-only, so that tests which do not link the shared test support can use it too.
#pragma once

#include <filesystem>

namespace pl::test {

/// The threads of this process now, the calling one included (Linux: /proc/self/task).
inline int ThreadsRunning() {
    int count = 0;
    for ([[maybe_unused]] const auto& task :
         std::filesystem::directory_iterator("/proc/self/task")) {
        ++count;
    }
    return count;
}

}  // namespace pl::test
