// Reset progress, from the options behind a confirmation: the saved keys go back to a fresh
// player's and a fresh race loads.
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
    /// Bound to the confirmation's yes: every saved key back to its fresh value (all read 0
    /// then, as for a player who never played), and the scene loads again.
    void ConfirmReset();
    /// Bound to the confirmation's no.
    void CancelReset();

    static void Describe(pl::Fields<ProgressReset>& f);
};

/// Every key the game saves.
extern const char* const kSavedKeys[10];

}  // namespace pitchline
