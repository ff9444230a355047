/*
 * Holds each object in one owning map and points to it from several secondary lists, which must be
 * kept in step with that map. Add and AddComponent fill the lists, and Remove takes an object out
 * of them but parks its memory in the graveyard, so pointers still held during the frame stay
 * readable. The component list is the exception: its dead entries stay until Compact. Lookups by
 * name, tag or type skip objects that are inactive in the hierarchy.
 */
#include "engine/object_store.hpp"

#include <algorithm>

#include "engine/object_data.hpp"

namespace pl::engine {

namespace {
template <class T>
void EraseValue(std::vector<T>& v, const T& value) {
    // Erases the first match and keeps the order of the rest, which decides what the lookups
    // return first.
    auto it = std::find(v.begin(), v.end(), value);
    if (it != v.end())
        v.erase(it);
}

// Returns the earliest added active object under the key. Activity is tested at lookup, so
// switching an object on or off needs no change to the index.
template <class Map>
GameObject* FirstActive(const Map& index, std::string_view key) {
    auto it = index.find(std::string(key));
    if (it == index.end())
        return nullptr;
    for (GameObject* o : it->second)
        if (o->activeInHierarchy())
            return o;
    return nullptr;
}
}  // namespace

ObjectStore::~ObjectStore() {
    Clear();
}

void ObjectStore::Clear() {
    owned_.clear();
    graveyard_.clear();
}

GameObject* ObjectStore::Add(std::unique_ptr<GameObject> holder) {
    GameObject* o = holder.get();
    o->id_ = nextObjectId_++;
    // The parent must already be set: an object without one is listed as a root, and nothing here
    // moves it between the lists later.
    if (o->parent_) {
        o->parent_->children_.push_back(o);
    } else {
        roots_.push_back(o);
    }
    if (!o->name_.empty())
        byName_[o->name_].push_back(o);
    if (!o->tag_.empty())
        byTag_[o->tag_].push_back(o);
    owned_.emplace(o->id_, std::move(holder));
    return o;
}

// Indexes by the component's dynamic type, so a lookup by a base class does not find a derived
// component.
void ObjectStore::AddComponent(Component& c) {
    byType_[std::type_index(typeid(c))].push_back(&c);
    components_.push_back(&c);
    pendingStart_.push_back(&c);
}

// The object must still be in owned_. Its components leave the type index and the start-up queue
// here, so a component destroyed before its start-up is never handed out.
void ObjectStore::Remove(GameObject& o) {
    for (auto& c : o.components_) {
        auto it = byType_.find(std::type_index(typeid(*c)));
        if (it != byType_.end())
            EraseValue(it->second, c.get());
        EraseValue(pendingStart_, c.get());
        // A later KeepInstance may have put another component of this type in the entry; only this
        // component's own entry is dropped.
        auto kept = keptInstances_.find(std::type_index(typeid(*c)));
        if (kept != keptInstances_.end() && kept->second == c.get())
            keptInstances_.erase(kept);
    }
    if (!o.name_.empty()) {
        auto it = byName_.find(o.name_);
        if (it != byName_.end())
            EraseValue(it->second, &o);
    }
    if (!o.tag_.empty()) {
        auto it = byTag_.find(o.tag_);
        if (it != byTag_.end())
            EraseValue(it->second, &o);
    }
    if (!o.parent_)
        EraseValue(roots_, &o);
    EraseValue(kept_, &o);
    // The child list of a parent that is itself destroyed is left as it is.
    if (o.parent_ && !o.parent_->destroyed_)
        EraseValue(o.parent_->children_, &o);
    auto it = owned_.find(o.id_);
    graveyard_.push_back(std::move(it->second));
    owned_.erase(it);
}

void ObjectStore::Compact() {
    // Reads each component's object, so it must run before ReleaseDestroyed frees the objects
    // removed since the last Compact.
    std::erase_if(components_, [](Component* c) { return c->object_->destroyed_; });
}

GameObject* ObjectStore::Find(std::string_view name) const {
    return FirstActive(byName_, name);
}

GameObject* ObjectStore::FindWithTag(std::string_view tag) const {
    return FirstActive(byTag_, tag);
}

std::vector<GameObject*> ObjectStore::FindAllWithTag(std::string_view tag) const {
    std::vector<GameObject*> out;
    auto it = byTag_.find(std::string(tag));
    if (it == byTag_.end())
        return out;
    for (GameObject* o : it->second)
        if (o->activeInHierarchy())
            out.push_back(o);
    return out;
}

Component* ObjectStore::FindComponent(std::type_index type) const {
    auto it = byType_.find(type);
    if (it == byType_.end())
        return nullptr;
    for (Component* c : it->second)
        if (c->object_->activeInHierarchy())
            return c;
    return nullptr;
}

GameObject* ObjectStore::ObjectById(uint64_t id) const {
    auto it = owned_.find(id);
    return it == owned_.end() ? nullptr : it->second.get();
}

std::vector<GameObject*> ObjectStore::AllObjects() const {
    std::vector<GameObject*> out;
    out.reserve(owned_.size());
    // Roots and children are pushed in reverse so that the first one is popped first. With roots A
    // and B, and C and D under A, the result is A, C, D, B.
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

// Hands out each queued component once: the due ones leave the queue, and those on inactive
// objects stay for a later call.
std::vector<Component*> ObjectStore::TakeDueStarts() {
    std::vector<Component*> ready;
    if (pendingStart_.empty())
        return ready;
    std::vector<Component*> waiting;
    for (Component* c : pendingStart_) {
        if (c->object_->activeInHierarchy()) {
            ready.push_back(c);
        } else {
            waiting.push_back(c);
        }
    }
    pendingStart_ = std::move(waiting);
    // Start order outranks age: order -1 with sequence 9 comes before order 0 with sequence 3, and
    // equal orders go by sequence.
    std::stable_sort(ready.begin(), ready.end(), [](Component* a, Component* b) {
        return a->startOrder_ != b->startOrder_ ? a->startOrder_ < b->startOrder_
                                                : a->seq_ < b->seq_;
    });
    return ready;
}

void ObjectStore::Keep(GameObject& root) {
    if (std::find(kept_.begin(), kept_.end(), &root) == kept_.end())
        kept_.push_back(&root);
}

bool ObjectStore::IsKept(const GameObject& root) const {
    return std::find(kept_.begin(), kept_.end(), &root) != kept_.end();
}

// The latest component of a type replaces the earlier one as its kept instance. Keeping works on
// top-level objects, so the whole tree above and around the component is kept with it.
void ObjectStore::KeepInstance(Component& c) {
    keptInstances_[std::type_index(typeid(c))] = &c;
    GameObject* root = c.object_;
    while (root->parent_)
        root = root->parent_;
    Keep(*root);
}

Component* ObjectStore::KeptInstance(std::type_index type) const {
    auto it = keptInstances_.find(type);
    return it == keptInstances_.end() ? nullptr : it->second;
}

}  // namespace pl::engine
