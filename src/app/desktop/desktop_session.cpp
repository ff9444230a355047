#include "app/desktop/desktop_session.hpp"

#include <algorithm>
#include <cmath>

#include "app/desktop/session_recorder.hpp"
#include "engine/engine.hpp"

namespace pl::desktop {
namespace {
// The first frame has no frame before it to measure from: it counts as one of a 60 Hz display,
// so that the start-ups run before anything is shown.
constexpr double kFirstFrameSeconds = 1.0 / 60.0;
// A long displayed frame (a slow machine, a busy moment) runs as several game frames of at
// most this length, so that the road drawers still lay an unbroken road; beyond the longest
// frame the game takes, the game slows down instead.
constexpr double kLongestGameFrame = 1.0 / 30.0;
constexpr double kLongestDisplayedFrame = 1.0 / 3.0;
}  // namespace

DesktopSession::DesktopSession(engine::Engine& game, SessionRecorder* recorder)
    : game_(game), recorder_(recorder) {}

bool DesktopSession::Frame(const InputFrame& input) {
    engine::SceneImpl& scene = game_.scene();
    // A window that was never focused (as on a bare X server) keeps the clock running.
    everFocused_ = everFocused_ || input.focused;
    paused_ = input.iconified || (everFocused_ && !input.focused);
    layout_.Build(scene, input.framebufferWidth, input.framebufferHeight);
    std::vector<GameInput> given = controls_.Update(input, layout_, scene);
    pending_.insert(pending_.end(), given.begin(), given.end());

    const double elapsed = last_ < 0 ? kFirstFrameSeconds : input.now - last_;
    last_ = input.now;
    if (paused_ || !(elapsed > 0)) {
        return false;
    }
    const double span = std::min(elapsed, kLongestDisplayedFrame);
    const int pieces = std::max(1, static_cast<int>(std::ceil(span / kLongestGameFrame - 1e-9)));
    const float dt = static_cast<float>(span / pieces);
    for (int i = 0; i < pieces; ++i) {
        // The input of the displayed frame acts in its first game frame.
        pointer_.Apply(pending_, scene);
        if (recorder_) {
            recorder_->Frame(scene.time(), dt, pending_);
        }
        pending_.clear();
        game_.Frame(dt);
        pointer_.EndFrame();
    }
    return true;
}

void DesktopSession::Draw(int width, int height, render::DrawList& out) {
    engine::SceneImpl& scene = game_.scene();
    layout_.Build(scene, width, height);  // as the last frame left the screens
    view_.Build(scene, layout_, controls_.look(), width, height, out);
}

}  // namespace pl::desktop
