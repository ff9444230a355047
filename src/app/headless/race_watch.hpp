// What a headless run follows in the game after each frame: the race's statistics for the
// outcome, when a run asked to stop at the result ends, and the tools' opponent-only mode.
#pragma once

#include <cstdint>

#include "app/headless/headless.hpp"
#include "engine/scene_impl.hpp"

namespace pl::app {

/// Tells when the scene is a fresh one: a reload makes a new race controller.
class FreshSceneWatch {
  public:
    explicit FreshSceneWatch(engine::SceneImpl& scene) : race_(RaceId(scene)) {}
    /// True once after each frame in which the scene was reloaded.
    bool Changed(engine::SceneImpl& scene);

  private:
    static uint64_t RaceId(engine::SceneImpl& scene);
    uint64_t race_;
};

/// Follows a race for the run's outcome: when it started, the player's and the opponent's
/// crossings (in game seconds) and the obstacles each car hit on the way.
class RaceStats {
  public:
    /// A fresh scene: the race clock starts again.
    void Restart();
    void AfterFrame(engine::SceneImpl& scene);

    /// Game time of the player's crossing, or -1 before it.
    double playerCross() const { return playerCross_; }
    bool opponentFinished() const { return opponentFinished_; }
    /// Fills the race's part of `out`: the times and the obstacles hit.
    void Fill(HeadlessResult& out) const;

  private:
    double raceStart_ = -1, playerCross_ = -1;
    int obstaclesAtStart_[2] = {-1, -1};
    int obstaclesHitPlayer_ = 0, obstaclesHitOpponent_ = 0;
    bool opponentFinished_ = false;
    double opponentSeconds_ = 0;
};

/// `--until-settled`: the run ends shortly after a won race's result screen opens, or after a
/// lost race's fail screen.
class SettledStop {
  public:
    void Restart() { settledAt_ = -1; }
    /// True when the run should end after this frame.
    bool Done(engine::SceneImpl& scene, const RaceStats& race);

  private:
    double settledAt_ = -1;
};

/// The tools' opponent-only mode: the player's finish line is taken away, so the race runs on
/// past the player's car until the opponent's crosses, and the run ends there.
class OpponentRunsOn {
  public:
    /// Before each frame: removes the finish triggers of the player's lane.
    void BeforeFrame(engine::SceneImpl& scene);
    /// True once the opponent has crossed.
    bool Done(const RaceStats& race) const { return race.opponentFinished(); }
};

}  // namespace pl::app
