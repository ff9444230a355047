#include "app/layout/ui_layout.hpp"

#include <algorithm>
#include <cmath>

#include "engine/scene_impl.hpp"
#include "platform/ui.hpp"

namespace pl::layout {
namespace {

// The screens are authored for a frame whose shorter side is this many points; larger frames
// zoom them up to kMaxZoom.
constexpr float kAuthoredShortSide = 390.0f;
constexpr float kMaxZoom = 2.0f;

bool Overlap(const LayoutEntry& a, const LayoutEntry& b, float slack) {
    return a.x + slack < b.x + b.w && b.x + slack < a.x + a.w && a.y + slack < b.y + b.h &&
           b.y + slack < a.y + a.h;
}

// The width of a character of the UI font (bold), as a share of its size, a little over the
// average of the words shown: enough to keep a line inside the frame.
constexpr float kCharWidthPerSize = 0.66f;
constexpr float kNoticeLineHeight = 1.3f;  // of the size
constexpr float kNoticeMarginPoints = 8.0f;

// `text` broken at spaces into lines of at most `width` characters (a longer word stays whole).
std::vector<std::string> WrapWords(std::string_view text, size_t width) {
    std::vector<std::string> lines;
    std::string line;
    size_t at = 0;
    while (at < text.size()) {
        const size_t space = text.find(' ', at);
        const size_t end = space == std::string_view::npos ? text.size() : space;
        const std::string_view word = text.substr(at, end - at);
        if (!line.empty() && line.size() + 1 + word.size() > width) {
            lines.push_back(std::move(line));
            line.clear();
        }
        if (!line.empty()) {
            line += ' ';
        }
        line += word;
        at = end + 1;
    }
    if (!line.empty()) {
        lines.push_back(std::move(line));
    }
    return lines;
}

// A rectangle that fills its parent both ways.
bool Fills(const UiRect& r) {
    return r.size.x <= 0 && r.size.y <= 0;
}

// A screen that dims the whole frame under the panel it holds.
bool IsBackdrop(const UiElement& e) {
    return e.rect && !e.button && Fills(*e.rect) && e.rect->color.a > 0;
}

bool Inside(const LayoutEntry& inner, const LayoutEntry& outer) {
    return inner.x >= outer.x - 0.5f && inner.y >= outer.y - 0.5f &&
           inner.x + inner.w <= outer.x + outer.w + 0.5f &&
           inner.y + inner.h <= outer.y + outer.h + 0.5f;
}

// Where two entries overlap.
LayoutEntry Common(const LayoutEntry& a, const LayoutEntry& b) {
    LayoutEntry c;
    c.x = std::max(a.x, b.x);
    c.y = std::max(a.y, b.y);
    c.w = std::min(a.x + a.w, b.x + b.w) - c.x;
    c.h = std::min(a.y + a.h, b.y + b.h) - c.y;
    return c;
}

struct Box {
    float x, y, w, h;
};

// Where a rectangle sits in its parent's: its anchor places its centre, its offset (points,
// scaled) moves it, a size of 0 fills the parent along that axis. A screen (a child of the
// Canvas) is never taller or wider than the room it is laid out in: a panel made for a taller
// frame is cut to it about its centre (a landscape phone under the notice's band), so that it
// stays inside while it stands in the middle. `squeeze` scales its offset up and down.
Box Place(const UiRect& r, Box parent, float scale, bool screen, float squeeze) {
    Box b;
    b.w = r.size.x > 0 ? r.size.x * scale : parent.w;
    b.h = r.size.y > 0 ? r.size.y * scale : parent.h;
    if (screen) {
        b.w = std::min(b.w, parent.w);
        b.h = std::min(b.h, parent.h);
    }
    b.x = parent.x + r.anchor.x * parent.w + r.offset.x * scale - b.w * 0.5f;
    b.y = parent.y + r.anchor.y * parent.h + r.offset.y * squeeze * scale - b.h * 0.5f;
    return b;
}

// The path of the group that holds both paths (the object both lie in), or "" when they lie
// in different screens.
std::string CommonGroup(const std::string& a, const std::string& b) {
    size_t end = 0;
    for (size_t i = 0; i < a.size() && i < b.size() && a[i] == b[i]; ++i) {
        if (a[i] == '/') {
            end = i;
        }
    }
    return a.substr(0, end);
}

// Whether a panel and another entry of the report clash: see `LayoutReport::Overlaps`.
bool PanelClash(const LayoutEntry& a, const LayoutEntry& b, float slack,
                const std::function<bool(const std::string&)>& isPanel) {
    using Kind = LayoutEntry::Kind;
    if (a.layer < 0 || b.layer < 0) {
        return false;  // the world is kept clear of labels and controls only
    }
    if (a.layer == 0 || b.layer == 0) {
        // The notice's band and lines over a screen's part.
        return (a.layer == 0) != (b.layer == 0) && Overlap(a, b, slack);
    }
    if (a.layer != b.layer || (a.kind == Kind::Panel && b.kind == Kind::Panel) ||
        !Overlap(a, b, -kPanelClearPoints)) {
        return false;  // shapes of one screen may lie on one another (a mark on its track)
    }
    const LayoutEntry& panel = a.kind == Kind::Panel ? a : b;
    const LayoutEntry& other = &panel == &a ? b : a;
    auto holds = [](const LayoutEntry& outer, const LayoutEntry& inner) {
        return outer.kind == Kind::Panel &&
               (inner.path.rfind(outer.path + "/", 0) == 0 || Inside(inner, outer));
    };
    if (holds(panel, other) || holds(other, panel)) {
        return false;
    }
    // Parts of one coloured group (other than the screen itself) may pass over one another.
    const std::string group = CommonGroup(a.path, b.path);
    return group.find('/') == std::string::npos || !isPanel(group);
}

}  // namespace

float UiScale(float widthPoints, float heightPoints, float pixelRatio) {
    const float shortSide = std::min(widthPoints, heightPoints);
    const float zoom = std::clamp(shortSide / kAuthoredShortSide, 1.0f, kMaxZoom);
    return zoom * (pixelRatio > 0 ? pixelRatio : 1.0f);
}

std::string UiPath(const GameObject& object) {
    std::string path = object.name();
    for (const GameObject* p = object.parent(); p && p->parent(); p = p->parent()) {
        path = p->name() + "/" + path;
    }
    return path;
}

void UiLayout::Build(engine::SceneImpl& scene, int width, int height, float pixelRatio, Insets safe,
                     std::string_view notice) {
    elements_.clear();
    notice_.clear();
    noticeY_ = noticeH_ = 0;
    pixelRatio_ = pixelRatio > 0 ? pixelRatio : 1.0f;
    width_ = static_cast<float>(std::max(width, 0));
    height_ = static_cast<float>(std::max(height, 0));
    safeX_ = std::min(width_, safe.left * pixelRatio_);
    safeY_ = std::min(height_, safe.bottom * pixelRatio_);
    safeW_ = std::max(0.0f, width_ - safeX_ - safe.right * pixelRatio_);
    safeH_ = std::max(0.0f, height_ - safeY_ - safe.top * pixelRatio_);
    fullSafeH_ = safeH_;
    scale_ = UiScale(safeW_ / pixelRatio_, safeH_ / pixelRatio_, pixelRatio_);
    if (!notice.empty() && safeW_ > 0) {
        // The notice's band at the top of the safe area; the screens fill what is left.
        const float size = kNoticePoints * scale_;
        const auto perLine = static_cast<size_t>(std::max(
            1.0f, (safeW_ - 2 * kNoticeMarginPoints * scale_) / (kCharWidthPerSize * size)));
        const std::vector<std::string> lines = WrapWords(notice, perLine);
        const float margin = kNoticeMarginPoints * scale_ * 0.5f;
        noticeH_ = std::min(
            safeH_, static_cast<float>(lines.size()) * kNoticeLineHeight * size + 2 * margin);
        noticeY_ = safeY_ + safeH_ - noticeH_;
        float y = safeY_ + safeH_ - margin - kNoticeLineHeight * size * 0.5f;
        for (const std::string& text : lines) {
            notice_.push_back({text, safeX_ + safeW_ * 0.5f, y, size});
            y -= kNoticeLineHeight * size;
        }
        safeH_ -= noticeH_;
        scale_ = UiScale(safeW_ / pixelRatio_, safeH_ / pixelRatio_, pixelRatio_);
    }
    modalLayer_ = 0;
    GameObject* canvas = scene.Find("Canvas");
    if (!canvas) {
        return;
    }
    int layer = 1;
    for (size_t i = 0; i < canvas->childCount(); ++i) {
        GameObject* screen = canvas->GetChild(i);
        if (screen && screen->activeSelf()) {
            const size_t at = elements_.size();
            Add(*screen, safeX_, safeY_, safeW_, safeH_, layer, false, true, 1.0f);
            if (IsBackdrop(elements_[at])) {
                modalLayer_ = layer;
            }
            ++layer;
        }
    }
}

void UiLayout::Add(GameObject& object, float px, float py, float pw, float ph, int layer,
                   bool insideButton, bool screen, float squeeze) {
    UiElement e;
    e.object = &object;
    e.rect = object.GetComponent<UiRect>();
    e.text = object.GetComponent<Text>();
    e.button = object.GetComponent<Button>();
    e.layer = layer;
    e.insideButton = insideButton || e.button;
    if (e.rect) {
        const Box b = Place(*e.rect, {px, py, pw, ph}, scale_, screen, squeeze);
        e.x = b.x;
        e.y = b.y;
        e.w = b.w;
        e.h = b.h;
    } else {
        e.x = px;
        e.y = py;
        e.w = pw;
        e.h = ph;
    }
    elements_.push_back(e);
    // What a screen filling the room holds is cut to the room as a screen is.
    const bool room = screen && (!e.rect || Fills(*e.rect));
    const bool inside = e.insideButton;
    const float x = e.x, y = e.y, w = e.w, h = e.h;
    const float childSqueeze = SqueezeIn(e.rect, h);
    for (size_t i = 0; i < object.childCount(); ++i) {
        GameObject* child = object.GetChild(i);
        if (child && child->activeSelf()) {
            Add(*child, x, y, w, h, layer, inside, room, childSqueeze);
        }
    }
}

const UiElement* UiLayout::ButtonAt(float x, float y) const {
    for (auto it = elements_.rbegin(); it != elements_.rend(); ++it) {
        if (!it->Contains(x, y)) {
            continue;
        }
        if (it->button) {
            return &*it;
        }
        if (!it->insideButton && it->rect && it->rect->color.a > 0) {
            return nullptr;  // a panel over whatever lies below it
        }
    }
    return nullptr;
}

const UiElement* UiLayout::ButtonFor(const std::string& operation) const {
    for (const UiElement& e : elements_) {
        if (e.button && e.button->onClick == operation && e.layer >= modalLayer_) {
            return &e;
        }
    }
    return nullptr;
}

const UiElement* UiLayout::Find(const GameObject* object) const {
    for (const UiElement& e : elements_) {
        if (e.object == object) {
            return &e;
        }
    }
    return nullptr;
}

bool UiLayout::PlaceOf(const GameObject& object, UiElement& place) const {
    std::vector<const GameObject*> chain;  // the object up to the Canvas's child
    const GameObject* o = &object;
    for (; o && o->parent(); o = o->parent()) {
        chain.push_back(o);
    }
    if (!o || o->name() != "Canvas" || chain.empty()) {
        return false;
    }
    place = {};
    place.x = safeX_;
    place.y = safeY_;
    place.w = safeW_;
    place.h = safeH_;
    float squeeze = 1.0f;
    bool room = true;  // the object is laid out as a screen: cut to the room
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        const auto* rect = (*it)->GetComponent<UiRect>();
        const bool screen = room;
        room = room && (!rect || Fills(*rect));
        if (rect) {
            const Box b =
                Place(*rect, {place.x, place.y, place.w, place.h}, scale_, screen, squeeze);
            place.x = b.x;
            place.y = b.y;
            place.w = b.w;
            place.h = b.h;
            place.rect = rect;
        }
        squeeze = SqueezeIn(rect, place.h);
    }
    return true;
}

