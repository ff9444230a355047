// The game as the desktop plays it, one displayed frame at a time: the window's input in, the
// game clock and the frame to draw out. Kept apart from the window so it can be driven alone.
#pragma once

#include <vector>

#include "app/desktop/desktop_controls.hpp"
#include "app/desktop/input_frame.hpp"
#include "app/desktop/scene_view.hpp"
#include "app/render_gles3/draw_list.hpp"

namespace pl::engine {
class Engine;
}

namespace pl::desktop {

class SessionRecorder;

/// Runs `game` from the window's input. The game clock follows `InputFrame::now`, and stands
/// still while the window is minimised or has lost the focus it had; it then resumes where it
/// stopped. Input given while it stands still reaches the game with the next frame that runs.
class DesktopSession {
  public:
    /// `recorder`, when given, gets every frame that runs with its inputs.
    explicit DesktopSession(engine::Engine& game, SessionRecorder* recorder = nullptr);

    /// One displayed frame: turns `input` into game inputs and runs a game frame of the time
    /// since the previous call, unless the clock stands still. True when a game frame ran.
    bool Frame(const InputFrame& input);

    /// The frame to show for a `width` x `height` framebuffer, as the scene is now.
    void Draw(int width, int height, render::DrawList& out);

    bool paused() const { return paused_; }
    const UiLayout& layout() const { return layout_; }

  private:
    engine::Engine& game_;
    SessionRecorder* recorder_;
    UiLayout layout_;
    SceneView view_;
    DesktopControls controls_;
    GamePointer pointer_;
    std::vector<GameInput> pending_;
    double last_ = -1;
    bool everFocused_ = false;
    bool paused_ = false;
};

}  // namespace pl::desktop
