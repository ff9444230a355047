// Test helpers for drawing without a screen: an offscreen GLES 3 context and frames read back.
#pragma once

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GLES3/gl3.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "app/desktop/keep_libraries_loaded.hpp"
#include "app/render_gles3/renderer.hpp"
#include "platform/math.hpp"

namespace pl::render {

/// A GLES 3 context on Mesa's surfaceless EGL platform (no window system), drawing into a
/// square framebuffer object `size` pixels wide; frames smaller than that use its bottom-left.
class OffscreenGl {
  public:
    OffscreenGl() = default;
    OffscreenGl(const OffscreenGl&) = delete;
    OffscreenGl& operator=(const OffscreenGl&) = delete;

    bool Create(std::string* error, int size = 640) {
        auto getDisplay = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(
            eglGetProcAddress("eglGetPlatformDisplayEXT"));
        if (!getDisplay) {
            return Fail(error, "no eglGetPlatformDisplayEXT");
        }
        display_ = getDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
        if (display_ == EGL_NO_DISPLAY || !eglInitialize(display_, nullptr, nullptr)) {
            display_ = EGL_NO_DISPLAY;
            return Fail(error, "no surfaceless EGL display");
        }
        ++initialised_;  // every context shares the one display
        // Surfaceless configs offer pbuffers only; the default asks for windows.
        const EGLint configAttribs[] = {EGL_RENDERABLE_TYPE, EGL_OPENGL_ES3_BIT, EGL_SURFACE_TYPE,
                                        EGL_PBUFFER_BIT, EGL_NONE};
        EGLConfig config = nullptr;
        EGLint count = 0;
        if (!eglBindAPI(EGL_OPENGL_ES_API) ||
            !eglChooseConfig(display_, configAttribs, &config, 1, &count) || count < 1) {
            return Fail(error, "no GLES 3 EGL config");
        }
        const EGLint contextAttribs[] = {EGL_CONTEXT_MAJOR_VERSION, 3, EGL_CONTEXT_MINOR_VERSION, 0,
                                         EGL_NONE};
        context_ = eglCreateContext(display_, config, EGL_NO_CONTEXT, contextAttribs);
        if (context_ == EGL_NO_CONTEXT ||
            !eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, context_)) {
            return Fail(error, "cannot make a GLES 3 context current");
        }
        glGenRenderbuffers(1, &colour_);
        glBindRenderbuffer(GL_RENDERBUFFER, colour_);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, size, size);
        glGenFramebuffers(1, &framebuffer_);
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colour_);
        if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
            return Fail(error, "offscreen framebuffer incomplete");
        }
        return true;
    }

    // The last context to go terminates the display, which ends the driver's threads (its
    // rasterisers, its shader cache writer): the leak check at exit then stops no thread but
    // the main one. The driver stays loaded, so that what it still holds is reachable from its
    // own data rather than reported as a leak of an unknown module.
    ~OffscreenGl() {
        if (context_ != EGL_NO_CONTEXT) {
            glDeleteFramebuffers(1, &framebuffer_);
            glDeleteRenderbuffers(1, &colour_);
            eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
            eglDestroyContext(display_, context_);
        }
        if (display_ != EGL_NO_DISPLAY && --initialised_ == 0) {
            desktop::KeepLibrariesLoaded();
            eglTerminate(display_);
            eglReleaseThread();
        }
    }

  private:
    static bool Fail(std::string* error, const char* why) {
        *error = why;
        return false;
    }

    static inline int initialised_ = 0;  // contexts on the display, which the last terminates
    EGLDisplay display_ = EGL_NO_DISPLAY;
    EGLContext context_ = EGL_NO_CONTEXT;
    GLuint framebuffer_ = 0, colour_ = 0;
};

/// An offscreen context with a renderer started on it, for tests and benchmarks. `ready` says
/// whether both came up, `error` why not.
struct OffscreenRenderer {
    explicit OffscreenRenderer(int size = 640) {
        ready = gl.Create(&error, size) && renderer.Init(&error);
    }
    OffscreenGl gl;
    Renderer renderer;  // destroyed first, while its context is still there
    std::string error;
    bool ready = false;
};

/// A frame read back, addressed like the framebuffer: origin bottom-left.
struct Image {
    std::vector<uint8_t> rgba;
    int w = 0, h = 0;

    Color At(int x, int y) const {
        const uint8_t* p = &rgba[(static_cast<size_t>(h - 1 - y) * w + x) * 4];
        return {p[0] / 255.0f, p[1] / 255.0f, p[2] / 255.0f, p[3] / 255.0f};
    }
};

inline float Difference(Color a, Color b) {
    return std::max({std::fabs(a.r - b.r), std::fabs(a.g - b.g), std::fabs(a.b - b.b)});
}

/// Colours match to within a few steps of 8-bit rounding.
inline testing::AssertionResult Near(Color actual, Color expected, float tolerance = 3.0f / 255) {
    if (Difference(actual, expected) <= tolerance) {
        return testing::AssertionSuccess();
    }
    return testing::AssertionFailure()
           << "got (" << actual.r << ", " << actual.g << ", " << actual.b << "), expected ("
           << expected.r << ", " << expected.g << ", " << expected.b << ")";
}

}  // namespace pl::render
