/*
 * Counts by scanning the whole record, so the result drops to zero after Clear.
 */
#include "engine/recording_haptics.hpp"

#include <algorithm>

namespace pl::engine {

std::size_t RecordingHaptics::Count(HapticPattern pattern) const {
    return static_cast<std::size_t>(std::count(requests_.begin(), requests_.end(), pattern));
}

}  // namespace pl::engine
