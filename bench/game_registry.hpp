#pragma once

// The engine's and the game's components, registered once for every benchmark of the binary.

#include "engine/engine.hpp"
#include "race/GameComponents.hpp"

namespace pl::bench {

inline const pl::ComponentRegistry& GameRegistry() {
    static const pl::ComponentRegistry r = [] {
        pl::ComponentRegistry reg;
        pl::engine::RegisterEngineComponents(reg);
        pitchline::RegisterGameComponents(reg);
        return reg;
    }();
    return r;
}

}  // namespace pl::bench
