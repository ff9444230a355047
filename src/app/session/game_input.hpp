// What a front end gives the game between frames, in the same terms as a headless script's
// steps: pointer steps, presses of controls and calls of bindable operations.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/input.hpp"

namespace pl::engine {
class SceneImpl;
}

namespace pl::app {

/// One input for the game, given before a frame: a step of the game's pointer, the press of
/// a control by name, or a call of a bindable operation ("Type.Operation").
struct GameInput {
    enum class Kind { PointerDown, PointerMove, PointerUp, Press, Call };
    Kind kind = Kind::PointerMove;
    float x = 0, y = 0;  // pointer steps: framebuffer pixels, origin bottom-left
    std::string name;    // Press: the control's object name; Call: the operation
    /// When it happened on the display's clock: nanoseconds of displayed time since the
    /// first displayed frame began (the time that ran the game clock: neither a pause nor the
    /// time a stall dropped counts).
    /// -1: not known, somewhere in the displayed frame it is given with.
    int64_t atNs = -1;

    bool IsPointer() const { return kind <= Kind::PointerUp; }
    bool operator==(const GameInput&) const = default;
};

/// How a frame takes the pointer's steps. A press has its frame to itself: it sets where the
/// drag starts, and a move in the same frame would only move that start; a release waits for
/// the frame after one in which the pointer moved, so that the move still steers. Whatever
/// comes after a step that must wait waits with it, in order. So a flick whose press, moves
/// and release all fall within one frame steers as the same drag spread over frames does.
/// `last` is the kind of the last pointer step the frame has taken (the frame has taken none
/// when `tookPointer` is false).
inline bool WaitsForNextFrame(bool tookPointer, GameInput::Kind last, GameInput::Kind next) {
    if (!tookPointer) {
        return false;
    }
    return last == GameInput::Kind::PointerDown ||
           (last == GameInput::Kind::PointerMove && next == GameInput::Kind::PointerUp);
}

/// The game's pointer, stepped by game inputs exactly as the headless front end steps it
/// from a script, so that a recorded session replays to the same race.
class GamePointer {
  public:
    /// Before a frame: presses and calls act on the scene at once, in order; pointer steps
    /// move the pointer, which is then handed to the scene.
    void Apply(const std::vector<GameInput>& inputs, engine::SceneImpl& scene);
    /// After the frame: a press lasts one frame, and a release given in the frame of its
    /// press takes effect after that frame.
    void EndFrame();
    const PointerState& state() const { return pointer_; }

  private:
    PointerState pointer_;
    bool releaseAfter_ = false;
};

}  // namespace pl::app
