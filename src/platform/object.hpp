// Scene objects and their transforms.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <typeindex>
#include <vector>

#include "platform/math.hpp"

namespace pl {

class Component;
class GameObject;
class Scene;
class Rigidbody;
namespace engine {
class SceneImpl;
class RigidbodyImpl;
class ObjectStore;
class ObjectBuilder;
class Destruction;
class PhysicsBridge;
class UiControls;
struct ObjectData;
}  // namespace engine

/// Position, rotation and scale of an object, relative to its parent.
/// Euler angles are degrees, applied roll (z), pitch (x), yaw (y), and read back in [0, 360).
/// With Euler angles (p, 90, 0) an object's forward (+z) is (cos p, -sin p, 0).
class Transform {
  public:
    Vec3 position() const;
    void SetPosition(Vec3 world);
    Vec3 localPosition() const { return localPosition_; }
    void SetLocalPosition(Vec3 local);

    Vec3 eulerAngles() const;
    void SetEulerAngles(Vec3 worldDegrees);
    Vec3 localEulerAngles() const { return localEuler_; }
    void SetLocalEulerAngles(Vec3 degrees);
    Quat rotation() const;
    void SetRotation(Quat world);

    Vec3 localScale() const { return localScale_; }
    void SetLocalScale(Vec3 scale);
    /// The scale in world space: the product of the local scales up the parent chain.
    Vec3 lossyScale() const;

    /// Moves by `delta` expressed in the object's own axes, scale ignored.
    void Translate(Vec3 delta);
    /// Turns about the object's own x axis: a pitch p becomes p + degrees (mod 360) when roll is 0.
    void RotateAboutOwnX(float degrees);
    /// A direction given in the object's own axes, expressed in world space.
    Vec3 TransformDirection(Vec3 local) const;
    Vec3 forward() const { return TransformDirection({0, 0, 1}); }
    /// Turns the object so that its forward looks along `direction`, with `up` as the up hint.
    void LookAlong(Vec3 direction, Vec3 up = {0, 1, 0});

  private:
    friend class GameObject;
    friend class engine::ObjectBuilder;
    void Changed();

    /// The local rotation as a quaternion, built again only when the local angles changed.
    Quat LocalRotation() const;

    GameObject* owner_ = nullptr;
    Vec3 localPosition_{};
    Vec3 localEuler_{};
    Vec3 localScale_{1, 1, 1};
    // The quaternion of localEuler_ as last built, and the angles it was built from: a world
    // position is read far more often than an object turns.
    mutable Quat localRotation_{};
    mutable Vec3 localRotationEuler_{};
    mutable bool localRotationBuilt_ = false;
};

/// A named, tagged node of the scene with ordered children and components.
/// Objects are owned by the scene; a destroyed object leaves every lookup at once and its
/// memory is released at the end of the frame.
class GameObject {
  public:
    GameObject(const GameObject&) = delete;
    GameObject& operator=(const GameObject&) = delete;
    ~GameObject();

    uint64_t id() const { return id_; }
    const std::string& name() const { return name_; }
    const std::string& tag() const { return tag_; }
    bool CompareTag(std::string_view t) const { return tag_ == t; }

    bool activeSelf() const { return active_; }
    bool activeInHierarchy() const;
    /// Shows or hides the object and, with it, everything below it.
    void SetActive(bool active);
    bool destroyed() const { return destroyed_; }

    Transform& transform() { return transform_; }
    const Transform& transform() const { return transform_; }

    GameObject* parent() const { return parent_; }
    size_t childCount() const { return children_.size(); }
    /// The child at `index`, or nullptr past the end.
    GameObject* GetChild(size_t index) const;
    /// The first direct child named `name`, or nullptr.
    GameObject* FindChild(std::string_view name) const;
    /// The slash-separated chain of names from the top of the scene down to this object.
    std::string Path() const;

    template <class T>
    T* GetComponent() const {
        return static_cast<T*>(GetComponent(std::type_index(typeid(T))));
    }
    Component* GetComponent(std::type_index type) const;
    const std::vector<std::unique_ptr<Component>>& components() const { return components_; }

    /// The physics body of this object, or nullptr when it has none.
    Rigidbody* rigidbody() const;
    Scene& scene() const { return *scene_; }
    /// True for objects of a screen (a UI tree); their shows, hides and labels are traced.
    bool isUi() const { return isUi_; }

  private:
    friend class engine::SceneImpl;
    friend class engine::RigidbodyImpl;
    friend class engine::ObjectStore;
    friend class engine::ObjectBuilder;
    friend class engine::Destruction;
    friend class engine::PhysicsBridge;
    friend class engine::UiControls;
    friend class Transform;
    GameObject() = default;

    uint64_t id_ = 0;
    std::string name_;
    std::string tag_;
    bool active_ = true;
    bool destroyed_ = false;
    bool isUi_ = false;
    Scene* scene_ = nullptr;
    GameObject* parent_ = nullptr;
    std::vector<GameObject*> children_;
    std::vector<std::unique_ptr<Component>> components_;
    Transform transform_;
    std::unique_ptr<engine::ObjectData> data_;
};

}  // namespace pl
