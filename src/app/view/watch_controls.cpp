/*
 * Appends the watch screen's panel, its buttons and its text line to a draw list, keeping nothing
 * between calls. Positions and sizes come ready-made from the layout; only rims, corner radii and
 * label shadows are worked out here. Everything gets the same layer, so within each list the order
 * of pushing is all that tells back from front: the band, then each button's rim before its face,
 * and each label's shadow before the label.
 */
#include "app/view/watch_controls.hpp"

#include <algorithm>

#include "app/view/scene_view.hpp"

namespace pl::desktop {

namespace {

// The screens' own colours: a quiet control, the main one (the speed playing, race it), and
// the band's dark glass.
constexpr Color kQuiet{0.337f, 0.408f, 0.478f, 1};
constexpr Color kMain{1.0f, 0.478f, 0.102f, 1};
constexpr Color kBand{0.06f, 0.08f, 0.11f, 0.72f};
constexpr Color kLine{1.0f, 0.95f, 0.8f, 1};
constexpr Color kEdge{0.1f, 0.08f, 0.1f, 1};
constexpr float kCornerPoints = 12.0f;

}  // namespace

void DrawWatchControls(const layout::WatchLayout& layout, const std::string& line,
                       const layout::WatchButton* hovered, const layout::WatchButton* held,
                       render::DrawList& out) {
    const float s = layout.scale;
    render::UiRectShape band;
    band.x = layout.panelX;
    band.y = layout.panelY;
    band.w = layout.panelW;
    band.h = layout.panelH;
    band.color = kBand;
    band.layer = kWatchLayer;
    out.uiRects.push_back(band);
    for (const layout::WatchButton& b : layout.buttons) {
        const bool main = b.lit || b.action == layout::WatchAction::RaceIt;
        render::UiRectShape r;
        r.x = b.x;
        r.y = b.y;
        r.w = b.w;
        r.h = b.h;
        // Capped at half the height, so a low button ends as a pill: at scale 1, one 20 high gets
        // a radius of 10, not 12.
        r.radius = std::min(kCornerPoints * s, b.h * 0.5f);
        r.layer = kWatchLayer;
        render::UiRectShape edge = r;
        const float grow = kControlRimPoints * s;
        // The rim grows equally on all four sides and its radius by as much, which keeps its width
        // even round the corners.
        edge.x -= grow;
        edge.y -= grow;
        edge.w += 2 * grow;
        edge.h += 2 * grow;
        edge.radius += grow;
        edge.color = kEdge;
        out.uiRects.push_back(edge);
        r.color = main ? kMain : kQuiet;
        // Matched by action, not by address, so the pointer may come from another copy of the
        // layout.
        r.highlighted = hovered && hovered->action == b.action;
        r.pressed = held && held->action == b.action;
        out.uiRects.push_back(r);
        render::UiText t;
        t.text = b.label;
        t.x = b.x + b.w * 0.5f;
        t.y = b.y + b.h * 0.5f;
        t.size = layout::kWatchFontPoints * s;
        t.layer = kWatchLayer;
        render::UiText shadow = t;
        shadow.x += 1.5f * s;
        shadow.y -= 1.5f * s;
        shadow.color = {0, 0, 0, 0.35f};
        out.texts.push_back(shadow);
        out.texts.push_back(t);
    }
    if (!line.empty()) {
        render::UiText t;
        t.text = line;
        t.x = layout.lineX;
        t.y = layout.lineY;
        t.size = layout.lineSize;
        t.color = kLine;
        t.layer = kWatchLayer;
        out.texts.push_back(t);
    }
}

}  // namespace pl::desktop
