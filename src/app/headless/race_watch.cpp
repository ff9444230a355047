/*
 * Watches a running race by polling the scene's GameManager and PlayerController around each
 * frame. RaceStats notes the moments when the race flags first turn true, and the stop conditions
 * build on its notes: SettledStop times a lost race from the recorded crossing, so AfterFrame has
 * to run before Done in the same frame. All times are scene time in seconds, with -1 for a moment
 * not yet seen.
 */
#include "app/headless/race_watch.hpp"

#include "driving/PlayerController.hpp"
#include "race/GameManager.hpp"
#include "race/RaceRules.hpp"

namespace pl::app {

namespace {

using pitchline::rules::kLaneSplit;

// The result and fail screens open two seconds after the race ends: the run waits that long
// and a little more before it stops.
constexpr double kScreenOpenSeconds = 2.5;

// Lane 1 lies above kLaneSplit in z; any other lane number counts the rest, with the split itself.
int CountObstacles(engine::SceneImpl& scene, int lane) {
    int n = 0;
    for (GameObject* o : scene.FindAllWithTag("Obstacle"))
        if ((o->transform().position().z > kLaneSplit) == (lane == 1))
            ++n;
    return n;
}

}  // namespace

uint64_t FreshSceneWatch::RaceId(engine::SceneImpl& scene) {
    auto* gm = scene.Find<pitchline::GameManager>();
    return gm ? gm->gameObject().id() : 0;
}

bool FreshSceneWatch::Changed(engine::SceneImpl& scene) {
    uint64_t now = RaceId(scene);
    // A scene without a GameManager has the id 0, so losing the manager counts as a change too.
    if (now == race_)
        return false;
    race_ = now;
    return true;
}

void RaceStats::Restart() {
    raceStart_ = playerCross_ = -1;
    opponentFinished_ = false;
}

void RaceStats::AfterFrame(engine::SceneImpl& scene) {
    auto* gm = scene.Find<pitchline::GameManager>();
    if (!gm)
        return;
    if (gm->isGameStarted && raceStart_ < 0) {
        raceStart_ = scene.time();
        // Hits are found by subtraction, as obstacles missing at the crossing: 10 at the start and
        // 7 left make 3 hits.
        obstaclesAtStart_[0] = CountObstacles(scene, 0);
        obstaclesAtStart_[1] = CountObstacles(scene, 1);
    }
    if (gm->isGameFinished && playerCross_ < 0) {
        playerCross_ = scene.time();
        obstaclesHitPlayer_ = obstaclesAtStart_[0] - CountObstacles(scene, 0);
    }
    if (gm->isOpponentWon && !opponentFinished_) {
        opponentFinished_ = true;
        opponentSeconds_ = scene.time() - raceStart_;
        obstaclesHitOpponent_ = obstaclesAtStart_[1] - CountObstacles(scene, 1);
    }
}

void RaceStats::Fill(HeadlessResult& out) const {
    out.raceSeconds = raceStart_ >= 0 && playerCross_ >= 0 ? playerCross_ - raceStart_ : 0;
    out.obstaclesHitPlayer = obstaclesHitPlayer_;
    out.obstaclesHitOpponent = obstaclesHitOpponent_;
    out.opponentFinished = opponentFinished_;
    out.opponentSeconds = opponentSeconds_;
}

bool SettledStop::Done(engine::SceneImpl& scene, const RaceStats& race) {
    auto* pc = scene.Find<pitchline::PlayerController>();
    auto* gm = scene.Find<pitchline::GameManager>();
    if (gm && gm->isPlayerFailed && scene.time() - race.playerCross() > kScreenOpenSeconds)
        return true;
    if (pc && pc->resultCalculated()) {
        // The wait runs from the first frame that shows the result: seen at 40.0 s, it ends the
        // run once the time passes 42.5 s.
        if (settledAt_ < 0)
            settledAt_ = scene.time();
        if (scene.time() - settledAt_ > kScreenOpenSeconds)
            return true;
    }
    return false;
}

void OpponentRunsOn::BeforeFrame(engine::SceneImpl& scene) {
    // Runs before every frame because a reloaded scene can bring the triggers back.
    for (GameObject* t : scene.FindAllWithTag("EndTrigger"))
        if (t->transform().position().z < kLaneSplit)
            scene.Destroy(t);
}

}  // namespace pl::app
