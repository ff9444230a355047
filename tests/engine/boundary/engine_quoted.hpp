// A gameplay header that reaches into the engine with a quoted include: must not compile.
#pragma once

#include "engine/scene_impl.hpp"
