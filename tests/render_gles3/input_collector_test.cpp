// Window events turned into per-frame input, without a window.
#include "app/desktop/input_collector.hpp"

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

namespace pl::desktop {
namespace {

// A window of 640 x 360 screen units whose framebuffer has twice as many pixels each way.
InputFrame Next(InputCollector& in) {
    // Each call ends one frame: Collect hands over the presses and releases since the previous
    // call, while held states carry on into the next.
    InputFrame frame;
    in.Collect(frame, 640, 360, 1280, 720);
    return frame;
}

TEST(InputCollectorTest, KeysReportPressesOncePerFrameAndHeldUntilReleased) {
    InputCollector in;
    in.OnKey(GLFW_KEY_UP, GLFW_PRESS);
    in.OnKey(GLFW_KEY_KP_ENTER, GLFW_PRESS);
    // Press and release both come before the first Next, so the key reports pressed without held.
    in.OnKey(GLFW_KEY_KP_ENTER, GLFW_RELEASE);
    in.OnKey(GLFW_KEY_A, GLFW_PRESS);  // not one of the game's keys
    InputFrame f = Next(in);
    EXPECT_TRUE(f.up.pressed && f.up.held);
    EXPECT_TRUE(f.enter.pressed) << "a tap within one frame still counts";
    EXPECT_FALSE(f.enter.held);
    EXPECT_FALSE(f.down.pressed || f.space.pressed || f.escape.pressed);

    in.OnKey(GLFW_KEY_UP, GLFW_REPEAT);
    f = Next(in);
    EXPECT_FALSE(f.up.pressed) << "key repeat is not a new press";
    EXPECT_TRUE(f.up.held);

    in.OnKey(GLFW_KEY_UP, GLFW_RELEASE);
    in.OnKey(GLFW_KEY_SPACE, GLFW_PRESS);
    in.OnKey(GLFW_KEY_ESCAPE, GLFW_PRESS);
    in.OnKey(GLFW_KEY_DOWN, GLFW_PRESS);
    f = Next(in);
    EXPECT_FALSE(f.up.held);
    EXPECT_TRUE(f.space.pressed && f.escape.pressed && f.down.pressed && f.down.held);
}

TEST(InputCollectorTest, PointerEdgesAndPositionInFramebufferPixels) {
    InputCollector in;
    in.OnCursor(100, 60);  // screen units from the top-left
    in.OnButton(GLFW_MOUSE_BUTTON_RIGHT, GLFW_PRESS);
    InputFrame f = Next(in);
    EXPECT_FLOAT_EQ(f.pointer.x, 200);
    // The cursor's 60 units from the top become 60 * 720 / 360 = 120 pixels, and y is then counted
    // from the bottom: 720 - 120 = 600.
    EXPECT_FLOAT_EQ(f.pointer.y, 720 - 120);
    EXPECT_FALSE(f.pointer.pressed || f.pointer.held) << "only the left button is the pointer";

    in.OnButton(GLFW_MOUSE_BUTTON_LEFT, GLFW_PRESS);
    in.OnButton(GLFW_MOUSE_BUTTON_LEFT, GLFW_RELEASE);
    f = Next(in);
    EXPECT_TRUE(f.pointer.pressed && f.pointer.released) << "a quick tap within one frame";
    EXPECT_FALSE(f.pointer.held);

    in.OnButton(GLFW_MOUSE_BUTTON_LEFT, GLFW_PRESS);
    f = Next(in);
    EXPECT_TRUE(f.pointer.pressed && f.pointer.held);
    // No event came in between, so the press edge is gone while the button is still held.
    f = Next(in);
    EXPECT_FALSE(f.pointer.pressed || f.pointer.released);
    EXPECT_TRUE(f.pointer.held);

    in.OnButton(GLFW_MOUSE_BUTTON_LEFT, GLFW_RELEASE);
    in.OnButton(GLFW_MOUSE_BUTTON_LEFT, GLFW_RELEASE);  // a second release is not a new one
    f = Next(in);
    EXPECT_TRUE(f.pointer.released && !f.pointer.held);
    f = Next(in);
    EXPECT_FALSE(f.pointer.released);
}

TEST(InputCollectorTest, LosingFocusLetsGoOfEverythingHeld) {
    InputCollector in;
    in.OnButton(GLFW_MOUSE_BUTTON_LEFT, GLFW_PRESS);
    in.OnKey(GLFW_KEY_DOWN, GLFW_PRESS);
    // The result is dropped on purpose: this frame uses up the press edges, so the next one shows
    // only what losing focus does.
    Next(in);
    in.OnFocus(false);
    InputFrame f = Next(in);
    EXPECT_FALSE(f.pointer.held || f.down.held);
    // The lost focus counts as a release, so code waiting for the button to come up still sees it
    // happen.
    EXPECT_TRUE(f.pointer.released);
    in.OnButton(GLFW_MOUSE_BUTTON_LEFT, GLFW_RELEASE);  // arrives after the focus change
    f = Next(in);
    // The button was already let go, so the late event must not report the same release twice.
    EXPECT_FALSE(f.pointer.released);
}

}  // namespace
}  // namespace pl::desktop
