// Watching a race: a recording (a shared race, a best run, a recorded race) played back
// exactly, as a game of its own on the recording's seed and starting store, fed the recorded
// input, so that both cars, the finish and the result are the race's own. Its store is in
// memory: watching advances no level, banks no diamonds and changes no progress of the
// player's. Its pace is the front end's: paused, or 0.5, 1 or 2 times the recorded speed.
//
// How a front end drives it (the desktop window and the page do the same):
//   - Open it on the recording's text. A refusal (damaged, other content, other rules, a
//     newer format, a step the game cannot play) is one line, the headless --watch's own:
//     show it and play nothing.
//   - Each displayed frame: Advance(displayedNs, afterFrame) runs the game frames that the
//     time and the speed give (afterFrame sees each, for a view that follows game time);
//     then lay out the controls with layout::LayOutWatch(..., paused(), speed()), lay out the
//     game's screens in the room it leaves (WatchLayout::screens), draw game().scene() at
//     poses() and blend(), and the controls over it with StatusLine() as their line.
//   - The controls are the front end's overlay, never taps into the watched game (its own
//     taps are replayed inside it): a tap on one calls Act with its action. Act does pause,
//     restart and the speeds itself; it returns true for RaceIt, where the front end starts
//     a game of its own from RaceItServices() (its sound, haptics and analytics added) and
//     races recording() beside the player as a ghost (BestRunGhosts::RaceAgainst), with a
//     line on screen that the race is not progress.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "app/layout/watch_layout.hpp"
#include "app/session/content_source.hpp"
#include "app/session/display_driver.hpp"
#include "app/session/recording.hpp"
#include "engine/engine.hpp"

namespace pl::app {

/// A recording read to be played: refused with one line when it would not replay the same
/// race on the content of `content` (its format, content and rules versions, its starting
/// store, and every step's operation and control).
RecordingResult ReadRecordingToPlay(std::string_view text, const std::string& name,
                                    const ContentSource& content,
                                    const ComponentRegistry& registry);

class RacePlayer {
  public:
    /// Reads `text` (`name` starts every refusal, as "race.json: ...") and starts its race on
    /// the content of `content`. `viewerOptions`: the watcher's own options (sound, motion:
    /// settings keys the game counts as options), which take the place of the recording's.
    /// Null with the refusal in `error`.
    static std::unique_ptr<RacePlayer> Open(
        std::string_view text, const std::string& name, ContentSource content, std::string* error,
        const std::map<std::string, int32_t>& viewerOptions = {});
    ~RacePlayer();

    /// A displayed frame of `displayedNs` has ended: runs the watched race's game frames that
    /// the time at the speed holds (none while paused), calling `afterFrame` after each.
    /// Past the recording's end the game runs on without input until its result has stood a
    /// while, then stands still. Returns the game frames run.
    int Advance(int64_t displayedNs,
                const std::function<void(engine::SceneImpl&)>& afterFrame = nullptr);

    /// Does what a watch control does. True for RaceIt, which the front end carries out.
    bool Act(layout::WatchAction action);
    /// Plays the race again from its start, at the same speed, not paused.
    void Restart();

    bool paused() const { return paused_; }
    /// 0.5, 1 or 2.
    double speed() const { return speedHalves_ * 0.5; }
    /// True once the recorded input is all played (the game may still be running on).
    bool ended() const;

    /// The watched game, to draw.
    engine::Engine& game() { return *game_; }
    /// The poses of its last two game frames and how far the display is between them.
    const FramePoses& poses() const { return driver_->loop().poses(); }
    float blend() const;
    /// The watched game's store (in memory).
    engine::StoreBackend& store() { return game_->scene().storeBackend(); }

    /// The line the controls show: what is watched, and how it stands ("Watching level 3",
    /// "Paused: level 3", "Level 3: won in 38.42 s", "Level 3: lost").
    std::string StatusLine();

    const Recording& recording() const { return recording_; }
    /// The recording's race time when it says one (a shared race, a best run), else -1.
    double recordedSeconds() const { return recordedSeconds_; }
    /// What a race against the watched race's car starts from: its seed and random state and
    /// a store in memory holding its starting store with the watcher's options.
    engine::EngineServices RaceItServices() const;

  private:
    RacePlayer(ContentSource content, Recording recording,
               std::map<std::string, int32_t> viewerOptions);
    bool Start(std::string* error);

    ContentSource content_;
    Recording recording_;
    std::map<std::string, int32_t> viewerOptions_;
    double recordedSeconds_ = -1;
    ComponentRegistry registry_;
    std::unique_ptr<engine::Engine> game_;
    std::unique_ptr<DisplayDriver> driver_;
    long next_ = 0;         // the next displayed frame of the recording to run
    long gameFrames_ = 0;   // game frames run
    long afterEnd_ = 0;     // game frames run past the recording's end
    int64_t budgetNs_ = 0;  // recorded time the display has given and the race not yet run
    int speedHalves_ = 2;   // the speed in halves: 1, 2 or 4
    bool paused_ = false;
};

}  // namespace pl::app
