// Draws a DrawList with OpenGL ES 3.0 (WebGL 2 in the browser).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/render_gles3/draw_list.hpp"

namespace pl::render {

/// Draws frames into the framebuffer bound when Draw is called. All calls need the GL context
/// that was current at Init, and the renderer must be destroyed while it is still current.
class Renderer {
  public:
    Renderer();
    ~Renderer();
    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;

    /// Compiles the shaders and bakes the UI font and the display face on the current GLES 3.0 /
    /// WebGL 2 context. `fontPath` empty searches for DejaVuSans.ttf; `displayFontPath` empty
    /// searches for the display face, and where there is none (or it cannot be read) the UI
    /// font sets the display texts too. On failure returns false with the reason in `error`,
    /// and Draw does nothing.
    bool Init(std::string* error, const std::string& fontPath = {},
              const std::string& displayFontPath = {});

    /// Draws one frame: the sky gradient, the world (by layer, then in list order), then each UI
    /// layer in ascending order, its rectangles before its texts (the UI font's, then the display
    /// face's). Costs 2 draw calls plus at most 3 per UI layer. A frame with no pixels (width or
    /// height < 1) draws nothing.
    void Draw(const DrawList& list);

    /// The pixels of the last frame drawn, read from the bound framebuffer: RGBA, 8 bits per
    /// channel, top row first. False when no frame was drawn yet or the read fails.
    bool ReadPixels(std::vector<uint8_t>& rgba, int& w, int& h);

    /// Draw calls issued by the last Draw.
    int lastDrawCalls() const { return lastDrawCalls_; }

  private:
    struct Gpu;
    std::unique_ptr<Gpu> gpu_;
    int lastDrawCalls_ = 0;
    int lastWidth_ = 0, lastHeight_ = 0;
};

}  // namespace pl::render
