// A picture made of a few rounded shapes, drawn two ways from one description: as pixels
// (anti-aliased from each shape's signed distance) and as SVG. The shapes are chosen so that
// both give the same picture: a rounded polygon is the polygon grown by its radius, which is
// exactly SVG's polygon with a round-joined stroke of twice that width.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace pl::icon {

struct Point {
    float x = 0, y = 0;
};

/// An opaque sRGB colour, each channel 0–255 (see-through shapes set their opacity instead).
struct Colour {
    uint8_t r = 0, g = 0, b = 0;
};

/// Parses "#rrggbb"; asserts on anything else (the colours are the tool's own).
Colour Hex(const char* text);

/// One filled shape. Units are those of the drawing's square canvas, y pointing down.
struct Shape {
    enum class Kind { Circle, Capsule, Polygon };
    Kind kind = Kind::Circle;
    std::vector<Point> points;  // circle: the centre; capsule: its two ends; polygon: corners
    float radius = 0;           // circle: radius; capsule: half its width; polygon: rounding
    Colour top{}, bottom{};     // a vertical gradient from gradientTop to gradientBottom
    float gradientTop = 0, gradientBottom = 0;
    float opacity = 1;         // the whole shape's, for shadows and highlights
    bool clipToFirst = false;  // drawn only inside the drawing's first shape (the disc)
};

/// Shapes in painting order on a square canvas `size` units wide.
struct Drawing {
    float size = 512;
    std::vector<Shape> shapes;

    Shape& Circle(Point centre, float radius, Colour colour);
    Shape& Capsule(Point a, Point b, float halfWidth, Colour colour);
    Shape& Polygon(std::vector<Point> corners, float rounding, Colour colour);
    /// The same shape grown by `width` in `colour`: an outline when painted just before it.
    Shape& Grown(const Shape& shape, float width, Colour colour);
};

/// Signed distance from `p` to the shape's edge, in canvas units: negative inside.
float SignedDistance(const Shape& shape, Point p);

/// An RGBA image, rows from the top, straight alpha.
struct Image {
    int width = 0, height = 0;
    std::vector<uint8_t> rgba;
    /// The pixel at column x, row y: red, green, blue and alpha.
    const uint8_t* At(int x, int y) const { return &rgba[(size_t(y) * width + x) * 4]; }
};

/// Draws the picture `pixels` wide and high.
Image Rasterize(const Drawing& drawing, int pixels);

/// The picture as a standalone SVG document.
std::string ToSvg(const Drawing& drawing);

}  // namespace pl::icon
