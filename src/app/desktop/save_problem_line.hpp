// The line at the top of the window while progress cannot be saved.
#pragma once

#include "app/layout/ui_layout.hpp"
#include "app/render_gles3/draw_list.hpp"

namespace pl::desktop {

/// Adds the notice `layout` was built with (progress cannot be saved: the reason) to `frame`,
/// over every screen: its lines on a dark band at the top of the safe area, which the screens
/// are laid out under.
void DrawSaveProblem(const layout::UiLayout& layout, render::DrawList& frame);

}  // namespace pl::desktop
