// The engine as a front end drives it: content, scene and services, one frame at a time.
#pragma once

#include <memory>
#include <string>

#include "engine/content.hpp"
#include "engine/scene_impl.hpp"

namespace pl::engine {

/// Registers the components that the engine itself provides (labels, controls, layout,
/// renderers, cameras, the sky background).
void RegisterEngineComponents(ComponentRegistry& registry);

/// Reads one of the content's files whole into `out`; false when it holds no such file.
using ContentFileReader = bool (*)(const std::string& path, std::string& out);
/// Where the content's files come from: the file system unless a reader is set (the page's
/// build, which has no file system, reads them from the program itself). Null goes back to
/// the file system.
void SetContentFileReader(ContentFileReader read);

class Engine {
  public:
    /// Loads the content and builds the scene. Returns nullptr with `error` filled when the
    /// content is broken; nothing has run then.
    static std::unique_ptr<Engine> Create(const std::string& gameFile,
                                          const ComponentRegistry& registry,
                                          EngineServices services, ContentError* error);
    /// The same for content loaded already (or read back from its packed bytes).
    static std::unique_ptr<Engine> Create(std::unique_ptr<Content> content,
                                          const ComponentRegistry& registry,
                                          EngineServices services);

    SceneImpl& scene() { return *scene_; }
    const Content& content() const { return *content_; }
    void Frame(float dt) { scene_->Frame(dt); }

  private:
    Engine() = default;
    std::unique_ptr<Content> content_;
    std::unique_ptr<SceneImpl> scene_;
};

}  // namespace pl::engine
