// The line at the top of the window while progress cannot be saved.
#pragma once

#include <string>

#include "app/render_gles3/draw_list.hpp"

namespace pl::desktop {

/// Adds `problem` ("Progress cannot be saved: disk full") at the top of `frame`, over every
/// screen, broken into more lines where the frame is too narrow for one (a phone held upright).
void DrawSaveProblem(const std::string& problem, render::DrawList& frame);

}  // namespace pl::desktop
