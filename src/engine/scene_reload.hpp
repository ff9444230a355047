// Reloading the scene: asked for during a frame, done at its end. Everything but the kept
// objects goes, then the scene's definition is built again.
#pragma once

#include <string>

namespace pl::engine {

class Content;
class Destruction;
class ObjectBuilder;
class ObjectStore;
class SceneServices;
class UiControls;

class SceneReload {
  public:
    SceneReload(const Content& content, ObjectStore& store, ObjectBuilder& builder,
                Destruction& destruction, UiControls& ui, SceneServices& services)
        : content_(content),
          store_(store),
          builder_(builder),
          destruction_(destruction),
          ui_(ui),
          services_(services) {}

    /// Asks for a reload of `name` at the end of the frame; only the game's scene exists,
    /// so another name does nothing.
    void Request(const std::string& name);
    /// Builds the scene for the first time.
    void LoadInitial();
    /// Does the reload asked for during this frame, if any.
    void RunIfRequested();

  private:
    const Content& content_;
    ObjectStore& store_;
    ObjectBuilder& builder_;
    Destruction& destruction_;
    UiControls& ui_;
    SceneServices& services_;
    bool requested_ = false;
};

}  // namespace pl::engine
