/*
 * Places the six watch controls and the line of text beside them for one framebuffer size, and
 * turns the result into report entries. LayOutWatch works in pixels: it settles the display's
 * ratio and the screens' scale once, picks a bottom band or a right-hand column by the frame's
 * shape, and returns a filled WatchLayout. What the controls take is added to the safe insets, so
 * that screens laid out with those insets keep clear of them. At finds hits in the finished
 * rectangles, and WatchEntries divides them back into display points.
 */
#include "app/layout/watch_layout.hpp"

#include <algorithm>

namespace pl::layout {

namespace {

// Points of the screens.
constexpr float kMargin = 8.0f;
constexpr float kGap = 8.0f;
constexpr float kLineRoom = 28.0f;       // the watch's line above the controls
constexpr float kColumnPoints = 200.0f;  // the column of a wide screen
constexpr float kSpeedPoints = 56.0f;    // each speed control in the column

struct ButtonPlan {
    WatchAction action;
    const char* label;
    float w;  // points
};

// Any action but the first two gives "2x", so only the three speed actions may be passed in.
const char* SpeedLabel(WatchAction a) {
    return a == WatchAction::HalfSpeed ? "0.5x" : a == WatchAction::NormalSpeed ? "1x" : "2x";
}

// The bands split at 0.75 and 1.5, so 0.5, 1 and 2 each light one control without an exact
// floating-point match. Pause, Restart and RaceIt match no case and stay unlit.
bool Lit(WatchAction a, double speed) {
    return (a == WatchAction::HalfSpeed && speed < 0.75) ||
           (a == WatchAction::NormalSpeed && speed >= 0.75 && speed < 1.5) ||
           (a == WatchAction::DoubleSpeed && speed >= 1.5);
}

}  // namespace

// The result points into `buttons`, so it lasts only while this layout and its vector stay
// unchanged.
const WatchButton* WatchLayout::At(float x, float y) const {
    for (const WatchButton& b : buttons)
        if (b.Contains(x, y))
            return &b;
    return nullptr;
}

WatchLayout LayOutWatch(int width, int height, float pixelRatio, Insets safe, bool paused,
                        double speed) {
    WatchLayout out;
    // A ratio of zero or less becomes 1, because sizes are divided by it here and in WatchEntries.
    const float ratio = pixelRatio > 0 ? pixelRatio : 1.0f;
    const float w = static_cast<float>(std::max(width, 1));
    const float h = static_cast<float>(std::max(height, 1));
    const float s = UiScale(w / ratio, h / ratio, ratio);
    out.scale = s;
    out.pixelRatio = ratio;
    // The safe area in pixels.
    const float left = safe.left * ratio, right = w - safe.right * ratio;
    // Insets are display points and take `ratio`; the margins and controls below are points of the
    // screens and take `s`.
    const float bottom = safe.bottom * ratio, top = h - safe.top * ratio;
    const char* pause = paused ? "PLAY" : "PAUSE";
    const WatchAction speeds[] = {WatchAction::HalfSpeed, WatchAction::NormalSpeed,
                                  WatchAction::DoubleSpeed};
    auto add = [&](WatchAction a, const char* label, float x, float y, float bw) {
        out.buttons.push_back({a, label, x, y, bw, kWatchButtonPoints * s, Lit(a, speed)});
    };
    const float bh = kWatchButtonPoints * s;
    out.screens = safe;
    out.lineSize = kWatchLinePoints * s;
    if (h >= w) {
        // Upright: two rows along the bottom, the line above them.
        const float row2 = bottom + kMargin * s;
        const float row1 = row2 + bh + kGap * s;
        const ButtonPlan first[] = {{WatchAction::Pause, pause, 104},
                                    {WatchAction::Restart, "RESTART", 120},
                                    {WatchAction::RaceIt, "RACE IT", 120}};
        const float mid = (left + right) * 0.5f;
        // Two gaps of 8 and widths of 104, 120 and 120 make 360 points, which leaves 15 on each
        // side of a safe area 390 points across.
        float total = 2 * kGap;
        for (const ButtonPlan& b : first)
            total += b.w;
        float x = mid - total * s * 0.5f;
        for (const ButtonPlan& b : first) {
            add(b.action, b.label, x, row1, b.w * s);
            x += (b.w + kGap) * s;
        }
        x = mid - (3 * 80 + 2 * kGap) * s * 0.5f;
        for (WatchAction a : speeds) {
            add(a, SpeedLabel(a), x, row2, 80 * s);
            x += (80 + kGap) * s;
        }
        out.panelX = left;
        out.panelY = bottom;
        out.panelW = right - left;
        // In points of the screens: 8 + 52 + 8 up to the upper row, 52 for that row and 28 for the
        // line, 148 in all.
        out.panelH = row1 + bh + kLineRoom * s - bottom;
        out.lineX = mid;
        out.lineY = row1 + bh + kLineRoom * s * 0.5f;
        // The panel is in pixels and the insets in display points, hence the division by `ratio`,
        // not by `s`.
        out.screens.bottom += out.panelH / ratio;
        return out;
    }
    // Wide: a column down the right, the line at its top, the controls under it.
    const float colW = kColumnPoints * s;
    const float colX = right - colW;
    const float inner = colW - 2 * kMargin * s;
    const float x0 = colX + kMargin * s;
    out.panelX = colX;
    out.panelY = bottom;
    out.panelW = colW;
    out.panelH = top - bottom;
    out.lineX = colX + colW * 0.5f;
    out.lineY = top - kLineRoom * s * 0.5f - kMargin * s;
    // `y` is a control's lower edge, so its own height comes off too: the first starts 88 points
    // under the safe top and each next one 60 lower, the last at 268.
    float y = top - (kLineRoom + kMargin) * s - bh;
    add(WatchAction::Pause, pause, x0, y, inner);
    y -= bh + kGap * s;
    add(WatchAction::Restart, "RESTART", x0, y, inner);
    y -= bh + kGap * s;
    // (184 - 3 * 56) / 2 = 8 points, so the three speeds together end flush with the full-width
    // controls.
    const float gap = (inner - 3 * kSpeedPoints * s) / 2;
    float x = x0;
    for (WatchAction a : speeds) {
        add(a, SpeedLabel(a), x, y, kSpeedPoints * s);
        x += kSpeedPoints * s + gap;
    }
    y -= bh + kGap * s;
    add(WatchAction::RaceIt, "RACE IT", x0, y, inner);
    out.screens.right += colW / ratio;
    return out;
}

std::vector<LayoutEntry> WatchEntries(const WatchLayout& layout, const TextMetrics& metrics) {
    std::vector<LayoutEntry> entries;
    const float p = layout.pixelRatio;
    const float size = kWatchFontPoints * layout.scale;
    for (const WatchButton& b : layout.buttons) {
        LayoutEntry control;
        control.kind = LayoutEntry::Kind::Control;
        control.path = "watch/" + b.label;
        control.x = b.x / p;
        control.y = b.y / p;
        control.w = b.w / p;
        control.h = b.h / p;
        control.layer = 1;
        entries.push_back(control);
        // Copying the control gives the label the same path and layer, which ties it to the
        // control it names.
        LayoutEntry label = control;
        label.kind = LayoutEntry::Kind::Label;
        label.w = metrics.width(b.label, size) / p;
        label.h = metrics.capHeight(size) / p;
        // Centres the text on its control: with p = 2, a control at 100 pixels, 200 wide, and text
        // 80 wide, the label starts at 100 - 20 = 80 points.
        label.x = (b.x + b.w * 0.5f) / p - label.w * 0.5f;
        label.y = (b.y + b.h * 0.5f) / p - label.h * 0.5f;
        label.fontPoints = size / p;
        label.capPoints = label.h;
        entries.push_back(label);
    }
    return entries;
}

}  // namespace pl::layout
