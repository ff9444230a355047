// The icon's colours, taken from the game's own content so that the icon follows the art: the
// player's car paint, window and tyres, its road, and the first theme's sky and scenery.
#pragma once

#include <string>

#include "app/icon/drawing.hpp"

namespace pl::icon {

struct Palette {
    Colour skyTop, skyBottom;  // the first theme's sky gradient
    Colour scenery;            // the first theme's scenery material: the hills
    Colour road;               // the player's road pieces
    Colour paint;              // the player's car body
    Colour glass;              // its cabin
    Colour tyre;               // its wheels
};

/// Reads the palette from a game file (game.json and the template files it names, beside it).
/// Returns false and says why in `error` (naming the file and what is missing) when the content
/// lacks one of the colours.
bool ReadPalette(const std::string& gameFile, Palette& palette, std::string& error);

/// `a` mixed with `b`: 0 gives `a`, 1 gives `b`.
Colour Mix(Colour a, Colour b, float t);

/// `c` moved toward white (`amount` > 0) or black (`amount` < 0) by |amount|, 0 to 1.
Colour Shade(Colour c, float amount);

}  // namespace pl::icon
