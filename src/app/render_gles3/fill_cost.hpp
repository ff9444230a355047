// What a frame costs the graphics chip to fill: on a phone the pixels shaded, more than the
// shapes drawn, decide whether a frame keeps its time.
#pragma once

#include "app/render_gles3/draw_list.hpp"

namespace pl::render {

struct FillCost {
    /// The pixels the frame's quads cover (the sky once, every world shape and UI rectangle by
    /// its box, clipped to the frame), in whole frames.
    float screens = 0;
    /// The quads that cover nearly the whole frame (nine tenths of it or more), the sky
    /// included: each is a full-screen layer.
    int fullScreenLayers = 0;
};

/// Measures `list` as the renderer draws it (texts are left out: their glyphs are small).
FillCost MeasureFill(const DrawList& list);

}  // namespace pl::render
