// The game as the desktop plays it, one displayed frame at a time: the window's input in, the
// game frames of the fixed game clock run, and the frame to draw out. Kept apart from the
// window so it can be driven alone.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "app/controls/desktop_controls.hpp"
#include "app/controls/input_frame.hpp"
#include "app/render_gles3/draw_list.hpp"
#include "app/session/best_runs.hpp"
#include "app/session/display_loop.hpp"
#include "app/view/scene_view.hpp"

namespace pl::engine {
class Engine;
}
namespace pl::app {
class SessionRecorder;
}

namespace pl::desktop {

using app::SessionRecorder;

/// Runs `game` from the window's input on the fixed game clock (app::DisplayLoop): each
/// displayed frame runs the game frames of 1/60 s that the time since the previous one holds,
/// measured by `InputFrame::now`. The clock stands still while the window is minimised or has
/// lost the focus it had; it then resumes where it stopped. Input given while it stands
/// still reaches the game with the next game frame that runs.
class DesktopSession {
  public:
    /// `recorder`, when given, gets every displayed frame that runs and every input.
    explicit DesktopSession(engine::Engine& game, SessionRecorder* recorder = nullptr);

    /// One displayed frame: turns `input` into game inputs and runs the game frames of the
    /// time since the previous call, unless the clock stands still. True when a game frame
    /// ran.
    bool Frame(const InputFrame& input);

    /// The frame to show for a `width` x `height` framebuffer, as the scene is now.
    void Draw(int width, int height, render::DrawList& out);

    /// Keeps the player's best runs in the store and races the level's best run beside the
    /// player as a ghost (the window's sessions; off unless asked). `gameFile` is the
    /// content's game file, `seed` the session's.
    void KeepBestRuns(std::string gameFile, uint64_t seed);
    /// A line to say once about the best runs (one that cannot be raced), then empty.
    std::string TakeBestRunNotice();
    /// Races `shared` (a race shared with the player) beside the player as the ghost of its
    /// level, instead of the best runs, and keeps none: the session is not the player's
    /// progress, and its notice says so. After KeepBestRuns.
    void RaceAgainst(app::Recording shared, double sharedSeconds);
    /// What SHARE on the finish and fail screens does with the race just finished (the
    /// desktop's writes it to the downloads folder); its line is shown until the next race.
    /// After KeepBestRuns.
    void OnShare(app::ShareRace share);

    /// A notice shown over every screen from the next frame on (progress cannot be saved);
    /// empty for none.
    void SetNotice(std::string notice) { notice_ = std::move(notice); }

    bool paused() const { return paused_; }
    const UiLayout& layout() const { return layout_; }
    const SceneView& view() const { return view_; }

  private:
    engine::Engine& game_;
    SessionRecorder* recorder_;
    UiLayout layout_;
    SceneView view_;
    DesktopControls controls_;
    app::DisplayLoop loop_;
    int64_t lastNs_ = -1;
    bool everFocused_ = false;
    bool paused_ = false;
    std::string notice_;
    std::string sessionNotice_;  // the session's own (a shared race's is not progress)
    /// The notice as shown: the one set, the session's own and the last share's line.
    std::string Notice() const;
    std::unique_ptr<app::BestRunGhosts> bestRuns_;
    float pixelRatio_ = 1;  // framebuffer pixels per point of the screens: the monitor's scale
};

}  // namespace pl::desktop
