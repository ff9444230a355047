#include "app/session/game_clock.hpp"

#include <algorithm>

namespace pl::app {
namespace {
constexpr int64_t kGameFrameUnits = GAME_FRAME_UNITS;  // sixtieths of a nanosecond
constexpr int64_t kLongestCountedNs = LONGEST_COUNTED_NS;
}  // namespace

int GameClock::Advance(int64_t displayedNs) {
    if (displayedNs <= 0) {
        return 0;
    }
    owed_ += std::min(displayedNs, kLongestCountedNs) * CLOCK_UNITS_PER_NS;
    const int64_t due = owed_ / kGameFrameUnits;
    if (due > MAX_GAME_FRAMES_PER_DISPLAYED_FRAME) {
        // The time past the cap is dropped; the share of a frame owed is kept, so the
        // frames that follow keep their rhythm.
        owed_ %= kGameFrameUnits;
        return MAX_GAME_FRAMES_PER_DISPLAYED_FRAME;
    }
    owed_ -= due * kGameFrameUnits;
    return static_cast<int>(due);
}

float GameClock::Blend() const {
    return static_cast<float>(static_cast<double>(owed_) / static_cast<double>(kGameFrameUnits));
}

int64_t DisplayedFrameNs(int64_t index, int64_t hz) {
    auto end = [hz](int64_t i) { return (i * NS_PER_SECOND * 2 + hz) / (2 * hz); };
    return end(index + 1) - end(index);
}

}  // namespace pl::app
