// One frame as the renderer sees it: the sky, world shapes and screen-space UI.
#pragma once

#include <string>
#include <vector>

#include "platform/math.hpp"

namespace pl::render {

/// A box (or a disc when `circle`) in world units, seen from the side: x to the right, y up.
struct WorldShape {
    float cx = 0, cy = 0;  // centre
    float w = 1, h = 1;    // full extents
    float angle = 0;       // radians, counter-clockwise
    Color color;
    int layer = 0;        // larger layers are drawn later (in front)
    bool circle = false;  // an ellipse filling the box
    float radius = 0;     // a box's corner radius, world units
};

/// A filled rectangle in framebuffer pixels, origin bottom-left.
struct UiRectShape {
    float x = 0, y = 0, w = 0, h = 0;  // bottom-left corner and size
    Color color;
    bool highlighted = false;  // hover: drawn lighter
    bool pressed = false;      // held down: drawn darker
    int layer = 0;             // UI layers are drawn in ascending order, each rects then texts
    float radius = 0;          // corner radius, pixels
    float angle = 0;           // radians, counter-clockwise about the centre
    bool circle = false;       // an ellipse filling the rectangle
};

/// A line of text in framebuffer pixels, centred on (x, y).
struct UiText {
    std::string text;
    float x = 0, y = 0;
    float size = 32;  // pixel height of the font
    Color color{1, 1, 1, 1};
    int layer = 0;         // the UI layer it belongs to (see UiRectShape)
    bool display = false;  // set in the display face (titles and numbers), not the UI font
};

/// Everything one frame shows. The UI goes over the world one layer at a time, so a screen's
/// panel covers the labels of the screens below it.
struct DrawList {
    int width = 1280, height = 720;  // framebuffer pixels
    Color skyTop{0.3f, 0.5f, 0.9f, 1}, skyBottom{0.9f, 0.9f, 1, 1};
    float cameraX = 0, cameraY = 0;  // world point at the centre of the view
    float viewHalfHeight = 9;        // world units from the centre to the top of the view
    std::vector<WorldShape> world;
    std::vector<UiRectShape> uiRects;  // drawn after the world, by layer, in order within one
    std::vector<UiText> texts;         // drawn after the rectangles of their layer, in order
};

}  // namespace pl::render