float UiLayout::SqueezeIn(const UiRect* rect, float height) const {
    if ((rect && rect->color.a > 0) || height < safeH_ - 0.5f || scale_ <= 0) {
        return 1.0f;
    }
    return std::min(1.0f, safeH_ / (kAuthoredShortSide * scale_));
}

LayoutReport UiLayout::Report(const TextMetrics& metrics) const {
    LayoutReport report;
    const float toPoints = 1.0f / pixelRatio_;
    report.widthPoints = width_ * toPoints;
    report.heightPoints = height_ * toPoints;
    report.safeX = safeX_ * toPoints;
    report.safeY = safeY_ * toPoints;
    report.safeW = safeW_ * toPoints;
    report.safeH = fullSafeH_ * toPoints;
    // What an opaque panel of a screen drawn later covers whole is not seen (the options over
    // the start screen): it is left out. A panel of the same screen hides nothing, as a
    // screen's labels are drawn over all of its shapes.
    auto covered = [&](size_t i) {
        const UiElement& e = elements_[i];
        for (size_t j = i + 1; j < elements_.size(); ++j) {
            const UiElement& p = elements_[j];
            if (p.layer <= e.layer || !p.rect || p.rect->color.a < 0.99f) {
                continue;
            }
            if (p.x <= e.x + 0.5f && p.y <= e.y + 0.5f && p.x + p.w >= e.x + e.w - 0.5f &&
                p.y + p.h >= e.y + e.h - 0.5f) {
                return true;
            }
        }
        return false;
    };
    for (size_t i = 0; i < elements_.size(); ++i) {
        const UiElement& e = elements_[i];
        if (covered(i)) {
            continue;
        }
        if (e.button || (e.rect && e.rect->color.a > 0)) {
            LayoutEntry c;
            c.kind = e.button ? LayoutEntry::Kind::Control : LayoutEntry::Kind::Panel;
            c.path = UiPath(*e.object);
            c.x = e.x * toPoints;
            c.y = e.y * toPoints;
            c.w = e.w * toPoints;
            c.h = e.h * toPoints;
            c.layer = e.layer;
            c.backdrop = IsBackdrop(e) && e.object->parent() && !e.object->parent()->parent();
            c.opaque = !e.button && e.rect && e.rect->color.a >= 0.99f;
            report.entries.push_back(c);
        }
        if (e.text && !e.text->text().empty()) {
            const float size = e.text->fontSize * scale_;
            const float inkW = metrics.width ? metrics.width(e.text->text(), size) : e.w;
            const float cap = metrics.capHeight ? metrics.capHeight(size) : size * 0.7f;
            LayoutEntry l;
            l.path = UiPath(*e.object);
            // The line is centred on its rectangle; its capitals stand on the middle line's
            // baseline, so the ink is about the capital height tall around the centre.
            l.x = (e.x + e.w * 0.5f - inkW * 0.5f) * toPoints;
            l.y = (e.y + e.h * 0.5f - cap * 0.5f) * toPoints;
            l.w = inkW * toPoints;
            l.h = cap * toPoints;
            l.fontPoints = size * toPoints;
            l.capPoints = cap * toPoints;
            l.layer = e.layer;
            report.entries.push_back(l);
        }
    }
    if (!notice_.empty()) {
        LayoutEntry band;
        band.kind = LayoutEntry::Kind::Panel;
        band.path = "notice band";
        band.x = safeX_ * toPoints;
        band.y = noticeY_ * toPoints;
        band.w = safeW_ * toPoints;
        band.h = noticeH_ * toPoints;
        band.layer = 0;
        report.entries.push_back(band);
    }
    for (const NoticeLine& n : notice_) {
        const float inkW = metrics.width ? metrics.width(n.text, n.size) : n.size * 0.6f;
        const float cap = metrics.capHeight ? metrics.capHeight(n.size) : n.size * 0.7f;
        LayoutEntry l;
        l.path = "notice";
        l.x = (n.x - inkW * 0.5f) * toPoints;
        l.y = (n.y - cap * 0.5f) * toPoints;
        l.w = inkW * toPoints;
        l.h = cap * toPoints;
        l.fontPoints = n.size * toPoints;
        l.capPoints = cap * toPoints;
        l.layer = 0;
        report.entries.push_back(l);
    }
    return report;
}

