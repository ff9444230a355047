/*
 * Gathers window events into key and pointer states, and hands them over once per frame. The On...
 * methods update the state as events arrive; Collect converts positions to framebuffer pixels,
 * copies everything into the frame and clears the one-frame flags. What is held and where the
 * cursor is carry over to the next frame.
 */
#include "app/desktop/input_collector.hpp"

#define GLFW_INCLUDE_NONE  // the renderer includes GLES 3 itself
#include <GLFW/glfw3.h>

#include <initializer_list>

namespace pl::desktop {

KeyState* InputCollector::Key(int key) {
    switch (key) {
        case GLFW_KEY_UP:
            return &up_;
        case GLFW_KEY_DOWN:
            return &down_;
        case GLFW_KEY_ENTER:
        case GLFW_KEY_KP_ENTER:
            return &enter_;
        case GLFW_KEY_SPACE:
            return &space_;
        case GLFW_KEY_ESCAPE:
            return &escape_;
        default:
            return nullptr;
    }
}

void InputCollector::OnKey(int key, int action) {
    KeyState* k = Key(key);
    if (!k) {
        return;
    }
    // A repeat event matches neither branch, so a key kept down counts as pressed once.
    if (action == GLFW_PRESS) {
        k->pressed = true;
        k->held = true;
    } else if (action == GLFW_RELEASE) {
        // pressed stays set, so a key tapped between two frames arrives as pressed but not held.
        k->held = false;
    }
}

void InputCollector::OnButton(int button, int action) {
    if (button != GLFW_MOUSE_BUTTON_LEFT) {
        return;
    }
    if (action == GLFW_PRESS) {
        pointer_.pressed = true;
        pointer_.held = true;
        pointer_.pressAt = true;
        // Kept in window coordinates, because the sizes needed to convert them are known only in
        // Collect. The cursor may move on before then, and the click must stay where it was made.
        pressCursorX_ = cursorX_;
        pressCursorY_ = cursorY_;
    } else if (action == GLFW_RELEASE && pointer_.held) {
        // Reached only while held, so a release that arrives after a focus loss has already let go
        // is not reported twice.
        pointer_.released = true;
        pointer_.held = false;
        pointer_.releaseAt = true;
        releaseCursorX_ = cursorX_;
        releaseCursorY_ = cursorY_;
    }
}

void InputCollector::OnCursor(double x, double y) {
    cursorX_ = x;
    cursorY_ = y;
}

void InputCollector::OnFocus(bool focused) {
    if (focused) {
        return;
    }
    if (pointer_.held) {
        pointer_.held = false;
        // No position is recorded and releaseAt is not set, since no button event told where this
        // release happened.
        pointer_.released = true;
    }
    for (KeyState* k : {&up_, &down_, &enter_, &space_, &escape_}) {
        k->held = false;
    }
}

void InputCollector::Collect(InputFrame& frame, int windowWidth, int windowHeight,
                             int framebufferWidth, int framebufferHeight) {
    // Window coordinates differ from pixels on high-DPI screens, and their y points down.
    const double sx = windowWidth > 0 ? static_cast<double>(framebufferWidth) / windowWidth : 1;
    const double sy = windowHeight > 0 ? static_cast<double>(framebufferHeight) / windowHeight : 1;
    auto pixelX = [&](double x) { return static_cast<float>(x * sx); };
    // Flips y to count from the bottom: with a 600 high window and a 1200 high framebuffer, sy is
    // 2 and y = 100 becomes 1200 - 200 = 1000.
    auto pixelY = [&](double y) { return static_cast<float>(framebufferHeight - y * sy); };
    pointer_.x = pixelX(cursorX_);
    pointer_.y = pixelY(cursorY_);
    pointer_.pressX = pixelX(pressCursorX_);
    pointer_.pressY = pixelY(pressCursorY_);
    pointer_.releaseX = pixelX(releaseCursorX_);
    pointer_.releaseY = pixelY(releaseCursorY_);
    frame.pointer = pointer_;
    frame.up = up_;
    frame.down = down_;
    frame.enter = enter_;
    frame.space = space_;
    frame.escape = escape_;

    // Cleared only after the copy above, so each press or release reaches exactly one frame. The
    // press and release positions stay behind, and pressAt and releaseAt tell whether they belong
    // to the frame.
    pointer_.pressed = pointer_.released = pointer_.pressAt = pointer_.releaseAt = false;
    for (KeyState* k : {&up_, &down_, &enter_, &space_, &escape_}) {
        k->pressed = false;
    }
}

}  // namespace pl::desktop
