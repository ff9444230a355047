// Reset progress, from the options behind a confirmation: the progress goes back to a fresh
// player's, the options stay as the player set them, and a fresh race loads.
#pragma once

#include "platform/component.hpp"
#include "platform/scene.hpp"

namespace pitchline {

class ProgressReset : public pl::Component {
  public:
    /// The confirmation panel: shown by AskReset, hidden by CancelReset.
    pl::GameObject* confirmPanel = nullptr;

    /// Bound to the options' reset control.
    void AskReset();
    /// Bound to the confirmation's yes: every key of the progress back to its fresh value (all
    /// read 0 then, as for a player who never played), every option kept, and the scene loads
    /// again.
    void ConfirmReset();
    /// Bound to the confirmation's no.
    void CancelReset();

    static void Describe(pl::Fields<ProgressReset>& f);
};

}  // namespace pitchline
