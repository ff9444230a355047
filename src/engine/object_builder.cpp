/*
 * Builds a unit in passes over its definitions, so that each pass can rely on the one before.
 * NewObject makes the objects and hands them to the store, which owns them from then on; the
 * pointers returned here are only views. Components follow, and they are registered with the store
 * only once their fields are filled. Awake comes last, when the whole unit can be looked up.
 */
#include "engine/object_builder.hpp"

#include "engine/field_apply.hpp"
#include "engine/object_data.hpp"
#include "engine/object_store.hpp"
#include "engine/physics_bridge.hpp"

namespace pl::engine {

GameObject* ObjectBuilder::NewObject(const ObjectDef& def, GameObject* parent) {
    std::unique_ptr<GameObject> holder(new GameObject());
    GameObject* o = holder.get();
    o->name_ = def.name;
    o->tag_ = def.tag;
    o->active_ = def.active;
    // UI status passes down the tree: a child of a UI object is UI even if its own definition says
    // otherwise.
    o->isUi_ = def.ui || (parent && parent->isUi_);
    o->scene_ = &scene_;
    o->parent_ = parent;
    o->data_ = std::make_unique<ObjectData>();
    o->transform_.owner_ = o;
    o->transform_.localPosition_ = def.position;
    o->transform_.localEuler_ = {NormalizeAngle(def.euler.x), NormalizeAngle(def.euler.y),
                                 NormalizeAngle(def.euler.z)};
    o->transform_.localScale_ = def.scale;
    // Add reads the name, tag and parent to index the object, so they must be set by now. The
    // object itself does not move, so o stays valid.
    store_.Add(std::move(holder));
    o->data_->createdSeq = store_.NextSeq();
    if (def.body)
        physics_.Track(*o, *def.body);
    return o;
}

std::vector<GameObject*> ObjectBuilder::BuildUnit(const std::vector<ObjectDef>& defs,
                                                  GameObject* parent, std::optional<Vec3> rootPos,
                                                  std::optional<Quat> rootRot) {
    std::vector<GameObject*> unit;
    unit.reserve(defs.size());
    for (const ObjectDef& def : defs) {
        // A parent index must name an earlier definition, since unit holds only the objects built
        // so far: the third definition may use 0 or 1. A negative index hangs the object under the
        // caller's parent.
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
            c->seq_ = store_.NextSeq();
            created.push_back(c.get());
            unit[i]->components_.push_back(std::move(c));
        }
    }
    // Walks the definitions in the same nested order as the creation loop, so k pairs each
    // definition with its component.
    size_t k = 0;
    for (size_t i = 0; i < defs.size(); ++i)
        for (const ComponentDef& cd : defs[i].components)
            ApplyFields(created[k++], cd.fields, unit);
    for (Component* c : created)
        store_.AddComponent(*c);
    // An earlier Awake may have destroyed a later component's object, which then gets no Awake.
    for (Component* c : created)
        if (!c->object_->destroyed_)
            c->Awake();
    return unit;
}

}  // namespace pl::engine
