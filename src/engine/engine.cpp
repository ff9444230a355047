/*
 * Registers the engine's own components under the names content files use for them, and builds an
 * engine by loading the content, giving it to a scene and loading the initial scene.
 */
#include "engine/engine.hpp"

#include "platform/camera.hpp"
#include "platform/render.hpp"
#include "platform/ui.hpp"

namespace pl::engine {

void RegisterEngineComponents(ComponentRegistry& registry) {
    registry.Register<UiRect>("UiRect");
    registry.Register<Text>("Text");
    registry.Register<Button>("Button");
    registry.Register<MeshRenderer>("MeshRenderer");
    registry.Register<VirtualCamera>("VirtualCamera");
    registry.Register<SkyBackground>("SkyBackground");
}

std::unique_ptr<Engine> Engine::Create(const std::string& gameFile,
                                       const ComponentRegistry& registry, EngineServices services,
                                       ContentError* error) {
    auto content = Content::Load(gameFile, registry, error);
    if (!content)
        return nullptr;
    return Create(std::move(content), registry, std::move(services));
}

std::unique_ptr<Engine> Engine::Create(std::unique_ptr<Content> content,
                                       const ComponentRegistry& registry, EngineServices services) {
    // The constructor is private, so make_unique cannot call it.
    std::unique_ptr<Engine> e(new Engine());
    e->content_ = std::move(content);
    // The scene is built from the content the engine now owns, so the content must be moved in
    // first.
    e->scene_ = std::make_unique<SceneImpl>(*e->content_, registry, std::move(services));
    e->scene_->LoadInitial();
    return e;
}

}  // namespace pl::engine
