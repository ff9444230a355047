// The game's one way to haptic feedback; silent while vibration is switched off.
#pragma once

#include "platform/component.hpp"
#include "platform/haptics.hpp"

namespace pitchline {

class Vibrations : public pl::Component {
public:
    void ShakePhoneClassic();
    void ShakePhoneSelectionImpact();
    void ShakePhoneLightImpact();
    void ShakePhoneMediumImpact();
    void ShakePhoneWarningImpact();
    void ShakePhoneSuccess();
    void ShakePhoneFailure();
    static void Describe(pl::Fields<Vibrations>&) {}

private:
    void Request(pl::HapticPattern pattern);
};

}  // namespace pitchline
