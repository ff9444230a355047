/*
 * Owns the GLFW window with its context and turns its events into one InputFrame for each
 * displayed frame. Open comes first; without a window the frame calls do nothing or give neutral
 * values. GLFW's callbacks find their object through the window's user pointer and feed the
 * collector while BeginFrame polls, after which BeginFrame collects the result and adds sizes,
 * focus, time and gamepad. F11 only leaves a flag during polling, and the switch is made once
 * polling is over.
 */
#include "app/desktop/desktop_window.hpp"

#include "app/desktop/keep_libraries_loaded.hpp"

#define GLFW_INCLUDE_NONE  // the renderer includes GLES 3 itself
#include <GLFW/glfw3.h>

namespace pl::desktop {
namespace {

// Asking GLFW for the error also clears it, and the description belongs to GLFW, so it is copied
// into the string at once. It stays null when no error is pending.
std::string LastGlfwError(const char* what) {
    const char* description = nullptr;
    glfwGetError(&description);
    return std::string(what) + ": " + (description ? description : "unknown GLFW error");
}

}  // namespace

DesktopWindow* DesktopWindow::From(GLFWwindow* window) {
    return static_cast<DesktopWindow*>(glfwGetWindowUserPointer(window));
}

DesktopWindow::~DesktopWindow() {
    if (window_) {
        glfwDestroyWindow(window_);
    }
    // Kept apart from `window_`: GLFW may have been initialised by an Open that then got no
    // window, and still has to be terminated.
    if (glfwReady_) {
        // Terminating closes the display, which ends the GL driver's threads; the driver stays
        // loaded until exit, where the leak check of sanitized builds then finds no thread but
        // the main one and what the driver holds reachable from its own data.
        KeepLibrariesLoaded();
        glfwTerminate();
    }
}

bool DesktopWindow::Open(const std::string& title, int width, int height, std::string* error) {
    // Reads GLFW's latest error, so it has to follow the failed call directly. An already open
    // window is no GLFW error and sets its own text below.
    auto fail = [&](const char* what) {
        if (error) {
            *error = LastGlfwError(what);
        }
        return false;
    };
    if (window_) {
        if (error) {
            *error = "the window is already open";
        }
        return false;
    }
    // After an Open that failed later on, GLFW is still initialised and a new attempt skips this
    // step.
    if (!glfwReady_ && !glfwInit()) {
        return fail("cannot initialise GLFW");
    }
    glfwReady_ = true;

    // Hints persist between calls: without this reset, the EGL choice of a failed attempt would
    // carry over into the next one.
    glfwDefaultWindowHints();
    glfwWindowHint(GLFW_CLIENT_API, GLFW_OPENGL_ES_API);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 0);
    glfwWindowHint(GLFW_RESIZABLE, GLFW_TRUE);
    glfwWindowHint(GLFW_SCALE_TO_MONITOR, GLFW_TRUE);  // a larger window on a high-DPI screen
    glfwWindowHint(GLFW_COCOA_RETINA_FRAMEBUFFER, GLFW_TRUE);
    // The window's class names the menu entry, so the desktop shows its name and icon for it.
    glfwWindowHintString(GLFW_X11_CLASS_NAME, PITCHLINE_APP_ID);
    glfwWindowHintString(GLFW_X11_INSTANCE_NAME, "pitchline");
    window_ = glfwCreateWindow(width, height, title.c_str(), nullptr, nullptr);
    if (!window_) {
        // Some X servers offer GLES only through EGL, not GLX.
        glfwWindowHint(GLFW_CONTEXT_CREATION_API, GLFW_EGL_CONTEXT_API);
        // The other hints still hold; only the way the context is created differs from the first
        // try.
        window_ = glfwCreateWindow(width, height, title.c_str(), nullptr, nullptr);
    }
    if (!window_) {
        return fail("cannot open an OpenGL ES 3.0 window");
    }
    // The swap interval applies to the current context, so this line goes first.
    glfwMakeContextCurrent(window_);
    glfwSwapInterval(1);

    // Set before any callback is installed, so From finds the object in each of them. The
    // callbacks are plain C function pointers and cannot capture `this`.
    glfwSetWindowUserPointer(window_, this);
    glfwSetKeyCallback(window_, [](GLFWwindow* w, int key, int, int action, int) {
        DesktopWindow* self = From(w);
        // Only the press counts, not GLFW's repeats, so holding F11 switches once.
        if (key == GLFW_KEY_F11 && action == GLFW_PRESS) {
            self->toggleRequested_ = true;
        }
        self->input_.OnKey(key, action);
    });
    glfwSetMouseButtonCallback(window_, [](GLFWwindow* w, int button, int action, int) {
        From(w)->input_.OnButton(button, action);
    });
    glfwSetCursorPosCallback(
        window_, [](GLFWwindow* w, double x, double y) { From(w)->input_.OnCursor(x, y); });
    glfwSetWindowFocusCallback(
        window_, [](GLFWwindow* w, int focused) { From(w)->input_.OnFocus(focused == GLFW_TRUE); });
    // The cursor callback reports movement only; this gives a click made before the first movement
    // its right place.
    double x = 0, y = 0;
    glfwGetCursorPos(window_, &x, &y);
    input_.OnCursor(x, y);
    glfwSetTime(0);
    return true;
}

