// Opens the real window; ctest runs it under a virtual X server and drives it with xdotool.
#include "app/desktop/desktop_window.hpp"

#include <GLES3/gl3.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

#include "app/render_gles3/png_file.hpp"
#include "app/render_gles3/renderer.hpp"
#include "process_threads.hpp"
#include "wait_until.hpp"

namespace pl::desktop {
namespace {

// Drives a real DesktopWindow through opening, per-frame input and closing, and checks what each
// frame reports. The fixture opens a 320 x 240 window before a test and polls it with whole
// BeginFrame/EndFrame pairs, while xdotool runs as a separate process, finds the window by this
// title and sends it input. The other tests build their own window, to see what closing leaves
// behind and how a window that never opened behaves. Where a display is needed and neither display
// variable is set, the test skips itself.
constexpr const char* kTitle = "Pitchline window test";

// Asks only whether a variable exists and connects to nothing, so a display that cannot be reached
// shows up later as a failed Open.
bool HaveDisplay() {
    return std::getenv("DISPLAY") || std::getenv("WAYLAND_DISPLAY");
}

class DesktopWindowTest : public testing::Test {
  protected:
    void SetUp() override {
        if (!HaveDisplay()) {
            GTEST_SKIP() << "needs a display: run through ctest, which starts xvfb-run";
        }
        // A fatal failure here, like the skip above, keeps the test body from running on a window
        // that never opened.
        std::string error;
        ASSERT_TRUE(window_.Open(kTitle, 320, 240, &error)) << error;
    }

    // Runs frames until `done` holds for one.
    bool FramesUntil(const std::function<bool(const InputFrame&)>& done) {
        // EndFrame comes before the check, so the caller never resumes inside an open frame. The
        // frame that satisfied `done` stays in frame_, where a test can go on to read its other
        // fields.
        return test::WaitUntil([&] {
            window_.BeginFrame(frame_);
            window_.EndFrame();
            return done(frame_);
        });
    }

    // Runs xdotool on this window ("%1" stands for it).
    static bool Xdotool(const std::string& commands) {
        // Blocks until xdotool exits, and no frame runs meanwhile, so the input it sends is seen
        // only by a later FramesUntil. The inner quotes keep the title's spaces in one shell
        // argument.
        return std::system(("xdotool search --sync --name '" + std::string(kTitle) + "' " +
                            commands + " >/dev/null 2>&1")
                               .c_str()) == 0;
    }

