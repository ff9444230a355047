// A ghost: a recorded race replayed beside the race being played. It is not a film of poses
// but the race itself again: a game of its own, on the recording's seed and starting store,
// fed the recording's input through the same physics, so that its car drives exactly as the
// recorded one did. Being a world of its own, it hits nothing, takes no pickup, makes no sound
// and changes nothing that the race beside it decides.
#pragma once

#include <memory>
#include <string>

#include "app/session/content_source.hpp"
#include "app/session/display_driver.hpp"
#include "app/session/recording.hpp"
#include "engine/engine.hpp"

namespace pitchline {
class Car;
}

namespace pl::app {

class GhostRun {
  public:
    /// The ghost of `recording` on content from `content`, run up to the start of its race
    /// (the count-down over), where it waits for the race beside it. Null, with the reason in
    /// `error`, when the content cannot be loaded.
    static std::unique_ptr<GhostRun> Start(const ContentSource& content,
                                           const ComponentRegistry& registry,
                                           const Recording& recording, std::string* error);

    /// After each frame of the race beside it, with that race's seconds since its start
    /// (negative before it starts): runs the ghost's game frames until its race is as far on.
    /// The ghost stops where its recording ends, or where the recorded session left the race
    /// (a reload).
    void Follow(double raceSeconds);

    /// The ghost's car as it stands now, or null when there is none to show.
    const pitchline::Car* car() const;
    /// Seconds since the ghost's race started (0 before it).
    double raceSeconds() const;
    /// True once the ghost's car has crossed the finish line; crossSeconds() is then its
    /// race time.
    bool crossed() const { return crossSeconds_ >= 0; }
    double crossSeconds() const { return crossSeconds_; }
    /// True when the ghost's race was won by its car.
    bool won() const { return won_; }

  private:
    GhostRun(std::unique_ptr<engine::Engine> game, const Recording& recording);
    /// Runs one game frame of the recording; false when there is none left to run.
    bool Step();

    std::unique_ptr<engine::Engine> game_;
    DisplayDriver driver_;
    long framesLeft_;
    long displayedFramesLeft_;
    long shown_ = 0;
    int pending_ = 0;    // game frames of the displayed frame begun, still to run
    uint64_t race_ = 0;  // the ghost's race (its race controller); another after a reload
    bool over_ = false;
    double raceStart_ = -1, crossSeconds_ = -1;
    bool won_ = false;
};

}  // namespace pl::app
