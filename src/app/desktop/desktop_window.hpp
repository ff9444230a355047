// The desktop game window: a GLFW window with an OpenGL ES 3.0 context, and its input.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/controls/input_frame.hpp"
#include "app/desktop/input_collector.hpp"

struct GLFWwindow;

namespace pl::desktop {

/// A resizable, high-DPI aware window whose GLES 3.0 context is current on the calling thread
/// after Open. One per process: it initialises GLFW and terminates it when destroyed.
class DesktopWindow {
  public:
    DesktopWindow() = default;
    ~DesktopWindow();
    DesktopWindow(const DesktopWindow&) = delete;
    DesktopWindow& operator=(const DesktopWindow&) = delete;

    /// Opens the window, `width` x `height` in screen units, with vsync on. On failure returns
    /// false with GLFW's reason in `error`.
    bool Open(const std::string& title, int width, int height, std::string* error);

    /// True once the user asked to close the window, or when it is not open.
    bool ShouldClose() const;

    /// Handles the window's events and fills `input` with what happened since the last frame.
    /// F11 switches between the window and full screen here.
    void BeginFrame(InputFrame& input);

    /// Shows the frame drawn since BeginFrame.
    void EndFrame();

    /// Seconds since the window opened (the clock of InputFrame::now); 0 when not open.
    double Now() const;

    /// Gives the window its icon, in sizes for the desktop to choose from; each holds
    /// `size` x `size` RGBA pixels, rows from the top. Call after Open. A desktop that shows no
    /// window icons of its own (Wayland's) ignores it.
    struct Icon {
        int size = 0;
        std::vector<uint8_t> rgba;
    };
    void SetIcon(const std::vector<Icon>& sizes);

    /// Switches between a window and the full screen of the primary monitor.
    void ToggleFullscreen();
    bool fullscreen() const;

  private:
    // The first connected gamepad with a standard mapping, or a disconnected state.
    static void ReadGamepad(layout::GamepadState& pad);

    static DesktopWindow* From(GLFWwindow* window);

    GLFWwindow* window_ = nullptr;
    bool glfwReady_ = false;
    bool toggleRequested_ = false;
    int windowedX_ = 0, windowedY_ = 0, windowedW_ = 0, windowedH_ = 0;  // to come back to
    InputCollector input_;
};

}  // namespace pl::desktop
