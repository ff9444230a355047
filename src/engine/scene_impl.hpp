// The engine's scene: object storage and indexes, templates, destruction, reload, timed
// routines, the frame loop and the glue to the physics backend.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <queue>
#include <string>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "engine/audio_backend.hpp"
#include "engine/content.hpp"
#include "engine/physics_world.hpp"
#include "engine/store_backend.hpp"
#include "platform/scene.hpp"

namespace pl {
class SkyBackground;
}

namespace pl::engine {

class SceneImpl;

/// The angle of an object in the race plane, radians counter-clockwise: for objects facing
/// along the race axis the heading of their forward, for the others the turn of their right
/// axis. It is the angle their physics body takes.
float PlaneAngle(const Quat& q);

/// What the scene reports to the front end: the headless trace is built from these.
class SceneObserver {
  public:
    virtual ~SceneObserver() = default;
    virtual void OnActive(GameObject& object, bool active) { (void)object, (void)active; }
    virtual void OnText(GameObject& object, const std::string& text) { (void)object, (void)text; }
    virtual void OnSound(const AudioSource& source) { (void)source; }
    virtual void OnStoreWrite(std::string_view key, int32_t value) { (void)key, (void)value; }
    virtual void OnReload(const std::string& scene) { (void)scene; }
    /// The sky background's gradient was set (its keys are already the new ones).
    virtual void OnSky(const SkyBackground& sky) { (void)sky; }
};

class RigidbodyImpl final : public Rigidbody {
  public:
    void AddImpulse(Vec3 impulse) override;
    Vec3 velocity() const override;
    void SetVelocity(Vec3 v) override;
    float mass() const override;

    SceneImpl* scene = nullptr;
    GameObject* object = nullptr;
};

/// Engine-side state of an object.
struct ObjectData {
    const BodyDef* bodyDef = nullptr;
    bool bodyCreated = false;
    bool bodyDirty = false;  // moved by gameplay since the last step: teleport before the next
    BodyId body = 0;
    BodyType bodyType = BodyType::Static;
    RigidbodyImpl rigidbody;
    Vec3 bodyScale{1, 1, 1};
    float bodyZ = 0.0f;
    std::vector<std::unique_ptr<AudioSource>> sources;
    std::string reportedText;  // the label's text as last reported to the observer
    bool textDirty = false;
    uint64_t createdSeq = 0;
};

struct EngineServices {
    std::unique_ptr<StoreBackend> store;
    std::unique_ptr<AudioBackend> audio;
    std::unique_ptr<Haptics> haptics;
    std::unique_ptr<Analytics> analytics;
    uint64_t seed = 1;
};

class SceneImpl final : public Scene, public RoutineHost {
  public:
    SceneImpl(const Content& content, const ComponentRegistry& registry, EngineServices services);
    ~SceneImpl() override;

    // Scene
    using Scene::Find;
    GameObject* Find(std::string_view name) override;
    GameObject* FindWithTag(std::string_view tag) override;
    std::vector<GameObject*> FindAllWithTag(std::string_view tag) override;
    Component* FindComponent(std::type_index type) override;
    GameObject* Instantiate(const Template& t, Vec3 position, Quat rotation,
                            GameObject* parent = nullptr) override;
    void Destroy(GameObject* object, float delay = 0.0f) override;
    void DestroyAtEndOfFrame(GameObject* object) override;
    void KeepAcrossLoads(GameObject* object) override;
    void KeepInstance(Component& c) override;
    Component* KeptInstance(std::type_index type) const override;
    void LoadScene(const std::string& name) override;
    const std::string& activeSceneName() const override { return content_.scene().name; }
    float deltaTime() const override { return deltaTime_; }
    double time() const override { return time_; }
    const PointerState& pointer() const override { return pointer_; }
    Random& random() override { return random_; }
    SettingsStore& store() override;
    Physics& physics() override;
    Haptics& haptics() override { return *services_.haptics; }
    Analytics& analytics() override { return *services_.analytics; }
    AudioSource* AddAudioSource(GameObject& owner) override;
    GameObject* selectedControl() override;

    // RoutineHost
    void ScheduleWake(uint64_t id, float seconds) override;

    // Engine side
    /// Builds the scene from its definition (the first load).
    void LoadInitial();
    /// Runs one frame of `dt` seconds (clamped to [0, 1/3]).
    void Frame(float dt);
    void SetPointer(const PointerState& p) { pointer_ = p; }
    void SetObserver(SceneObserver* o) { observer_ = o; }
    SceneObserver* observer() const { return observer_; }
    /// Presses the named control as a finger would: a hidden or missing control does nothing.
    bool Press(std::string_view controlName);
    /// Calls a bindable operation "Type.Operation" on the live component of that type.
    bool CallOperation(std::string_view operation);
    uint64_t frameCount() const { return frame_; }
    StoreBackend& storeBackend() { return *services_.store; }
    PhysicsWorld& physicsWorld() { return *world_; }
    const Content& content() const { return content_; }
    /// Every live object in creation order (for renderers and tools).
    std::vector<GameObject*> AllObjects() const;
    size_t liveObjectCount() const { return owned_.size(); }
    GameObject* ObjectById(uint64_t id) const;

