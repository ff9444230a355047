// Drives a DesktopSession the way the window would, frame by frame, without a window.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "app/desktop/desktop_session.hpp"
#include "engine/engine.hpp"
#include "test_support.hpp"

namespace pl::desktop {

class SessionDriver {
  public:
    /// Drives `game` in a `width` x `height` framebuffer, in frames of 1/60 s unless
    /// `frameTime` is set.
    SessionDriver(engine::Engine& game, SessionRecorder* recorder = nullptr, int width = 1280,
                  int height = 720)
        : session(game, recorder), game_(game) {
        input.framebufferWidth = width;
        input.framebufferHeight = height;
        input.focused = true;
    }

    engine::SceneImpl& scene() { return game_.scene(); }

    /// One displayed frame; `pointer` and the keys are what happened during it.
    void Step(const PointerFrame& pointer = {}, const InputFrame* keys = nullptr) {
        const bool focused = input.focused, iconified = input.iconified;
        const int w = input.framebufferWidth, h = input.framebufferHeight;
        const double now = input.now;
        if (keys) {
            input = *keys;
        } else {
            input = InputFrame{};
        }
        input.focused = focused;
        input.iconified = iconified;
        input.framebufferWidth = w;
        input.framebufferHeight = h;
        input.pointer = pointer;
        input.now = now + (frameTime ? frameTime(frames_) : 1.0 / 60);
        ++frames_;
        session.Frame(input);
    }
    /// Frames until `done` holds, for at most `frames` frames.
    bool StepUntil(const std::function<bool()>& done, int frames) {
        for (int i = 0; i < frames && !done(); ++i) {
            Step();
        }
        return done();
    }
    void Steps(int n) {
        for (int i = 0; i < n; ++i) {
            Step();
        }
    }
    /// A click (press, then release a frame later) at the centre of a control shown now.
    void Click(const std::string& name) {
        UiLayout shown;
        shown.Build(scene(), input.framebufferWidth, input.framebufferHeight);
        const UiElement* e = shown.Find(scene().Find(name));
        ASSERT_NE(e, nullptr) << name << " is not shown";
        PointerFrame p;
        p.x = e->x + e->w / 2;
        p.y = e->y + e->h / 2;
        p.pressed = p.held = true;
        Step(p);
        p.pressed = p.held = false;
        p.released = true;
        Step(p);
    }
    /// A key that goes down in one frame and up in the next.
    void Key(KeyState InputFrame::*key) {
        InputFrame keys;
        (keys.*key) = {true, true};
        Step({}, &keys);
        Step();
    }

    DesktopSession session;
    InputFrame input;
    std::function<double(int frame)> frameTime;  // seconds of the frame of that number

  private:
    engine::Engine& game_;
    int frames_ = 0;
};

}  // namespace pl::desktop
