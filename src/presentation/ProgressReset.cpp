/*
 * Asks for confirmation through an optional panel, then writes 0 to the listed keys and reloads
 * the active scene.
 */
#include "presentation/ProgressReset.hpp"

namespace pitchline {

// The size is repeated in the header and must change with the list; a missing entry would be a
// null key in ConfirmReset.
const char* const kSavedKeys[10] = {
    "LevelCount",
    "UI_LevelCount",
    "DiamondCount",
    "MaterialCount",
    "GradientCount",
    "OpponentIndex",
    "OppoCarIndex",
    "isTwentyComp",
    "SoundEffectsStatusCount",
    "VibrationEffectsStatusCount",
};

void ProgressReset::Describe(pl::Fields<ProgressReset>& f) {
    f.Field("confirmPanel", &ProgressReset::confirmPanel).Optional();
    f.Operation("AskReset", &ProgressReset::AskReset);
    f.Operation("ConfirmReset", &ProgressReset::ConfirmReset);
    f.Operation("CancelReset", &ProgressReset::CancelReset);
}

void ProgressReset::AskReset() {
    if (confirmPanel)
        confirmPanel->SetActive(true);
}

void ProgressReset::CancelReset() {
    if (confirmPanel)
        confirmPanel->SetActive(false);
}

void ProgressReset::ConfirmReset() {
    // The store reads 0 for an absent key, so writing 0 has the same effect as removing it. The
    // load waits for the end of the frame, so the new scene starts from these zeros.
    for (const char* key : kSavedKeys)
        scene().store().SetInt(key, 0);
    scene().LoadScene(scene().activeSceneName());
}

}  // namespace pitchline
