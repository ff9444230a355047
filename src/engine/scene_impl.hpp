// The engine's scene: the platform's Scene, composed of parts that each own one thing (object
// storage, building, destruction, routines, the physics bridge, services, screens, reload),
// and the frame loop that runs them in order.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <typeindex>
#include <vector>

#include "engine/content.hpp"
#include "engine/destruction.hpp"
#include "engine/frame_clock.hpp"
#include "engine/object_builder.hpp"
#include "engine/object_store.hpp"
#include "engine/physics_bridge.hpp"
#include "engine/routine_scheduler.hpp"
#include "engine/scene_reload.hpp"
#include "engine/scene_services.hpp"
#include "engine/ui_controls.hpp"
#include "platform/scene.hpp"

namespace pl::engine {

class SceneImpl final : public Scene {
  public:
    SceneImpl(const Content& content, const ComponentRegistry& registry, EngineServices services);
    ~SceneImpl() override;

    // Scene
    using Scene::Find;
    using Scene::KeptInstance;
    GameObject* Find(std::string_view name) override { return store_.Find(name); }
    GameObject* FindWithTag(std::string_view tag) override { return store_.FindWithTag(tag); }
    std::vector<GameObject*> FindAllWithTag(std::string_view tag) override {
        return store_.FindAllWithTag(tag);
    }
    Component* FindComponent(std::type_index type) override { return store_.FindComponent(type); }
    GameObject* Instantiate(const Template& t, Vec3 position, Quat rotation,
                            GameObject* parent = nullptr) override;
    void Destroy(GameObject* object, float delay = 0.0f) override;
    void DestroyAtEndOfFrame(GameObject* object) override;
    void KeepAcrossLoads(GameObject* object) override;
    void KeepInstance(Component& c) override { store_.KeepInstance(c); }
    Component* KeptInstance(std::type_index type) const override {
        return store_.KeptInstance(type);
    }
    void LoadScene(const std::string& name) override { reload_.Request(name); }
    const std::string& activeSceneName() const override { return content_.scene().name; }
    float deltaTime() const override { return clock_.deltaTime; }
    double time() const override { return clock_.time; }
    void SetPaused(bool paused) override { clock_.paused = paused; }
    bool paused() const override { return clock_.paused; }
    float unpausedDeltaTime() const override { return clock_.unpausedDeltaTime; }
    /// The front end's time since the first scene load, running on while the race is paused:
    /// what scripts and recordings count in.
    double unpausedTime() const { return clock_.unpausedTime; }
    const PointerState& pointer() const override { return pointer_; }
    Random& random() override { return random_; }
    SettingsStore& store() override { return services_.store(); }
    Physics& physics() override { return physics_.facade(); }
    Haptics& haptics() override { return services_.haptics(); }
    Analytics& analytics() override { return services_.analytics(); }
    AudioSource* AddAudioSource(GameObject& owner) override;
    GameObject* selectedControl() override { return ui_.selected(); }
    uint64_t controlPresses() const override { return ui_.presses(); }

    // Engine side
    /// Builds the scene from its definition (the first load).
    void LoadInitial() { reload_.LoadInitial(); }
    /// Runs one frame of `dt` seconds (clamped to [0, kMaxFrameTime]; 0 while paused).
    void Frame(float dt);
    /// The longest frame the game sees, in seconds: a longer pause (a stall, a debugger)
    /// must not throw the cars through the road.
    static constexpr float kMaxFrameTime = 1.0f / 3.0f;
    void SetPointer(const PointerState& p) { pointer_ = p; }
    void SetObserver(SceneObserver* o) { services_.SetObserver(o); }
    SceneObserver* observer() const { return services_.observer(); }
    /// Presses the named control as a finger would: a hidden or missing control does nothing.
    bool Press(std::string_view controlName) { return ui_.Press(controlName); }
    /// Calls a bindable operation "Type.Operation" on the live component of that type.
    bool CallOperation(std::string_view operation) { return ui_.CallOperation(operation); }
    uint64_t frameCount() const { return clock_.frame; }
    StoreBackend& storeBackend() { return services_.storeBackend(); }
    PhysicsWorld& physicsWorld() { return physics_.world(); }
    const Content& content() const { return content_; }
    /// Every live object in creation order (for renderers and tools).
    std::vector<GameObject*> AllObjects() const { return store_.AllObjects(); }
    size_t liveObjectCount() const { return store_.size(); }
    GameObject* ObjectById(uint64_t id) const { return store_.ObjectById(id); }

    RoutineHandle StartRoutineFor(Component& owner, Routine routine) {
        return routines_.Start(owner, std::move(routine));
    }
    void StopRoutine(RoutineHandle handle) { routines_.Stop(handle); }

    // Hooks from objects.
    void NotifyActive(GameObject& o, bool active) { ui_.NotifyActive(o, active); }
    /// Labels report their text once per frame, at its end, and only when it changed.
    void NotifyText(GameObject& o) { ui_.NotifyText(o); }
    void NotifyTransform(GameObject& o) { physics_.NotifyTransform(o); }

  private:
    void RunStarts();
    void RunUpdates();
    void EndOfFrame();

    const Content& content_;
    FrameClock clock_;
    SceneServices services_;
    Random random_;
    PointerState pointer_;
    ObjectStore store_;
    RoutineScheduler routines_;
    PhysicsBridge physics_;
    ObjectBuilder builder_;
    Destruction destruction_;
    UiControls ui_;
    SceneReload reload_;
};

}  // namespace pl::engine
