// A front end includes engine headers both ways: this must compile.
#include <engine/scene_impl.hpp>

#include "engine/engine.hpp"
