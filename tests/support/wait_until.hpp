// Waiting in a test on a condition, never on the clock: the condition is looked at until it
// holds, and the time bound only ends a run that went wrong.
// Header-only, so that tests which do not link the shared test support can use it too.
#pragma once

#include <chrono>
#include <functional>
#include <thread>

namespace pl::test {

/// How long a wait may last before the test gives up: far beyond what anything takes on a
/// small machine that the whole suite keeps busy. A bound for failures, never a measure.
inline constexpr std::chrono::seconds kPatience{300};

/// Looks at `done` every `poll` until it holds: true then; false if it still did not once
/// `bound` had passed.
inline bool WaitUntil(const std::function<bool()>& done,
                      std::chrono::milliseconds poll = std::chrono::milliseconds(5),
                      std::chrono::steady_clock::duration bound = kPatience) {
    const auto end = std::chrono::steady_clock::now() + bound;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) {
            return false;
        }
        std::this_thread::sleep_for(poll);
    }
    return true;
}

}  // namespace pl::test