    DesktopWindow window_;
    InputFrame frame_;
};

TEST_F(DesktopWindowTest, OpensAGles3WindowThatTheRendererDrawsInto) {
    EXPECT_FALSE(window_.ShouldClose());
    window_.BeginFrame(frame_);
    EXPECT_EQ(frame_.framebufferWidth, 320);
    EXPECT_EQ(frame_.framebufferHeight, 240);
    EXPECT_FALSE(frame_.iconified);
    const double first = frame_.now;

    const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    ASSERT_NE(version, nullptr);
    // rfind from position 0 is a prefix test: the driver may append its own text after the
    // version.
    EXPECT_EQ(std::string(version).rfind("OpenGL ES 3", 0), 0u) << version;

    // Local to the test body, so it is destroyed before the fixture's window_ and its context.
    render::Renderer renderer;
    std::string error;
    ASSERT_TRUE(renderer.Init(&error)) << error;
    render::DrawList list;
    list.width = frame_.framebufferWidth;
    list.height = frame_.framebufferHeight;
    list.skyTop = {0.1f, 0.2f, 0.7f, 1};
    renderer.Draw(list);
    std::vector<uint8_t> rgba;
    int w = 0, h = 0;
    ASSERT_TRUE(renderer.ReadPixels(rgba, w, h));
    render::WritePng(std::string(PITCHLINE_TEST_OUTPUT_DIR) + "/window_frame.png", rgba, w, h);
    // The first pixel is the top-left one, where the sky has its top colour: 0.1 * 255 = 25.5 for
    // red and 0.7 * 255 = 178.5 for blue, each within 3 steps.
    EXPECT_NEAR(rgba[0], 0.1 * 255, 3);
    EXPECT_NEAR(rgba[2], 0.7 * 255, 3);
    window_.EndFrame();

    window_.BeginFrame(frame_);
    EXPECT_GE(frame_.now, first);
}

TEST_F(DesktopWindowTest, ReportsClicksKeysAndF11FromTheXServer) {
    if (std::system("command -v xdotool >/dev/null 2>&1") != 0) {
        GTEST_SKIP() << "needs xdotool to send input";
    }
    ASSERT_TRUE(Xdotool("windowfocus --sync %1"));
    // The server may have moved the focus already, but the window reports it only once a frame has
    // taken in the event.
    EXPECT_TRUE(FramesUntil([](const InputFrame& f) { return f.focused; }));

    // 50 screen units from the left and 40 from the top of a 240-pixel-high window.
    ASSERT_TRUE(Xdotool("mousemove --window %1 --sync 50 40 click 1"));
    // Press and release may land in one frame or in two, and each flag lasts a single frame, so
    // both are gathered across frames. The position is taken from the frame with the press.
    bool pressed = false, released = false;
    float x = 0, y = 0;
    EXPECT_TRUE(FramesUntil([&](const InputFrame& f) {
        if (f.pointer.pressed) {
            pressed = true;
            x = f.pointer.x;
            y = f.pointer.y;
        }
        released = released || f.pointer.released;
        return pressed && released;
    }));
    EXPECT_NEAR(x, 50, 1);
    // The pointer counts from the bottom: 240 - 40 = 200.
    EXPECT_NEAR(y, 200, 1);

    ASSERT_TRUE(Xdotool("keydown --window %1 Up"));
    EXPECT_TRUE(FramesUntil([](const InputFrame& f) { return f.up.pressed && f.up.held; }));
    ASSERT_TRUE(Xdotool("keyup --window %1 Up"));
    EXPECT_TRUE(FramesUntil([](const InputFrame& f) { return !f.up.held; }));

    ASSERT_TRUE(Xdotool("key --window %1 F11"));
    // Waits for the size to change rather than checking at once. The expected numbers rest on a
    // 1280 x 720 screen.
    EXPECT_TRUE(FramesUntil([](const InputFrame& f) { return f.framebufferWidth == 1280; }));
    EXPECT_TRUE(window_.fullscreen());
    EXPECT_EQ(frame_.framebufferHeight, 720);
    ASSERT_TRUE(Xdotool("key --window %1 F11"));
    EXPECT_TRUE(FramesUntil([](const InputFrame& f) { return f.framebufferWidth == 320; }));
    EXPECT_FALSE(window_.fullscreen());
}

// Closing the window ends the GL driver's threads, so that the leak check at exit meets the
// main thread alone.
TEST(DesktopWindowClosedTest, ClosingEndsTheDriversThreads) {
    if (!HaveDisplay()) {
        GTEST_SKIP() << "needs a display: run through ctest, which starts xvfb-run";
    }
    {
        DesktopWindow window;
        std::string error;
        ASSERT_TRUE(window.Open(kTitle, 320, 240, &error)) << error;
        InputFrame frame;
        window.BeginFrame(frame);
        // Gives the driver something to draw before the window goes at the end of this block.
        glClearColor(0.2f, 0.4f, 0.6f, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        window.EndFrame();
    }
    // Polls, because threads may take a moment to end; the one left is the main thread.
    EXPECT_TRUE(test::WaitUntil([] { return test::ThreadsRunning() == 1; }))
        << test::ThreadsRunning() << " threads run once the window is closed";
}

TEST(DesktopWindowClosedTest, OpenWithoutADisplaySaysWhy) {
    const char* display = std::getenv("DISPLAY");
    // Copied because changing the environment can invalidate the pointer from getenv. Afterwards
    // `display` only tells whether there was a variable to put back.
    const std::string saved = display ? display : "";
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    DesktopWindow window;
    std::string error;
    EXPECT_FALSE(window.Open(kTitle, 320, 240, &error));
    EXPECT_NE(error.find("GLFW"), std::string::npos) << error;
    EXPECT_TRUE(window.ShouldClose());
    if (display) {
        setenv("DISPLAY", saved.c_str(), 1);
    }
}

TEST(DesktopWindowClosedTest, DoesNothingBeforeOpen) {
    DesktopWindow window;
    EXPECT_TRUE(window.ShouldClose());
    InputFrame frame;
    // Set beforehand, so that the check below proves BeginFrame resets the frame even with no
    // window.
    frame.focused = true;
    window.BeginFrame(frame);
    EXPECT_FALSE(frame.focused);
    window.EndFrame();
    window.ToggleFullscreen();
    EXPECT_FALSE(window.fullscreen());
}

}  // namespace
}  // namespace pl::desktop
