/*
 * Runs one scene frame by frame, handing each stage to the part that does it: starts, physics
 * steps, updates, routines that are due, delayed destruction, then the end-of-frame work. The
 * parts are built around one clock and one object store, so Frame sets the times before any of
 * them runs. Objects destroyed during a frame are passed over by their flag until the store and
 * the physics bridge drop them at its end.
 */
#include "engine/scene_impl.hpp"

#include "engine/object_data.hpp"

namespace pl::engine {

SceneImpl::SceneImpl(const Content& content, const ComponentRegistry& registry,
                     EngineServices services)
    : content_(content),
      services_(std::move(services)),
      random_(services_.seed()),
      routines_(clock_),
      physics_(content, clock_, store_),
      builder_(*this, store_, physics_),
      destruction_(clock_, store_, routines_, physics_),
      ui_(registry, store_, services_),
      reload_(content, store_, builder_, destruction_, ui_, services_) {
    // A state supplied by the services replaces the one made from the seed.
    if (const std::optional<uint64_t> state = services_.randomState())
        random_.Restore(*state);
}

SceneImpl::~SceneImpl() {
    // Routines first (their frames may refer to components), then objects, then bodies.
    routines_.Clear();
    store_.Clear();
    physics_.Shutdown();
}

// ---- Objects -----------------------------------------------------------------------------

GameObject* SceneImpl::Instantiate(const Template& t, Vec3 position, Quat rotation,
                                   GameObject* parent) {
    // An empty template has no first object for the [0] below.
    if (t.objects.empty())
        return nullptr;
    if (parent && parent->destroyed())
        parent = nullptr;
    return builder_.BuildUnit(t.objects, parent, position, rotation)[0];
}

void SceneImpl::Destroy(GameObject* object, float delay) {
    if (!object || object->destroyed())
        return;
    // Zero, negative and NaN delays all destroy at once.
    if (delay > 0.0f) {
        destruction_.After(*object, delay);
    } else {
        destruction_.Now(*object);
    }
}

void SceneImpl::DestroyAtEndOfFrame(GameObject* object) {
    if (object && !object->destroyed())
        destruction_.AtEndOfFrame(*object);
}

void SceneImpl::KeepAcrossLoads(GameObject* object) {
    if (!object)
        return;
    while (object->parent())
        object = object->parent();
    store_.Keep(*object);
}

AudioSource* SceneImpl::AddAudioSource(GameObject& owner) {
    auto src = services_.NewAudioSource();
    // Taken before the move, which leaves src null; the owner's data then owns the source.
    AudioSource* raw = src.get();
    owner.data_->sources.push_back(std::move(src));
    return raw;
}

// ---- The frame ---------------------------------------------------------------------------

void SceneImpl::RunStarts() {
    for (Component* c : store_.TakeDueStarts()) {
        // A Start earlier in this batch may have destroyed it.
        if (c->object_->destroyed())
            continue;
        c->started_ = true;
        c->Start();
    }
}

void SceneImpl::RunUpdates() {
    // Index by position: an Update may create components, which are appended.
    const std::vector<Component*>& components = store_.components();
    // The size is read anew each turn, so appended components are reached too, but passed over
    // while not started.
    for (size_t i = 0; i < components.size(); ++i) {
        Component* c = components[i];
        if (!c->started_ || c->object_->destroyed() || !c->object_->activeInHierarchy())
            continue;
        c->Update();
    }
}

void SceneImpl::EndOfFrame() {
    ui_.FlushTexts();
    destruction_.RunEndOfFrame();
    reload_.RunIfRequested();
    // Comes before ReleaseDestroyed because the bridge's list holds raw object pointers.
    if (destruction_.TakeChanged()) {
        store_.Compact();
        physics_.Compact();
    }
    store_.ReleaseDestroyed();
    services_.EndFrame();
}

void SceneImpl::Frame(float dt) {
    if (!(dt > 0.0f))
        dt = 0.0f;  // also NaN
    // The excess is dropped, so after a stall the game falls behind real time instead of catching
    // up.
    if (dt > kMaxFrameTime)
        dt = kMaxFrameTime;
    clock_.unpausedDeltaTime = dt;
    const float gameDt = clock_.paused ? 0.0f : dt;
    clock_.deltaTime = gameDt;
    clock_.time += gameDt;
    clock_.unpausedTime += dt;
    RunStarts();
    // Read again because a Start may have paused the game; if one unpauses it, gameDt is still 0
    // this frame.
    if (!clock_.paused)
        physics_.Advance(gameDt);
    // Set again in case Advance changed it through its mutable reference to the clock.
    clock_.deltaTime = gameDt;
    RunUpdates();
    routines_.ResumeDue();
    destruction_.RunDue();
    EndOfFrame();
    services_.UpdateAudio();
    ++clock_.frame;
}

}  // namespace pl::engine
