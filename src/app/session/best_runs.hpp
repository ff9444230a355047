// The player's best runs and their ghosts, as a front end with a display plays them. Each race
// is recorded on its own; a won race is kept as its level's best run when it is the quickest
// (a tie keeps the earlier), in the store beside the progress; and when the player races a
// level they have a best run for, that run is raced beside them as a ghost, unless the ghost
// option is off. A best run of other content or rules is never raced, and that is said once.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/session/game_input.hpp"
#include "app/session/ghost_run.hpp"
#include "app/session/race_recorder.hpp"
#include "app/session/shared_race.hpp"

namespace pl::app {

/// The key among the store's texts of the best run of level `level` (from 1).
std::string BestRunKey(int level);

/// The race time of a kept best run, or -1 when `text` holds none that can be read.
double BestRunSeconds(const std::string& text);

/// Keeps `won` as its level's best run when it is quicker than the kept one, or none is kept
/// (or the kept one cannot be read). True when it was kept.
bool KeepIfBest(engine::StoreBackend& store, const WonRace& won);

class BestRunGhosts {
  public:
    /// For the session of `game`, whose content comes from `content`, started from `seed`.
    /// `raceGhosts` false: the best runs are kept, and no ghost is raced.
    BestRunGhosts(engine::Engine& game, ContentSource content, uint64_t seed,
                  std::string recordedBy, bool raceGhosts = true);
    ~BestRunGhosts();

    /// Races `shared` (a race shared with the player) as the ghost of its level instead of
    /// the best runs, and keeps no best run: the session's races are not the player's
    /// progress. `sharedSeconds` is its race time (negative when not known). Call before the
    /// first frame.
    void RaceAgainst(Recording shared, double sharedSeconds);

    /// What the front end does when the player asks to share the race just finished (the
    /// finish and fail screens' SHARE). Without one, sharing says it is not available.
    void OnShare(ShareRace share) { share_ = std::move(share); }
    /// The line the last share gave (where it went, or why it failed), shown until the next
    /// race; empty for none.
    const std::string& ShareLine() const { return shareLine_; }
    /// The race of the scene once it has ended for the player, shared as it would be; null
    /// before then.
    const FinishedRace* finishedRace() const { return recorder_.finished(); }

    /// After each game frame, with the inputs it was given.
    void AfterGameFrame(const std::vector<GameInput>& inputs);

    /// The ghost's car to draw, or null.
    const pitchline::Car* ghostCar() const { return ghost_ ? ghost_->car() : nullptr; }
    /// The ghost being raced, or null.
    const GhostRun* ghost() const { return ghost_.get(); }

    /// The status line about the ghost while racing: "Ghost: 1.2 s behind" / "ahead"; empty
    /// without a ghost or outside the race.
    std::string StatusLine() const;
    /// Once the player's race is over: whether the ghost was beaten and the new best kept;
    /// empty without a ghost or a result.
    const std::string& FinishLine() const { return finish_; }
    /// A line to say once (a best run that cannot be raced), then empty.
    std::string TakeNotice() { return std::exchange(notice_, std::string()); }

  private:
    void StartRace();
    double RaceSeconds() const;

    engine::Engine& game_;
    ContentSource content_;
    ComponentRegistry registry_;
    RaceRecorder recorder_;
    std::unique_ptr<GhostRun> ghost_;
    uint64_t race_ = 0;
    int level_ = 0;
    bool raceGhosts_;
    bool started_ = false;  // the race's level is known (its start-ups ran)
    double raceStart_ = -1;
    std::vector<float> ghostX_;  // the ghost car's x after each of its race's frames
    double finished_ = -1;
    std::string finish_, notice_;
    std::vector<int> refusedSaid_;      // levels whose unusable best run was said
    std::optional<Recording> against_;  // the shared race raced instead of the best runs
    double againstSeconds_ = -1;
    int againstLevel_ = 0;  // its level, known once its first race starts
    ShareRace share_;
    std::string shareLine_;
};

}  // namespace pl::app
