// The watch screen in the window (and in the page, which builds it too): a race played back by
// app::RacePlayer, drawn as the game draws a race, with the watch's own controls over it. The
// window's clicks and keys go to those controls, never into the watched game (its own recorded taps
// replay inside it).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "app/controls/input_frame.hpp"
#include "app/layout/ui_layout.hpp"
#include "app/layout/watch_layout.hpp"
#include "app/render_gles3/draw_list.hpp"
#include "app/session/race_player.hpp"
#include "app/view/scene_view.hpp"

namespace pl::desktop {

#ifndef __EMSCRIPTEN__
/// The race in the file at `path` opened to be watched on the content of `gameFile`: the
/// file holds a recording (a shared race, a best run, a recording of `--record`) or a link to
/// the page with a race in it. Null, with the one line that refuses it in `error`.
std::unique_ptr<app::RacePlayer> OpenWatchFile(const std::string& path, const std::string& gameFile,
                                               std::string* error);
#endif

/// Shows `player`'s race in a window, one displayed frame at a time. Space pauses and plays,
/// Enter races it; a click on a control does what it says.
class DesktopWatch {
  public:
    explicit DesktopWatch(app::RacePlayer& player) : player_(player) {}

    /// One displayed frame: the window's clicks and keys to the controls, and the race's game
    /// frames for the time since the previous one (none while the window is minimised or has
    /// lost its focus). True when the player asked to race it.
    bool Frame(const InputFrame& input);
    /// The frame to show for a `width` x `height` framebuffer.
    void Draw(int width, int height, render::DrawList& out);

    const layout::WatchLayout& controls() const { return controls_; }
    /// The game frames the last Frame ran.
    int ran() const { return ran_; }
    /// The watched game's screens as last laid out, in the room the controls leave.
    const UiLayout& screens() const { return layout_; }

  private:
    void Lay(int width, int height);
    const layout::WatchButton* Held(float x, float y) const;

    app::RacePlayer& player_;
    SceneView view_;
    UiLayout layout_;
    layout::WatchLayout controls_;
    int64_t lastNs_ = -1;
    bool everFocused_ = false;
    float pixelRatio_ = 1;
    bool down_ = false;
    layout::WatchAction downOn_ = layout::WatchAction::Pause;
    bool downOnControl_ = false;
    float pointerX_ = 0, pointerY_ = 0;
    int ran_ = 0;
};

}  // namespace pl::desktop
