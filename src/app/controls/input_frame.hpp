// What the desktop window saw since the previous frame, for the front end to hand to the game.
#pragma once

#include "app/layout/gamepad.hpp"

namespace pl::desktop {

/// One key in one frame.
struct KeyState {
    bool pressed = false;  // went down during this frame (key repeat does not count)
    bool held = false;     // down at the end of this frame
};

/// The primary pointer: the left mouse button, or a touch the system presents as one.
struct PointerFrame {
    bool pressed = false;   // went down during this frame
    bool held = false;      // down at the end of this frame
    bool released = false;  // went up during this frame
    float x = 0, y = 0;     // framebuffer pixels, origin at the bottom-left corner
    /// Where the pointer went down and went up during this frame, when it did (in the same
    /// pixels): a flick quicker than a frame still has a start and an end.
    bool pressAt = false, releaseAt = false;
    float pressX = 0, pressY = 0, releaseX = 0, releaseY = 0;
};

/// The input and window state of one frame, filled by DesktopWindow::BeginFrame.
struct InputFrame {
    PointerFrame pointer;
    KeyState up, down, enter, space, escape;          // Enter includes the keypad's
    layout::GamepadState gamepad;                     // the first gamepad connected
    int framebufferWidth = 0, framebufferHeight = 0;  // pixels to render
    float contentScale = 1;  // the monitor's UI scale: 2 on a typical high-DPI screen
    bool focused = false;    // the game clock stops while the window is unfocused...
    bool iconified = false;  // ...or minimised
    double now = 0;          // seconds since the window opened, at the start of the frame
};

}  // namespace pl::desktop
