// A gameplay header that climbs out of its folder to the engine: refused by the include check.
#pragma once

#include "../engine/scene_impl.hpp"
