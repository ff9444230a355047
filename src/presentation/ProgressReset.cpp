/*
 * Sets the saved progress to zero once the player confirms, then loads the active scene again so
 * that it starts from the cleared values.
 */
#include "presentation/ProgressReset.hpp"

#include <string>

#include "progress/SettingsKeys.hpp"

namespace pitchline {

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
    for (std::string_view key : settings::kAllKeys) {
        // kAllKeys lists the options along with the progress, so without this test the reset would
        // clear them too.
        if (!settings::IsOptionKey(key))
            scene().store().SetInt(key, 0);
    }
    scene().LoadScene(scene().activeSceneName());
}

}  // namespace pitchline
