// Where the scene's objects live: ownership by id, the indexes by name, tag and component
// type, the top-level objects, the update and start-up lists, and what is kept across loads.
#pragma once

#include <memory>
#include <string>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "platform/component.hpp"
#include "platform/object.hpp"

namespace pl::engine {

class ObjectStore {
  public:
    ObjectStore() = default;
    ObjectStore(const ObjectStore&) = delete;
    ObjectStore& operator=(const ObjectStore&) = delete;
    ~ObjectStore();

    /// Takes a new object, gives it its id and indexes it under its parent (or at the top).
    GameObject* Add(std::unique_ptr<GameObject> object);
    /// Indexes a component created on one of the store's objects: by type, for Update, and
    /// as waiting for its start-up.
    void AddComponent(Component& c);
    /// Takes a destroyed object out of every index; its memory goes at ReleaseDestroyed.
    void Remove(GameObject& o);
    /// Drops destroyed objects from the lists walked every frame.
    void Compact();
    /// Frees the memory of the objects destroyed since the last call.
    void ReleaseDestroyed() { graveyard_.clear(); }
    /// Frees everything, the kept objects too.
    void Clear();

    GameObject* Find(std::string_view name) const;
    GameObject* FindWithTag(std::string_view tag) const;
    std::vector<GameObject*> FindAllWithTag(std::string_view tag) const;
    Component* FindComponent(std::type_index type) const;
    GameObject* ObjectById(uint64_t id) const;
    /// Every live object, depth first in creation order.
    std::vector<GameObject*> AllObjects() const;
    size_t size() const { return owned_.size(); }
    const std::vector<GameObject*>& roots() const { return roots_; }
    /// Live components in creation order (destroyed ones until the next Compact).
    const std::vector<Component*>& components() const { return components_; }
    /// The components whose start-up is due: those on active objects, in start order (then
    /// creation order). The others keep waiting.
    std::vector<Component*> TakeDueStarts();

    /// Keeps a top-level object across scene loads.
    void Keep(GameObject& root);
    bool IsKept(const GameObject& root) const;
    void KeepInstance(Component& c);
    Component* KeptInstance(std::type_index type) const;

    /// A sequence number shared by creations and timers, so that ties keep creation order.
    uint64_t NextSeq() { return ++seq_; }

  private:
    std::unordered_map<uint64_t, std::unique_ptr<GameObject>> owned_;  // live objects by id
    std::vector<std::unique_ptr<GameObject>> graveyard_;  // destroyed, released at frame end
    std::unordered_map<std::string, std::vector<GameObject*>> byName_;
    std::unordered_map<std::string, std::vector<GameObject*>> byTag_;
    std::unordered_map<std::type_index, std::vector<Component*>> byType_;
    std::vector<GameObject*> roots_;
    std::vector<Component*> components_;  // creation order, for Update
    std::vector<Component*> pendingStart_;
    std::vector<GameObject*> kept_;
    std::unordered_map<std::type_index, Component*> keptInstances_;
    uint64_t nextObjectId_ = 1;
    uint64_t seq_ = 0;
};

}  // namespace pl::engine
