/*
 * Replays a recorded race in an engine of its own and keeps it level with another race's clock.
 * Start loads the content, builds the engine and steps it until the race begins; Follow then steps
 * it until its race time has caught up. Both advance through Step, which takes displayed frames in
 * order and runs the game frames they yield one by one. The results that Step notes (race start,
 * crossing, win) stay readable after the replay has stopped.
 */
#include "app/session/ghost_run.hpp"

#include "app/session/race_recorder.hpp"
#include "driving/Car.hpp"
#include "driving/PlayerController.hpp"
#include "race/GameManager.hpp"

namespace pl::app {

namespace {

// Two race clocks that add up the same frames agree far closer than this.
constexpr double kSameMoment = 1e-6;

}  // namespace

std::unique_ptr<GhostRun> GhostRun::Start(const ContentSource& content,
                                          const ComponentRegistry& registry,
                                          const Recording& recording, std::string* error) {
    engine::EngineServices services = StartOf(recording);
    engine::ContentError cerr;
    auto loaded = content.Load(registry, &cerr);
    auto game =
        loaded ? engine::Engine::Create(std::move(loaded), registry, std::move(services)) : nullptr;
    if (!game) {
        if (error)
            *error = "content error: " + cerr.Message();
        return nullptr;
    }
    // The constructor is private, so std::make_unique could not call it.
    std::unique_ptr<GhostRun> ghost(new GhostRun(std::move(game), recording));
    // Up to the start of its race, where it waits for the race beside it.
    while (ghost->raceStart_ < 0 && ghost->Step()) {
    }
    return ghost;
}

GhostRun::GhostRun(std::unique_ptr<engine::Engine> game, const Recording& recording)
    : game_(std::move(game)),
      driver_(*game_, recording.script.steps, DisplayFrames{recording.script.displayedFrameNs, {}},
              nullptr, nullptr),
      framesLeft_(recording.frames),
      displayedFramesLeft_(static_cast<long>(recording.script.displayedFrameNs.size())),
      race_(RaceOf(game_->scene())) {
    // The ghost's car is drawn where it stands after its frame, never between two.
    driver_.loop().KeepPoses(false);
}

bool GhostRun::Step() {
    if (over_ || framesLeft_ <= 0)
        return false;
    // A displayed frame may yield no game frame at all, so begin further ones until one does or
    // the recording runs out.
    while (pending_ == 0) {
        if (shown_ >= displayedFramesLeft_)
            return false;
        pending_ = driver_.BeginDisplayedFrame(shown_++);
    }
    engine::SceneImpl& scene = game_->scene();
    // The race is compared before the game frame and again after it, as either BeginDisplayedFrame
    // or RunGameFrame may have changed it.
    if (RaceOf(scene) != race_) {
        over_ = true;  // the recorded session left the race before this frame
        return false;
    }
    driver_.RunGameFrame();
    --pending_;
    --framesLeft_;
    if (RaceOf(scene) != race_) {
        over_ = true;
        return false;
    }
    auto* gm = scene.Find<pitchline::GameManager>();
    if (gm && gm->isGameStarted && raceStart_ < 0)
        raceStart_ = scene.time();
    // Taken at the first finished frame and kept: crossSeconds_ is no longer negative afterwards.
    // It is measured from raceStart_, as raceSeconds() is.
    if (gm && gm->isGameFinished && crossSeconds_ < 0 && raceStart_ >= 0) {
        crossSeconds_ = scene.time() - raceStart_;
        won_ = gm->isPlayerWon;
    }
    return true;
}

void GhostRun::Follow(double raceSeconds) {
    if (raceStart_ < 0 || raceSeconds < 0)
        return;
    // Without the margin a rounding difference would cost a whole extra frame: at 1.9999999999
    // against 2.0 the ghost stays where it is.
    while (this->raceSeconds() + kSameMoment < raceSeconds && Step()) {
    }
}

double GhostRun::raceSeconds() const {
    return raceStart_ < 0 ? 0 : game_->scene().time() - raceStart_;
}

const pitchline::Car* GhostRun::car() const {
    if (over_)
        return nullptr;
    auto* pc = game_->scene().Find<pitchline::PlayerController>();
    if (!pc || !pc->playerCar || pc->playerCar->gameObject().destroyed())
        return nullptr;
    return pc->playerCar;
}

}  // namespace pl::app
