// The scene's screens as the front end sees them: shows and hides of screen objects, label
// texts reported once per frame when they changed, and controls pressed by name.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/component.hpp"

namespace pl::engine {

class ObjectStore;
class SceneServices;

class UiControls {
  public:
    UiControls(const ComponentRegistry& registry, ObjectStore& store, SceneServices& services)
        : registry_(registry), store_(store), services_(services) {}

    /// A screen object was shown or hidden.
    void NotifyActive(GameObject& o, bool active);
    /// A label's text was set; it is reported at the end of the frame if it changed.
    void NotifyText(GameObject& o);
    /// Reports the labels changed this frame, in the order of their first change.
    void FlushTexts();
    /// Presses the named control as a finger would: a hidden or missing control does nothing.
    bool Press(std::string_view controlName);
    /// Calls a bindable operation "Type.Operation" on the live component of that type.
    bool CallOperation(std::string_view operation);
    /// The control pressed last, or nullptr.
    GameObject* selected() const;
    /// Presses that reached their operation so far.
    uint64_t presses() const { return presses_; }
    /// Forgets the pressed control (the scene is being replaced).
    void ClearSelection() { selectedId_ = 0; }

  private:
    const ComponentRegistry& registry_;
    ObjectStore& store_;
    SceneServices& services_;
    std::vector<uint64_t> dirtyTexts_;  // labels changed this frame, in order of first change
    uint64_t selectedId_ = 0;
    uint64_t presses_ = 0;
};

}  // namespace pl::engine
