// Where the cars' name labels go on screen, so that each reads as its own car's and none
// covers the other car or the other label, however the two lanes lie. Pure arithmetic.
#pragma once

#include <vector>

namespace pl::layout {

/// A rectangle on screen: left, bottom, right, top.
struct ScreenBox {
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    bool Overlaps(const ScreenBox& o) const {
        return x0 < o.x1 && o.x0 < x1 && y0 < o.y1 && o.y0 < y1;
    }
    float OverlapArea(const ScreenBox& o) const;
};

/// A car's name label to place: the car's box on screen (with the road under it) and the
/// label's size.
struct NameTag {
    ScreenBox car;
    float w = 0, h = 0;
};

/// Places each label centred over its car, `gap` above it; where that would meet another car
/// or a label placed before it (labels are placed in order: the player's first), as far below
/// it, else ahead of it or behind it. Labels stay inside `frame`. Returns their boxes in input
/// order.
std::vector<ScreenBox> PlaceNameTags(const std::vector<NameTag>& tags, float gap,
                                     const ScreenBox& frame);

}  // namespace pl::layout
