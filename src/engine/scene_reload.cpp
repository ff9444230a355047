/*
 * Holds a reload request as a flag until the frame's end, then destroys the roots that are not
 * kept and rebuilds from the content.
 */
#include "engine/scene_reload.hpp"

#include "engine/destruction.hpp"
#include "engine/object_builder.hpp"
#include "engine/object_store.hpp"
#include "engine/scene_services.hpp"
#include "engine/ui_controls.hpp"

namespace pl::engine {

void SceneReload::Request(const std::string& name) {
    if (name == content_.scene().name)
        requested_ = true;
}

void SceneReload::LoadInitial() {
    builder_.BuildUnit(content_.scene().objects, nullptr, {}, {});
}

void SceneReload::RunIfRequested() {
    if (!requested_)
        return;
    // Cleared first, so a request made while reloading is kept for the next frame's end.
    requested_ = false;
    std::vector<GameObject*> roots = store_.roots();
    for (GameObject* r : roots)
        if (!store_.IsKept(*r))
            destruction_.Now(*r);
    // The selected control may have just been destroyed.
    ui_.ClearSelection();
    if (services_.observer())
        services_.observer()->OnReload(content_.scene().name);
    builder_.BuildUnit(content_.scene().objects, nullptr, {}, {});
}

}  // namespace pl::engine
