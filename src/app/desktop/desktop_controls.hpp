// From window input to what the game is given: the steering pointer, presses of the screens'
// controls and the keyboard's shortcuts, in the same terms as a headless script's steps.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/desktop/input_frame.hpp"
#include "app/desktop/scene_view.hpp"
#include "platform/input.hpp"

namespace pl::engine {
class SceneImpl;
}

namespace pl::desktop {

/// One input for the game, given before a frame: a step of the game's pointer, the press of
/// a control by name, or a call of a bindable operation ("Type.Operation").
struct GameInput {
    enum class Kind { PointerDown, PointerMove, PointerUp, Press, Call };
    Kind kind = Kind::PointerMove;
    float x = 0, y = 0;  // pointer steps: framebuffer pixels, origin bottom-left
    std::string name;    // Press: the control's object name; Call: the operation

    bool operator==(const GameInput&) const = default;
};

/// How far a held Up or Down key drags the virtual finger each frame, in pixels.
constexpr float kKeyDragPixels = 4.0f;

/// Turns each frame's window input into game inputs. A press that lands on a shown control
/// goes to the control (pressed when released over it), any other press steers; Up and Down
/// drag a virtual finger up and down; Enter and Space press the screen's main control (start,
/// else claim, else replay); Escape opens or closes the options.
class DesktopControls {
  public:
    /// The inputs for the coming frame, in order. `layout` is the screens as shown now.
    std::vector<GameInput> Update(const InputFrame& input, const UiLayout& layout,
                                  engine::SceneImpl& scene);
    /// The highlight the controls get from the pointer, after the last Update.
    ControlLook look() const { return look_; }

  private:
    void PointerPressed(float x, float y, const UiLayout& layout, std::vector<GameInput>& out);
    void PointerReleased(float x, float y, const UiLayout& layout, std::vector<GameInput>& out);
    void Keys(const InputFrame& input, std::vector<GameInput>& out);
    void Shortcuts(const InputFrame& input, const UiLayout& layout, engine::SceneImpl& scene,
                   std::vector<GameInput>& out);

    bool buttonDown_ = false;   // the mouse button (or touch) is down
    bool mouseSteers_ = false;  // ...and it went down away from the controls
    uint64_t captured_ = 0;     // the control it went down on
    float lastX_ = 0, lastY_ = 0;
    bool keySteers_ = false;
    float keyX_ = 0, keyY_ = 0;  // the virtual finger of the Up and Down keys
    ControlLook look_;
};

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

}  // namespace pl::desktop
