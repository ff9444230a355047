/*
 * Collects shapes in painting order and renders the list in two ways: as pixels through Rasterize
 * and as SVG text through ToSvg. The raster path works from SignedDistance, which sees each shape
 * as a point, segment or polygon grown by its radius; the SVG path gets the same growth from
 * strokes. Both read the same gradient, opacity and clip settings, so a change to what a shape
 * means has to be made in both or the two pictures differ. The first shape doubles as the clip
 * outline for shapes that ask for it.
 */
#include "app/icon/drawing.hpp"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstdio>
#include <sstream>

namespace pl::icon {

namespace {

float Dot(Point a, Point b) {
    return a.x * b.x + a.y * b.y;
}
Point Sub(Point a, Point b) {
    return {a.x - b.x, a.y - b.y};
}

// Distance from p to the segment ab.
float SegmentDistance(Point p, Point a, Point b) {
    Point ab = Sub(b, a), ap = Sub(p, a);
    float len2 = Dot(ab, ab);
    // Clamping keeps the nearest point on the segment: from (0,0) to (10,0), the point (13,4)
    // gives t = 1.3, cut to 1, and a distance of 5. A segment of no length uses t = 0, its start
    // point, instead of dividing by zero.
    float t = len2 > 0 ? std::clamp(Dot(ap, ab) / len2, 0.0f, 1.0f) : 0.0f;
    Point nearest{a.x + ab.x * t, a.y + ab.y * t};
    Point d = Sub(p, nearest);
    return std::sqrt(Dot(d, d));
}

// Signed distance to a simple polygon: the nearest edge's distance, negative inside (by the
// crossing count of a ray to the right, so concave outlines work).
float PolygonDistance(const std::vector<Point>& v, Point p) {
    float best = INFINITY;
    bool inside = false;
    // j trails i by one corner and starts at the last, so the closing edge is included.
    for (size_t i = 0, j = v.size() - 1; i < v.size(); j = i++) {
        best = std::min(best, SegmentDistance(p, v[j], v[i]));
        // An edge counts only when one end is strictly above p.y and the other is not. A corner at
        // exactly the ray's height is therefore not counted twice on a passing outline, and
        // horizontal edges are skipped, which keeps the divisor below from being zero.
        if ((v[i].y > p.y) != (v[j].y > p.y) &&
            p.x < (v[j].x - v[i].x) * (p.y - v[i].y) / (v[j].y - v[i].y) + v[i].x)
            inside = !inside;
    }
    return inside ? -best : best;
}

struct Box {
    float x0, y0, x1, y1;
};

Box Bounds(const Shape& s) {
    // Starts inside out, so the first point sets all four sides.
    Box b{INFINITY, INFINITY, -INFINITY, -INFINITY};
    for (Point p : s.points) {
        b = {std::min(b.x0, p.x), std::min(b.y0, p.y), std::max(b.x1, p.x), std::max(b.y1, p.y)};
    }
    return {b.x0 - s.radius, b.y0 - s.radius, b.x1 + s.radius, b.y1 + s.radius};
}

Colour ColourAt(const Shape& s, float y) {
    // Equal or reversed ends mean a flat colour, and returning here keeps the division below from
    // a zero span.
    if (s.gradientBottom <= s.gradientTop)
        return s.top;
    // With a gradient from 100 to 300, y = 150 gives t = 0.25, and a channel running from 0 to 200
    // becomes 50. Above and below the span the end colours hold.
    float t = std::clamp((y - s.gradientTop) / (s.gradientBottom - s.gradientTop), 0.0f, 1.0f);
    auto mix = [t](uint8_t a, uint8_t b) { return uint8_t(std::lround(a + (b - a) * t)); };
    return {mix(s.top.r, s.bottom.r), mix(s.top.g, s.bottom.g), mix(s.top.b, s.bottom.b)};
}

std::string Css(Colour c) {
    // Exactly "#", six hex digits and the terminating null.
    char text[8];
    std::snprintf(text, sizeof text, "#%02x%02x%02x", c.r, c.g, c.b);
    return text;
}

// Must agree with the early return in ColourAt, or the SVG and the pixels would differ on which
// shapes are flat.
bool HasGradient(const Shape& s) {
    return s.gradientBottom > s.gradientTop;
}

}  // namespace

Colour Hex(const char* text) {
    unsigned r = 0, g = 0, b = 0;
    // Each channel takes up to two hex digits, so "#ff8000" gives 255, 128, 0. The count is read
    // only by the assert, which vanishes under NDEBUG, hence the attribute.
    [[maybe_unused]] int n = std::sscanf(text, "#%2x%2x%2x", &r, &g, &b);
    assert(n == 3);
    return {uint8_t(r), uint8_t(g), uint8_t(b)};
}

// The returned reference is to the element held in the list, so gradient, opacity and clipping can
// be set on it after the call.
Shape& Drawing::Circle(Point centre, float radius, Colour colour) {
    return shapes.emplace_back(Shape{.kind = Shape::Kind::Circle,
                                     .points = {centre},
                                     .radius = radius,
                                     .top = colour,
                                     .bottom = colour});
}

Shape& Drawing::Capsule(Point a, Point b, float halfWidth, Colour colour) {
    return shapes.emplace_back(Shape{.kind = Shape::Kind::Capsule,
                                     .points = {a, b},
                                     .radius = halfWidth,
                                     .top = colour,
                                     .bottom = colour});
}

// Rounding grows the outline outward rather than cutting into it: a left edge at x = 10 with
// rounding 2 is drawn out to x = 8.
Shape& Drawing::Polygon(std::vector<Point> corners, float rounding, Colour colour) {
    assert(corners.size() >= 3);
    return shapes.emplace_back(Shape{.kind = Shape::Kind::Polygon,
                                     .points = std::move(corners),
                                     .radius = rounding,
                                     .top = colour,
                                     .bottom = colour});
}

Shape& Drawing::Grown(const Shape& shape, float width, Colour colour) {
    // Copied before the append, since the argument may itself be an element of this list. Opacity
    // and clipping carry over from the original. The copy lands last, on top of the shapes already
    // added.
    Shape grown = shape;
    grown.radius += width;
    grown.top = grown.bottom = colour;
    // Equal ends switch the gradient off, so the new colour applies throughout.
    grown.gradientTop = grown.gradientBottom = 0;
    return shapes.emplace_back(std::move(grown));
}

// In canvas units: negative inside, zero on the outline, positive outside. Subtracting the radius
// last is what gives capsules round ends and polygons round corners.
float SignedDistance(const Shape& s, Point p) {
    switch (s.kind) {
        case Shape::Kind::Circle: {
            Point d = Sub(p, s.points[0]);
            return std::sqrt(Dot(d, d)) - s.radius;
        }
        case Shape::Kind::Capsule:
            return SegmentDistance(p, s.points[0], s.points[1]) - s.radius;
        case Shape::Kind::Polygon:
            return PolygonDistance(s.points, p) - s.radius;
    }
    return INFINITY;
}

Image Rasterize(const Drawing& drawing, int pixels) {
    assert(pixels > 0 && !drawing.shapes.empty());
    const float unit = drawing.size / float(pixels);  // canvas units per pixel
    // Premultiplied colour and alpha, 0–1, composited shape over shape.
    std::vector<float> acc(size_t(pixels) * pixels * 4, 0.0f);
    // Turns distance into soft-edged coverage one pixel wide: a pixel centre on the outline gets
    // 0.5, half a pixel inside gets 1, half a pixel outside gets 0.
    auto coverage = [unit](const Shape& s, Point p) {
        return std::clamp(0.5f - SignedDistance(s, p) / unit, 0.0f, 1.0f);
    };
    for (const Shape& s : drawing.shapes) {
        Box b = Bounds(s);
        // Only pixels near the shape are visited. The extra pixel on each side keeps the soft edge
        // from being cut off, and a shape wholly off the canvas leaves an empty range.
        int x0 = std::max(0, int(std::floor(b.x0 / unit)) - 1);
        int y0 = std::max(0, int(std::floor(b.y0 / unit)) - 1);
        int x1 = std::min(pixels - 1, int(std::ceil(b.x1 / unit)) + 1);
        int y1 = std::min(pixels - 1, int(std::ceil(b.y1 / unit)) + 1);
        for (int y = y0; y <= y1; ++y) {
            for (int x = x0; x <= x1; ++x) {
                Point p{(float(x) + 0.5f) * unit, (float(y) + 0.5f) * unit};
                float a = coverage(s, p) * s.opacity;
                // Uses the first shape's coverage but not its opacity, as an SVG clip path does.
                if (s.clipToFirst)
                    a *= coverage(drawing.shapes.front(), p);
                if (a <= 0)
                    continue;
                Colour c = ColourAt(s, p.y);
                float* d = &acc[(size_t(y) * pixels + x) * 4];
                // The colour is multiplied by its alpha so that the blend below is one formula for
                // all four channels: white at 0.25 over opaque black gives 0.25 in each colour and
                // 0.25 + 0.75 = 1 in alpha.
                const float src[4] = {c.r / 255.0f * a, c.g / 255.0f * a, c.b / 255.0f * a, a};
                for (int k = 0; k < 4; ++k)
                    d[k] = src[k] + d[k] * (1 - a);
            }
        }
    }
    Image image{pixels, pixels, std::vector<uint8_t>(acc.size())};
    for (size_t i = 0; i < acc.size(); i += 4) {
        // Divides the alpha back out, as the image holds plain colour: red covering half a pixel
        // is stored as 0.5 with alpha 0.5 and comes out as 255 with alpha 128. Pixels nothing
        // touched stay at zero, without a division.
        float a = acc[i + 3];
        for (int k = 0; k < 3; ++k)
            image.rgba[i + k] =
                a > 0 ? uint8_t(std::lround(std::clamp(acc[i + k] / a, 0.0f, 1.0f) * 255)) : 0;
        image.rgba[i + 3] = uint8_t(std::lround(std::clamp(a, 0.0f, 1.0f) * 255));
    }
    return image;
}

std::string ToSvg(const Drawing& drawing) {
    std::ostringstream svg;
    svg << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << drawing.size << "\" height=\""
        << drawing.size << "\" viewBox=\"0 0 " << drawing.size << ' ' << drawing.size << "\">\n";
    // Leaves the element open, without its closing "/>", so that the caller can add paint
    // attributes or close it at once for the clip path.
    auto geometry = [&](const Shape& s) {
        std::ostringstream e;
        switch (s.kind) {
            case Shape::Kind::Circle:
                e << "<circle cx=\"" << s.points[0].x << "\" cy=\"" << s.points[0].y << "\" r=\""
                  << s.radius << '"';
                break;
            case Shape::Kind::Capsule:
                e << "<line x1=\"" << s.points[0].x << "\" y1=\"" << s.points[0].y << "\" x2=\""
                  << s.points[1].x << "\" y2=\"" << s.points[1].y << '"';
                break;
            case Shape::Kind::Polygon:
                e << "<polygon points=\"";
                for (size_t i = 0; i < s.points.size(); ++i)
                    e << (i ? " " : "") << s.points[i].x << ',' << s.points[i].y;
                e << '"';
                break;
        }
        return e.str();
    };
    // A clip path takes the shape's geometry without its stroke: a circle or a sharp polygon.
    assert(
        drawing.shapes.front().kind != Shape::Kind::Capsule &&
        (drawing.shapes.front().kind == Shape::Kind::Circle || drawing.shapes.front().radius == 0));
    svg << "<defs>\n<clipPath id=\"clip\">" << geometry(drawing.shapes.front())
        << "/></clipPath>\n";
    // Gradient ids are built from the shape's index, and the painting loop below forms the same
    // ids, so both must number the list alike. The coordinates are those of the canvas, as in
    // ColourAt, not relative to each shape.
    for (size_t i = 0; i < drawing.shapes.size(); ++i) {
        const Shape& s = drawing.shapes[i];
        if (!HasGradient(s))
            continue;
        svg << "<linearGradient id=\"g" << i << "\" gradientUnits=\"userSpaceOnUse\" x1=\"0\" y1=\""
            << s.gradientTop << "\" x2=\"0\" y2=\"" << s.gradientBottom << "\"><stop offset=\"0\" "
            << "stop-color=\"" << Css(s.top) << "\"/><stop offset=\"1\" stop-color=\""
            << Css(s.bottom) << "\"/></linearGradient>\n";
    }
    svg << "</defs>\n";
    for (size_t i = 0; i < drawing.shapes.size(); ++i) {
        const Shape& s = drawing.shapes[i];
        std::string paint = HasGradient(s) ? "url(#g" + std::to_string(i) + ")" : Css(s.top);
        svg << geometry(s);
        switch (s.kind) {
            case Shape::Kind::Circle:
                svg << " fill=\"" << paint << '"';
                break;
            case Shape::Kind::Capsule:
                // A stroke is centred on its line, so the width is twice the radius; round caps
                // add the half circles at the ends.
                svg << " fill=\"none\" stroke=\"" << paint << "\" stroke-width=\"" << 2 * s.radius
                    << "\" stroke-linecap=\"round\"";
                break;
            case Shape::Kind::Polygon:
                svg << " fill=\"" << paint << '"';
                // The stroke in the same paint supplies the rounding: radius 3 gives a stroke 6
                // wide, of which 3 lie outside the corners.
                if (s.radius > 0)
                    svg << " stroke=\"" << paint << "\" stroke-width=\"" << 2 * s.radius
                        << "\" stroke-linejoin=\"round\"";
                break;
        }
        // Set on the element as a whole, so the overlap of fill and stroke is not blended twice.
        if (s.opacity < 1)
            svg << " opacity=\"" << s.opacity << '"';
        if (s.clipToFirst)
            svg << " clip-path=\"url(#clip)\"";
        svg << "/>\n";
    }
    svg << "</svg>\n";
    return svg.str();
}

}  // namespace pl::icon
