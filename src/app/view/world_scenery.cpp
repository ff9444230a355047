/*
 * Draws what lies behind and around the road: hills, meadow, sky, and the themed look of scenery
 * objects. The backgrounds are endless without being stored: each divides its own coordinate into
 * numbered slots, draws those near the view, and takes every slot's jitter and size from Hash, so
 * a hill looks the same when it comes back. A parallax shift then places the slots in the world.
 * For scenery objects, PropFor chooses what a tree becomes, and both the crown and its trunk must
 * get the same answer.
 */
#include "app/view/world_builder.hpp"

namespace pl::desktop::view_parts {

// Each layer draws its domes and then a band that fills in below them.
void WorldBuilder::Hills() {
    for (size_t k = 0; k < kHillLayers.size(); ++k) {
        const HillLayer& hl = kHillLayers[k];
        const Color c =
            k == 0 ? palette_.farHills : Mix(palette_.farHills, palette_.nearHills, 0.55f);
        // The layer's own coordinate: the view's centre moved by the parallax.
        const float shift = view_.cx * (1 - hl.parallax);
        // Adding the shift to a slot's own position puts it in the world. With a parallax of 0.2
        // and the view at 100 the shift is 80; moving the view by 10 moves the shift by 8, so the
        // hills slide only 2 across the screen.
        const float left = view_.Left() - shift, right = view_.Right() - shift;
        // One slot more on each side, since a hill is jittered and wider than its slot and can
        // reach into the view from outside.
        const int first = static_cast<int>(std::floor(left / hl.spacing)) - 1;
        const int last = static_cast<int>(std::ceil(right / hl.spacing)) + 1;
        // Once only, with the farthest layer, so the skyline shares that layer's base and
        // parallax.
        if (k == 0) {
            Backdrop(hl, c);
        }
        for (int i = first; i <= last; ++i) {
            const float hx = (static_cast<float>(i) + Hash(k + 1, i, 11) * 0.6f) * hl.spacing;
            const float hw = hl.spacing * (1.3f + Hash(k + 1, i, 12) * 0.9f);
            const float hh = hl.minH + (hl.maxH - hl.minH) * Hash(k + 1, i, 13);
            // An ellipse centred on the base line, twice the hill's height, so that just its upper
            // half rises above the line.
            out_.world.push_back(Shape(hx + shift, hl.baseY, hw, 2 * hh, 0, c, hl.layer, true));
        }
        // Their feet: a band down to the bottom of the view.
        const float bottom = std::min(view_.Bottom(), hl.baseY) - 1;
        // The band is at least one unit high, even when the view ends above the base line.
        out_.world.push_back(Shape(view_.cx, (hl.baseY + bottom) * 0.5f,
                                   view_.Right() - view_.Left() + 2, hl.baseY - bottom, 0, c,
                                   hl.layer));
    }
}

// Fills a tall view below the ground line with three rows of grass, each nearer one taller, darker
// and faster-moving, scattered with bushes, stones and flowers.
void WorldBuilder::Meadow() {
    const Color ground = palette_.ground;
    constexpr float kTop = -8.4f;  // just under the scenery's ground line
    constexpr int kLayer = -120000;
    const float bottom = view_.Bottom() - 0.5f;
    if (bottom > kTop - 1.0f) {
        return;  // a wide view: the race reaches down to the ground line
    }
    // The shares add up to one. With the bottom at -18.4 there are 10 units to fill, and the rows
    // are 2.2, 3.2 and 4.6 high.
    constexpr std::array<float, 3> kShare{0.22f, 0.32f, 0.46f};
    constexpr std::array<float, 3> kParallax{0.55f, 0.72f, 0.88f};
    const Color bush = Scaled(ground, 0.62f);
    const Color stone = Mix(Scaled(ground, 0.8f), {0.62f, 0.62f, 0.64f, 1}, 0.6f);
    const Color flower = Mix(ground, {1, 1, 1, 1}, 0.65f);
    float rowTop = kTop;
    for (size_t k = 0; k < kShare.size(); ++k) {
        const float rowH = (kTop - bottom) * kShare[k];
        // The last row takes the exact bottom, so rounding in the shares can't leave a sliver
        // uncovered.
        const float rowBottom = k + 1 == kShare.size() ? bottom : rowTop - rowH;
        const float depth = static_cast<float>(k + 1);
        const Color row = Scaled(ground, 0.9f - 0.07f * depth);
        // Eight layers a row leave room for its props, which go up to layer + 3, before the next
        // row begins.
        const int layer = kLayer + static_cast<int>(k) * 8;
        out_.world.push_back(Shape(view_.cx, (rowTop + rowBottom) * 0.5f,
                                   view_.Right() - view_.Left() + 2, rowTop - rowBottom, 0, row,
                                   layer));
        // A lighter lip where the row meets the one behind it.
        out_.world.push_back(Shape(view_.cx, rowTop - 0.12f, view_.Right() - view_.Left() + 2,
                                   0.24f, 0, Mix(row, {1, 1, 1, 1}, 0.12f), layer + 1));
        // Parallax nearer to 1 gives a smaller shift, so the front row moves almost with the
        // world.
        const float shift = view_.cx * (1 - kParallax[k]);
        const float spacing = 5.0f + 3.0f * depth;
        const int first = static_cast<int>(std::floor((view_.Left() - shift) / spacing)) - 1;
        const int last = static_cast<int>(std::ceil((view_.Right() - shift) / spacing)) + 1;
        for (int i = first; i <= last; ++i) {
            // The seed includes the row and the last number differs for each property, so rows
            // don't repeat one another and size says nothing about place.
            const float x = (static_cast<float>(i) + Hash(40 + k, i, 31) * 0.8f) * spacing + shift;
            // Kept between a quarter and three quarters of the way down the row, with Hash between
            // 0 and 1.
            const float y = rowTop - (0.25f + 0.5f * Hash(40 + k, i, 32)) * (rowTop - rowBottom);
            // Props grow towards the viewer: from about 0.63 to 1.15 in the back row, and from
            // 1.13 to 2.05 in the front one.
            const float size = (0.55f + 0.45f * Hash(40 + k, i, 33)) * (0.7f + 0.45f * depth);
            // One roll shared out: below 0.55 a bush, up to 0.8 a stone, the rest flowers.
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
                // Three blooms side by side, the middle one raised.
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

// Chooses between stars and clouds by the sky's top colour, and spreads them over the free height
// under the status strip, whose pixels are turned into world units first.
void WorldBuilder::SkyDetail(Color top, float overY, float stripPixels) {
    // Stars all over the night sky (the hills hide the lower ones); clouds over the race.
    const bool night = NightSky(top);
    const float from = std::max(night ? 0.0f : overY, view_.Bottom());
    // Under the status strip, clouds and all.
    const float to = view_.Top() - stripPixels / view_.pixelsPerUnit - 1.5f;
    // Placement keeps 1.5 units clear at both ends. With less than 3 units the range would turn
    // negative and put things outside it.
    if (to - from < 3.0f) {
        return;
    }
    constexpr int kLayer = -940000;
    const float parallax = night ? 0.02f : 0.08f;
    const float spacing = night ? 3.0f : 17.0f;
    // Clouds also drift right by 0.4 units a second. Because the drift is part of the shift, the
    // slot range below follows it, and a cloud keeps its number and shape while it moves.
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
            // The slot number sets the phase, so stars twinkle out of step. Alpha stays between
            // 0.58 and 0.9, so none goes out.
            const float twinkle = 0.6f + 0.4f * std::sin(t_ * 2.0f + static_cast<float>(i));
            out_.world.push_back(
                Shape(x, y, d, d, 0, {1, 1, 0.9f, 0.5f + 0.4f * twinkle}, kLayer, true));
            continue;
        }
        // A flat rounded base with two puffs on it, all scaled from one width between 4 and 8.
        const float w = 4.0f + 4.0f * Hash(60, i, 43);
        out_.world.push_back(Shape(x, y, w, w * 0.32f, 0, cloud, kLayer, false, w * 0.16f));
        out_.world.push_back(
            Shape(x - w * 0.15f, y + w * 0.14f, w * 0.45f, w * 0.38f, 0, cloud, kLayer, true));
        out_.world.push_back(
            Shape(x + w * 0.14f, y + w * 0.1f, w * 0.36f, w * 0.3f, 0, cloud, kLayer, true));
    }
}

// Places the moon or sun by fractions of the view, so it stays put on the screen wherever the race
// goes. The layers here are below those of the stars and clouds, which pass in front.
void WorldBuilder::SkyBody(Color top) {
    const float viewH = view_.Top() - view_.Bottom();
    const float viewW = view_.Right() - view_.Left();
    // Sized from the shorter side, so the disc fits both tall and wide windows: a shorter side of
    // 20 gives a radius of 1.8.
    const float r = std::min(viewH, viewW) * 0.09f;
    const float x = view_.Left() + viewW * 0.72f;
    constexpr int kLayer = -950000;
    if (NightSky(top)) {
        const float y = view_.Top() - viewH * 0.2f;
        const Color moon{0.96f, 0.95f, 0.86f, 1};
        out_.world.push_back(
            Shape(x, y, r * 3.2f, r * 3.2f, 0, WithAlpha(moon, 0.12f), kLayer, true));
        out_.world.push_back(Shape(x, y, r * 2, r * 2, 0, moon, kLayer + 1, true));
        // Two darker spots on the moon's face.
        out_.world.push_back(Shape(x - r * 0.3f, y + r * 0.25f, r * 0.5f, r * 0.5f, 0,
                                   Scaled(moon, 0.88f), kLayer + 2, true));
        out_.world.push_back(Shape(x + r * 0.35f, y - r * 0.3f, r * 0.32f, r * 0.32f, 0,
                                   Scaled(moon, 0.9f), kLayer + 2, true));
        return;
    }
    const bool sunset = SunsetSky(horizon_);
    // At sunset the sun hangs at 42 percent of the view's height; by day it is 22 percent down
    // from the top.
    const float y = sunset ? view_.Bottom() + viewH * 0.42f : view_.Top() - viewH * 0.22f;
    const Color sun = sunset ? Color{1.0f, 0.62f, 0.3f, 1} : Color{1.0f, 0.93f, 0.55f, 1};
    out_.world.push_back(Shape(x, y, r * 3.6f, r * 3.6f, 0, WithAlpha(sun, 0.18f), kLayer, true));
    out_.world.push_back(
        Shape(x, y, r * 2.6f, r * 2.6f, 0, WithAlpha(sun, 0.3f), kLayer + 1, true));
    out_.world.push_back(Shape(x, y, r * 2, r * 2, 0, sun, kLayer + 2, true));
}

namespace {

using Props = ThemePalette::Props;

// What a scenery piece's tree is drawn as in each theme: by day round trees, slim poplars and
// windmills; at sunset cacti and bare rocks; at night lamp posts and dark trees. Each level
// mixes them its own way; a piece keeps its prop as it leapfrogs within the level.
enum class Prop { Tree, Poplar, Windmill, Cactus, Rock, Lamp };

// The stretch of road each draw of props stands for: about a scenery piece's width, so that
// neighbouring pieces draw apart.
constexpr float kPropSlot = 25.0f;

// Depends on nothing but the theme, the level's variant and x, so separate callers agree as long
// as they pass the same x.
Prop PropFor(const ThemePalette& p, float x) {
    // Rounds to the nearest slot: x from -12.5 up to just under 12.5 is slot 0, and 12.5 starts
    // slot 1.
    const int slot = static_cast<int>(std::floor(x / kPropSlot + 0.5f));
    const float roll = Hash(static_cast<uint64_t>(p.variant) + 1, slot, 70);
    switch (p.props) {
        case Props::Day:
            // The thresholds are cumulative. By day a roll of 0.5 misses the tree, passes the 0.75
            // test and gives a poplar; 0.8 gives a windmill.
            return roll < 0.45f ? Prop::Tree : roll < 0.75f ? Prop::Poplar : Prop::Windmill;
        case Props::Sunset:
            return roll < 0.65f ? Prop::Cactus : Prop::Rock;
        case Props::Night:
            return roll < 0.6f ? Prop::Lamp : Prop::Tree;
        case Props::Plain:
            break;
    }
    return Prop::Tree;
}

}  // namespace

// Adds a skyline to the farthest hills for the night and sunset themes; the others have none.
void WorldBuilder::Backdrop(const HillLayer& hl, Color hills) {
    if (palette_.props != Props::Night && palette_.props != Props::Sunset) {
        return;
    }
    const bool night = palette_.props == Props::Night;
    // A town's roofs far off at night, lit windows in them; flat-topped rocks at sunset.
    const float spacing = night ? 6.0f : 30.0f;
    // The same shift as the hills of this layer, so the skyline and the hills move as one.
    const float shift = view_.cx * (1 - hl.parallax);
    const int first = static_cast<int>(std::floor((view_.Left() - shift) / spacing)) - 1;
    const int last = static_cast<int>(std::ceil((view_.Right() - shift) / spacing)) + 1;
    const Color body = night ? Mix(hills, {0.05f, 0.05f, 0.1f, 1}, 0.35f) : Scaled(hills, 0.9f);
    const Color window{1.0f, 0.86f, 0.55f, 0.85f};
    for (int i = first; i <= last; ++i) {
        const float x = (static_cast<float>(i) + 0.3f * Hash(80, i, 1)) * spacing + shift;
        if (night) {
            // Gaps and heights are seeded with the variant, so each level can have its own
            // skyline, while widths and positions don't depend on it.
            if (Hash(80 + palette_.variant, i, 2) < 0.35f) {
                continue;  // a gap between the blocks
            }
            const float w = 2.5f + 2.5f * Hash(80, i, 3);
            const float h = 3.0f + 7.0f * Hash(80 + palette_.variant, i, 4);
            // Sunk one unit below the base line, so that no block appears to float.
            const float bottom = hl.baseY - 1.0f;
            out_.world.push_back(Shape(x, bottom + h * 0.5f, w, h, 0, body, hl.layer + 10));
            // One row fewer than fits, which keeps windows off the roof. A block 6 high and 3 wide
            // gets 4 rows of 3 columns.
            for (int row = 0; row < static_cast<int>(h / 1.1f) - 1; ++row) {
                for (int col = 0; col < static_cast<int>(w / 0.9f); ++col) {
                    // Seeded by the block's number, so each block has its own pattern, and it
                    // holds still from frame to frame.
                    if (Hash(90 + i, row, col) < 0.55f) {
                        continue;  // a dark window
                    }
                    const float wx = x - w * 0.5f + 0.55f + 0.9f * static_cast<float>(col);
                    const float wy = bottom + 1.0f + 1.1f * static_cast<float>(row);
                    out_.world.push_back(Shape(wx, wy, 0.35f, 0.45f, 0, window, hl.layer + 11));
                }
            }
            continue;
        }
        const float w = 8.0f + 8.0f * Hash(81, i, 3);
        const float h = 4.0f + 4.0f * Hash(81 + palette_.variant, i, 4);
        const float bottom = hl.baseY - 1.0f;
        out_.world.push_back(
            Shape(x, bottom + h * 0.5f, w, h, 0, body, hl.layer + 10, false, w * 0.08f));
        // A paler cap whose upper edge lines up with the rock's top.
        out_.world.push_back(Shape(x, bottom + h - 0.3f, w * 0.96f, 0.6f, 0,
                                   Mix(body, {1, 0.9f, 0.8f, 1}, 0.18f), hl.layer + 11, false,
                                   0.3f));
    }
}

// The box is that of the crown. Props with stems of their own reach down to the foot, 1.9 box
// heights below its centre: a box 4 high centred at 6 has its foot at -1.6. Trees and poplars draw
// leaves alone and leave the stem to the trunk object.
void WorldBuilder::ThemeProp(const PlaneBox& b, int layer) {
    const Color leaves = palette_.foliage;
    const Color light = Mix(leaves, {1, 1, 1, 1}, 0.18f);
    // The ground under the tree: where its trunk meets the scenery's ground line.
    const float foot = b.cy - b.h * 1.9f;
    switch (PropFor(palette_, b.cx)) {
        case Prop::Tree:
            out_.world.push_back(Shape(b.cx, b.cy, b.w, b.h, 0, leaves, layer, true));
            out_.world.push_back(Shape(b.cx - b.w * 0.3f, b.cy - b.h * 0.15f, b.w * 0.7f,
                                       b.h * 0.7f, 0, leaves, layer, true));
            out_.world.push_back(Shape(b.cx + b.w * 0.12f, b.cy + b.h * 0.16f, b.w * 0.5f,
                                       b.h * 0.45f, 0, light, layer + 1, true));
            return;
        case Prop::Poplar:
            // Raised and stretched, from 0.55 box heights below the centre to 1.15 above it.
            out_.world.push_back(
                Shape(b.cx, b.cy + b.h * 0.3f, b.w * 0.55f, b.h * 1.7f, 0, leaves, layer, true));
            out_.world.push_back(Shape(b.cx + b.w * 0.08f, b.cy + b.h * 0.55f, b.w * 0.22f,
                                       b.h * 0.8f, 0, light, layer + 1, true));
            return;
        case Prop::Windmill: {
            const float top = b.cy + b.h * 0.9f;
            const Color tower = Mix(palette_.nearHills, {1, 1, 1, 1}, 0.6f);
            // The tower spans foot to hub, 2.8 box heights in all.
            out_.world.push_back(Shape(b.cx, (top + foot) * 0.5f, b.w * 0.3f, top - foot, 0, tower,
                                       layer, false, 0.1f));
            out_.world.push_back(Shape(b.cx, foot + 0.4f, b.w * 0.45f, 0.8f, 0, tower, layer));
            // Four sails turning slowly.
            const float spin = t_ * 0.8f + b.cx;
            // Sails are a quarter turn apart. Each is centred half its length from the hub and
            // turned by the same angle, so its inner end meets the hub; b.cx in the spin sets
            // neighbouring mills at different angles.
            for (int k = 0; k < 4; ++k) {
                const float a = spin + kPi2 * 0.25f * static_cast<float>(k);
                const float len = b.w * 0.95f;
                out_.world.push_back(Shape(b.cx + std::cos(a) * len * 0.5f,
                                           top + std::sin(a) * len * 0.5f, len, b.w * 0.16f, a,
                                           Scaled(tower, 0.92f), layer + 1, false, 0.05f));
            }
            out_.world.push_back(
                Shape(b.cx, top, b.w * 0.16f, b.w * 0.16f, 0, palette_.trunk, layer + 2, true));
            return;
        }
        case Prop::Cactus: {
            const float w = b.w * 0.3f, top = b.cy + b.h * 0.5f;
            out_.world.push_back(
                Shape(b.cx, (top + foot) * 0.5f, w, top - foot, 0, leaves, layer, false, w * 0.5f));
            // Two arms, one each side, turned up.
            for (float side : {-1.0f, 1.0f}) {
                // The left arm leaves lower than the right, at 45 and 60 percent of the height.
                const float y = foot + (top - foot) * (side < 0 ? 0.45f : 0.6f);
                const float reach = w * 1.1f;
                out_.world.push_back(Shape(b.cx + side * reach * 0.5f, y, reach, w * 0.6f, 0,
                                           leaves, layer, false, w * 0.3f));
                // The upright starts a little below the arm's middle line, so the two overlap at
                // the elbow without a gap.
                out_.world.push_back(Shape(b.cx + side * reach, y + b.h * 0.25f, w * 0.6f,
                                           b.h * 0.5f + w * 0.3f, 0, leaves, layer, false,
                                           w * 0.3f));
            }
            out_.world.push_back(Shape(b.cx - w * 0.15f, (top + foot) * 0.5f, w * 0.18f,
                                       (top - foot) * 0.85f, 0, light, layer + 1, false,
                                       w * 0.09f));
            return;
        }
        case Prop::Rock: {
            const Color rock = Mix(palette_.trunk, palette_.nearHills, 0.35f);
            out_.world.push_back(Shape(b.cx, foot + b.h * 0.45f, b.w * 1.6f, b.h * 0.9f, 0, rock,
                                       layer, false, b.h * 0.3f));
            out_.world.push_back(Shape(b.cx + b.w * 0.5f, foot + b.h * 0.3f, b.w, b.h * 0.6f, 0,
                                       Scaled(rock, 0.85f), layer + 1, false, b.h * 0.25f));
            // A lit ledge just inside the top of the main rock.
            out_.world.push_back(Shape(b.cx - b.w * 0.2f, foot + b.h * 0.82f, b.w * 1.1f,
                                       b.h * 0.14f, 0, Mix(rock, {1, 1, 1, 1}, 0.2f), layer + 2,
                                       false, b.h * 0.07f));
            return;
        }
        case Prop::Lamp: {
            const float top = b.cy + b.h * 0.8f;
            const Color pole = Mix(palette_.trunk, {0.5f, 0.52f, 0.6f, 1}, 0.4f);
            out_.world.push_back(Shape(b.cx, (top + foot) * 0.5f, b.w * 0.1f, top - foot, 0, pole,
                                       layer, false, 0.04f));
            out_.world.push_back(Shape(b.cx + b.w * 0.2f, top, b.w * 0.5f, b.w * 0.08f, 0, pole,
                                       layer, false, 0.03f));
            const Color lamp{1.0f, 0.9f, 0.65f, 1};
            // The light hangs under the outer end of the arm, so both have to move together.
            const float lx = b.cx + b.w * 0.42f, ly = top - b.w * 0.1f;
            out_.world.push_back(
                Shape(lx, ly, b.w * 0.6f, b.w * 0.6f, 0, WithAlpha(lamp, 0.14f), layer + 1, true));
            out_.world.push_back(Shape(lx, ly, b.w * 0.2f, b.w * 0.16f, 0, lamp, layer + 2, true));
            return;
        }
    }
}

// Takes the box of a ground piece and builds on its top edge.
void WorldBuilder::Fence(const PlaneBox& ground, int layer) {
    // By day a wooden fence runs along the meadow's edge; some levels leave gaps in it.
    const float top = ground.cy + ground.h * 0.5f;
    const Color wood = Mix(palette_.trunk, {1, 0.95f, 0.85f, 1}, 0.45f);
    const float left = ground.cx - ground.w * 0.5f, right = ground.cx + ground.w * 0.5f;
    // The choice is made for a whole piece from its centre, before anything is drawn, so a piece
    // has a full fence or none. Rolls under 0.3 leave it out.
    const int piece = static_cast<int>(std::floor(ground.cx / kPropSlot));
    if (Hash(static_cast<uint64_t>(palette_.variant) + 7, piece, 71) < 0.3f) {
        return;
    }
    // Posts stand on the edge, their centre half their height above it. A piece 10 wide gets six,
    // from 0.6 to 8.6 along it.
    for (float x = left + 0.6f; x < right; x += 1.6f) {
        out_.world.push_back(Shape(x, top + 0.55f, 0.22f, 1.1f, 0, wood, layer, false, 0.06f));
    }
    // Rails run the full width, so those of adjoining pieces meet.
    for (float y : {0.45f, 0.85f}) {
        out_.world.push_back(
            Shape(ground.cx, top + y, ground.w, 0.14f, 0, Scaled(wood, 0.9f), layer));
    }
}

// Picks the look from the object's name, so renaming an object changes how it is drawn. A name not
// handled here keeps the shape and colour it was passed.
void WorldBuilder::Scenery(GameObject& o, const PlaneBox& b, Color color, bool circle, int layer) {
    const std::string& name = o.name();
    if (name == "Tree") {
        ThemeProp(b, layer);
        return;
    }
    // Tests for a prefix: "Hill" followed by anything counts.
    if (name.rfind("Hill", 0) == 0) {
        out_.world.push_back(Shape(b.cx, b.cy, b.w, b.h, b.angle, palette_.nearHills, layer, true));
        return;
    }
    if (name == "Ground") {
        out_.world.push_back(Shape(b.cx, b.cy, b.w, b.h, b.angle, palette_.ground, layer));
        // The lip's upper edge lies on the ground's own, 0.3 above the lip's centre.
        out_.world.push_back(Shape(b.cx, b.cy + b.h * 0.5f - 0.3f, b.w, 0.6f, b.angle,
                                   Mix(palette_.ground, {1, 1, 1, 1}, 0.15f), layer + 1));
        if (palette_.props == Props::Day) {
            Fence(b, layer + 2);
        }
        return;
    }
    if (name == "Trunk") {
        // Only a tree or a poplar stands on its trunk; the other props draw their own stems.
        const GameObject* tree = o.parent();
        // The trunk asks about its parent's x, not its own, to get the answer the crown got.
        // Without a parent it is simply drawn.
        if (tree) {
            const Prop prop = PropFor(palette_, BoxOf(*tree).cx);
            if (prop != Prop::Tree && prop != Prop::Poplar) {
                return;
            }
        }
        color = palette_.trunk;
    }
    out_.world.push_back(Shape(b.cx, b.cy, b.w, b.h, b.angle, color, layer, circle));
}

}  // namespace pl::desktop::view_parts
