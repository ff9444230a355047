// Haptics for a front end without a vibration device (the desktop): requests are kept in
// memory, in order, and nothing vibrates.
#pragma once

#include <cstddef>
#include <vector>

#include "platform/haptics.hpp"

namespace pl::engine {

/// Records every haptic request and ignores it.
class RecordingHaptics final : public Haptics {
  public:
    void Play(HapticPattern pattern) override { requests_.push_back(pattern); }
    /// Every request since the start or the last Clear, oldest first.
    const std::vector<HapticPattern>& requests() const { return requests_; }
    /// How many requests asked for `pattern`.
    std::size_t Count(HapticPattern pattern) const;
    void Clear() { requests_.clear(); }

  private:
    std::vector<HapticPattern> requests_;
};

}  // namespace pl::engine