bool DesktopWindow::ShouldClose() const {
    return !window_ || glfwWindowShouldClose(window_);
}

void DesktopWindow::BeginFrame(InputFrame& input) {
    if (!window_) {
        input = InputFrame{};
        return;
    }
    glfwPollEvents();
    // Done before the sizes are read, so that they are asked for after the switch.
    if (toggleRequested_) {
        toggleRequested_ = false;
        ToggleFullscreen();
    }
    int ww = 0, wh = 0, fw = 0, fh = 0;
    float sx = 1, sy = 1;
    glfwGetWindowSize(window_, &ww, &wh);
    glfwGetFramebufferSize(window_, &fw, &fh);
    glfwGetWindowContentScale(window_, &sx, &sy);
    // Fills the pointer and keys and clears the presses gathered so far, so it runs once a frame.
    // The remaining fields are set below.
    input_.Collect(input, ww, wh, fw, fh);
    input.framebufferWidth = fw;
    input.framebufferHeight = fh;
    input.contentScale = sy > 0 ? sy : 1;
    input.focused = glfwGetWindowAttrib(window_, GLFW_FOCUSED) == GLFW_TRUE;
    input.iconified = glfwGetWindowAttrib(window_, GLFW_ICONIFIED) == GLFW_TRUE;
    input.now = glfwGetTime();
    ReadGamepad(input.gamepad);
}

void DesktopWindow::ReadGamepad(layout::GamepadState& pad) {
    // Cleared first, so a gamepad that was unplugged leaves no stick or button held.
    pad = {};
    for (int jid = GLFW_JOYSTICK_1; jid <= GLFW_JOYSTICK_LAST; ++jid) {
        GLFWgamepadstate state;
        if (glfwJoystickIsGamepad(jid) && glfwGetGamepadState(jid, &state)) {
            pad.connected = true;
            pad.stickY = state.axes[GLFW_GAMEPAD_AXIS_LEFT_Y];
            pad.dpadUp = state.buttons[GLFW_GAMEPAD_BUTTON_DPAD_UP] == GLFW_PRESS;
            pad.dpadDown = state.buttons[GLFW_GAMEPAD_BUTTON_DPAD_DOWN] == GLFW_PRESS;
            pad.a = state.buttons[GLFW_GAMEPAD_BUTTON_A] == GLFW_PRESS;
            pad.b = state.buttons[GLFW_GAMEPAD_BUTTON_B] == GLFW_PRESS;
            pad.start = state.buttons[GLFW_GAMEPAD_BUTTON_START] == GLFW_PRESS;
            return;
        }
    }
}

void DesktopWindow::EndFrame() {
    if (window_) {
        glfwSwapBuffers(window_);
    }
}

double DesktopWindow::Now() const {
    return window_ ? glfwGetTime() : 0;
}

bool DesktopWindow::fullscreen() const {
    // Asks GLFW instead of keeping a flag: a window that is not full screen has no monitor.
    return window_ && glfwGetWindowMonitor(window_);
}

void DesktopWindow::SetIcon(const std::vector<Icon>& sizes) {
    if (!window_ || sizes.empty()) {
        return;
    }
    std::vector<GLFWimage> images;
    for (const Icon& icon : sizes) {
        // The images only borrow the pixels. GLFW copies them during the call below, and the cast
        // serves its non-const field without anything being written.
        images.push_back({icon.size, icon.size, const_cast<unsigned char*>(icon.rgba.data())});
    }
    glfwSetWindowIcon(window_, static_cast<int>(images.size()), images.data());
    glfwGetError(nullptr);  // Wayland has no window icons and says so: nothing to report
}

void DesktopWindow::ToggleFullscreen() {
    if (!window_) {
        return;
    }
    if (fullscreen()) {
        glfwSetWindowMonitor(window_, nullptr, windowedX_, windowedY_, windowedW_, windowedH_, 0);
    } else {
        GLFWmonitor* monitor = glfwGetPrimaryMonitor();
        const GLFWvidmode* mode = monitor ? glfwGetVideoMode(monitor) : nullptr;
        // With no monitor or no video mode, the window stays as it is.
        if (!mode) {
            return;
        }
        // Saved before the switch, since afterwards GLFW would report the full-screen place and
        // size.
        glfwGetWindowPos(window_, &windowedX_, &windowedY_);
        glfwGetWindowSize(window_, &windowedW_, &windowedH_);
        // Uses the monitor's current mode, so its resolution does not change.
        glfwSetWindowMonitor(window_, monitor, 0, 0, mode->width, mode->height, mode->refreshRate);
    }
    glfwSwapInterval(1);  // some drivers forget vsync when the window changes monitor
}

}  // namespace pl::desktop
