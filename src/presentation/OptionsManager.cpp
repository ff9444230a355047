#include "presentation/OptionsManager.hpp"

#include "presentation/AudioManager.hpp"
#include "progress/SettingsKeys.hpp"

namespace pitchline {

namespace {
void Show(pl::GameObject* o, bool visible) {
    if (o)
        o->SetActive(visible);
}
}  // namespace

void OptionsManager::Describe(pl::Fields<OptionsManager>& f) {
    f.Field("audioTickBtn", &OptionsManager::audioTickBtn);
    f.Field("audioCloseBtn", &OptionsManager::audioCloseBtn);
    f.Field("vibrationTickBtn", &OptionsManager::vibrationTickBtn);
    f.Field("vibrationCloseBtn", &OptionsManager::vibrationCloseBtn);
    f.Operation("ChangeStatusOfSoundEffects", &OptionsManager::ChangeStatusOfSoundEffects);
    f.Operation("ChangeStatusOfVibrationEffects", &OptionsManager::ChangeStatusOfVibrationEffects);
}

void OptionsManager::Start() {
    SetInitialSoundEffectsStatus();
    SetInitialVibrationEffectsStatus();
}

void OptionsManager::SetAllSourcesMuted(bool muted) {
    auto* audio = AudioManager::Live(scene());
    if (!audio)
        return;
    for (Sound& s : audio->sounds)
        if (s.source)
            s.source->SetMute(muted);
}

void OptionsManager::SetInitialSoundEffectsStatus() {
    muteSoundEffectsCount = scene().store().GetInt(settings::SoundEffectsStatusCount);
    bool off = muteSoundEffectsCount == 1;
    Show(audioTickBtn, !off);
    Show(audioCloseBtn, off);
    SetAllSourcesMuted(off);
}

void OptionsManager::SetInitialVibrationEffectsStatus() {
    disableVibrationEffectsCount = scene().store().GetInt(settings::VibrationEffectsStatusCount);
    bool off = disableVibrationEffectsCount == 1;
    Show(vibrationTickBtn, !off);
    Show(vibrationCloseBtn, off);
}

void OptionsManager::ChangeStatusOfSoundEffects() {
    int next;
    if (muteSoundEffectsCount != 0) {
        Show(audioTickBtn, true);
        Show(audioCloseBtn, false);
        SetAllSourcesMuted(false);
        next = 0;
    } else {
        Show(audioTickBtn, false);
        Show(audioCloseBtn, true);
        SetAllSourcesMuted(true);
        next = muteSoundEffectsCount + 1;
    }
    muteSoundEffectsCount = next;
    scene().store().SetInt(settings::SoundEffectsStatusCount, next);
}

void OptionsManager::ChangeStatusOfVibrationEffects() {
    int next;
    if (disableVibrationEffectsCount != 0) {
        Show(vibrationTickBtn, true);
        Show(vibrationCloseBtn, false);
        next = 0;
    } else {
        Show(vibrationTickBtn, false);
        Show(vibrationCloseBtn, true);
        next = disableVibrationEffectsCount + 1;
    }
    disableVibrationEffectsCount = next;
    scene().store().SetInt(settings::VibrationEffectsStatusCount, next);
}

}  // namespace pitchline
