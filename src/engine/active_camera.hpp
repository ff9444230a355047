// The virtual-camera system: of the scene's cameras, the one of highest priority drives the
// view.
#pragma once

#include "platform/camera.hpp"

namespace pl::engine {

class SceneImpl;

/// The camera that drives the view: the highest priority among the virtual cameras on
/// active objects; on a tie the first in scene order. nullptr when the scene has none.
VirtualCamera* ActiveCamera(const SceneImpl& scene);

}  // namespace pl::engine
