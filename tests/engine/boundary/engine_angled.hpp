// A gameplay header that reaches into the engine by the include root: must not compile.
#pragma once

#include <engine/scene_impl.hpp>
