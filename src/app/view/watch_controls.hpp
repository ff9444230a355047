// The watch screen's own controls drawn over the watched race: pause or play, restart, the
// three speeds (the one playing lit), race it, and the line of what is watched.
#pragma once

#include <string>

#include "app/layout/watch_layout.hpp"
#include "app/render_gles3/draw_list.hpp"

namespace pl::desktop {

/// The layer the watch controls are drawn on: over every screen of the watched game, under
/// the notice.
constexpr int kWatchLayer = 900;

/// Adds the controls of `layout` and `line` over everything in `out`. `hovered`, when not
/// null, is the control under the pointer (drawn lighter), `held` the one held down.
void DrawWatchControls(const layout::WatchLayout& layout, const std::string& line,
                       const layout::WatchButton* hovered, const layout::WatchButton* held,
                       render::DrawList& out);

}  // namespace pl::desktop