    RoutineHandle StartRoutineFor(Component& owner, Routine routine);
    void StopRoutine(RoutineHandle handle);

    // Hooks from objects.
    void NotifyActive(GameObject& o, bool active);
    /// Labels report their text once per frame, at its end, and only when it changed.
    void NotifyText(GameObject& o, const std::string& text);
    void NotifyTransform(GameObject& o);
    void EnsureBody(GameObject& o);

  private:
    struct RoutineRec {
        co::coroutine_handle<Routine::promise_type> handle;
        Component* owner = nullptr;
        double wake = 0;
        uint64_t wakeSeq = 0;
        bool waiting = false;
    };
    struct WakeEntry {
        double wake;
        uint64_t seq;
        uint64_t id;
        bool operator>(const WakeEntry& o) const {
            return wake != o.wake ? wake > o.wake : seq > o.seq;
        }
    };
    struct DelayedDestroy {
        double when;
        uint64_t seq;
        uint64_t id;
        bool operator>(const DelayedDestroy& o) const {
            return when != o.when ? when > o.when : seq > o.seq;
        }
    };

    std::vector<GameObject*> BuildUnit(const std::vector<ObjectDef>& defs, GameObject* parent,
                                       std::optional<Vec3> rootPos, std::optional<Quat> rootRot);
    void Resume(uint64_t id);
    GameObject* NewObject(const ObjectDef& def, GameObject* parent);
    void ApplyFields(void* target, const std::vector<FieldValue>& values,
                     const std::vector<GameObject*>& unit);
    void ApplyValue(void* field, const FieldValue& v, const std::vector<GameObject*>& unit);
    void DestroyNow(GameObject* o);
    void Unindex(GameObject* o);
    void StopRoutinesOf(Component* c);
    void RunStarts();
    void StepPhysics(float dt);
    void SyncBodiesFromObjects();
    void SyncObjectsFromBodies();
    void DispatchContacts();
    void ResumeRoutines();
    void ProcessDelayedDestroys();
    void EndOfFrame();
    void FlushTexts();
    void Reload();
    void DestroyBody(GameObject& o);

    const Content& content_;
    const ComponentRegistry& registry_;
    EngineServices services_;
    std::unique_ptr<PhysicsWorld> world_;
    std::unique_ptr<Physics> physicsFacade_;
    std::unique_ptr<SettingsStore> storeFacade_;
    SceneObserver* observer_ = nullptr;
    Random random_;
    PointerState pointer_;

    std::unordered_map<uint64_t, std::unique_ptr<GameObject>> owned_;  // live objects by id
    std::vector<std::unique_ptr<GameObject>> graveyard_;  // destroyed, released at frame end
    std::unordered_map<std::string, std::vector<GameObject*>> byName_;
    std::unordered_map<std::string, std::vector<GameObject*>> byTag_;
    std::unordered_map<std::type_index, std::vector<Component*>> byType_;
    std::vector<GameObject*> roots_;
    std::vector<Component*> components_;  // creation order, for Update
    std::vector<Component*> pendingStart_;
    std::vector<GameObject*> bodied_;  // objects with a body, created or pending
    std::vector<uint64_t> endOfFrame_;
    std::vector<uint64_t> dirtyTexts_;  // labels changed this frame, in order of first change
    std::vector<GameObject*> kept_;
    std::unordered_map<std::type_index, Component*> keptInstances_;
    std::priority_queue<DelayedDestroy, std::vector<DelayedDestroy>, std::greater<>> delayed_;
    bool componentsDirty_ = false;
    bool reloadRequested_ = false;
    bool syncingFromBodies_ = false;
    uint64_t selectedId_ = 0;

    std::unordered_map<uint64_t, RoutineRec> routines_;
    std::priority_queue<WakeEntry, std::vector<WakeEntry>, std::greater<>> wakes_;
    uint64_t nextRoutineId_ = 1;
    uint64_t wakeSeq_ = 0;
    std::vector<uint64_t> running_;    // routines on the call stack, innermost last
    std::vector<uint64_t> stopAfter_;  // stopped while on the call stack

    uint64_t nextObjectId_ = 1;
    uint64_t seq_ = 0;
    uint64_t frame_ = 0;
    double time_ = 0.0;
    float deltaTime_ = 0.0f;
    float physicsStep_ = 1.0f / 60.0f;
    double physicsAccumulator_ = 0.0;
};

}  // namespace pl::engine
