#include "engine/scene_impl.hpp"

#include <algorithm>
#include <cassert>

#include "platform/ui.hpp"

namespace pl::engine {

namespace {

constexpr double kTimeEpsilon = 1e-6;
constexpr float kMaxFrameTime = 1.0f / 3.0f;

/// Stores a content asset (template, material, clip, mixer group) in a `const T*` field.
template <class T>
void StoreAsset(void* field, const FieldValue& v) {
    *static_cast<const T**>(field) = static_cast<const T*>(std::get<const void*>(v.value));
}

template <class T>
void EraseValue(std::vector<T>& v, const T& value) {
    auto it = std::find(v.begin(), v.end(), value);
    if (it != v.end())
        v.erase(it);
}

class PhysicsFacade final : public Physics {
  public:
    explicit PhysicsFacade(SceneImpl& s) : scene_(s) {}
    std::optional<RayHit> Raycast(Vec3 origin, Vec3 direction, float maxDistance,
                                  bool hitTriggers) override {
        float len = std::sqrt(direction.x * direction.x + direction.y * direction.y);
        if (len < 1e-9f || !(maxDistance > 0))
            return std::nullopt;
        float dx = direction.x / len, dy = direction.y / len;
        auto r = scene_.physicsWorld().RayCast(origin.x, origin.y, origin.z, dx, dy, maxDistance,
                                               hitTriggers);
        if (!r)
            return std::nullopt;
        GameObject* o = scene_.ObjectById(r->user);
        if (!o)
            return std::nullopt;
        return RayHit{o, r->distance, {r->pointX, r->pointY, origin.z}};
    }

  private:
    SceneImpl& scene_;
};

class TracedStore final : public SettingsStore {
  public:
    explicit TracedStore(SceneImpl& s) : scene_(s) {}
    int32_t GetInt(std::string_view key) override { return scene_.storeBackend().GetInt(key); }
    void SetInt(std::string_view key, int32_t value) override {
        scene_.storeBackend().SetInt(key, value);
        if (scene_.observer())
            scene_.observer()->OnStoreWrite(key, value);
    }

  private:
    SceneImpl& scene_;
};

/// Forwards to the backend's source and reports every play.
class TracedSource final : public AudioSource {
  public:
    TracedSource(SceneImpl& s, std::unique_ptr<AudioSource> inner)
        : scene_(s), inner_(std::move(inner)) {}
    void SetClip(const AudioClip* c) override { inner_->SetClip(c); }
    void SetVolume(float v) override { inner_->SetVolume(v); }
    void SetPitch(float p) override { inner_->SetPitch(p); }
    void SetLoop(bool l) override { inner_->SetLoop(l); }
    void SetMute(bool m) override { inner_->SetMute(m); }
    void SetOutputGroup(const MixerGroup* g) override { inner_->SetOutputGroup(g); }
    void Play() override {
        inner_->Play();
        if (scene_.observer())
            scene_.observer()->OnSound(*this);
    }
    void Stop() override { inner_->Stop(); }
    const AudioClip* clip() const override { return inner_->clip(); }
    float volume() const override { return inner_->volume(); }
    float pitch() const override { return inner_->pitch(); }
    bool loop() const override { return inner_->loop(); }
    bool mute() const override { return inner_->mute(); }
    bool isPlaying() const override { return inner_->isPlaying(); }
    const MixerGroup* outputGroup() const override { return inner_->outputGroup(); }

