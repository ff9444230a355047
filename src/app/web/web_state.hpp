// The game's state as one JSON object: the same object as the headless trace's final line.
#pragma once

#include <string>

#include "app/headless/json_line.hpp"
#include "engine/scene_impl.hpp"

namespace pl::web {

/// Appends the final line's fields after "ev" to an open object: "store", "game", "score",
/// "player" and "opponent".
void WriteFinalFields(app::JsonLine& j, engine::SceneImpl& scene);

}  // namespace pl::web
