// Building objects from their definitions (the scene's and the templates'): the objects of a
// unit, then its components, their scene-set fields, and their creation hooks.
#pragma once

#include <optional>
#include <vector>

#include "engine/content.hpp"

namespace pl::engine {

class ObjectStore;
class PhysicsBridge;

class ObjectBuilder {
  public:
    ObjectBuilder(Scene& scene, ObjectStore& store, PhysicsBridge& physics)
        : scene_(scene), store_(store), physics_(physics) {}

    /// Makes the objects of `defs` (the first is the unit's root, under `parent`), placed at
    /// `rootPos` and `rootRot` when given; then creates their components, fills their fields
    /// (references may point at any object of the unit) and calls Awake in creation order.
    std::vector<GameObject*> BuildUnit(const std::vector<ObjectDef>& defs, GameObject* parent,
                                       std::optional<Vec3> rootPos, std::optional<Quat> rootRot);

  private:
    GameObject* NewObject(const ObjectDef& def, GameObject* parent);

    Scene& scene_;
    ObjectStore& store_;
    PhysicsBridge& physics_;
};

}  // namespace pl::engine
