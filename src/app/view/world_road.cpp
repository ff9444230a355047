/*
 * Draws each lane's road as a chain of straight stretches with round joints, and the dashed lines
 * that mark the drawer's height limits. Roads works from the pieces gathered in roads_, which must
 * be complete before it runs, and ends the near lane with the glow from RoadTip.
 */
#include "app/view/world_builder.hpp"

namespace pl::desktop::view_parts {

// Sorts roads_ in place by x, because each piece is compared only with the one after it.
void WorldBuilder::Roads() {
    for (size_t lane = 0; lane < roads_.size(); ++lane) {
        auto& points = roads_[lane];
        std::sort(points.begin(), points.end(),
                  [](const RoadPoint& a, const RoadPoint& b) { return a.b.cx < b.b.cx; });
        const bool far = lane == 1;
        for (size_t i = 0; i < points.size(); ++i) {
            const RoadPoint& p = points[i];
            const Color body =
                far ? Mix(Haze(palette_.roadBody), horizon_, 0.25f) : palette_.roadBody;
            const Color edge = far ? Mix(palette_.roadEdge, horizon_, 0.55f) : palette_.roadEdge;
            const float h = p.b.h;
            // The gap is measured between centres, with this piece's width allowed for; a wider
            // one leaves a break in the road.
            const bool joined =
                i + 1 < points.size() && points[i + 1].b.cx - p.b.cx < kRoadJoinUnits + p.b.w;
            // Each stretch runs from this piece to the next; the ends reach half a piece out.
            PlaneBox seg = p.b;
            // The extra tenth of the thickness overlaps the stretches a little. Centres 3 across
            // and 4 up give a length of 5 plus that tenth. An unjoined piece keeps its own box and
            // angle.
            if (joined) {
                const PlaneBox& q = points[i + 1].b;
                const float dx = q.cx - p.b.cx, dy = q.cy - p.b.cy;
                seg = {(p.b.cx + q.cx) * 0.5f, (p.b.cy + q.cy) * 0.5f,
                       std::hypot(dx, dy) + h * 0.1f, h, std::atan2(dy, dx)};
            }
            out_.world.push_back(Shape(seg.cx, seg.cy, seg.w, h, seg.angle, body, p.layer));
            const float edgeH = h * (far ? 0.16f : 0.24f);
            auto [ex, ey] = Along(seg, 0, h * 0.5f - edgeH * 0.5f);
            out_.world.push_back(Shape(ex, ey, seg.w, edgeH, seg.angle, edge, p.layer + 1));
            // Round joints, so that a bend is a curve rather than a step.
            out_.world.push_back(Shape(p.b.cx, p.b.cy, h, h, 0, body, p.layer, true));
            // Just the rightmost near piece gets the glow; breaks further back don't.
            if (!joined && i + 1 == points.size() && !far) {
                RoadTip(p.b, p.layer);
            }
        }
    }
}

void WorldBuilder::DrawerBounds() {
    const float left = view_.Left(), right = view_.Right();
    const Color line = WithAlpha(Mix(horizon_, {1, 1, 1, 1}, 0.5f), 0.35f);
    const int layer = DepthLayer(1.0f, 0);
    for (float y : {pitchline::rules::kDrawerCeiling, pitchline::rules::kDrawerFloor}) {
        // Starting on a multiple of the dash pins the dashes to the world, so they don't slide
        // along with the view.
        const float first = std::floor(left / kBoundDash) * kBoundDash;
        for (float x = first; x < right + kBoundDash; x += kBoundDash) {
            out_.world.push_back(
                Shape(x, y, kBoundDash * 0.6f, 0.12f, 0, line, layer, false, 0.06f));
        }
    }
}

void WorldBuilder::RoadTip(const PlaneBox& b, int layer) {
    const float flicker = 0.85f + 0.15f * std::sin(t_ * 23.0f);
    // The right-hand end of the piece, a little above its middle, following its tilt.
    auto [x, y] = Along(b, b.w * 0.5f, b.h * 0.3f);
    const float d = b.h * 1.6f * flicker;
    out_.world.push_back(
        Shape(x, y, d * 2.2f, d * 2.2f, 0, WithAlpha(kFlameCore, 0.3f), layer + 2, true));
    out_.world.push_back(Shape(x, y, d, d, 0, kFlameCore, layer + 3, true));
    out_.world.push_back(Shape(x, y, d * 0.5f, d * 0.5f, 0, {1, 1, 1, 1}, layer + 4, true));
}

}  // namespace pl::desktop::view_parts
