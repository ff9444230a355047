/*
 * Places scene objects in the world, answers questions about their hierarchy and hands their
 * changes to the scene. A transform stores only local position, Euler angles and scale; world
 * values are worked out on request by climbing the parents, so moving a parent needs no update of
 * its children. Setters turn world values back into local ones, store them, then notify the scene,
 * which therefore sees the new state. The engine-provided components at the end list the fields a
 * definition may set.
 */
#include <algorithm>
#include <cmath>

#include "engine/object_data.hpp"
#include "engine/scene_impl.hpp"
#include "platform/camera.hpp"
#include "platform/component.hpp"
#include "platform/object.hpp"
#include "platform/render.hpp"
#include "platform/ui.hpp"

namespace pl {

namespace {
// The cast is unchecked: it relies on every Scene that owns an object being a SceneImpl.
engine::SceneImpl& Impl(const GameObject& o) {
    return static_cast<engine::SceneImpl&>(o.scene());
}

Vec3 NormalizeEuler(Vec3 e) {
    return {NormalizeAngle(e.x), NormalizeAngle(e.y), NormalizeAngle(e.z)};
}

/// Sine and cosine of an angle in degrees, exact at multiples of 90 so that an object facing
/// the race axis moves in the race plane without drifting off it.
void SinCosDeg(float deg, float& s, float& c) {
    // The equality tests below need the angle already wrapped: -90 has to arrive as 270 to get the
    // exact values.
    float a = NormalizeAngle(deg);
    if (a == 0.0f) {
        s = 0, c = 1;
    } else if (a == 90.0f) {
        s = 1, c = 0;
    } else if (a == 180.0f) {
        s = 0, c = -1;
    } else if (a == 270.0f) {
        s = -1, c = 0;
    } else {
        s = std::sin(a * kDegToRad);
        c = std::cos(a * kDegToRad);
    }
}

/// Applies the rotation of Euler angles (roll, then pitch, then yaw) to v.
Vec3 RotateByEuler(Vec3 e, Vec3 v) {
    float sa, ca, sb, cb, sc, cc;
    SinCosDeg(e.x, sa, ca);
    SinCosDeg(e.y, sb, cb);
    SinCosDeg(e.z, sc, cc);
    // Rz
    Vec3 r{v.x * cc - v.y * sc, v.x * sc + v.y * cc, v.z};
    // Rx
    r = {r.x, r.y * ca - r.z * sa, r.y * sa + r.z * ca};
    // Ry
    return {r.x * cb + r.z * sb, r.y, -r.x * sb + r.z * cb};
}

// An axis with zero scale gives 0 instead of an infinity or NaN that would then spread to every
// child's position.
Vec3 SafeDivide(Vec3 a, Vec3 b) {
    return {b.x != 0 ? a.x / b.x : 0.0f, b.y != 0 ? a.y / b.y : 0.0f, b.z != 0 ? a.z / b.z : 0.0f};
}
}  // namespace

// ---- Transform -------------------------------------------------------------------------

void Transform::Changed() {
    // An object that is not in a scene yet can be placed freely; nobody is told.
    if (owner_ && owner_->scene_)
        Impl(*owner_).NotifyTransform(*owner_);
}

// Scales the local offset, turns it, then adds the parent's position. With an unrotated parent at
// x = 10 and scale 2, local x = 1 gives 10 + 2 * 1 = 12.
Vec3 Transform::position() const {
    const GameObject* p = owner_ ? owner_->parent() : nullptr;
    if (!p)
        return localPosition_;
    const Transform& pt = p->transform();
    return pt.position() + pt.rotation().Rotate(Scale(pt.lossyScale(), localPosition_));
}

void Transform::SetPosition(Vec3 world) {
    const GameObject* p = owner_ ? owner_->parent() : nullptr;
    if (!p) {
        localPosition_ = world;
    } else {
        const Transform& pt = p->transform();
        // Undoes position() in reverse order: for the parent at 10 with scale 2, world 12 gives
        // (12 - 10) / 2 = 1. On an axis with zero scale the local value becomes 0, whatever was
        // asked for.
        localPosition_ =
            SafeDivide(pt.rotation().Inverse().Rotate(world - pt.position()), pt.lossyScale());
    }
    Changed();
}

void Transform::SetLocalPosition(Vec3 local) {
    localPosition_ = local;
    Changed();
}

Quat Transform::LocalRotation() const {
    // The cache is keyed by the angles it was built from, so setters need not invalidate it. The
    // flag covers the first call, when the key may match though nothing was built.
    if (!localRotationBuilt_ || !(localRotationEuler_ == localEuler_)) {
        localRotation_ = Quat::FromEuler(localEuler_);
        localRotationEuler_ = localEuler_;
        localRotationBuilt_ = true;
    }
    return localRotation_;
}

Quat Transform::rotation() const {
    Quat local = LocalRotation();
    const GameObject* p = owner_ ? owner_->parent() : nullptr;
    // The parent's rotation stands on the left, so the local one applies first; swapping them
    // would turn the child about the wrong axes.
    return p ? p->transform().rotation() * local : local;
}

Vec3 Transform::eulerAngles() const {
    const GameObject* p = owner_ ? owner_->parent() : nullptr;
    // A top-level object returns its stored angles untouched. A child's pass through a quaternion
    // and may come back as a different triple for the same rotation.
    return p ? rotation().ToEuler() : localEuler_;
}

void Transform::SetEulerAngles(Vec3 worldDegrees) {
    const GameObject* p = owner_ ? owner_->parent() : nullptr;
    if (!p) {
        localEuler_ = NormalizeEuler(worldDegrees);
        Changed();
    } else {
        // SetRotation notifies the scene itself, so this branch must not call Changed again.
        SetRotation(Quat::FromEuler(worldDegrees));
    }
}

void Transform::SetLocalEulerAngles(Vec3 degrees) {
    localEuler_ = NormalizeEuler(degrees);
    Changed();
}

void Transform::SetRotation(Quat world) {
    const GameObject* p = owner_ ? owner_->parent() : nullptr;
    // Solves parent * local = world for the local rotation.
    Quat local = p ? p->transform().rotation().Inverse() * world : world;
    localEuler_ = local.ToEuler();
    Changed();
}

void Transform::SetLocalScale(Vec3 scale) {
    localScale_ = scale;
    Changed();
}

// Multiplies axis by axis and ignores rotation: parent (2, 1, 1) and child (3, 1, 1) give (6, 1,
// 1) even when the child is turned.
Vec3 Transform::lossyScale() const {
    const GameObject* p = owner_ ? owner_->parent() : nullptr;
    return p ? Scale(p->transform().lossyScale(), localScale_) : localScale_;
}

void Transform::Translate(Vec3 delta) {
    // The step follows the object's own axes but not its scale, so a delta of length 1 moves it 1
    // world unit.
    SetPosition(position() + TransformDirection(delta));
}

void Transform::RotateAboutOwnX(float degrees) {
    if (localEuler_.z == 0.0f) {
        // With no roll, a turn about the own x axis is a change of pitch alone.
        localEuler_.x = NormalizeAngle(localEuler_.x + degrees);
    } else {
        // Multiplying on the right turns about the object's own x axis; on the left it would be
        // the parent's.
        localEuler_ = (LocalRotation() * Quat::AngleAxis(degrees, {1, 0, 0})).ToEuler();
    }
    Changed();
}

Vec3 Transform::TransformDirection(Vec3 local) const {
    const GameObject* p = owner_ ? owner_->parent() : nullptr;
    // Top-level objects skip the quaternion to keep the exact sines and cosines of right angles.
    if (!p)
        return RotateByEuler(localEuler_, local);
    return rotation().Rotate(local);
}

void Transform::LookAlong(Vec3 direction, Vec3 up) {
    // A zero vector points nowhere: the rotation stays as it is and no change is reported.
    if (Length(direction) == 0.0f)
        return;
    SetRotation(Quat::LookRotation(direction, up));
}

// ---- GameObject ------------------------------------------------------------------------

GameObject::~GameObject() = default;

bool GameObject::activeInHierarchy() const {
    for (const GameObject* o = this; o; o = o->parent_)
        if (!o->active_ || o->destroyed_)
            return false;
    return true;
}

void GameObject::SetActive(bool active) {
    // Only a real change is reported, and it concerns the object's own flag: under an inactive
    // parent the object still stays inactive in the hierarchy.
    bool changed = active_ != active;
    active_ = active;
    if (changed && scene_)
        Impl(*this).NotifyActive(*this, active);
}

GameObject* GameObject::GetChild(size_t index) const {
    return index < children_.size() ? children_[index] : nullptr;
}

// Searches direct children only; among equal names the first in child order wins.
GameObject* GameObject::FindChild(std::string_view n) const {
    for (GameObject* c : children_)
        if (c->name_ == n)
            return c;
    return nullptr;
}

std::string GameObject::Path() const {
    std::string path = name_;
    for (const GameObject* p = parent_; p; p = p->parent_)
        path = p->name_ + "/" + path;
    return path;
}

Component* GameObject::GetComponent(std::type_index type) const {
    // Matches the exact dynamic type, so asking for a base class does not find a derived
    // component.
    for (auto& c : components_)
        if (std::type_index(typeid(*c)) == type)
            return c.get();
    return nullptr;
}

Rigidbody* GameObject::rigidbody() const {
    // Depends on the definition, not on bodyCreated, so a non-null result does not prove that the
    // physics body exists yet.
    if (!data_ || !data_->bodyDef || destroyed_)
        return nullptr;
    return &data_->rigidbody;
}

// ---- Component -------------------------------------------------------------------------

Component::~Component() = default;

RoutineHandle Component::StartRoutine(Routine routine) {
    // The component must already be attached to an object in a scene, since both are dereferenced
    // here.
    return Impl(*object_).StartRoutineFor(*this, std::move(routine));
}

void Component::StopRoutine(RoutineHandle handle) {
    Impl(*object_).StopRoutine(handle);
}

// ---- Engine-provided components ----------------------------------------------------------

void Text::SetText(const std::string& text) {
    text_ = text;
    Impl(gameObject()).NotifyText(gameObject());
}

void Text::Describe(Fields<Text>& f) {
    f.Field("text", &Text::text_).Optional();
    f.Field("fontSize", &Text::fontSize).Optional().Positive(1000);
    f.Field("color", &Text::color).Optional();
}

void UiRect::Describe(Fields<UiRect>& f) {
    f.Field("anchor", &UiRect::anchor).Optional();
    f.Field("offset", &UiRect::offset).Optional();
    f.Field("size", &UiRect::size).Optional().Between(0, 100000);
    f.Field("color", &UiRect::color).Optional();
}

void Button::Describe(Fields<Button>& f) {
    // Not marked optional, unlike the fields of the other components here.
    f.Field("onClick", &Button::onClick);
}

void MeshRenderer::Describe(Fields<MeshRenderer>& f) {
    f.Field("material", &MeshRenderer::material).Optional();
    f.Field("shape", &MeshRenderer::shape).Optional().OneOf({"box", "circle"});
    f.Field("layer", &MeshRenderer::layer).Optional();
}

void VirtualCamera::Describe(Fields<VirtualCamera>& f) {
    f.Field("priority", &VirtualCamera::priority).Optional();
    f.Field("follow", &VirtualCamera::follow).Optional();
    f.Field("offset", &VirtualCamera::offset).Optional();
    f.Field("size", &VirtualCamera::size).Optional().Positive(10000);
}

void SkyBackground::SetGradient(const std::array<ColorKey, 2>& colors,
                                const std::array<AlphaKey, 2>& alphas) {
    colors_ = colors;
    alphas_ = alphas;
    // The observer receives the whole component, so both arrays must be stored first; without an
    // observer the gradient is simply kept.
    if (auto* observer = Impl(gameObject()).observer())
        observer->OnSky(*this);
}

void SkyBackground::Describe(Fields<SkyBackground>&) {}

const char* HapticPatternName(HapticPattern p) {
    switch (p) {
        case HapticPattern::Classic:
            return "classic";
        case HapticPattern::Selection:
            return "selection";
        case HapticPattern::Light:
            return "light";
        case HapticPattern::Medium:
            return "medium";
        case HapticPattern::Warning:
            return "warning";
        case HapticPattern::Success:
            return "success";
        case HapticPattern::Failure:
            return "failure";
    }
    // Reached only by a value outside the listed patterns; leaving out a default case lets
    // compilers warn when a new pattern has no name.
    return "unknown";
}

}  // namespace pl
