// The sound and vibration switches of the options screen, saved in the settings store.
#pragma once

#include "platform/component.hpp"
#include "platform/scene.hpp"

namespace pitchline {

class OptionsManager : public pl::Component {
private:
    int disableVibrationEffectsCount = 0;
    int muteSoundEffectsCount = 0;

public:
    pl::GameObject* audioTickBtn = nullptr;
    pl::GameObject* audioCloseBtn = nullptr;
    pl::GameObject* vibrationTickBtn = nullptr;
    pl::GameObject* vibrationCloseBtn = nullptr;

    void Start() override;
    /// Applies the saved sound switch to its controls and to every audio source.
    void SetInitialSoundEffectsStatus();
    /// Bound to the sound switch: flips it and saves it.
    void ChangeStatusOfSoundEffects();
    /// Bound to the vibration switch: flips it and saves it.
    void ChangeStatusOfVibrationEffects();
    static void Describe(pl::Fields<OptionsManager>& f);

private:
    void SetInitialVibrationEffectsStatus();
    void SetAllSourcesMuted(bool muted);
};

}  // namespace pitchline
