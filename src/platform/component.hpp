// Components: behaviour attached to scene objects, and the description of their scene-set fields.
#pragma once

#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <tuple>
#include <type_traits>
#include <typeindex>
#include <utility>
#include <vector>

#include "platform/math.hpp"
#include "platform/object.hpp"
#include "platform/routine.hpp"

namespace pl {

struct Template;
struct Material;
struct AudioClip;
struct MixerGroup;

/// Behaviour on an object. The engine calls Awake when the component is created, Start once
/// before its first frame (in the start order of its type), Update once per frame while its
/// object is active, and the contact hooks after the physics step that found the contact.
class Component {
  public:
    virtual ~Component();

    GameObject& gameObject() const { return *object_; }
    Transform& transform() const { return object_->transform(); }
    Scene& scene() const { return object_->scene(); }

    virtual void Awake() {}
    virtual void Start() {}
    virtual void Update() {}
    /// This object's collider entered the trigger volume of `other` (or `other` entered ours).
    virtual void OnTriggerEnter(GameObject& other) { (void)other; }
    /// This object's collider began touching the solid collider of `other`.
    virtual void OnCollisionEnter(GameObject& other) { (void)other; }

    /// Runs `routine` at once up to its first wait and returns its handle. The routine ends
    /// with this component.
    RoutineHandle StartRoutine(Routine routine);
    /// Stops a routine so that its remaining steps never run; an ended one is left alone.
    void StopRoutine(RoutineHandle handle);

  private:
    friend class engine::SceneImpl;
    friend class engine::ObjectStore;
    friend class engine::ObjectBuilder;
    GameObject* object_ = nullptr;
    bool started_ = false;
    int startOrder_ = 0;
    uint64_t seq_ = 0;
};

enum class FieldKind {
    Float,
    Int,
    Bool,
    String,
    Vec3,
    Color,
    Enum,
    Object,        ///< GameObject*: an object of the scene (or of the same template)
    ComponentRef,  ///< T*: a component of that type on the named object
    Template,      ///< const Template*
    Material,      ///< const Material*
    AudioClip,     ///< const AudioClip*
    MixerGroup,    ///< const MixerGroup*
    Array,         ///< std::vector of any of the above
    StructArray,   ///< std::vector of a described record
};

struct FieldInfo;

/// How the content loader reaches one element type of a std::vector field.
struct ArrayAccess {
    std::function<void(void*, size_t)> resize;
    std::function<void*(void*, size_t)> at;
    std::shared_ptr<FieldInfo> element;                    // Array: the element's kind
    std::shared_ptr<std::vector<FieldInfo>> structFields;  // StructArray: the record's fields
};

/// One scene-set field: its name in the content, its kind and where it lives.
struct FieldInfo {
    std::string name;
    FieldKind kind = FieldKind::Float;
    bool optional = false;
    std::function<void*(void*)> access;  // instance pointer -> field pointer
    std::type_index componentType = typeid(void);
    std::vector<std::string> enumNames;
    std::function<void(void*, Component*)> assignComponent;  // ComponentRef: store a T*
    ArrayAccess array;
    size_t atLeast = 0;                  // lists: the fewest items the game can run with
    std::vector<std::string> eachHolds;  // templates: objects the game looks up in each
    // Numbers (each of a vector's or a list's): the range the game can play; `aboveLeast`
    // leaves out `least` itself (a size more than 0).
    double least = -std::numeric_limits<double>::infinity();
    double most = std::numeric_limits<double>::infinity();
    bool aboveLeast = false;
    std::vector<std::string> oneOf;  // strings: the only values the game knows, when given
    /// A trigger that each template must hold: tagged `tag`, in reach of every z of `acrossZ`
    /// (closer than `within`, measured in the template as it stands at the world origin).
    struct HeldTrigger {
        std::string tag;
        std::vector<float> acrossZ;
        float within = 0;
    };
    std::vector<HeldTrigger> eachHoldsTriggers;

    /// The content may leave this field out; it keeps its initial value.
    FieldInfo& Optional() {
        optional = true;
        return *this;
    }
    /// A list the game needs at least `n` items of; the content loader refuses fewer.
    FieldInfo& AtLeast(size_t n) {
        atLeast = n;
        return *this;
    }
    /// A template (or list of templates) that must each hold objects with these names,
    /// because the game looks them up once it is in the scene.
    FieldInfo& EachHolds(std::vector<std::string> names) {
        if (array.element)
            array.element->eachHolds = names;
        eachHolds = std::move(names);
        return *this;
    }
    /// Each template must hold a trigger tagged `tag` near every z of `acrossZ` (the finish
    /// line in each lane).
    FieldInfo& EachHoldsTrigger(std::string tag, std::vector<float> acrossZ, float within) {
        HeldTrigger held{std::move(tag), std::move(acrossZ), within};
        if (array.element)
            array.element->eachHoldsTriggers.push_back(held);
        eachHoldsTriggers.push_back(std::move(held));
        return *this;
    }
    /// A number the game can play only from `lo` to `hi` (for vectors and lists: each).
    FieldInfo& Between(double lo, double hi) { return Range(lo, hi, false); }
    /// A number the game needs more than 0 and at most `hi` (a size, a speed).
    FieldInfo& Positive(double hi) { return Range(0, hi, true); }
    /// A string the game knows only these values of.
    FieldInfo& OneOf(std::vector<std::string> values) {
        if (array.element)
            array.element->oneOf = values;
        oneOf = std::move(values);
        return *this;
    }