  private:
    SceneImpl& scene_;
    std::unique_ptr<AudioSource> inner_;
};

class SilentHaptics final : public Haptics {
  public:
    void Play(HapticPattern) override {}
};
class SilentAnalytics final : public Analytics {
  public:
    void RaceStarted(const std::string&) override {}
    void RaceFinished(bool, double, const std::string&,
                      const std::map<std::string, std::string>&) override {}
};

}  // namespace

// ---- Rigidbody ---------------------------------------------------------------------------

float PlaneAngle(const Quat& q) {
    Vec3 f = q.Rotate({0, 0, 1});
    if (std::fabs(f.z) < 0.5f)
        return std::atan2(f.y, f.x);
    Vec3 r = q.Rotate({1, 0, 0});
    return std::atan2(r.y, r.x);
}

void RigidbodyImpl::AddImpulse(Vec3 impulse) {
    auto& d = *object->data_;
    if (d.bodyCreated)
        scene->physicsWorld().ApplyImpulse(d.body, impulse.x, impulse.y);
}
Vec3 RigidbodyImpl::velocity() const {
    auto& d = *object->data_;
    if (!d.bodyCreated)
        return {};
    float vx = 0, vy = 0;
    scene->physicsWorld().GetVelocity(d.body, vx, vy);
    return {vx, vy, 0};
}
void RigidbodyImpl::SetVelocity(Vec3 v) {
    auto& d = *object->data_;
    if (d.bodyCreated)
        scene->physicsWorld().SetVelocity(d.body, v.x, v.y);
}
float RigidbodyImpl::mass() const {
    auto& d = *object->data_;
    return d.bodyCreated ? scene->physicsWorld().Mass(d.body) : 0.0f;
}

// ---- Construction ------------------------------------------------------------------------

SceneImpl::SceneImpl(const Content& content, const ComponentRegistry& registry,
                     EngineServices services)
    : content_(content),
      registry_(registry),
      services_(std::move(services)),
      random_(services_.seed) {
    world_ = CreateBox2DWorld(0.0f, content.gravity());
    physicsStep_ = 1.0f / content.physicsRate();
    physicsFacade_ = std::make_unique<PhysicsFacade>(*this);
    storeFacade_ = std::make_unique<TracedStore>(*this);
    if (!services_.store)
        services_.store = std::make_unique<MemoryStore>();
    if (!services_.audio)
        services_.audio = CreateNullAudio();
    if (!services_.haptics)
        services_.haptics = std::make_unique<SilentHaptics>();
    if (!services_.analytics)
        services_.analytics = std::make_unique<SilentAnalytics>();
}

SceneImpl::~SceneImpl() {
    // Routines first (their frames may refer to components), then objects, then bodies.
    for (auto& [id, rec] : routines_)
        rec.handle.destroy();
    routines_.clear();
    owned_.clear();
    graveyard_.clear();
    world_.reset();
}

SettingsStore& SceneImpl::store() {
    return *storeFacade_;
}
Physics& SceneImpl::physics() {
    return *physicsFacade_;
}

GameObject* SceneImpl::ObjectById(uint64_t id) const {
    auto it = owned_.find(id);
    return it == owned_.end() ? nullptr : it->second.get();
}

// ---- Lookups -----------------------------------------------------------------------------

GameObject* SceneImpl::Find(std::string_view name) {
    auto it = byName_.find(std::string(name));
    if (it == byName_.end())
        return nullptr;
    for (GameObject* o : it->second)
        if (o->activeInHierarchy())
            return o;
    return nullptr;
}

GameObject* SceneImpl::FindWithTag(std::string_view tag) {
    auto it = byTag_.find(std::string(tag));
    if (it == byTag_.end())
        return nullptr;
    for (GameObject* o : it->second)
        if (o->activeInHierarchy())
            return o;
    return nullptr;
}

std::vector<GameObject*> SceneImpl::FindAllWithTag(std::string_view tag) {
    std::vector<GameObject*> out;
    auto it = byTag_.find(std::string(tag));
    if (it == byTag_.end())
        return out;
    for (GameObject* o : it->second)
        if (o->activeInHierarchy())
            out.push_back(o);
    return out;
}

Component* SceneImpl::FindComponent(std::type_index type) {
    auto it = byType_.find(type);
    if (it == byType_.end())
        return nullptr;
    for (Component* c : it->second)
        if (c->object_->activeInHierarchy())
            return c;
    return nullptr;
}

GameObject* SceneImpl::selectedControl() {
    return selectedId_ ? ObjectById(selectedId_) : nullptr;
}

std::vector<GameObject*> SceneImpl::AllObjects() const {
    std::vector<GameObject*> out;
    out.reserve(owned_.size());
    std::vector<GameObject*> stack(roots_.rbegin(), roots_.rend());
    while (!stack.empty()) {
        GameObject* o = stack.back();
        stack.pop_back();
        out.push_back(o);
        for (auto it = o->children_.rbegin(); it != o->children_.rend(); ++it)
            stack.push_back(*it);
    }
    return out;
}

// ---- Building objects --------------------------------------------------------------------

GameObject* SceneImpl::NewObject(const ObjectDef& def, GameObject* parent) {
    std::unique_ptr<GameObject> holder(new GameObject());
    GameObject* o = holder.get();
    o->id_ = nextObjectId_++;
    o->name_ = def.name;
    o->tag_ = def.tag;
    o->active_ = def.active;
    o->isUi_ = def.ui || (parent && parent->isUi_);
    o->scene_ = this;
    o->parent_ = parent;
    o->data_ = std::make_unique<ObjectData>();
    o->data_->createdSeq = ++seq_;
    o->data_->rigidbody.scene = this;
    o->data_->rigidbody.object = o;
    o->transform_.owner_ = o;
    o->transform_.localPosition_ = def.position;
    o->transform_.localEuler_ = {NormalizeAngle(def.euler.x), NormalizeAngle(def.euler.y),
                                 NormalizeAngle(def.euler.z)};
    o->transform_.localScale_ = def.scale;
    if (parent) {
        parent->children_.push_back(o);
    } else {
        roots_.push_back(o);
    }
    if (!o->name_.empty())
        byName_[o->name_].push_back(o);
    if (!o->tag_.empty())
        byTag_[o->tag_].push_back(o);
    if (def.body) {
        o->data_->bodyDef = &*def.body;
        o->data_->bodyType = def.body->desc.type;
        bodied_.push_back(o);
    }
    owned_.emplace(o->id_, std::move(holder));
    return o;
}

std::vector<GameObject*> SceneImpl::BuildUnit(const std::vector<ObjectDef>& defs,
                                              GameObject* parent, std::optional<Vec3> rootPos,
                                              std::optional<Quat> rootRot) {
    std::vector<GameObject*> unit;
    unit.reserve(defs.size());
    for (const ObjectDef& def : defs) {
        GameObject* p = def.parent >= 0 ? unit[static_cast<size_t>(def.parent)] : parent;
        unit.push_back(NewObject(def, p));
    }
    if (!unit.empty()) {
        if (rootPos)
            unit[0]->transform_.SetPosition(*rootPos);
        if (rootRot)
            unit[0]->transform_.SetRotation(*rootRot);
    }
    // Components: create all, then fill their fields (references may point at any object or
    // component of the unit), then wake them in creation order.
    std::vector<Component*> created;
    for (size_t i = 0; i < defs.size(); ++i) {
        for (const ComponentDef& cd : defs[i].components) {
            std::unique_ptr<Component> c = cd.type->create();
            c->object_ = unit[i];
            c->startOrder_ = cd.type->startOrder;
            c->seq_ = ++seq_;
            created.push_back(c.get());
            byType_[cd.type->type].push_back(c.get());
            unit[i]->components_.push_back(std::move(c));
        }
    }
    size_t k = 0;
    for (size_t i = 0; i < defs.size(); ++i)
        for (const ComponentDef& cd : defs[i].components)
            ApplyFields(created[k++], cd.fields, unit);
    for (Component* c : created) {
        components_.push_back(c);
        pendingStart_.push_back(c);
    }
    for (Component* c : created)
        if (!c->object_->destroyed_)
            c->Awake();
    return unit;
}

void SceneImpl::ApplyFields(void* target, const std::vector<FieldValue>& values,
                            const std::vector<GameObject*>& unit) {
    for (const FieldValue& v : values)
        ApplyValue(v.info->access(target), v, unit);
}

void SceneImpl::ApplyValue(void* field, const FieldValue& v, const std::vector<GameObject*>& unit) {
    const FieldInfo& info = *v.info;
    switch (info.kind) {
        case FieldKind::Float:
            *static_cast<float*>(field) = std::get<float>(v.value);
            break;
        case FieldKind::Int:
            *static_cast<int*>(field) = std::get<int>(v.value);
            break;
        case FieldKind::Enum:
            *static_cast<int*>(field) = std::get<int>(v.value);
            break;
        case FieldKind::Bool:
            *static_cast<bool*>(field) = std::get<bool>(v.value);
            break;
        case FieldKind::String:
            *static_cast<std::string*>(field) = std::get<std::string>(v.value);
            break;
        case FieldKind::Vec3:
            *static_cast<Vec3*>(field) = std::get<Vec3>(v.value);
            break;
        case FieldKind::Color:
            *static_cast<Color*>(field) = std::get<Color>(v.value);
            break;
        case FieldKind::Object:
            *static_cast<GameObject**>(field) =
                std::holds_alternative<size_t>(v.value) ? unit[std::get<size_t>(v.value)] : nullptr;
            break;
        case FieldKind::ComponentRef: {
            Component* c = nullptr;
            if (std::holds_alternative<size_t>(v.value))
                c = unit[std::get<size_t>(v.value)]->GetComponent(info.componentType);
            info.assignComponent(field, c);
            break;
        }
        case FieldKind::Template:
            StoreAsset<Template>(field, v);
            break;
        case FieldKind::Material:
            StoreAsset<Material>(field, v);
            break;
        case FieldKind::AudioClip:
            StoreAsset<AudioClip>(field, v);
            break;
        case FieldKind::MixerGroup:
            StoreAsset<MixerGroup>(field, v);
            break;
        case FieldKind::Array: {
            const auto& elems = std::get<std::vector<FieldValue>>(v.value);
            info.array.resize(field, elems.size());
            for (size_t i = 0; i < elems.size(); ++i)
                ApplyValue(info.array.at(field, i), elems[i], unit);
            break;
        }
        case FieldKind::StructArray: {
            const auto& recs = std::get<std::vector<std::vector<FieldValue>>>(v.value);
            info.array.resize(field, recs.size());
            for (size_t i = 0; i < recs.size(); ++i)
                ApplyFields(info.array.at(field, i), recs[i], unit);
            break;
        }
    }
}

void SceneImpl::LoadInitial() {
    BuildUnit(content_.scene().objects, nullptr, {}, {});
}

GameObject* SceneImpl::Instantiate(const Template& t, Vec3 position, Quat rotation,
                                   GameObject* parent) {
    if (t.objects.empty())
        return nullptr;
    if (parent && parent->destroyed_)
        parent = nullptr;
    auto unit = BuildUnit(t.objects, parent, position, rotation);
    return unit[0];
}

// ---- Destruction -------------------------------------------------------------------------

void SceneImpl::Destroy(GameObject* object, float delay) {
    if (!object || object->destroyed_)
        return;
    if (delay > 0.0f) {
        delayed_.push({time_ + delay, ++seq_, object->id_});
    } else {
        DestroyNow(object);
    }
}

void SceneImpl::DestroyAtEndOfFrame(GameObject* object) {
    if (object && !object->destroyed_)
        endOfFrame_.push_back(object->id_);
}

void SceneImpl::DestroyNow(GameObject* o) {
    if (o->destroyed_)
        return;
    std::vector<GameObject*> children = o->children_;
    for (GameObject* c : children)
        DestroyNow(c);
    o->destroyed_ = true;
    for (auto& c : o->components_) {
        StopRoutinesOf(c.get());
        auto it = byType_.find(std::type_index(typeid(*c)));
        if (it != byType_.end())
            EraseValue(it->second, c.get());
        EraseValue(pendingStart_, c.get());
        auto kept = keptInstances_.find(std::type_index(typeid(*c)));
        if (kept != keptInstances_.end() && kept->second == c.get())
            keptInstances_.erase(kept);
    }
    for (auto& s : o->data_->sources)
        s->Stop();
    DestroyBody(*o);
    Unindex(o);
    if (o->parent_ && !o->parent_->destroyed_)
        EraseValue(o->parent_->children_, o);
    componentsDirty_ = true;
    auto it = owned_.find(o->id_);
    graveyard_.push_back(std::move(it->second));
    owned_.erase(it);
}

void SceneImpl::Unindex(GameObject* o) {
    if (!o->name_.empty()) {
        auto it = byName_.find(o->name_);
        if (it != byName_.end())
            EraseValue(it->second, o);
    }
    if (!o->tag_.empty()) {
        auto it = byTag_.find(o->tag_);
        if (it != byTag_.end())
            EraseValue(it->second, o);
    }
    if (!o->parent_)
        EraseValue(roots_, o);
    EraseValue(kept_, o);
}

void SceneImpl::KeepAcrossLoads(GameObject* object) {
    if (!object)
        return;
    while (object->parent_)
        object = object->parent_;
    if (std::find(kept_.begin(), kept_.end(), object) == kept_.end())
        kept_.push_back(object);
}

void SceneImpl::KeepInstance(Component& c) {
    keptInstances_[std::type_index(typeid(c))] = &c;
    KeepAcrossLoads(c.object_);
}

Component* SceneImpl::KeptInstance(std::type_index type) const {
    auto it = keptInstances_.find(type);
    return it == keptInstances_.end() ? nullptr : it->second;
}

void SceneImpl::LoadScene(const std::string& name) {
    if (name == content_.scene().name)
        reloadRequested_ = true;
}

// ---- Routines ----------------------------------------------------------------------------

RoutineHandle SceneImpl::StartRoutineFor(Component& owner, Routine routine) {
    auto h = routine.Release();
    if (!h)
        return {};
    uint64_t id = nextRoutineId_++;
    h.promise().host = this;
    h.promise().id = id;
    routines_[id] = RoutineRec{h, &owner, 0.0, 0, false};
    Resume(id);
    return RoutineHandle{id};
}

void SceneImpl::Resume(uint64_t id) {
    auto it = routines_.find(id);
    if (it == routines_.end())
        return;
    it->second.waiting = false;
    auto handle = it->second.handle;
    running_.push_back(id);
    handle.resume();
    running_.pop_back();
    auto again = routines_.find(id);
    if (again == routines_.end())
        return;
    bool stop = std::find(stopAfter_.begin(), stopAfter_.end(), id) != stopAfter_.end();
    if (stop || again->second.handle.done()) {
        EraseValue(stopAfter_, id);
        again->second.handle.destroy();
        routines_.erase(again);
    }
}

void SceneImpl::ScheduleWake(uint64_t id, float seconds) {
    auto it = routines_.find(id);
    if (it == routines_.end())
        return;
    double delay = seconds > 0.0f ? static_cast<double>(seconds) : 0.0;
    it->second.waiting = true;
    it->second.wake = time_ + delay;
    it->second.wakeSeq = ++wakeSeq_;
    wakes_.push({it->second.wake, it->second.wakeSeq, id});
}

void SceneImpl::StopRoutine(RoutineHandle handle) {
    if (!handle)
        return;
    auto it = routines_.find(handle.id);
    if (it == routines_.end())
        return;
    if (std::find(running_.begin(), running_.end(), handle.id) != running_.end()) {
        // It is on the call stack right now: end it once it suspends.
        if (std::find(stopAfter_.begin(), stopAfter_.end(), handle.id) == stopAfter_.end())
            stopAfter_.push_back(handle.id);
        return;
    }
    it->second.handle.destroy();
    routines_.erase(it);
}

void SceneImpl::StopRoutinesOf(Component* c) {
    std::vector<uint64_t> ids;
    for (auto& [id, rec] : routines_)
        if (rec.owner == c)
            ids.push_back(id);
    std::sort(ids.begin(), ids.end());
    for (uint64_t id : ids)
        StopRoutine(RoutineHandle{id});
}

void SceneImpl::ResumeRoutines() {
    const uint64_t passLimit = wakeSeq_;
    while (!wakes_.empty()) {
        WakeEntry top = wakes_.top();
        if (top.wake > time_ + kTimeEpsilon || top.seq > passLimit)
            break;
        wakes_.pop();
        auto it = routines_.find(top.id);
        if (it == routines_.end() || !it->second.waiting || it->second.wakeSeq != top.seq)
            continue;
        Resume(top.id);
    }
}

// ---- Physics glue ------------------------------------------------------------------------

void SceneImpl::EnsureBody(GameObject& o) {
    ObjectData& d = *o.data_;
    if (!d.bodyDef || d.bodyCreated || o.destroyed_ || !o.activeInHierarchy())
        return;
    const BodyDef& def = *d.bodyDef;
    BodyDesc desc = def.desc;
    Vec3 pos = o.transform_.position();
    Vec3 s = o.transform_.lossyScale();
    desc.x = pos.x;
    desc.y = pos.y;
    desc.angle = PlaneAngle(o.transform_.rotation());
    desc.user = o.id_;
    for (size_t i = 0; i < desc.colliders.size(); ++i) {
        ColliderDesc& c = desc.colliders[i];
        c.centerX *= s.x;
        c.centerY *= s.y;
        c.halfWidth *= std::fabs(s.x);
        c.halfHeight *= std::fabs(s.y);
        c.radius *= std::max(std::fabs(s.x), std::fabs(s.y));
        float zc = pos.z + def.centersZ[i] * s.z;
        float half = 0.5f * def.depths[i] * std::fabs(s.z);
        c.zMin = zc - half;
        c.zMax = zc + half;
    }
    d.body = world_->CreateBody(desc);
    d.bodyCreated = true;
    d.bodyDirty = false;
    d.bodyScale = s;
    d.bodyZ = pos.z;
}

void SceneImpl::DestroyBody(GameObject& o) {
    ObjectData& d = *o.data_;
    if (!d.bodyCreated)
        return;
    world_->DestroyBody(d.body);
    d.bodyCreated = false;
}

void SceneImpl::NotifyTransform(GameObject& o) {
    if (syncingFromBodies_)
        return;
    if (o.data_->bodyCreated)
        o.data_->bodyDirty = true;
    for (GameObject* c : o.children_)
        NotifyTransform(*c);
}

void SceneImpl::SyncBodiesFromObjects() {
    for (GameObject* o : bodied_) {
        if (o->destroyed_)
            continue;
        ObjectData& d = *o->data_;
        bool shouldExist = o->activeInHierarchy();
        if (d.bodyCreated && !shouldExist) {
            DestroyBody(*o);
        } else if (!d.bodyCreated && shouldExist) {
            EnsureBody(*o);
        } else if (d.bodyCreated && d.bodyDirty) {
            Vec3 s = o->transform_.lossyScale();
            if (!(s == d.bodyScale)) {
                DestroyBody(*o);
                EnsureBody(*o);
            } else {
                Vec3 p = o->transform_.position();
                world_->SetTransform(d.body, p.x, p.y, p.z, PlaneAngle(o->transform_.rotation()));
                d.bodyZ = p.z;
            }
            d.bodyDirty = false;
        }
    }
}

void SceneImpl::SyncObjectsFromBodies() {
    syncingFromBodies_ = true;
    for (GameObject* o : bodied_) {
        if (o->destroyed_)
            continue;
        ObjectData& d = *o->data_;
        if (!d.bodyCreated || d.bodyType == BodyType::Static)
            continue;
        BodyState st = world_->GetTransform(d.body);
        Transform& t = o->transform_;
        Vec3 p = t.position();
        t.SetPosition({st.x, st.y, p.z});
        float before = PlaneAngle(t.rotation());
        float turn = (st.angle - before) * kRadToDeg;
        if (std::fabs(turn) > 1e-6f) {
            Vec3 e = t.eulerAngles();
            if (!o->parent_ && e.y == 90.0f && e.z == 0.0f) {
                // Facing the race axis: a turn in the race plane is a change of pitch alone.
                t.SetEulerAngles({NormalizeAngle(-st.angle * kRadToDeg), 90.0f, 0.0f});
            } else {
                t.SetRotation(Quat::AngleAxis(turn, {0, 0, 1}) * t.rotation());
            }
        }
    }
    syncingFromBodies_ = false;
}

void SceneImpl::DispatchContacts() {
    std::vector<ContactEvent> events = world_->TakeEvents();
    if (events.empty())
        return;
    float saved = deltaTime_;
    deltaTime_ = physicsStep_;
    auto deliver = [&](GameObject* self, GameObject* other, bool trigger) {
        if (self->destroyed_ || other->destroyed_)
            return;
        std::vector<Component*> comps;
        for (auto& c : self->components_)
            comps.push_back(c.get());
        for (Component* c : comps) {
            if (self->destroyed_ || other->destroyed_)
                return;
            if (trigger) {
                c->OnTriggerEnter(*other);
            } else {
                c->OnCollisionEnter(*other);
            }
        }
    };
    for (const ContactEvent& e : events) {
        GameObject* a = ObjectById(e.userA);
        GameObject* b = ObjectById(e.userB);
        if (!a || !b)
            continue;
        deliver(a, b, e.trigger);
        deliver(b, a, e.trigger);
    }
    deltaTime_ = saved;
}

void SceneImpl::StepPhysics(float dt) {
    physicsAccumulator_ += dt;
    while (physicsAccumulator_ + 1e-9 >= physicsStep_) {
        SyncBodiesFromObjects();
        world_->Step(physicsStep_);
        SyncObjectsFromBodies();
        DispatchContacts();
        physicsAccumulator_ -= physicsStep_;
    }
}

// ---- Audio and observers -----------------------------------------------------------------

AudioSource* SceneImpl::AddAudioSource(GameObject& owner) {
    auto src = std::make_unique<TracedSource>(*this, services_.audio->CreateSource());
    AudioSource* raw = src.get();
    owner.data_->sources.push_back(std::move(src));
    return raw;
}

void SceneImpl::NotifyActive(GameObject& o, bool active) {
    if (observer_ && o.isUi_ && !o.destroyed_)
        observer_->OnActive(o, active);
}

void SceneImpl::NotifyText(GameObject& o, const std::string& text) {
    (void)text;
    if (o.destroyed_ || o.data_->textDirty)
        return;
    o.data_->textDirty = true;
    dirtyTexts_.push_back(o.id_);
}

void SceneImpl::FlushTexts() {
    std::vector<uint64_t> ids;
    ids.swap(dirtyTexts_);
    for (uint64_t id : ids) {
        GameObject* o = ObjectById(id);
        if (!o)
            continue;
        o->data_->textDirty = false;
        auto* label = o->GetComponent<Text>();
        if (!label || label->text() == o->data_->reportedText)
            continue;
        o->data_->reportedText = label->text();
        if (observer_)
            observer_->OnText(*o, label->text());
    }
}

// ---- Controls ----------------------------------------------------------------------------

bool SceneImpl::Press(std::string_view controlName) {
    GameObject* o = Find(controlName);
    if (!o)
        return false;
    auto* button = o->GetComponent<Button>();
    if (!button)
        return false;
    selectedId_ = o->id_;
    return CallOperation(button->onClick);
}

bool SceneImpl::CallOperation(std::string_view operation) {
    size_t dot = operation.find('.');
    if (dot == std::string_view::npos)
        return false;
    const ComponentType* type = registry_.Find(operation.substr(0, dot));
    if (!type)
        return false;
    std::string_view opName = operation.substr(dot + 1);
    for (const OperationInfo& op : type->operations) {
        if (op.name != opName)
            continue;
        Component* c = FindComponent(type->type);
        if (!c)
            return false;
        op.call(*c);
        return true;
    }
    return false;
}

// ---- The frame ---------------------------------------------------------------------------

void SceneImpl::RunStarts() {
    if (pendingStart_.empty())
        return;
    std::vector<Component*> ready;
    std::vector<Component*> waiting;
    for (Component* c : pendingStart_) {
        if (c->object_->activeInHierarchy()) {
            ready.push_back(c);
        } else {
            waiting.push_back(c);
        }
    }
    pendingStart_ = std::move(waiting);
    std::stable_sort(ready.begin(), ready.end(), [](Component* a, Component* b) {
        return a->startOrder_ != b->startOrder_ ? a->startOrder_ < b->startOrder_
                                                : a->seq_ < b->seq_;
    });
    for (Component* c : ready) {
        if (c->object_->destroyed_)
            continue;
        c->started_ = true;
        c->Start();
    }
}

void SceneImpl::ProcessDelayedDestroys() {
    while (!delayed_.empty() && delayed_.top().when <= time_ + kTimeEpsilon) {
        uint64_t id = delayed_.top().id;
        delayed_.pop();
        if (GameObject* o = ObjectById(id))
            DestroyNow(o);
    }
}

void SceneImpl::Reload() {
    reloadRequested_ = false;
    std::vector<GameObject*> roots = roots_;
    for (GameObject* r : roots)
        if (std::find(kept_.begin(), kept_.end(), r) == kept_.end())
            DestroyNow(r);
    selectedId_ = 0;
    if (observer_)
        observer_->OnReload(content_.scene().name);
    BuildUnit(content_.scene().objects, nullptr, {}, {});
}

void SceneImpl::EndOfFrame() {
    FlushTexts();
    std::vector<uint64_t> ids;
    ids.swap(endOfFrame_);
    for (uint64_t id : ids)
        if (GameObject* o = ObjectById(id))
            DestroyNow(o);
    if (reloadRequested_)
        Reload();
    if (componentsDirty_) {
        std::erase_if(components_, [](Component* c) { return c->object_->destroyed_; });
        std::erase_if(bodied_, [](GameObject* o) { return o->destroyed_; });
        componentsDirty_ = false;
    }
    graveyard_.clear();
    services_.store->EndFrame();
}

void SceneImpl::Frame(float dt) {
    if (!(dt > 0.0f))
        dt = 0.0f;  // also NaN
    if (dt > kMaxFrameTime)
        dt = kMaxFrameTime;
    deltaTime_ = dt;
    time_ += dt;
    RunStarts();
    StepPhysics(dt);
    deltaTime_ = dt;
    for (size_t i = 0; i < components_.size(); ++i) {
        Component* c = components_[i];
        if (!c->started_ || c->object_->destroyed_ || !c->object_->activeInHierarchy())
            continue;
        c->Update();
    }
    ResumeRoutines();
    ProcessDelayedDestroys();
    EndOfFrame();
    services_.audio->Update();
    ++frame_;
}

}  // namespace pl::engine
