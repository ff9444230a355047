// A gamepad's state turned into the game's actions: the same table on the desktop (GLFW's
// gamepad API) and in the browser (html5.h's gamepad functions).
#pragma once

namespace pl::layout {

/// One frame of a gamepad in the standard layout. `stickY` is the left stick's vertical axis
/// in [-1, 1], negative up (as GLFW and the browser report it).
struct GamepadState {
    bool connected = false;
    float stickY = 0;
    bool dpadUp = false, dpadDown = false;
    bool a = false, b = false, start = false;
};

/// What the gamepad asks of the game in one frame.
struct GamepadActions {
    int steer = 0;       // +1 climb, -1 dive, 0 let go: held, like the Up and Down keys
    bool main = false;   // A went down: the screen's main control
    bool back = false;   // B went down: close what is open
    bool pause = false;  // Start went down: pause or resume
    bool operator==(const GamepadActions&) const = default;
};

/// The stick counts past this much of its travel.
constexpr float kStickDeadZone = 0.35f;

/// The actions of this frame from the gamepad now and in the frame before: steering follows
/// the stick or the pad while held; buttons act once, when they go down. A disconnected pad
/// does nothing.
inline GamepadActions MapGamepad(const GamepadState& now, const GamepadState& before) {
    GamepadActions out;
    if (!now.connected) {
        return out;
    }
    const bool up = now.dpadUp || now.stickY < -kStickDeadZone;
    const bool down = now.dpadDown || now.stickY > kStickDeadZone;
    out.steer = up == down ? 0 : (up ? 1 : -1);
    const bool was = before.connected;
    out.main = now.a && !(was && before.a);
    out.back = now.b && !(was && before.b);
    out.pause = now.start && !(was && before.start);
    return out;
}

}  // namespace pl::layout
