// The game's icon: the player's car in side view on a bright disc, at any size.
#pragma once

#include <cstddef>

#include "app/icon/drawing.hpp"
#include "app/icon/palette.hpp"

namespace pl::icon {

/// Icon shapes in the colours of `palette`, for desktops (`maskable` false: a disc on a clear
/// square) or for launchers that cut their own shape (`maskable` true: the scene fills the square
/// and the car keeps inside the central circle of 80% of its width). `carFirst`, when given, gets
/// the index of the first shape of the car: every shape from there on belongs to it.
Drawing PlayerCarIcon(const Palette& palette, bool maskable, size_t* carFirst = nullptr);

/// How far from the canvas centre the shape reaches, in canvas units.
float Reach(const Shape& shape, Point centre);

}  // namespace pl::icon
