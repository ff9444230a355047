// What the screens tell the player beyond the game's own labels: the level and the banked
// total on the start screen, the race's progress and position, why a race was lost, the
// reward as "reward × multiplier = total" counting up with a tick per step, the prize zones
// ticking under a winner's car as it slides across them and thumping where it rests, and the
// won panel stepping aside while the dancing camera shows the car. It reads the race and writes
// only the screens and the sounds of these moments.
#pragma once

#include <array>
#include <optional>

#include "platform/component.hpp"
#include "platform/scene.hpp"
#include "platform/ui.hpp"

namespace pitchline {

class RaceStatus : public pl::Component {
  public:
    /// The start screen's menu: hidden while the count-down runs, so the digits stand alone.
    pl::GameObject* startMenu = nullptr;
    pl::Text* levelText = nullptr;             // "LEVEL 3"
    pl::Text* bankedText = nullptr;            // the banked diamond total
    pl::Text* positionText = nullptr;          // "1st" or "2nd"
    pl::Text* progressText = nullptr;          // "37%" of the way to the finish
    pl::GameObject* playerMarker = nullptr;    // slid along the progress bar
    pl::GameObject* opponentMarker = nullptr;  // slid along the progress bar
    pl::Text* rewardText = nullptr;            // "40 × 3 = 120", "… banked" once claimed
    pl::Text* claimNote = nullptr;             // under CLAIM: "bank 120"
    pl::Text* nextNote = nullptr;              // under NEXT RACE: "keep 40", what it keeps
    pl::Text* lossText = nullptr;              // who crossed first
    pl::Text* marginText = nullptr;            // and by how much
    /// The status line put on the game screen when the opponent crosses.
    const pl::Template* finishedTextPrefab = nullptr;
    /// A control over the whole screen, shown while the won panel stands aside.
    pl::GameObject* panelBackBtn = nullptr;
    /// Played once when the fail screen opens.
    std::string lossSound;
    /// Played once when a won race settles with the car inside a prize zone.
    std::string restSound;
    /// The claim control's label: "CLAIM ×3" once the zone's multiplier is known.
    pl::Text* claimLabel = nullptr;

    void Start() override;
    void Update() override;
    /// Bound to the control shown while the won panel stands aside: brings the panel back.
    void BringBackPanel();

    static void Describe(pl::Fields<RaceStatus>& f);

  private:
    void StartScreen();
    void Progress();
    void Loss();
    void Reward();
    void Zones();
    void Celebrate();
    void SetAside(float amount);

    float startX_ = 0;
    bool startSeen_ = false;
    double opponentCrossedAt_ = -1;
    float opponentLead_ = 0;  // world units the opponent led by when it crossed
    double failedAt_ = -1;
    bool lossShown_ = false;
    double wonShownAt_ = -1;
    int countTicks_ = 0;  // steps of the count-up ticked so far
    int zone_ = 0;        // the prize zone the winner's car was last seen in, 0 for none
    bool restHeard_ = false;
    bool asideStarted_ = false, broughtBack_ = false;
    double asideAt_ = -1;
    std::optional<std::array<float, 3>> asideFrom_;  // the moved screens' own anchors
};

}  // namespace pitchline
