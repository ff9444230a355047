// Turns window events into per-frame input; kept apart from GLFW's window so it can be tested.
#pragma once

#include "app/controls/input_frame.hpp"

namespace pl::desktop {

/// Gathers GLFW key, button and cursor events between two frames.
class InputCollector {
  public:
    /// A GLFW key event (GLFW_KEY_*, GLFW_PRESS / GLFW_RELEASE / GLFW_REPEAT).
    void OnKey(int key, int action);
    /// A GLFW mouse button event; only the left button is the pointer.
    void OnButton(int button, int action);
    /// The cursor in window coordinates, origin at the top-left.
    void OnCursor(double x, double y);
    /// Losing focus lets go of everything held: its release would go to another window.
    void OnFocus(bool focused);

    /// Fills the pointer and keys of `frame`, in framebuffer pixels of a window of the given
    /// sizes, and starts gathering the next frame.
    void Collect(InputFrame& frame, int windowWidth, int windowHeight, int framebufferWidth,
                 int framebufferHeight);

  private:
    KeyState* Key(int key);

    PointerFrame pointer_;
    double cursorX_ = 0, cursorY_ = 0;
    double pressCursorX_ = 0, pressCursorY_ = 0, releaseCursorX_ = 0, releaseCursorY_ = 0;
    KeyState up_, down_, enter_, space_, escape_;
};

}  // namespace pl::desktop
