#include "presentation/Vibrations.hpp"

#include "platform/scene.hpp"
#include "progress/SettingsKeys.hpp"

namespace pitchline {

void Vibrations::Request(pl::HapticPattern pattern) {
    // The switch is read at every call, so it takes effect at the very next event.
    if (scene().store().GetInt(settings::VibrationEffectsStatusCount) == 0)
        scene().haptics().Play(pattern);
}

void Vibrations::ShakePhoneClassic() {
    Request(pl::HapticPattern::Classic);
}
void Vibrations::ShakePhoneSelectionImpact() {
    Request(pl::HapticPattern::Selection);
}
void Vibrations::ShakePhoneLightImpact() {
    Request(pl::HapticPattern::Light);
}
void Vibrations::ShakePhoneMediumImpact() {
    Request(pl::HapticPattern::Medium);
}
void Vibrations::ShakePhoneWarningImpact() {
    Request(pl::HapticPattern::Warning);
}
void Vibrations::ShakePhoneSuccess() {
    Request(pl::HapticPattern::Success);
}
void Vibrations::ShakePhoneFailure() {
    Request(pl::HapticPattern::Failure);
}

}  // namespace pitchline
