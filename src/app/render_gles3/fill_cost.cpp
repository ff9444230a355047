#include "app/render_gles3/fill_cost.hpp"

#include <algorithm>
#include <cmath>

namespace pl::render {
namespace {

constexpr float kFullScreenShare = 0.9f;

// The share of a `fw` x `fh` frame that the box of a `w` x `h` quad centred on (cx, cy) and
// turned by `angle` covers.
float Share(float cx, float cy, float w, float h, float angle, float fw, float fh) {
    const float c = std::fabs(std::cos(angle)), s = std::fabs(std::sin(angle));
    const float bw = w * c + h * s, bh = w * s + h * c;
    const float x0 = std::max(0.0f, cx - bw * 0.5f), x1 = std::min(fw, cx + bw * 0.5f);
    const float y0 = std::max(0.0f, cy - bh * 0.5f), y1 = std::min(fh, cy + bh * 0.5f);
    if (x1 <= x0 || y1 <= y0) {
        return 0;
    }
    return (x1 - x0) * (y1 - y0) / (fw * fh);
}

}  // namespace

FillCost MeasureFill(const DrawList& list) {
    FillCost cost;
    if (list.width < 1 || list.height < 1) {
        return cost;
    }
    const auto fw = static_cast<float>(list.width), fh = static_cast<float>(list.height);
    auto add = [&](float share) {
        cost.screens += share;
        cost.fullScreenLayers += share >= kFullScreenShare ? 1 : 0;
    };
    add(1);  // the sky
    const float halfHeight = list.viewHalfHeight > 0 ? list.viewHalfHeight : 1.0f;
    const float ppu = fh * 0.5f / halfHeight;
    for (const WorldShape& s : list.world) {
        add(Share(fw * 0.5f + (s.cx - list.cameraX) * ppu, fh * 0.5f + (s.cy - list.cameraY) * ppu,
                  s.w * ppu, s.h * ppu, s.angle, fw, fh));
    }
    for (const UiRectShape& r : list.uiRects) {
        if (r.color.a > 0) {
            add(Share(r.x + r.w * 0.5f, r.y + r.h * 0.5f, r.w, r.h, r.angle, fw, fh));
        }
    }
    return cost;
}

}  // namespace pl::render
