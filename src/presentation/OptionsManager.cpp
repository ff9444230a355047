/*
 * Loads the player's saved options from the scene's store, puts them on paired tick and cross
 * controls and the difficulty label, and writes each change back at once. Start copies the saved
 * switch values into members, and a later press flips from those members and not from the store,
 * so Start has to come first. The difficulty has no member: each press reads it from the store
 * again, with the AIController's level as the fallback.
 */
#include "presentation/OptionsManager.hpp"

#include <algorithm>

#include "driving/AIController.hpp"
#include "platform/ui.hpp"
#include "presentation/AudioManager.hpp"
#include "progress/SettingsKeys.hpp"
#include "race/GameManager.hpp"

namespace pitchline {

namespace {
// Accepts null because the motion and ghost controls are optional and may be left unset.
void Show(pl::GameObject* o, bool visible) {
    if (o)
        o->SetActive(visible);
}

using Level = AIController::AILevel;
constexpr int kLevels = settings::kMostOpponentLevel;
// Indexed by the zero-based level. The size comes from kMostOpponentLevel, so raising that without
// adding a name here leaves a null entry.
const char* const kLevelNames[kLevels] = {"EASY", "MEDIUM", "HARD"};

/// The saved choice as a difficulty (0 Easy, 1 Medium, 2 Hard); -1 when none was made.
int SavedLevel(pl::Scene& scene) {
    // Stored one higher than the level, which leaves 0 to mean no choice: a saved 3 gives 2
    // (HARD), while 0 or 4 gives -1.
    const int saved = scene.store().GetInt(settings::OpponentLevelCount);
    return saved >= 1 && saved <= kLevels ? saved - 1 : -1;
}
}  // namespace

void OptionsManager::Describe(pl::Fields<OptionsManager>& f) {
    f.Field("audioTickBtn", &OptionsManager::audioTickBtn);
    f.Field("audioCloseBtn", &OptionsManager::audioCloseBtn);
    f.Field("vibrationTickBtn", &OptionsManager::vibrationTickBtn);
    f.Field("vibrationCloseBtn", &OptionsManager::vibrationCloseBtn);
    f.Field("motionTickBtn", &OptionsManager::motionTickBtn).Optional();
    f.Field("motionCloseBtn", &OptionsManager::motionCloseBtn).Optional();
    f.Field("ghostTickBtn", &OptionsManager::ghostTickBtn).Optional();
    f.Field("ghostCloseBtn", &OptionsManager::ghostCloseBtn).Optional();
    f.Field("opponentLevelText", &OptionsManager::opponentLevelText).Optional();
    f.Operation("ChangeStatusOfSoundEffects", &OptionsManager::ChangeStatusOfSoundEffects);
    f.Operation("ChangeStatusOfVibrationEffects", &OptionsManager::ChangeStatusOfVibrationEffects);
    f.Operation("ChangeStatusOfMotion", &OptionsManager::ChangeStatusOfMotion);
    f.Operation("ChangeStatusOfGhost", &OptionsManager::ChangeStatusOfGhost);
    f.Operation("ChangeOpponentLevel", &OptionsManager::ChangeOpponentLevel);
}

void OptionsManager::Start() {
    SetInitialSoundEffectsStatus();
    SetInitialVibrationEffectsStatus();
    SetInitialMotionStatus();
    SetInitialGhostStatus();
    SetInitialOpponentLevel();
}

// The level indexes kLevelNames unchecked, so callers clamp or wrap it to 0..kLevels - 1 first.
void OptionsManager::ShowOpponentLevel(int level) {
    if (!opponentLevelText)
        return;
    if (auto* label = opponentLevelText->GetComponent<pl::Text>())
        label->SetText(kLevelNames[level]);
}

// A saved choice overrides the driver's level. Without one the driver's level is shown but not
// saved, so the scene's own setting keeps deciding until the player picks.
void OptionsManager::SetInitialOpponentLevel() {
    auto* driver = scene().Find<AIController>();
    int level = SavedLevel(scene());
    if (level >= 0 && driver)
        driver->ai_level = static_cast<Level>(level);
    if (level < 0 && driver)
        level = std::clamp(static_cast<int>(driver->ai_level), 0, kLevels - 1);
    // The level is still -1 here when there is neither a saved choice nor a driver; the label then
    // reads EASY.
    ShowOpponentLevel(std::max(level, 0));
}

void OptionsManager::ChangeOpponentLevel() {
    auto* driver = scene().Find<AIController>();
    int level = SavedLevel(scene());
    // With nothing saved, the step starts from the level the label shows: a driver at MEDIUM goes
    // to HARD on the first press.
    if (level < 0)
        level = driver ? std::clamp(static_cast<int>(driver->ai_level), 0, kLevels - 1) : 0;
    // Wraps after the last level: from HARD, (2 + 1) % 3 gives 0, so EASY is shown and 1 is saved.
    const int next = (level + 1) % kLevels;
    scene().store().SetInt(settings::OpponentLevelCount, next + 1);
    ShowOpponentLevel(next);
    // A race under way keeps the opponent it started with; the choice holds from the next.
    auto* gm = scene().Find<GameManager>();
    // Without a GameManager no race counts as started, so the driver changes at once. Otherwise
    // SetInitialOpponentLevel applies the saved choice at the next Start.
    if (driver && !(gm && gm->isGameStarted))
        driver->ai_level = static_cast<Level>(next);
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
    // Called for on as well as off, so that the sources' mute agrees with the control shown.
    SetAllSourcesMuted(off);
}

void OptionsManager::SetInitialVibrationEffectsStatus() {
    disableVibrationEffectsCount = scene().store().GetInt(settings::VibrationEffectsStatusCount);
    bool off = disableVibrationEffectsCount == 1;
    Show(vibrationTickBtn, !off);
    Show(vibrationCloseBtn, off);
}

// Reduced only for a saved 1, as the view reads it; any other value is full motion, and the
// first press saves the reduced motion it did not have.
void OptionsManager::SetInitialMotionStatus() {
    reducedMotionCount = scene().store().GetInt(settings::ReducedMotionStatusCount);
    const bool reduced = reducedMotionCount == 1;
    Show(motionTickBtn, !reduced);
    Show(motionCloseBtn, reduced);
}

void OptionsManager::ChangeStatusOfMotion() {
    const int next = reducedMotionCount == 1 ? 0 : 1;
    Show(motionTickBtn, next == 0);
    Show(motionCloseBtn, next == 1);
    // Kept in step with the store, since the next press flips from this member.
    reducedMotionCount = next;
    scene().store().SetInt(settings::ReducedMotionStatusCount, next);
}

// On only for a saved 0, as the races read it; a press of any other value saves 0.
void OptionsManager::SetInitialGhostStatus() {
    ghostOffCount = scene().store().GetInt(settings::GhostStatusCount);
    const bool off = ghostOffCount != 0;
    Show(ghostTickBtn, !off);
    Show(ghostCloseBtn, off);
}

void OptionsManager::ChangeStatusOfGhost() {
    const int next = ghostOffCount != 0 ? 0 : 1;
    Show(ghostTickBtn, next == 0);
    Show(ghostCloseBtn, next == 1);
    ghostOffCount = next;
    scene().store().SetInt(settings::GhostStatusCount, next);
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
        // Reached only with a count of 0, so this saves 1, the value SetInitialSoundEffectsStatus
        // takes as off.
        next = muteSoundEffectsCount + 1;
    }
    muteSoundEffectsCount = next;
    scene().store().SetInt(settings::SoundEffectsStatusCount, next);
}

// Flips between 0 and 1 like the sound switch, but touches only the controls and the saved value.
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
