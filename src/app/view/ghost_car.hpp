// The ghost's car as the view draws it: a pale, see-through outline of a car of another world
// (the ghost's own game), riding in the player's lane behind everything of the race, so that
// it never competes with the player's car; and the line about it under the race status.
#pragma once

#include <string>

#include "app/layout/ui_layout.hpp"
#include "app/render_gles3/draw_list.hpp"
#include "platform/object.hpp"

namespace pl::desktop {

/// Adds the ghost car `car` (an object of the ghost's own scene) to the world of `out`, its
/// parts drawn where they stand (the ghost's frames are its own, not the view's), `carScale`
/// times larger than they ride as the view draws the cars.
void DrawGhostCar(const GameObject& car, float carScale, render::DrawList& out);

/// The ghost's line (the gap, or the finish's word on it), small, centred under the race
/// status of `layout`; nothing for an empty line.
void DrawGhostLine(const layout::UiLayout& layout, const std::string& line, render::DrawList& out);

}  // namespace pl::desktop