bool LayoutReport::Hidden(const LayoutEntry& spot, int above, int upTo) const {
    return std::any_of(entries.begin(), entries.end(), [&](const LayoutEntry& p) {
        return p.kind == LayoutEntry::Kind::Panel && p.opaque && p.layer > above &&
               p.layer <= upTo && Inside(spot, p);
    });
}

std::vector<std::pair<const LayoutEntry*, const LayoutEntry*>> LayoutReport::Overlaps(
    float slack) const {
    std::vector<std::pair<const LayoutEntry*, const LayoutEntry*>> out;
    using Kind = LayoutEntry::Kind;
    auto isPanel = [&](const std::string& path) {
        return std::any_of(entries.begin(), entries.end(), [&](const LayoutEntry& e) {
            return e.kind == Kind::Panel && e.path == path;
        });
    };
    for (size_t i = 0; i < entries.size(); ++i) {
        for (size_t j = i + 1; j < entries.size(); ++j) {
            const LayoutEntry& a = entries[i];
            const LayoutEntry& b = entries[j];
            if (a.layer > 0 && b.layer > 0 && a.layer != b.layer) {
                // Two screens: what the lower one shows must not lie under the upper one's
                // labels, controls or panels; a backdrop only dims it.
                const LayoutEntry& lower = a.layer < b.layer ? a : b;
                const LayoutEntry& upper = &lower == &a ? b : a;
                if (lower.kind == Kind::Panel || upper.backdrop || !Overlap(lower, upper, slack)) {
                    continue;
                }
                if (upper.kind == Kind::Panel
                        ? !upper.opaque
                        : !Hidden(Common(lower, upper), lower.layer, upper.layer)) {
                    out.emplace_back(&a, &b);
                }
                continue;
            }
            if (a.kind == Kind::Panel || b.kind == Kind::Panel) {
                if (PanelClash(a, b, slack, isPanel)) {
                    out.emplace_back(&a, &b);
                }
                continue;
            }
            // The world lies under every screen; its parts may overlap one another.
            const bool world = a.layer < 0 || b.layer < 0;
            const bool sameLayer = world ? (a.layer < 0) != (b.layer < 0)
                                         : a.layer == b.layer || a.layer == 0 || b.layer == 0;
            if (!sameLayer || !Overlap(a, b, slack)) {
                continue;
            }
            // A control's own label sits inside it.
            const bool ownLabel =
                (a.kind != b.kind) && (a.kind == LayoutEntry::Kind::Control
                                           ? b.path.rfind(a.path + "/", 0) == 0 && Inside(b, a)
                                           : a.path.rfind(b.path + "/", 0) == 0 && Inside(a, b));
            if (!ownLabel) {
                out.emplace_back(&a, &b);
            }
        }
    }
    return out;
}

