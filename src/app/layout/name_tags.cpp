#include "app/layout/name_tags.hpp"

#include <algorithm>

namespace pl::layout {

float ScreenBox::OverlapArea(const ScreenBox& o) const {
    const float w = std::min(x1, o.x1) - std::max(x0, o.x0);
    const float h = std::min(y1, o.y1) - std::max(y0, o.y0);
    return w > 0 && h > 0 ? w * h : 0.0f;
}

std::vector<ScreenBox> PlaceNameTags(const std::vector<NameTag>& tags, float gap,
                                     const ScreenBox& frame) {
    std::vector<ScreenBox> placed;
    placed.reserve(tags.size());
    for (size_t i = 0; i < tags.size(); ++i) {
        const NameTag& t = tags[i];
        const float cx = (t.car.x0 + t.car.x1) * 0.5f;
        const float cy = (t.car.y0 + t.car.y1) * 0.5f;
        auto at = [&](float left, float bottom) {
            ScreenBox b{left, bottom, left + t.w, bottom + t.h};
            // Inside the frame, the frame's edge winning over the car.
            const float dx = std::max(frame.x0 - b.x0, 0.0f) - std::max(b.x1 - frame.x1, 0.0f);
            const float dy = std::max(frame.y0 - b.y0, 0.0f) - std::max(b.y1 - frame.y1, 0.0f);
            return ScreenBox{b.x0 + dx, b.y0 + dy, b.x1 + dx, b.y1 + dy};
        };
        // What a label there would cover: any car, its own included, and the labels placed.
        auto cost = [&](const ScreenBox& b) {
            float area = 0;
            for (const NameTag& other : tags) {
                area += b.OverlapArea(other.car);
            }
            for (const ScreenBox& p : placed) {
                area += b.OverlapArea(p);
            }
            return area;
        };
        // Above, else below, else ahead of the car, else behind it: the first that covers
        // nothing, or the one that covers least.
        const ScreenBox places[] = {
            at(cx - t.w * 0.5f, t.car.y1 + gap), at(cx - t.w * 0.5f, t.car.y0 - gap - t.h),
            at(t.car.x1 + gap, cy - t.h * 0.5f), at(t.car.x0 - gap - t.w, cy - t.h * 0.5f)};
        const ScreenBox* best = &places[0];
        float bestCost = cost(*best);
        for (const ScreenBox& p : places) {
            if (const float c = cost(p); c < bestCost) {
                best = &p;
                bestCost = c;
            }
        }
        placed.push_back(*best);
    }
    return placed;
}

}  // namespace pl::layout
