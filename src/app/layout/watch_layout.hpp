// The controls of the watch screen, laid out for a window or canvas of any shape: a band along
// the bottom of an upright screen (two rows), a column down the right of a wide one. They are
// the front end's own overlay, never controls of the watched game; the game's screens are laid
// out in the room left beside them (`screens`).
#pragma once

#include <string>
#include <vector>

#include "app/layout/ui_layout.hpp"

namespace pl::layout {

/// What a control of the watch screen does.
enum class WatchAction { Pause, Restart, HalfSpeed, NormalSpeed, DoubleSpeed, RaceIt };

/// A control of the watch screen, in framebuffer pixels, origin bottom-left.
struct WatchButton {
    WatchAction action = WatchAction::Pause;
    std::string label;
    float x = 0, y = 0, w = 0, h = 0;
    bool lit = false;  // the speed being played
    bool Contains(float px, float py) const {
        return px >= x && px <= x + w && py >= y && py <= y + h;
    }
};

/// A control's height, and its font's size, in points of the screens (scaled with them).
constexpr float kWatchButtonPoints = 52.0f;
constexpr float kWatchFontPoints = 18.0f;
/// The watch's own line (what is watched, and how), in points.
constexpr float kWatchLinePoints = 16.0f;

struct WatchLayout {
    std::vector<WatchButton> buttons;
    /// The band or column the controls sit in (pixels, bottom-left corner and size).
    float panelX = 0, panelY = 0, panelW = 0, panelH = 0;
    /// The watch's line: centred on (lineX, lineY), set at lineSize pixels.
    float lineX = 0, lineY = 0, lineSize = 0;
    float scale = 1;       // pixels per point of the screens
    float pixelRatio = 1;  // pixels per point of the display
    /// The safe area to lay the watched game's screens out in: the given one, less the
    /// controls' band or column.
    Insets screens;

    /// The control under (x, y), or nullptr.
    const WatchButton* At(float x, float y) const;
};

/// Lays out the watch controls in a `width` x `height` framebuffer of `pixelRatio` pixels per
/// point inside the safe area left by `safe`. `paused`: the pause control offers PLAY;
/// `speed` (0.5, 1 or 2) lights its control.
WatchLayout LayOutWatch(int width, int height, float pixelRatio, Insets safe, bool paused,
                        double speed);

/// The watch controls as a layout report's entries (controls and their labels), in points of
/// the display as a layout report's are, for the screens' size checks.
std::vector<LayoutEntry> WatchEntries(const WatchLayout& layout, const TextMetrics& metrics);

}  // namespace pl::layout
