// The scene as gameplay sees it: lookups, templates, destruction, reload, the clock and the
// services of the platform.
#pragma once

#include <string>
#include <string_view>
#include <typeindex>
#include <vector>

#include "platform/analytics.hpp"
#include "platform/audio.hpp"
#include "platform/component.hpp"
#include "platform/haptics.hpp"
#include "platform/input.hpp"
#include "platform/math.hpp"
#include "platform/object.hpp"
#include "platform/physics.hpp"
#include "platform/random.hpp"
#include "platform/store.hpp"

namespace pl {

/// A stored object tree, instantiated into the scene by Scene::Instantiate. Owned by the content.
struct Template;

class Scene {
  public:
    virtual ~Scene() = default;

    // Lookups. Only active objects are found; lists come in creation order.
    virtual GameObject* Find(std::string_view name) = 0;
    virtual GameObject* FindWithTag(std::string_view tag) = 0;
    virtual std::vector<GameObject*> FindAllWithTag(std::string_view tag) = 0;
    /// The single live component of a type on an active object (the oldest when there are
    /// several), or nullptr.
    virtual Component* FindComponent(std::type_index type) = 0;
    template <class T>
    T* Find() {
        return static_cast<T*>(FindComponent(std::type_index(typeid(T))));
    }

    // Objects.
    /// A new instance of `t` at world `position` and `rotation`, under `parent` when given.
    /// Its components are created (Awake) before this returns and start before their first frame.
    virtual GameObject* Instantiate(const Template& t, Vec3 position, Quat rotation,
                                    GameObject* parent = nullptr) = 0;
    /// Destroys the object and everything below it: at once when `delay` is 0, otherwise
    /// `delay` seconds of game time later. Its components' routines end with it.
    virtual void Destroy(GameObject* object, float delay = 0.0f) = 0;
    /// Destroys the object once the current frame has ended.
    virtual void DestroyAtEndOfFrame(GameObject* object) = 0;
    /// Keeps a top-level object (and its components) alive across scene loads.
    virtual void KeepAcrossLoads(GameObject* object) = 0;
    /// Makes `c` the kept instance of its type in this scene (its top-level object is kept
    /// across loads) until its object is destroyed. Every engine has its own: two engines in
    /// one process never see each other's.
    virtual void KeepInstance(Component& c) = 0;
    /// The kept instance of `type` (the dynamic type given to KeepInstance), or nullptr.
    virtual Component* KeptInstance(std::type_index type) const = 0;
    template <class T>
    T* KeptInstance() const {
        return static_cast<T*>(KeptInstance(std::type_index(typeid(T))));
    }
    /// Replaces everything (but the kept objects) with a fresh load of the named scene,
    /// once the current frame has ended.
    virtual void LoadScene(const std::string& name) = 0;
    virtual const std::string& activeSceneName() const = 0;

    // Clock.
    /// The frame time in seconds; inside a contact hook, the length of the physics step.
    virtual float deltaTime() const = 0;
    /// Game time in seconds since the first scene load.
    virtual double time() const = 0;

    // Pause.
    /// Freezes the race from the next frame on, or lets it go on: while paused the frame time
    /// reads 0 and game time stands still, so physics does not step, routines' waits and
    /// delayed destructions do not advance, and nothing that moves by the frame time moves.
    /// Per-frame calls, start-ups, controls, labels and sounds still run, and the front end
    /// keeps its own time. Per-frame work that makes something every frame (a road piece)
    /// should skip it while paused. Loading the scene again keeps the pause as it is.
    virtual void SetPaused(bool paused) = 0;
    virtual bool paused() const = 0;
    /// The frame time as if not paused, for what must move during a pause (a pause screen).
    virtual float unpausedDeltaTime() const = 0;

    // Services.
    virtual const PointerState& pointer() const = 0;
    virtual Random& random() = 0;
    virtual SettingsStore& store() = 0;
    virtual Physics& physics() = 0;
    virtual Haptics& haptics() = 0;
    virtual Analytics& analytics() = 0;
    /// Adds an audio source to `owner`; it lives as long as the object.
    virtual AudioSource* AddAudioSource(GameObject& owner) = 0;
    /// The control that was pressed last, or nullptr.
    virtual GameObject* selectedControl() = 0;
    /// How many presses of controls have reached their operation since the engine started
    /// (reloads included); operations called without a control do not count.
    virtual uint64_t controlPresses() const = 0;
};

}  // namespace pl
