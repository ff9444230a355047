/*
 * Turns won races into stored best runs and replays a stored or shared run as a ghost beside the
 * live race. AfterGameFrame drives it: it feeds the recorder, notices a new race, starts its ghost
 * one call later, then keeps a won run and moves the ghost on. The kept run is the recording's own
 * JSON with a race time added, so one stored text serves both the time comparison and the replay.
 * The status line compares the player's position with the ghost's x positions gathered frame by
 * frame, so AfterGameFrame must run after each game frame.
 */
#include "app/session/best_runs.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include <nlohmann/json.hpp>

#include "driving/Car.hpp"
#include "driving/PlayerController.hpp"
#include "progress/SettingsKeys.hpp"
#include "race/GameComponents.hpp"
#include "race/GameManager.hpp"
#include "race/UIManager.hpp"

namespace pl::app {

namespace {

std::string Seconds(double s) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f s", s);
    return text;
}

}  // namespace

std::string BestRunKey(int level) {
    return "BestRun" + std::to_string(level);
}

// Parsing with exceptions off turns empty or broken text into a discarded value, so a level with
// no kept run gives -1 just as a damaged one does. Callers test for a negative result.
double BestRunSeconds(const std::string& text) {
    const auto j = nlohmann::json::parse(text, nullptr, false);
    if (j.is_discarded() || !j.is_object() || !j.contains("raceSeconds") ||
        !j["raceSeconds"].is_number())
        return -1;
    return j["raceSeconds"].get<double>();
}

bool KeepIfBest(engine::StoreBackend& store, const WonRace& won) {
    if (won.level <= 0)
        return false;
    const std::string key = BestRunKey(won.level);
    if (!BeatsBest(won.raceSeconds, BestRunSeconds(store.GetText(key))))
        return false;
    // The ordered JSON type keeps the recording's keys in their order when it is written back. A
    // recording that does not parse leaves before SetText, so the run already kept stays.
    auto j = nlohmann::ordered_json::parse(won.recording, nullptr, false);
    if (j.is_discarded())
        return false;
    j["raceSeconds"] = won.raceSeconds;
    store.SetText(key, j.dump());
    return true;
}

BestRunGhosts::BestRunGhosts(engine::Engine& game, ContentSource content, uint64_t seed,
                             std::string recordedBy, bool raceGhosts)
    : game_(game),
      content_(std::move(content)),
      recorder_(seed, game.content().version(), std::move(recordedBy)),
      raceGhosts_(raceGhosts) {
    engine::RegisterEngineComponents(registry_);
    pitchline::RegisterGameComponents(registry_);
    // Recording begins and the race is noted here, so the first AfterGameFrame does not take the
    // opening race for a new one and drop its first frame.
    recorder_.Begin(game_.scene());
    race_ = RaceOf(game_.scene());
}

BestRunGhosts::~BestRunGhosts() = default;

void BestRunGhosts::RaceAgainst(Recording shared, double sharedSeconds) {
    against_ = std::move(shared);
    againstSeconds_ = sharedSeconds;
}

void BestRunGhosts::StartRace() {
    engine::SceneImpl& scene = game_.scene();
    ghost_.reset();
    ghostX_.clear();
    raceStart_ = finished_ = -1;
    finish_.clear();
    level_ = RacedLevel(scene);
    // A shared race takes this branch and returns even when no ghost starts, so the stored best
    // runs are not consulted. Once againstLevel_ is set, a race on another level has no ghost.
    if (against_) {
        // The shared race is its level's ghost: the level its first race is on.
        if (againstLevel_ == 0)
            againstLevel_ = level_;
        std::string error;
        if (level_ > 0 && level_ == againstLevel_)
            ghost_ = GhostRun::Start(content_, registry_, *against_, &error);
        return;
    }
    if (!raceGhosts_ || level_ <= 0 ||
        scene.storeBackend().GetInt(pitchline::settings::GhostStatusCount) != 0)
        return;
    const std::string kept = scene.storeBackend().GetText(BestRunKey(level_));
    if (kept.empty())
        return;
    RecordingResult read = ReadRecording(kept, "The best run of level " + std::to_string(level_),
                                         game_.content().version());
    if (!read.ok) {
        // The notice is given once per level for the life of this object, however often the level
        // is raced again.
        if (std::find(refusedSaid_.begin(), refusedSaid_.end(), level_) == refusedSaid_.end()) {
            refusedSaid_.push_back(level_);
            notice_ = "The best run of level " + std::to_string(level_) +
                      " was made with other content or rules: it is not raced as a ghost.";
        }
        return;
    }
    std::string error;
    ghost_ = GhostRun::Start(content_, registry_, read.recording, &error);
}

