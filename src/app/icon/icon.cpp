// The player's car faces right on a road across the bottom of a sky disc, in the colours of
// the game's content. Everything is laid out on a 512-unit canvas; the maskable version shrinks the
// car toward the centre and lets the sky and road fill the square.
#include "app/icon/icon.hpp"

#include <algorithm>
#include <cmath>

namespace pl::icon {

namespace {

constexpr float kCanvas = 512;
constexpr float kCentre = kCanvas / 2;
constexpr float kDiscRadius = 236;
// The maskable icon's safe circle is 80% of the width; the car (which reaches 210 units from
// the centre at full size) is scaled to stay a little inside it.
constexpr float kSafeRadius = 0.4f * kCanvas;
constexpr float kMaskableScale = 0.94f * kSafeRadius / 210.0f;

constexpr float kRoadTop = 372;
constexpr float kOutline = 10;  // the car's light outline, about a pixel at 48 px
constexpr float kWheelRadius = 50;
constexpr int kSpokes = 5;

// What the content does not give: the car's light outline, its lights and the wheels' metal.
const Colour kCarOutline = Hex("#fff8e1");
const Colour kHighlight = Hex("#ffffff");
const Colour kHeadlight = Hex("#fff176");
const Colour kTaillight = Hex("#b71c1c");
const Colour kSpoke = Hex("#90a4ae");
const Colour kHub = Hex("#eceff1");
const Colour kHubCap = Hex("#546e7a");

// The colours of the picture, from the content's: far layers hazed toward the sky, the road
// with a lighter top edge, the paint shaded from light at the roof to dark at the sills.
struct Colours {
    Colour skyTop, skyBottom, farHill, nearHill, roadEdge, roadBody, shadow;
    Colour paintTop, paintBottom, stripe, glass, tyre;
};

Colours FromPalette(const Palette& p) {
    return {.skyTop = p.skyTop,
            .skyBottom = p.skyBottom,
            .farHill = Mix(p.scenery, p.skyBottom, 0.45f),
            .nearHill = p.scenery,
            .roadEdge = Shade(p.road, 0.65f),
            .roadBody = p.road,
            .shadow = Shade(p.road, -0.6f),
            .paintTop = Shade(p.paint, 0.15f),
            .paintBottom = Shade(p.paint, -0.18f),
            .stripe = Shade(p.paint, 0.6f),
            .glass = p.glass,
            .tyre = p.tyre};
}

void Gradient(Shape& s, Colour top, Colour bottom, float y0, float y1) {
    s.top = top;
    s.bottom = bottom;
    s.gradientTop = y0;
    s.gradientBottom = y1;
}

// Places the car's own coordinates on the canvas: as drawn, or shrunk toward the centre.
struct Placement {
    float scale = 1;
    Point operator()(float x, float y) const {
        return {kCentre + (x - kCentre) * scale, kCentre + (y - kCentre) * scale};
    }
    float operator()(float length) const { return length * scale; }
};

void Background(Drawing& d, const Colours& k, bool maskable, const Placement& at) {
    if (maskable) {
        Gradient(d.Polygon({{0, 0}, {kCanvas, 0}, {kCanvas, kCanvas}, {0, kCanvas}}, 0, k.skyTop),
                 k.skyTop, k.skyBottom, 0, at(0, kRoadTop).y);
    } else {
        Gradient(d.Circle({kCentre, kCentre}, kDiscRadius, k.skyTop), k.skyTop, k.skyBottom,
                 kCentre - kDiscRadius, kRoadTop);
    }
    // Hills and road run past the canvas edges; the first shape clips them.
    const float roadTop = at(0, kRoadTop).y;
    d.Circle({at(140, 0).x, roadTop + 150}, 230, k.farHill).clipToFirst = true;
    d.Circle({at(430, 0).x, roadTop + 190}, 240, k.nearHill).clipToFirst = true;
    d.Polygon({{-8, roadTop - at(8)},
               {kCanvas + 8, roadTop - at(8)},
               {kCanvas + 8, kCanvas + 8},
               {-8, kCanvas + 8}},
              0, k.roadEdge)
        .clipToFirst = true;
    d.Polygon({{-8, roadTop + at(12)},
               {kCanvas + 8, roadTop + at(12)},
               {kCanvas + 8, kCanvas + 8},
               {-8, kCanvas + 8}},
              0, k.roadBody)
        .clipToFirst = true;
}

void Car(Drawing& d, const Colours& k, const Placement& at) {
    // The shadow on the road, then the outline of the whole silhouette, then the parts.
    Shape& shadow = d.Capsule(at(130, kRoadTop + 4), at(392, kRoadTop + 4), at(12), k.shadow);
    shadow.opacity = 0.35f;
    shadow.clipToFirst = true;

    const float wheelY = kRoadTop - kWheelRadius;
    Shape body = {.kind = Shape::Kind::Polygon,
                  .points = {at(104, 318), at(104, 262), at(196, 244), at(336, 244), at(410, 264),
                             at(420, 292), at(420, 318)},
                  .radius = at(22)};
    Shape cabin = {.kind = Shape::Kind::Polygon,
                   .points = {at(172, 252), at(208, 180), at(300, 180), at(352, 252)},
                   .radius = at(20)};
    Shape wheels[] = {
        {.kind = Shape::Kind::Circle, .points = {at(168, wheelY)}, .radius = at(kWheelRadius)},
        {.kind = Shape::Kind::Circle, .points = {at(352, wheelY)}, .radius = at(kWheelRadius)}};
    for (const Shape& s : {body, cabin, wheels[0], wheels[1]})
        d.Grown(s, at(kOutline), kCarOutline);

    Gradient(d.shapes.emplace_back(cabin), k.paintTop, k.paintBottom, at(0, 160).y, at(0, 340).y);
    Gradient(d.shapes.emplace_back(body), k.paintTop, k.paintBottom, at(0, 160).y, at(0, 340).y);
    d.Polygon({at(198, 240), at(222, 198), at(290, 198), at(326, 240)}, at(8), k.glass);
    d.Capsule(at(258, 196), at(258, 242), at(6), k.paintBottom);  // the pillar between windows
    d.Capsule(at(300, 208), at(284, 232), at(5), kHighlight).opacity = 0.8f;
    d.Capsule(at(232, 208), at(222, 226), at(4), kHighlight).opacity = 0.6f;
    d.Capsule(at(130, 294), at(392, 294), at(7), k.stripe);
    d.Capsule(at(410, 276), at(424, 280), at(12), kHeadlight);
    d.Capsule(at(98, 270), at(98, 286), at(8), kTaillight);

    for (const Shape& tyre : wheels) {
        Point c = tyre.points[0];
        Shape& t = d.shapes.emplace_back(tyre);
        t.top = t.bottom = k.tyre;
        for (int i = 0; i < kSpokes; ++i) {
            float angle = float(i) * 2 * float(M_PI) / kSpokes - float(M_PI) / 2;
            float r = at(kWheelRadius * 0.72f);
            d.Capsule(c, {c.x + r * std::cos(angle), c.y + r * std::sin(angle)}, at(5), kSpoke);
        }
        d.Circle(c, at(kWheelRadius * 0.38f), kHub);
        d.Circle(c, at(kWheelRadius * 0.15f), kHubCap);
    }
}

}  // namespace

float Reach(const Shape& shape, Point centre) {
    float far = 0;
    for (Point p : shape.points)
        far = std::max(far, std::hypot(p.x - centre.x, p.y - centre.y));
    return far + shape.radius;
}

Drawing PlayerCarIcon(const Palette& palette, bool maskable, size_t* carFirst) {
    const Colours k = FromPalette(palette);
    Drawing d;
    d.size = kCanvas;
    Placement at{maskable ? kMaskableScale : 1.0f};
    Background(d, k, maskable, at);
    if (carFirst)
        *carFirst = d.shapes.size();
    Car(d, k, at);
    return d;
}

}  // namespace pl::icon
