/*
 * Records each race of a running game as a session that can be replayed from its own start. Frame
 * adds one game frame's inputs and length to the current recording, starts a new one when the
 * scene's race identity changes, and takes the text when the race finishes.
 */
#include "app/session/race_recorder.hpp"

#include "app/session/game_clock.hpp"
#include "engine/scene_impl.hpp"
#include "race/GameManager.hpp"
#include "race/LevelCreator.hpp"

namespace pl::app {

// The id of the GameManager's object stands for the race, so a changed id means a new scene; 0
// means there is no manager.
uint64_t RaceOf(engine::SceneImpl& scene) {
    auto* gm = scene.Find<pitchline::GameManager>();
    return gm ? gm->gameObject().id() : 0;
}

// Matches the level in play by the name of its template's first object. Empty entries are skipped
// but keep their place, so a match at index 2 is level 3; 0 means no match.
int RacedLevel(engine::SceneImpl& scene) {
    auto* creator = scene.Find<pitchline::LevelCreator>();
    if (!creator || !creator->level())
        return 0;
    for (size_t i = 0; i < creator->levels.size(); ++i) {
        const Template* level = creator->levels[i];
        if (level && !level->objects.empty() && level->objects[0].name == creator->level()->name())
            return static_cast<int>(i) + 1;
    }
    return 0;
}

RaceRecorder::RaceRecorder(uint64_t seed, std::string contentVersion, std::string recordedBy)
    : seed_(seed), contentVersion_(std::move(contentVersion)), recordedBy_(std::move(recordedBy)) {}

// Captures the store and random state as they are now, as the replay's starting point. finished_
// is cleared, while won_ is kept until another win replaces it.
void RaceRecorder::Begin(engine::SceneImpl& scene) {
    race_ = std::make_unique<SessionRecorder>(seed_, scene.storeBackend().All(), recordedBy_);
    race_->SetContentVersion(contentVersion_);
    race_->SetRandomState(scene.random().state());
    raceId_ = RaceOf(scene);
    frames_ = 0;
    displayedNs_ = 0;
    raceStart_ = -1;
    crossed_ = false;
    finished_.reset();
}

void RaceRecorder::Frame(engine::SceneImpl& scene, const std::vector<GameInput>& inputs) {
    if (!race_)
        Begin(scene);
    // The race's own clock: one displayed frame of a 60 Hz display per game frame, each input
    // just inside the displayed frame of the game frame it went to.
    const int64_t startNs = displayedNs_;
    if (!inputs.empty()) {
        std::vector<GameInput> given = inputs;
        for (GameInput& in : given)
            in.atNs = startNs + 1;
        race_->Given(static_cast<double>(frames_) * GAME_FRAME_SECONDS, given);
    }
    const int64_t ns = DisplayedFrameNs(frames_, GAME_FRAMES_PER_SECOND);
    race_->Displayed(ns, 1);
    displayedNs_ += ns;
    ++frames_;
    if (RaceOf(scene) != raceId_) {
        Begin(scene);  // the frame reloaded the scene: the next race begins
        return;
    }
    auto* gm = scene.Find<pitchline::GameManager>();
    if (!gm)
        return;
    // A negative raceStart_ means not started yet, so only the first frame seen as started sets
    // it.
    if (gm->isGameStarted && raceStart_ < 0)
        raceStart_ = scene.time();
    // crossed_ lets this run once per race. Started at 3.0 and finished at 41.5, it gives 38.5 s.
    if (gm->isGameFinished && !crossed_ && raceStart_ >= 0) {
        crossed_ = true;
        finished_ = FinishedRace{RacedLevel(scene), scene.time() - raceStart_, gm->isPlayerWon,
                                 race_->Text()};
        if (gm->isPlayerWon)
            won_ = WonRace{finished_->level, finished_->raceSeconds, finished_->recording};
    }
}

}  // namespace pl::app