  private:
    FieldInfo& Range(double lo, double hi, bool above) {
        for (FieldInfo* f : {this, array.element.get()})
            if (f) {
                f->least = lo;
                f->most = hi;
                f->aboveLeast = above;
            }
        return *this;
    }
};

/// A piece of a component's state that the front ends trace every frame (a race flag, a
/// progress counter): its name and its value as a number (flags read 0 or 1).
struct TracedField {
    std::string name;
    FieldKind kind = FieldKind::Float;
    std::function<double(const void*)> read;  // instance pointer -> value
};

/// An operation that a screen control can be bound to, by "Type.Operation".
struct OperationInfo {
    std::string name;
    std::function<void(Component&)> call;
};

/// A field kind whose member holds the content's value as it is: `Member` is its C++ type.
template <FieldKind K, class M>
struct ValueKind {
    static constexpr FieldKind kind = K;
    using Member = M;
};

/// Every value kind, one row each: the one list from which a member's kind is found and the
/// engine stores a value read from the content. Objects, component references, enumerations
/// and arrays have rules of their own.
using ValueKinds =
    std::tuple<ValueKind<FieldKind::Float, float>, ValueKind<FieldKind::Int, int>,
               ValueKind<FieldKind::Bool, bool>, ValueKind<FieldKind::String, std::string>,
               ValueKind<FieldKind::Vec3, Vec3>, ValueKind<FieldKind::Color, Color>,
               ValueKind<FieldKind::Template, const Template*>,
               ValueKind<FieldKind::Material, const Material*>,
               ValueKind<FieldKind::AudioClip, const AudioClip*>,
               ValueKind<FieldKind::MixerGroup, const MixerGroup*>>;

/// Calls `f(row)` with a default-made ValueKind row for each value kind, in the list's order
/// (for the content reader: one place that turns a kind into its member's type).
template <class F>
constexpr void ForEachValueKind(F&& f) {
    std::apply([&](auto... rows) { (f(rows), ...); }, ValueKinds{});
}

namespace detail {
template <class M>
struct VectorElement {
    using type = void;
};
template <class E>
struct VectorElement<std::vector<E>> {
    using type = E;
};

template <class M, class Rows>
struct ValueKindOf;
template <class M, class... Rows>
struct ValueKindOf<M, std::tuple<Rows...>> {
    static constexpr bool found = (std::is_same_v<M, typename Rows::Member> || ...);
    static constexpr FieldKind kind = [] {
        FieldKind k = FieldKind::Float;
        (void)((std::is_same_v<M, typename Rows::Member> ? (k = Rows::kind, true) : false) || ...);
        return k;
    }();
};

template <class M>
constexpr FieldKind KindOf() {
    if constexpr (ValueKindOf<M, ValueKinds>::found)
        return ValueKindOf<M, ValueKinds>::kind;
    else if constexpr (std::is_same_v<M, GameObject*>)
        return FieldKind::Object;
    else if constexpr (std::is_pointer_v<M> &&
                       std::is_base_of_v<Component, std::remove_pointer_t<M>>)
        return FieldKind::ComponentRef;
    else {
        static_assert(!std::is_same_v<typename VectorElement<M>::type, void>,
                      "field type is not one the content loader knows");
        return FieldKind::Array;
    }
}

template <class M>
void FillElement(FieldInfo& info) {
    info.kind = KindOf<M>();
    if constexpr (KindOf<M>() == FieldKind::ComponentRef) {
        info.componentType = typeid(std::remove_pointer_t<M>);
        info.assignComponent = [](void* f, Component* c) {
            *static_cast<M*>(f) = static_cast<M>(c);
        };
    }
}
}  // namespace detail

/// Collects the fields of a component or record type `T` for the content loader.
template <class T>
class Fields {
  public:
    explicit Fields(std::vector<FieldInfo>& out, std::vector<OperationInfo>* ops = nullptr,
                    std::vector<TracedField>* traced = nullptr)
        : out_(out), ops_(ops), traced_(traced) {}

    template <class M>
    FieldInfo& Field(const char* name, M T::*member) {
        FieldInfo& info = Add(name, member);
        if constexpr (detail::KindOf<M>() == FieldKind::Array) {
            using E = typename detail::VectorElement<M>::type;
            info.kind = FieldKind::Array;
            info.array.resize = [](void* v, size_t n) { static_cast<M*>(v)->resize(n); };
            info.array.at = [](void* v, size_t i) -> void* { return &(*static_cast<M*>(v))[i]; };
            info.array.element = std::make_shared<FieldInfo>();
            detail::FillElement<E>(*info.array.element);
        } else {
            detail::FillElement<M>(info);
        }
        return info;
    }

