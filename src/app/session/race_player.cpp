/*
 * Plays a recorded race by feeding its steps to a game of its own through a DisplayDriver. Opening
 * checks the text against the loaded content, then Start builds the game and its driver from the
 * stored recording; a restart goes through the same Start. After that, displayed time is scaled by
 * the speed and added to a budget, which Advance spends on whole recorded displayed frames. What
 * is left of the budget tells blend how far the display stands between two poses.
 */
#include "app/session/race_player.hpp"

#include <algorithm>
#include <cstdio>

#include "app/session/best_runs.hpp"
#include "app/session/race_recorder.hpp"
#include "progress/SettingsKeys.hpp"
#include "race/GameComponents.hpp"
#include "race/GameManager.hpp"

namespace pl::app {

namespace {

// Past the recording's end the game runs on by itself this long (game frames), through the
// finish and the result screen, then stands still.
constexpr long kRunOnFrames = 20 * GAME_FRAMES_PER_SECOND;
// The most recorded displayed frames one displayed frame catches up: a stall drops the rest.
constexpr int kMostCatchUp = 64;

std::string Seconds(double s) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f s", s);
    return text;
}

}  // namespace

RecordingResult ReadRecordingToPlay(std::string_view text, const std::string& name,
                                    const ContentSource& source,
                                    const ComponentRegistry& registry) {
    // Loaded here for its version and for the name check below; Start loads content again, because
    // it moves it into the engine it creates.
    engine::ContentError cerr;
    auto content = source.Load(registry, &cerr);
    if (!content) {
        RecordingResult r;
        r.error = "content error: " + cerr.Message();
        return r;
    }
    RecordingResult read = ReadRecording(text, name, content->version());
    if (read.ok) {
        std::string problem =
            CheckScriptNames(read.recording.script, name, registry, content.get());
        if (!problem.empty()) {
            read.ok = false;
            read.error = std::move(problem);
        }
    }
    return read;
}

RacePlayer::RacePlayer(ContentSource content, Recording recording,
                       std::map<std::string, int32_t> viewerOptions)
    : content_(std::move(content)),
      recording_(std::move(recording)),
      viewerOptions_(std::move(viewerOptions)) {
    engine::RegisterEngineComponents(registry_);
    pitchline::RegisterGameComponents(registry_);
}

RacePlayer::~RacePlayer() = default;

std::unique_ptr<RacePlayer> RacePlayer::Open(std::string_view text, const std::string& name,
                                             ContentSource content, std::string* error,
                                             const std::map<std::string, int32_t>& viewerOptions) {
    std::map<std::string, int32_t> options;
    // The watcher's keys pass only when they count as options, and OpponentLevelCount is held
    // back, so that value never reaches the replayed game from the watcher's side.
    for (const auto& [key, value] : viewerOptions)
        if (pitchline::settings::IsOptionKey(key) && key != pitchline::settings::OpponentLevelCount)
            options[key] = value;
    // Made with an empty recording first, because the constructor fills the registry that the
    // reading below needs.
    std::unique_ptr<RacePlayer> player(
        new RacePlayer(std::move(content), Recording{}, std::move(options)));
    RecordingResult read = ReadRecordingToPlay(text, name, player->content_, player->registry_);
    if (!read.ok) {
        if (error)
            *error = read.error;
        return nullptr;
    }
    player->recording_ = std::move(read.recording);
    player->recordedSeconds_ = BestRunSeconds(std::string(text));
    if (!player->Start(error))
        return nullptr;
    return player;
}

engine::EngineServices RacePlayer::RaceItServices() const {
    return StartOf(recording_, viewerOptions_);
}

// Resets the counters and the budget but leaves speedHalves_ and paused_ alone, which is why
// Restart clears the pause itself and keeps the speed. When no game can be made, game_ stays null
// and Advance runs nothing.
bool RacePlayer::Start(std::string* error) {
    // The driver is built on the game, so it has to go first.
    driver_.reset();
    game_.reset();
    engine::ContentError cerr;
    auto content = content_.Load(registry_, &cerr);
    game_ =
        content ? engine::Engine::Create(std::move(content), registry_, RaceItServices()) : nullptr;
    if (!game_) {
        if (error)
            *error = "content error: " + cerr.Message();
        return false;
    }
    driver_ = std::make_unique<DisplayDriver>(*game_, recording_.script.steps,
                                              DisplayFrames{recording_.script.displayedFrameNs, {}},
                                              nullptr, nullptr);
    next_ = 0;
    gameFrames_ = afterEnd_ = 0;
    budgetNs_ = 0;
    return true;
}

