/*
 * Scans all objects on each call, skipping inactive ones; the strict > lets a later camera win
 * only with a higher priority.
 */
#include "engine/active_camera.hpp"

#include "engine/scene_impl.hpp"

namespace pl::engine {

VirtualCamera* ActiveCamera(const SceneImpl& scene) {
    VirtualCamera* best = nullptr;
    for (GameObject* o : scene.AllObjects()) {
        if (!o->activeInHierarchy())
            continue;
        auto* cam = o->GetComponent<VirtualCamera>();
        if (cam && (!best || cam->priority > best->priority))
            best = cam;
    }
    return best;
}

}  // namespace pl::engine
