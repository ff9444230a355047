#include <cstring>

#include "app/view/world_builder.hpp"

namespace pl::desktop::view_parts {
namespace {

// The options control is drawn as a gear: a disc with teeth and a hole.
void Gear(const UiElement& e, Color color, std::vector<render::UiRectShape>& out) {
    const float d = std::min(e.w, e.h) * 0.56f;
    const float cx = e.x + e.w * 0.5f, cy = e.y + e.h * 0.5f;
    auto add = [&](float w, float h, float angle, Color c, bool circle, float radius) {
        render::UiRectShape r;
        r.x = cx - w * 0.5f;
        r.y = cy - h * 0.5f;
        r.w = w;
        r.h = h;
        r.angle = angle;
        r.color = c;
        r.circle = circle;
        r.radius = radius;
        r.layer = 0;
        out.push_back(r);
    };
    for (int i = 0; i < 4; ++i) {
        add(d * 1.22f, d * 0.24f, static_cast<float>(i) * 0.7853982f, color, false, d * 0.05f);
    }
    add(d * 0.9f, d * 0.9f, 0, color, true, 0);
    add(d * 0.38f, d * 0.38f, 0, {0, 0, 0, 0}, true, 0);
}

// The diamond icon is drawn as a cut gem: a dark outline, a cyan body standing on its point,
// a lighter crown on top, and a sparkle.
void Gem(const UiElement& e, Color color, std::vector<render::UiRectShape>& out) {
    const float d = std::min(e.w, e.h);
    const float cx = e.x + e.w * 0.5f, cy = e.y + e.h * 0.5f;
    auto add = [&](float ox, float oy, float w, float h, float angle, Color c, bool circle) {
        render::UiRectShape r;
        r.x = cx + ox - w * 0.5f;
        r.y = cy + oy - h * 0.5f;
        r.w = w;
        r.h = h;
        r.angle = angle;
        r.color = c;
        r.circle = circle;
        r.radius = circle ? 0 : w * 0.08f;
        r.layer = e.layer;
        out.push_back(r);
    };
    constexpr float kQuarter = 0.7853982f;
    const float side = d * 0.82f;
    add(0, 0, side * 1.18f, side * 1.18f, kQuarter, Scaled(color, 0.32f), false);
    add(0, 0, side, side, kQuarter, color, false);
    // The crown: a band across the upper half, lighter, and its table brighter still.
    add(0, d * 0.2f, d * 0.78f, d * 0.22f, 0, Mix(color, {1, 1, 1, 1}, 0.45f), false);
    add(0, d * 0.26f, d * 0.4f, d * 0.1f, 0, Mix(color, {1, 1, 1, 1}, 0.75f), false);
    add(-d * 0.16f, -d * 0.08f, d * 0.09f, d * 0.32f, 0.5f, Mix(color, {1, 1, 1, 1}, 0.3f), false);
    add(d * 0.24f, d * 0.36f, d * 0.14f, d * 0.14f, kQuarter, {1, 1, 1, 0.95f}, false);
}

// The pause control is drawn as two upright bars.
void PauseBars(const UiElement& e, Color color, int layer, std::vector<render::UiRectShape>& out) {
    const float h = std::min(e.w, e.h) * 0.46f;
    const float w = h * 0.3f;
    const float cx = e.x + e.w * 0.5f, cy = e.y + e.h * 0.5f;
    for (float side : {-1.0f, 1.0f}) {
        render::UiRectShape r;
        r.x = cx + side * w * 0.85f - w * 0.5f;
        r.y = cy - h * 0.5f;
        r.w = w;
        r.h = h;
        r.color = color;
        r.radius = w * 0.3f;
        r.layer = layer;
        out.push_back(r);
    }
}

// A label that is a screen by itself (the multiplier when the car comes to rest) stands over
// the sky, the hills and the far lane's platform, unless an opaque panel of a screen under it
// holds it (the won panel, once it has formed around it).
bool StandsAlone(const UiLayout& layout, const UiElement& e) {
    const GameObject* parent = e.object->parent();
    if (!parent || parent->parent() || (e.rect && e.rect->color.a > 0)) {
        return false;
    }
    for (const UiElement& p : layout.elements()) {
        if (p.layer < e.layer && p.rect && p.rect->color.a >= 0.99f && p.x <= e.x && p.y <= e.y &&
            p.x + p.w >= e.x + e.w && p.y + p.h >= e.y + e.h) {
            return false;
        }
    }
    return true;
}

// Such a label is set on a dark plate around its line, as the race's counters are, so that
// it reads whatever lies behind it; the plate stays inside the label's place.
render::UiRectShape Plate(const UiElement& e, const render::UiText& t, float corner) {
    const float ink = kLabelCharWidth * t.size * static_cast<float>(t.text.size());
    render::UiRectShape r;
    r.w = std::min(e.w, ink + t.size * 0.7f);
    r.h = std::min(e.h, t.size * 1.2f);
    r.x = t.x - r.w * 0.5f;
    r.y = t.y - r.h * 0.5f;
    r.color = kLabelPlate;
    r.radius = std::min(corner, r.h * 0.5f);
    r.layer = e.layer;
    return r;
}

// A laid-out element's rectangle: a control with its lip, its highlight, its press and its
// pause bars or gear drawn on it.
void DrawRect(const UiLayout& layout, const UiElement& e, const ControlLook& look, float corner,
              render::DrawList& out) {
    const bool gear =
        e.button && e.button->onClick == "UIManager.OpenOptionsScreen" && !FirstText(*e.object);
    render::UiRectShape r;
    r.x = e.x;
    r.y = e.y;
    r.w = e.w;
    r.h = e.h;
    r.color = e.rect->color;
    r.layer = e.layer;
    r.radius = std::min(corner, std::min(e.w, e.h) * 0.5f);
    const uint64_t id = e.object->id();
    r.highlighted = e.button && id == look.hovered;
    r.pressed = e.button && id == look.pressed;
    if (r.pressed) {
        // A held control shrinks a little.
        r.x += r.w * 0.03f;
        r.y += r.h * 0.03f;
        r.w *= 0.94f;
        r.h *= 0.94f;
    }
    if (!e.button && e.object->name() == "DiamondIcon") {
        Gem(e, r.color, out.uiRects);
        return;
    }
    if (e.button) {
        // A dark line and a light rim round a control and its lip: one of them stands out from
        // whatever lies behind it, light or dark.
        const float rim = kControlRimPoints * layout.scale();
        const float lipDrop = kControlLipPoints * layout.scale();
        for (int ring = 2; ring >= 1; --ring) {
            render::UiRectShape edge = r;
            const float grow = rim * static_cast<float>(ring);
            edge.x -= grow;
            edge.w += 2 * grow;
            edge.y -= lipDrop + grow;
            edge.h += lipDrop + 2 * grow;
            edge.radius = r.radius + grow;
            edge.color = ring == 2 ? kControlLine : kControlRim;
            edge.highlighted = edge.pressed = false;
            out.uiRects.push_back(edge);
        }
        // A darker lip under a control gives it depth.
        render::UiRectShape lip = r;
        lip.y -= lipDrop;
        lip.color = Scaled(r.color, 0.65f);
        lip.highlighted = lip.pressed = false;
        out.uiRects.push_back(lip);
    }
    out.uiRects.push_back(r);
    if (e.button && e.button->onClick == "RacePause.Pause" && !FirstText(*e.object)) {
        PauseBars(e, {1, 1, 1, 1}, e.layer, out.uiRects);
    }
    if (gear) {
        const size_t first = out.uiRects.size();
        Gear(e, {1, 1, 1, 1}, out.uiRects);
        for (size_t i = first; i < out.uiRects.size(); ++i) {
            out.uiRects[i].layer = e.layer;
            if (out.uiRects[i].color.a == 0) {
                out.uiRects[i].color = r.color;
            }
        }
    }
}

// Titles, and every number (counts, the position, the progress, the multiplier), are set in the
// display face; the rest in the UI font.
constexpr float kDisplayFromPoints = 24.0f;

bool NumberLike(std::string_view text) {
    bool digit = false;
    for (char c : text) {
        if (c >= '0' && c <= '9') {
            digit = true;
        } else if (c == 0 || !std::strchr("%+-.,:xX stndrh", c)) {
            return false;  // a word, not a number with its sign or suffix
        }
    }
    return digit;
}

// A laid-out element's text: on a plate when it stands alone, light text with a shadow.
void DrawText(const UiLayout& layout, const UiElement& e, float corner, render::DrawList& out) {
    render::UiText t;
    t.text = e.text->text();
    t.x = e.x + e.w * 0.5f;
    t.y = e.y + e.h * 0.5f;
    t.size = e.text->fontSize * layout.scale();
    t.display = e.text->fontSize >= kDisplayFromPoints || NumberLike(t.text);
    if (StandsAlone(layout, e)) {
        out.uiRects.push_back(Plate(e, t, corner));
    }
    t.color = e.text->color;
    t.layer = e.layer;
    const Color c = e.text->color;
    if (c.r + c.g + c.b > 1.5f) {
        // Light text carries a dark shadow, for contrast over the scene.
        render::UiText shadow = t;
        shadow.x += 1.5f * layout.scale();
        shadow.y -= 1.5f * layout.scale();
        shadow.color = {0, 0, 0, 0.35f * c.a};
        out.texts.push_back(shadow);
    }
    out.texts.push_back(t);
}

}  // namespace

// The laid-out screens over the world, element by element.
void DrawScreens(const UiLayout& layout, const ControlLook& look, render::DrawList& out) {
    const float corner = 14.0f * layout.scale();
    for (const UiElement& e : layout.elements()) {
        if (e.rect && e.rect->color.a > 0) {
            DrawRect(layout, e, look, corner, out);
        }
        if (e.text && !e.text->text().empty()) {
            DrawText(layout, e, corner, out);
        }
    }
}

}  // namespace pl::desktop::view_parts