double BestRunGhosts::RaceSeconds() const {
    return raceStart_ < 0 ? -1 : game_.scene().time() - raceStart_;
}

void BestRunGhosts::AfterGameFrame(const std::vector<GameInput>& inputs) {
    engine::SceneImpl& scene = game_.scene();
    recorder_.Frame(scene, inputs);
    // The old ghost and its lines go at once, but StartRace waits for the next call. Until then
    // StatusLine is empty because there is no ghost.
    if (RaceOf(scene) != race_) {
        race_ = RaceOf(scene);
        started_ = false;
        ghost_.reset();
        finish_.clear();
        shareLine_.clear();
        return;
    }
    if (!started_) {
        started_ = true;  // the race's start-ups have run: its level is known
        StartRace();
    }
    // The clock starts at the first frame that sees the race started, not at scene load, so
    // RaceSeconds is 0 in that frame.
    auto* gm = scene.Find<pitchline::GameManager>();
    if (gm && gm->isGameStarted && raceStart_ < 0)
        raceStart_ = scene.time();
    if (auto* ui = scene.Find<pitchline::UIManager>(); ui && ui->TakeShareRequest()) {
        if (const FinishedRace* finished = recorder_.finished())
            shareLine_ = share_ ? share_(ShareOf(*finished))
                                : std::string("Sharing a race is not available here");
    }
    std::optional<WonRace> won = recorder_.TakeWon();
    if (won && against_) {
        if (againstSeconds_ >= 0)
            finish_ =
                won->raceSeconds < againstSeconds_
                    ? "You beat the shared race by " + Seconds(againstSeconds_ - won->raceSeconds)
                    : "The shared race was " + Seconds(won->raceSeconds - againstSeconds_) +
                          " quicker";
    } else if (won) {
        // Read before KeepIfBest, which overwrites the stored time. With 42.0 kept and 40.5 just
        // won, the line reads "You beat your ghost by 1.5 s".
        const double before = BestRunSeconds(scene.storeBackend().GetText(BestRunKey(won->level)));
        if (KeepIfBest(scene.storeBackend(), *won))
            finish_ = before < 0 ? "New best run kept: " + Seconds(won->raceSeconds)
                                 : "You beat your ghost by " + Seconds(before - won->raceSeconds) +
                                       ": new best run kept";
        else if (before >= 0 && won->raceSeconds == before)
            finish_ = "You matched your ghost's time: the earlier run stays";
        else if (before >= 0)
            finish_ = "Your ghost was " + Seconds(won->raceSeconds - before) + " quicker";
    }
    // Must come before finished_ is set below: finished_ < 0 is what limits this line to the frame
    // where the race ends.
    if (gm && gm->isGameFinished && !gm->isPlayerWon && finished_ < 0 && ghost_)
        finish_ = against_ ? "The shared race's car got there first"
                           : "Your ghost won its race: win to set a new best";
    if (gm && gm->isGameFinished && finished_ < 0)
        finished_ = RaceSeconds();
    if (!ghost_)
        return;
    ghost_->Follow(RaceSeconds());
    if (const pitchline::Car* car = ghost_->car(); car && raceStart_ >= 0)
        ghostX_.push_back(car->transform().position().x);
}

std::string BestRunGhosts::StatusLine() const {
    const pitchline::Car* ghost = ghostCar();
    auto* pc = game_.scene().Find<pitchline::PlayerController>();
    if (!ghost || !pc || !pc->playerCar || raceStart_ < 0 || finished_ >= 0)
        return {};
    const float x = pc->playerCar->transform().position().x;
    const double now = RaceSeconds();
    // Behind: the ghost passed here; the gap is how long ago.
    for (size_t i = 0; i < ghostX_.size(); ++i)
        if (ghostX_[i] >= x) {
            // Frames count as 1/60 s. If the ghost first reached x at index 119, it passed at 2.0
            // s, and at 3.5 s the gap is 1.5 s. A gap of 0.05 s or less falls through to the
            // checks below.
            const double passed = static_cast<double>(i + 1) / 60.0;
            const double gap = now - passed;
            if (gap > 0.05)
                return "Ghost: " + Seconds(gap) + " ahead of you";
            break;
        }
    // Ahead: how long the ghost needs, at its pace now, to reach where the player is.
    const Rigidbody* body = ghost->gameObject().rigidbody();
    const float speed = body ? body->velocity().x : 0.0f;
    const float lead = x - ghost->transform().position().x;
    // A lead of 12 at speed 8 gives 1.5 s. The speed limit keeps the division away from zero,
    // including when the ghost has no body and its speed counts as 0.
    if (lead > 0 && speed > 1.0f)
        return "Ghost: " + Seconds(lead / speed) + " behind you";
    return "Ghost: level with you";
}

}  // namespace pl::app
