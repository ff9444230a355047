// Haptic feedback requests.
#pragma once

namespace pl {

enum class HapticPattern { Classic, Selection, Light, Medium, Warning, Success, Failure };

/// The device's feedback. The six patterns never fall back to the plain vibration (Classic)
/// on a device without haptic support.
class Haptics {
  public:
    virtual ~Haptics() = default;
    virtual void Play(HapticPattern pattern) = 0;
};

const char* HapticPatternName(HapticPattern p);

}  // namespace pl
