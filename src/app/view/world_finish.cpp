#include "app/view/world_builder.hpp"

namespace pl::desktop::view_parts {

void WorldBuilder::Finish(const PlaneBox& b, Color light, int layer) {
    const float square = b.w * 0.5f;
    if (!(square > 0)) {
        return;
    }
    const float bottom = std::max(b.cy - b.h * 0.5f, view_.Bottom() - square);
    const float top = std::min(b.cy + b.h * 0.5f, view_.Top() + square);
    // Rows keep their place on the line as the view moves along it.
    const float first = b.cy - b.h * 0.5f;
    for (int row = static_cast<int>(std::floor((bottom - first) / square));
         first + square * static_cast<float>(row) < top; ++row) {
        const float y = first + square * (static_cast<float>(row) + 0.5f);
        for (int col = 0; col < 2; ++col) {
            const float x = b.cx + (static_cast<float>(col) - 0.5f) * square;
            const Color c = (row + col) % 2 == 0 ? light : kChecker;
            out_.world.push_back(Shape(x, y, square, square, 0, c, layer));
        }
    }
}

void WorldBuilder::PrizeZones(GameObject& platform, const PlaneBox& b, int layer) {
    float start = b.cx - 0.5f * platform.transform().localScale().x;
    int lit = 0;
    if (auto* score = scene_.Find<pitchline::Score>()) {
        start = score->prizeZonesStart();
        lit = score->prizeMultiplier;
    }
    const bool anyLit = lit >= 1 && lit <= kPrizeZones;
    const float top = b.cy + 0.5f * b.h;
    const float depth = kZoneTileDepth;
    const float labelPixels =
        std::max(kMinLabelPoints * view_.h / 720.0f, kZoneLabelHeight * view_.pixelsPerUnit);
    for (int i = 0; i < kPrizeZones; ++i) {
        const float x0 = start + kPrizeZoneWidth * static_cast<float>(i);
        if (x0 > view_.Right() + 1 || x0 + kPrizeZoneWidth < view_.Left() - 1) {
            continue;
        }
        const float mid = x0 + kPrizeZoneWidth * 0.5f;
        const bool on = lit == i + 1;
        Color c = Mix(kLowZone, kHighZone, static_cast<float>(i) / (kPrizeZones - 1));
        if (on) {
            // The lit tile turns gold and glows, breathing slowly.
            const float breath = 0.5f + 0.5f * std::sin(t_ * 5);
            out_.world.push_back(Shape(mid, top - depth * 0.5f, kPrizeZoneWidth + 1.4f,
                                       depth + 1.4f, 0, WithAlpha(kLitZone, 0.45f + 0.25f * breath),
                                       layer + 1, false, 1.0f));
            c = Mix(kLitGold, kLitZone, 0.25f * breath);
        } else {
            c = Scaled(c, anyLit ? 0.62f : 0.78f);
        }
        // The tile: a dark rim, its face, and a light lip on top where the car rolls.
        out_.world.push_back(Shape(mid, top - depth * 0.5f, kPrizeZoneWidth - 0.3f, depth, 0,
                                   Scaled(c, 0.6f), layer + 2, false, 0.5f));
        out_.world.push_back(Shape(mid, top - depth * 0.5f - 0.1f, kPrizeZoneWidth - 0.8f,
                                   depth - 0.5f, 0, c, layer + 3, false, 0.4f));
        out_.world.push_back(Shape(mid, top - 0.2f, kPrizeZoneWidth - 0.8f, 0.3f, 0,
                                   Mix(c, {1, 1, 1, 1}, 0.45f), layer + 4, false, 0.12f));
        // The seams at both ends: a dark post standing a little proud of the top, with a
        // light line down it.
        for (float edge : {x0, x0 + kPrizeZoneWidth}) {
            out_.world.push_back(Shape(edge, top - depth * 0.5f + 0.2f, kZoneSeam, depth + 0.4f, 0,
                                       kZoneSeamInk, layer + 5, false, 0.15f));
            out_.world.push_back(Shape(edge, top - depth * 0.5f + 0.2f, kZoneSeam * 0.25f, depth, 0,
                                       kZoneSeamLine, layer + 6));
        }
        // The multiplier on the tile's face, repeated along it so that the zone's own is
        // always near the car and a seam is seen with a zone's number on either side.
        const float spacing = kPrizeZoneWidth / kZoneLabelsPerZone;
        for (int k = 0; k < kZoneLabelsPerZone; ++k) {
            const float lx = x0 + spacing * (static_cast<float>(k) + 0.5f);
            const float px = view_.X(lx), py = view_.Y(top - depth * 0.5f - 0.1f);
            if (view_.Visible(px, py, labelPixels * 3)) {
                std::string label = "x";  // in two steps: g++ 12 at -O3 warns on "x" + string
                label += std::to_string(i + 1);
                labels_.push_back(
                    {label, px, py, labelPixels, on ? kLitZoneInk : kZoneLabel, false, false, {}});
            }
        }
    }
    // The face of the platform in view, for the screens to keep clear of.
    const float x0 = std::max(0.0f, view_.X(start));
    const float x1 = std::min(view_.w, view_.X(start + kPrizeZoneWidth * kPrizeZones));
    const float y0 = std::max(0.0f, view_.Y(top - depth)), y1 = std::min(view_.h, view_.Y(top));
    if (x1 > x0 && y1 > y0) {
        marks_.push_back({"EndPlatform", x0, y0, x1, y1});
    }
}

}  // namespace pl::desktop::view_parts