std::vector<std::string> LayoutReport::Problems() const {
    std::vector<std::string> out;
    for (const LayoutEntry& e : entries) {
        auto n = [](float v) {
            return std::to_string(static_cast<int>(std::lround(v * 10)) / 10.0);
        };
        if (e.kind == LayoutEntry::Kind::World) {
            continue;
        }
        if (e.kind == LayoutEntry::Kind::Panel) {
            // No minimum size.
        } else if (e.kind == LayoutEntry::Kind::Control) {
            if (e.w < kMinControlPoints - 0.01f || e.h < kMinControlPoints - 0.01f) {
                out.push_back(e.path + ": control " + n(e.w) + " x " + n(e.h) + " points");
            }
        } else if (e.fontPoints < kMinFontPoints - 0.01f || e.capPoints < kMinCapPoints - 0.01f) {
            out.push_back(e.path + ": text " + n(e.fontPoints) + " points, capitals " +
                          n(e.capPoints));
        }
        if (e.layer < 0) {
            continue;  // a label of the world may run off the frame with what it labels
        }
        if (e.x < -0.5f || e.y < -0.5f || e.x + e.w > widthPoints + 0.5f ||
            e.y + e.h > heightPoints + 0.5f) {
            out.push_back(e.path + ": reaches out of the frame");
        } else if (safeW > 0 &&
                   (e.x < safeX - 0.5f || e.y < safeY - 0.5f || e.x + e.w > safeX + safeW + 0.5f ||
                    e.y + e.h > safeY + safeH + 0.5f)) {
            out.push_back(e.path + ": reaches out of the safe area");
        }
    }
    return out;
}

}  // namespace pl::layout
