// From window input to what the game is given: the steering pointer, presses of the screens'
// controls and the keyboard's shortcuts, in the same terms as a headless script's steps.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/controls/input_frame.hpp"
#include "app/session/game_input.hpp"
#include "app/view/scene_view.hpp"
#include "platform/input.hpp"

namespace pl::engine {
class SceneImpl;
}

namespace pl::desktop {

using app::GameInput;
using app::GamePointer;

/// How fast a held Up or Down key (or the gamepad's stick or pad) drags the virtual finger:
/// pixels a second on a phone of this height, and as much of the height of any other window.
/// A steady drag of that speed turns the drawer a step in every game frame; so does the key.
/// The drag is shared among the game frames that each displayed frame runs, as a mouse's is.
constexpr float kKeyDragPixelsPerSecond = 240.0f;
constexpr float kKeyDragPhoneHeight = 844.0f;

/// Turns each frame's window input into game inputs. A press that lands on a shown control
/// goes to the control (pressed when released over it), any other press steers; Up and Down
/// drag a virtual finger up and down; Enter and Space press the screen's main control (start,
/// else claim, else replay, else resume); Escape pauses and resumes the race, and elsewhere
/// opens or closes the options. A gamepad's stick or pad steers as Up and Down do, A is
/// Enter, Start is Escape, and B closes what is open.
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
    void MoveTo(float x, float y, std::vector<GameInput>& out);
    void Keys(const InputFrame& input, std::vector<GameInput>& out);
    void Shortcuts(const InputFrame& input, const UiLayout& layout, engine::SceneImpl& scene,
                   std::vector<GameInput>& out);

    bool buttonDown_ = false;   // the mouse button (or touch) is down
    bool mouseSteers_ = false;  // ...and it went down away from the controls
    uint64_t captured_ = 0;     // the control it went down on
    float lastX_ = 0, lastY_ = 0;
    void Gamepad(const InputFrame& input, const UiLayout& layout, engine::SceneImpl& scene,
                 std::vector<GameInput>& out);
    void PressMain(const UiLayout& layout, std::vector<GameInput>& out);
    void PauseOrOptions(const UiLayout& layout, engine::SceneImpl& scene,
                        std::vector<GameInput>& out);

    layout::GamepadState padBefore_;
    layout::GamepadActions pad_;
    bool keySteers_ = false;
    float keyX_ = 0, keyY_ = 0;  // the virtual finger of the Up and Down keys
    double keyNow_ = 0;          // when it last moved, seconds of the window's clock
    ControlLook look_;
};

}  // namespace pl::desktop
