// The game's one way to haptic feedback; silent while vibration is switched off.
#pragma once

#include "platform/component.hpp"
#include "platform/haptics.hpp"

namespace pitchline {

/// Each operation asks the device for one feedback, only while "VibrationEffectsStatusCount"
/// reads 0 at the moment of the call.
class Vibrations : public pl::Component {
  public:
    /// The device's plain vibration.
    void ShakePhoneClassic();
    /// The selection pattern: the player's car hit an obstacle.
    void ShakePhoneSelectionImpact();
    /// The light impact: the player's car picked up a nitro.
    void ShakePhoneLightImpact();
    /// The medium impact.
    void ShakePhoneMediumImpact();
    /// The warning pattern.
    void ShakePhoneWarningImpact();
    /// The success pattern: a won race settled.
    void ShakePhoneSuccess();
    /// The failure pattern: the player finished after the opponent.
    void ShakePhoneFailure();
    static void Describe(pl::Fields<Vibrations>&) {}

  private:
    void Request(pl::HapticPattern pattern);
};

}  // namespace pitchline
