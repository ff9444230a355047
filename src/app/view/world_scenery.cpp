#include "app/view/world_builder.hpp"

namespace pl::desktop::view_parts {

void WorldBuilder::Hills() {
    for (size_t k = 0; k < kHillLayers.size(); ++k) {
        const HillLayer& hl = kHillLayers[k];
        const Color c =
            k == 0 ? palette_.farHills : Mix(palette_.farHills, palette_.nearHills, 0.55f);
        // The layer's own coordinate: the view's centre moved by the parallax.
        const float shift = view_.cx * (1 - hl.parallax);
        const float left = view_.Left() - shift, right = view_.Right() - shift;
        const int first = static_cast<int>(std::floor(left / hl.spacing)) - 1;
        const int last = static_cast<int>(std::ceil(right / hl.spacing)) + 1;
        for (int i = first; i <= last; ++i) {
            const float hx = (static_cast<float>(i) + Hash(k + 1, i, 11) * 0.6f) * hl.spacing;
            const float hw = hl.spacing * (1.3f + Hash(k + 1, i, 12) * 0.9f);
            const float hh = hl.minH + (hl.maxH - hl.minH) * Hash(k + 1, i, 13);
            out_.world.push_back(Shape(hx + shift, hl.baseY, hw, 2 * hh, 0, c, hl.layer, true));
        }
        // Their feet: a band down to the bottom of the view.
        const float bottom = std::min(view_.Bottom(), hl.baseY) - 1;
        out_.world.push_back(Shape(view_.cx, (hl.baseY + bottom) * 0.5f,
                                   view_.Right() - view_.Left() + 2, hl.baseY - bottom, 0, c,
                                   hl.layer));
    }
}

void WorldBuilder::Meadow() {
    const Color ground = palette_.ground;
    constexpr float kTop = -8.4f;  // just under the scenery's ground line
    constexpr int kLayer = -120000;
    const float bottom = view_.Bottom() - 0.5f;
    if (bottom > kTop - 1.0f) {
        return;  // a wide view: the race reaches down to the ground line
    }
    constexpr std::array<float, 3> kShare{0.22f, 0.32f, 0.46f};
    constexpr std::array<float, 3> kParallax{0.55f, 0.72f, 0.88f};
    const Color bush = Scaled(ground, 0.62f);
    const Color stone = Mix(Scaled(ground, 0.8f), {0.62f, 0.62f, 0.64f, 1}, 0.6f);
    const Color flower = Mix(ground, {1, 1, 1, 1}, 0.65f);
    float rowTop = kTop;
    for (size_t k = 0; k < kShare.size(); ++k) {
        const float rowH = (kTop - bottom) * kShare[k];
        const float rowBottom = k + 1 == kShare.size() ? bottom : rowTop - rowH;
        const float depth = static_cast<float>(k + 1);
        const Color row = Scaled(ground, 0.9f - 0.07f * depth);
        const int layer = kLayer + static_cast<int>(k) * 8;
        out_.world.push_back(Shape(view_.cx, (rowTop + rowBottom) * 0.5f,
                                   view_.Right() - view_.Left() + 2, rowTop - rowBottom, 0, row,
                                   layer));
        // A lighter lip where the row meets the one behind it.
        out_.world.push_back(Shape(view_.cx, rowTop - 0.12f, view_.Right() - view_.Left() + 2,
                                   0.24f, 0, Mix(row, {1, 1, 1, 1}, 0.12f), layer + 1));
        const float shift = view_.cx * (1 - kParallax[k]);
        const float spacing = 5.0f + 3.0f * depth;
        const int first = static_cast<int>(std::floor((view_.Left() - shift) / spacing)) - 1;
        const int last = static_cast<int>(std::ceil((view_.Right() - shift) / spacing)) + 1;
        for (int i = first; i <= last; ++i) {
            const float x = (static_cast<float>(i) + Hash(40 + k, i, 31) * 0.8f) * spacing + shift;
            const float y = rowTop - (0.25f + 0.5f * Hash(40 + k, i, 32)) * (rowTop - rowBottom);
            const float size = (0.55f + 0.45f * Hash(40 + k, i, 33)) * (0.7f + 0.45f * depth);
            const float kind = Hash(40 + k, i, 34);
            if (kind < 0.55f) {
                // A bush: two domes and a lit top.
                out_.world.push_back(
                    Shape(x, y, size * 2.0f, size * 1.3f, 0, bush, layer + 2, true));
                out_.world.push_back(Shape(x + size * 0.7f, y - size * 0.15f, size * 1.3f, size, 0,
                                           bush, layer + 2, true));
                out_.world.push_back(Shape(x - size * 0.2f, y + size * 0.25f, size * 0.9f,
                                           size * 0.5f, 0, Mix(bush, {1, 1, 1, 1}, 0.15f),
                                           layer + 3, true));
            } else if (kind < 0.8f) {
                out_.world.push_back(Shape(x, y, size * 1.3f, size * 0.8f, 0, stone, layer + 2,
                                           false, size * 0.35f));
                out_.world.push_back(Shape(x - size * 0.15f, y + size * 0.18f, size * 0.7f,
                                           size * 0.25f, 0, Mix(stone, {1, 1, 1, 1}, 0.25f),
                                           layer + 3, false, size * 0.1f));
            } else {
                for (int f = 0; f < 3; ++f) {
                    out_.world.push_back(Shape(x + size * 0.5f * static_cast<float>(f - 1),
                                               y + size * 0.15f * static_cast<float>(f % 2),
                                               size * 0.32f, size * 0.32f, 0, flower, layer + 2,
                                               true));
                }
            }
        }
        rowTop = rowBottom;
    }
}

void WorldBuilder::SkyDetail(Color top, float overY, float stripPixels) {
    // Stars all over the night sky (the hills hide the lower ones); clouds over the race.
    const bool night = NightSky(top);
    const float from = std::max(night ? 0.0f : overY, view_.Bottom());
    // Under the status strip, clouds and all.
    const float to = view_.Top() - stripPixels / view_.pixelsPerUnit - 1.5f;
    if (to - from < 3.0f) {
        return;
    }
    constexpr int kLayer = -940000;
    const float parallax = night ? 0.02f : 0.08f;
    const float spacing = night ? 3.0f : 17.0f;
    const float shift = view_.cx * (1 - parallax) + (night ? 0.0f : t_ * 0.4f);
    const int first = static_cast<int>(std::floor((view_.Left() - shift) / spacing)) - 1;
    const int last = static_cast<int>(std::ceil((view_.Right() - shift) / spacing)) + 1;
    const Color cloud =
        SunsetSky(horizon_) ? Color{1.0f, 0.86f, 0.8f, 0.8f} : Color{1, 1, 1, 0.85f};
    for (int i = first; i <= last; ++i) {
        const float x = (static_cast<float>(i) + Hash(60, i, 41) * 0.7f) * spacing + shift;
        const float y = from + 1.5f + (to - from - 3.0f) * Hash(60, i, 42);
        if (night) {
            const float d = 0.12f + 0.16f * Hash(60, i, 43);
            const float twinkle = 0.6f + 0.4f * std::sin(t_ * 2.0f + static_cast<float>(i));
            out_.world.push_back(
                Shape(x, y, d, d, 0, {1, 1, 0.9f, 0.5f + 0.4f * twinkle}, kLayer, true));
            continue;
        }
        const float w = 4.0f + 4.0f * Hash(60, i, 43);
        out_.world.push_back(Shape(x, y, w, w * 0.32f, 0, cloud, kLayer, false, w * 0.16f));
        out_.world.push_back(
            Shape(x - w * 0.15f, y + w * 0.14f, w * 0.45f, w * 0.38f, 0, cloud, kLayer, true));
        out_.world.push_back(
            Shape(x + w * 0.14f, y + w * 0.1f, w * 0.36f, w * 0.3f, 0, cloud, kLayer, true));
    }
}

void WorldBuilder::SkyBody(Color top) {
    const float viewH = view_.Top() - view_.Bottom();
    const float viewW = view_.Right() - view_.Left();
    const float r = std::min(viewH, viewW) * 0.09f;
    const float x = view_.Left() + viewW * 0.72f;
    constexpr int kLayer = -950000;
    if (NightSky(top)) {
        const float y = view_.Top() - viewH * 0.2f;
        const Color moon{0.96f, 0.95f, 0.86f, 1};
        out_.world.push_back(
            Shape(x, y, r * 3.2f, r * 3.2f, 0, WithAlpha(moon, 0.12f), kLayer, true));
        out_.world.push_back(Shape(x, y, r * 2, r * 2, 0, moon, kLayer + 1, true));
        out_.world.push_back(Shape(x - r * 0.3f, y + r * 0.25f, r * 0.5f, r * 0.5f, 0,
                                   Scaled(moon, 0.88f), kLayer + 2, true));
        out_.world.push_back(Shape(x + r * 0.35f, y - r * 0.3f, r * 0.32f, r * 0.32f, 0,
                                   Scaled(moon, 0.9f), kLayer + 2, true));
        return;
    }
    const bool sunset = SunsetSky(horizon_);
    const float y = sunset ? view_.Bottom() + viewH * 0.42f : view_.Top() - viewH * 0.22f;
    const Color sun = sunset ? Color{1.0f, 0.62f, 0.3f, 1} : Color{1.0f, 0.93f, 0.55f, 1};
    out_.world.push_back(Shape(x, y, r * 3.6f, r * 3.6f, 0, WithAlpha(sun, 0.18f), kLayer, true));
    out_.world.push_back(
        Shape(x, y, r * 2.6f, r * 2.6f, 0, WithAlpha(sun, 0.3f), kLayer + 1, true));
    out_.world.push_back(Shape(x, y, r * 2, r * 2, 0, sun, kLayer + 2, true));
}

void WorldBuilder::Scenery(GameObject& o, const PlaneBox& b, Color color, bool circle, int layer) {
    const std::string& name = o.name();
    if (name == "Tree") {
        const Color leaves = palette_.foliage;
        out_.world.push_back(Shape(b.cx, b.cy, b.w, b.h, 0, leaves, layer, true));
        out_.world.push_back(Shape(b.cx - b.w * 0.3f, b.cy - b.h * 0.15f, b.w * 0.7f, b.h * 0.7f, 0,
                                   leaves, layer, true));
        out_.world.push_back(Shape(b.cx + b.w * 0.12f, b.cy + b.h * 0.16f, b.w * 0.5f, b.h * 0.45f,
                                   0, Mix(leaves, {1, 1, 1, 1}, 0.18f), layer + 1, true));
        return;
    }
    if (name.rfind("Hill", 0) == 0) {
        out_.world.push_back(Shape(b.cx, b.cy, b.w, b.h, b.angle, palette_.nearHills, layer, true));
        return;
    }
    if (name == "Ground") {
        out_.world.push_back(Shape(b.cx, b.cy, b.w, b.h, b.angle, palette_.ground, layer));
        out_.world.push_back(Shape(b.cx, b.cy + b.h * 0.5f - 0.3f, b.w, 0.6f, b.angle,
                                   Mix(palette_.ground, {1, 1, 1, 1}, 0.15f), layer + 1));
        return;
    }
    if (name == "Trunk") {
        color = palette_.trunk;
    }
    out_.world.push_back(Shape(b.cx, b.cy, b.w, b.h, b.angle, color, layer, circle));
}

}  // namespace pl::desktop::view_parts