void RacePlayer::Restart() {
    std::string error;
    Start(&error);
    paused_ = false;
}

// Either limit is enough: the recorded number of game frames has been run, or no recorded
// displayed frame is left.
bool RacePlayer::ended() const {
    return gameFrames_ >= recording_.frames ||
           next_ >= static_cast<long>(recording_.script.displayedFrameNs.size());
}

bool RacePlayer::Act(layout::WatchAction action) {
    using layout::WatchAction;
    switch (action) {
        case WatchAction::Pause:
            paused_ = !paused_;
            break;
        case WatchAction::Restart:
            Restart();
            break;
        case WatchAction::HalfSpeed:
            speedHalves_ = 1;
            break;
        case WatchAction::NormalSpeed:
            speedHalves_ = 2;
            break;
        case WatchAction::DoubleSpeed:
            speedHalves_ = 4;
            break;
        case WatchAction::RaceIt:
            return true;
    }
    return false;
}

int RacePlayer::Advance(int64_t displayedNs,
                        const std::function<void(engine::SceneImpl&)>& afterFrame) {
    if (!game_ || paused_ || displayedNs <= 0 || afterEnd_ >= kRunOnFrames)
        return 0;
    const DisplayFrames frames{recording_.script.displayedFrameNs, {}};
    // 16,000,000 ns add 8,000,000 at half speed (1) and 32,000,000 at double speed (4). Time too
    // short for the next recorded frame stays for a later call.
    budgetNs_ += displayedNs * speedHalves_ / 2;
    int ran = 0;
    // A recorded frame runs once its full length is in the budget: with 40 ms in hand and frames
    // of 16 ms, two run and 8 ms remain.
    for (int caught = 0; budgetNs_ >= frames.Ns(next_); ++caught) {
        if (caught == kMostCatchUp) {
            budgetNs_ = 0;  // a stall: the race goes on from here rather than racing to catch up
            break;
        }
        budgetNs_ -= frames.Ns(next_);
        // Taken before the frame runs, so the displayed frame in which the recording ends is not
        // counted in afterEnd_; counting starts with the one after it.
        const bool pastEnd = ended();
        const int n = driver_->BeginDisplayedFrame(next_++);
        for (int i = 0; i < n; ++i) {
            driver_->RunGameFrame();
            ++gameFrames_;
            if (pastEnd)
                ++afterEnd_;
            ++ran;
            if (afterFrame)
                afterFrame(game_->scene());
        }
        // Stops the rest of the budget from running more frames in this call; later calls are
        // turned away by the test at the top.
        if (afterEnd_ >= kRunOnFrames)
            break;
    }
    return ran;
}

// With 4 ms in the budget and a next frame of 16 ms this gives 0.25. The 1 ns minimum keeps the
// divisor above zero, and the clamp covers a budget left larger than the next frame when Advance
// stops early.
float RacePlayer::blend() const {
    const DisplayFrames frames{recording_.script.displayedFrameNs, {}};
    const int64_t next = std::max<int64_t>(1, frames.Ns(next_));
    return std::clamp(static_cast<float>(budgetNs_) / static_cast<float>(next), 0.0f, 1.0f);
}

// A win shows the time read from the recording's text, left out when that is negative. The
// finished state is tested before the pause, so pausing on the result keeps its line.
std::string RacePlayer::StatusLine() {
    engine::SceneImpl& scene = game_->scene();
    const int level = RacedLevel(scene);
    const std::string of = level > 0 ? "level " + std::to_string(level) : "the race";
    auto* gm = scene.Find<pitchline::GameManager>();
    if (gm && gm->isGameFinished) {
        std::string line = level > 0 ? "Level " + std::to_string(level) : "The race";
        if (!gm->isPlayerWon)
            return line + ": lost";
        return recordedSeconds_ >= 0 ? line + ": won in " + Seconds(recordedSeconds_)
                                     : line + ": won";
    }
    return paused_ ? "Paused: " + of : "Watching " + of;
}

}  // namespace pl::app