    /// An enumeration field; the content gives either the name or the number.
    template <class E>
    FieldInfo& Enum(const char* name, E T::*member, std::vector<std::string> names) {
        static_assert(std::is_enum_v<E> && sizeof(E) == sizeof(int));
        FieldInfo& info = Add(name, member);
        info.kind = FieldKind::Enum;
        info.enumNames = std::move(names);
        return info;
    }

    /// A table of records `E`, each described by `describe`.
    template <class E, class D>
    FieldInfo& Records(const char* name, std::vector<E> T::*member, D describe) {
        FieldInfo& info = Add(name, member);
        info.kind = FieldKind::StructArray;
        info.array.resize = [](void* v, size_t n) { static_cast<std::vector<E>*>(v)->resize(n); };
        info.array.at = [](void* v, size_t i) -> void* {
            return &(*static_cast<std::vector<E>*>(v))[i];
        };
        info.array.structFields = std::make_shared<std::vector<FieldInfo>>();
        Fields<E> inner(*info.array.structFields);
        describe(inner);
        return info;
    }

    /// State that the front ends trace, in the order declared; not set from the content.
    template <class M>
    void Traced(const char* name, M T::*member) {
        static_assert(std::is_same_v<M, bool> || std::is_same_v<M, int> || std::is_same_v<M, float>,
                      "traced state is a flag or a number");
        if (traced_)
            traced_->push_back({name, detail::KindOf<M>(), [member](const void* obj) {
                                    return static_cast<double>(static_cast<const T*>(obj)->*member);
                                }});
    }

    /// A public operation that controls may be bound to.
    void Operation(const char* name, void (T::*op)()) {
        if (ops_)
            ops_->push_back({name, [op](Component& c) { (static_cast<T&>(c).*op)(); }});
    }

  private:
    template <class M>
    FieldInfo& Add(const char* name, M T::*member) {
        FieldInfo info;
        info.name = name;
        info.access = [member](void* obj) -> void* { return &(static_cast<T*>(obj)->*member); };
        out_.push_back(std::move(info));
        return out_.back();
    }

    std::vector<FieldInfo>& out_;
    std::vector<OperationInfo>* ops_;
    std::vector<TracedField>* traced_;
};

/// The traced state that `T::Describe` declares, in its order. Built once, then only read.
template <class T>
const std::vector<TracedField>& TracedFieldsOf() {
    static const std::vector<TracedField> traced = [] {
        std::vector<FieldInfo> fields;
        std::vector<TracedField> out;
        Fields<T> f(fields, nullptr, &out);
        T::Describe(f);
        return out;
    }();
    return traced;
}

/// Calls `f(name, value)` for each piece of traced state of `c`, in declared order.
template <class T, class F>
void ForEachTraced(const T& c, F&& f) {
    for (const TracedField& t : TracedFieldsOf<T>())
        f(t, t.read(&c));
}

/// Everything the engine knows of a component type: how to make one, its fields, the
/// operations controls may call, and where its start-up runs relative to other types
/// (lower first; set by ComponentRegistry::StartFirst and StartLast).
struct ComponentType {
    std::string name;
    std::type_index type = typeid(void);
    int startOrder = 0;
    std::function<std::unique_ptr<Component>()> create;
    std::vector<FieldInfo> fields;
    std::vector<OperationInfo> operations;
    std::vector<TracedField> traced;
};

/// The set of component types that content may name.
class ComponentRegistry {
  public:
    /// Registers `T` under `name`; `T` provides `static void Describe(Fields<T>&)`.
    template <class T>
    void Register(const std::string& name) {
        ComponentType t;
        t.name = name;
        t.type = typeid(T);
        t.create = [] { return std::make_unique<T>(); };
        Fields<T> f(t.fields, &t.operations, &t.traced);
        T::Describe(f);
        types_.push_back(std::move(t));
    }
    /// The named types start before every other type, in the order given; the others start
    /// in creation order. Every name must be registered already.
    void StartFirst(const std::vector<std::string>& names) { Place(names, -1); }
    /// The named types start after every other type, in the order given.
    void StartLast(const std::vector<std::string>& names) { Place(names, 1); }
    const ComponentType* Find(std::string_view name) const {
        for (auto& t : types_)
            if (t.name == name)
                return &t;
        return nullptr;
    }
    const ComponentType* Find(std::type_index type) const {
        for (auto& t : types_)
            if (t.type == type)
                return &t;
        return nullptr;
    }
    const std::vector<ComponentType>& types() const { return types_; }

  private:
    void Place(const std::vector<std::string>& names, int side) {
        const int n = static_cast<int>(names.size());
        for (int i = 0; i < n; ++i)
            for (auto& t : types_)
                if (t.name == names[static_cast<size_t>(i)])
                    t.startOrder = side < 0 ? i - n : i + 1;
    }

    std::vector<ComponentType> types_;
};

}  // namespace pl
