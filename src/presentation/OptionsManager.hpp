// The sound and vibration switches of the options screen, saved in the settings store.
#pragma once

#include "platform/component.hpp"
#include "platform/scene.hpp"

namespace pitchline {

/// The sound and vibration switches: each a tick (on) and a cross (off) control, saved as
/// "SoundEffectsStatusCount" and "VibrationEffectsStatusCount" (0 on, 1 off). And the
/// opponent's difficulty, which the player picks from Easy, Medium and Hard: saved as
/// "OpponentLevelCount" (1, 2, 3); until the player picks one the scene's level holds. And
/// the motion switch: full motion (its tick) or reduced motion (its cross), saved as
/// "ReducedMotionStatusCount" (0 full, 1 reduced), which the view reads each frame. And the
/// ghost switch: the level's best run raced beside the player (its tick) or not (its cross),
/// saved as "GhostStatusCount" (0 on, 1 off), which is read as each race starts.
class OptionsManager : public pl::Component {
  private:
    int disableVibrationEffectsCount = 0;
    int muteSoundEffectsCount = 0;
    int reducedMotionCount = 0;
    int ghostOffCount = 0;

  public:
    /// Shown while sound is on.
    pl::GameObject* audioTickBtn = nullptr;
    /// Shown while sound is off.
    pl::GameObject* audioCloseBtn = nullptr;
    /// Shown while vibration is on.
    pl::GameObject* vibrationTickBtn = nullptr;
    /// Shown while vibration is off.
    pl::GameObject* vibrationCloseBtn = nullptr;
    /// Optional: shown while the view moves fully (shake, camera push and pull-back).
    pl::GameObject* motionTickBtn = nullptr;
    /// Optional: shown while motion is reduced.
    pl::GameObject* motionCloseBtn = nullptr;
    /// Optional: shown while the best run's ghost is raced.
    pl::GameObject* ghostTickBtn = nullptr;
    /// Optional: shown while ghosts are off.
    pl::GameObject* ghostCloseBtn = nullptr;
    /// Optional: the label that names the opponent's difficulty ("EASY", "MEDIUM", "HARD").
    pl::GameObject* opponentLevelText = nullptr;

    /// Applies both saved switches when the scene starts.
    void Start() override;
    /// Applies the saved sound switch to its controls and to every audio source: off only
    /// for a saved 1.
    void SetInitialSoundEffectsStatus();
    /// Bound to the sound switch: flips it and saves it.
    void ChangeStatusOfSoundEffects();
    /// Bound to the vibration switch: flips it and saves it.
    void ChangeStatusOfVibrationEffects();
    /// Bound to the motion switch: flips between full and reduced motion and saves it.
    void ChangeStatusOfMotion();
    /// Bound to the ghost switch: flips it and saves it; it holds from the next race.
    void ChangeStatusOfGhost();
    /// Bound to the opponent control: the next difficulty (Easy, Medium, Hard, then Easy
    /// again), saved, and raced from the next start (at once while the race has not begun).
    void ChangeOpponentLevel();
    static void Describe(pl::Fields<OptionsManager>& f);

  private:
    void SetInitialVibrationEffectsStatus();
    void SetInitialMotionStatus();
    void SetInitialGhostStatus();
    void SetAllSourcesMuted(bool muted);
    void SetInitialOpponentLevel();
    void ShowOpponentLevel(int level);
};

}  // namespace pitchline
