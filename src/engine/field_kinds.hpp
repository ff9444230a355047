// Every kind of scene-set field in one place: how the content loader reads its value from the
// JSON of a content file, and how that value is stored into the component's member. A new
// kind is a row of FieldKind and its Rules here; the loader and the object builder only ask
// VisitKind for a field's rules.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "engine/content.hpp"
#include "engine/field_apply.hpp"
#include "platform/component.hpp"

namespace pl::engine {

/// FieldKind's rows; StructArray is its last.
inline constexpr size_t kFieldKindCount = static_cast<size_t>(FieldKind::StructArray) + 1;

/// A field kind's two rules:
///   `static std::optional<FieldValue::Value> Read(loader, info, json, unit, where)`
/// turns the content's JSON into the field's value with the loader's checked readers (which
/// report their own failure, so an empty result just stops the load), and
///   `static void Store(void* member, const FieldValue&, const ObjectUnit&)`
/// writes the value into the member; objects and components are indexes into the unit.
template <FieldKind K>
struct Rules;

namespace kinds {

/// The row of the platform's list of value kinds that is kind `K`.
template <FieldKind K, class Rows>
struct RowOf;
template <FieldKind K, class Row, class... Rest>
struct RowOf<K, std::tuple<Row, Rest...>>
    : std::conditional_t<Row::kind == K, Row, RowOf<K, std::tuple<Rest...>>> {};

/// A value kind of the platform's list: its member takes the read value as it is, and
/// assets come as untyped pointers.
template <FieldKind K>
struct AsIs {
    using Member = typename RowOf<K, ValueKinds>::Member;
    static void Store(void* member, const FieldValue& v, const ObjectUnit&) {
        if constexpr (std::is_pointer_v<Member>)
            *static_cast<Member*>(member) = static_cast<Member>(std::get<const void*>(v.value));
        else
            *static_cast<Member*>(member) = std::get<Member>(v.value);
    }
};

/// An object or a component on one: `null` leaves the member empty.
inline GameObject* ObjectAt(const FieldValue& v, const ObjectUnit& unit) {
    return std::holds_alternative<size_t>(v.value) ? unit[std::get<size_t>(v.value)] : nullptr;
}

}  // namespace kinds

template <>
struct Rules<FieldKind::Float> : kinds::AsIs<FieldKind::Float> {
    template <class L, class J, class U>
    static std::optional<FieldValue::Value> Read(L& l, const FieldInfo&, const J& j, const U& u,
                                                 const std::string& where) {
        return l.Number(j, u.file, where);
    }
};

template <>
struct Rules<FieldKind::Int> : kinds::AsIs<FieldKind::Int> {
    template <class L, class J, class U>
    static std::optional<FieldValue::Value> Read(L& l, const FieldInfo&, const J& j, const U& u,
                                                 const std::string& where) {
        return l.Whole(j, u.file, where);
    }
};

template <>
struct Rules<FieldKind::Bool> : kinds::AsIs<FieldKind::Bool> {
    template <class L, class J, class U>
    static std::optional<FieldValue::Value> Read(L& l, const FieldInfo&, const J& j, const U& u,
                                                 const std::string& where) {
        return l.Boolean(j, u.file, where);
    }
};

template <>
struct Rules<FieldKind::String> : kinds::AsIs<FieldKind::String> {
    template <class L, class J, class U>
    static std::optional<FieldValue::Value> Read(L& l, const FieldInfo&, const J& j, const U& u,
                                                 const std::string& where) {
        return l.Text(j, u.file, where);
    }
};

template <>
struct Rules<FieldKind::Vec3> : kinds::AsIs<FieldKind::Vec3> {
    template <class L, class J, class U>
    static std::optional<FieldValue::Value> Read(L& l, const FieldInfo&, const J& j, const U& u,
                                                 const std::string& where) {
        return l.Vector(j, u.file, where);
    }
};

template <>
struct Rules<FieldKind::Color> : kinds::AsIs<FieldKind::Color> {
    template <class L, class J, class U>
    static std::optional<FieldValue::Value> Read(L& l, const FieldInfo&, const J& j, const U& u,
                                                 const std::string& where) {
        return l.ColorOf(j, u.file, where);
    }
};

/// An enumeration: a name of the list or its number, kept as the number.
template <>
struct Rules<FieldKind::Enum> {
    template <class L, class J, class U>
    static std::optional<FieldValue::Value> Read(L& l, const FieldInfo& info, const J& j,
                                                 const U& u, const std::string& where) {
        return l.EnumValue(info, j, u.file, where);
    }
    static void Store(void* member, const FieldValue& v, const ObjectUnit&) {
        *static_cast<int*>(member) = std::get<int>(v.value);
    }
};

/// An object of the same unit by name or path of names; `null` for none.
template <>
struct Rules<FieldKind::Object> {
    template <class L, class J, class U>
    static std::optional<FieldValue::Value> Read(L& l, const FieldInfo&, const J& j, const U& u,
                                                 const std::string& where) {
        if (j.is_null())
            return FieldValue::Value{};
        return l.ResolveObject(j, u, where);
    }
    static void Store(void* member, const FieldValue& v, const ObjectUnit& unit) {
        *static_cast<GameObject**>(member) = kinds::ObjectAt(v, unit);
    }
};

/// A component of the field's type on a named object of the unit; `null` for none.
template <>
struct Rules<FieldKind::ComponentRef> {
    template <class L, class J, class U>
    static std::optional<FieldValue::Value> Read(L& l, const FieldInfo& info, const J& j,
                                                 const U& u, const std::string& where) {
        if (j.is_null())
            return FieldValue::Value{};
        return l.ResolveComponent(info, j, u, where);
    }
    static void Store(void* member, const FieldValue& v, const ObjectUnit& unit) {
        GameObject* o = kinds::ObjectAt(v, unit);
        v.info->assignComponent(member, o ? o->GetComponent(v.info->componentType) : nullptr);
    }
};

/// A template by name, holding the objects the game looks up in it; `null` for none.
template <>
struct Rules<FieldKind::Template> : kinds::AsIs<FieldKind::Template> {
    template <class L, class J, class U>
    static std::optional<FieldValue::Value> Read(L& l, const FieldInfo& info, const J& j,
                                                 const U& u, const std::string& where) {
        if (j.is_null())
            return FieldValue::Value{static_cast<const void*>(nullptr)};
        auto t = l.ByName(l.content().templates(), j, u.file, where, "template");
        if (!t || !l.CheckHolds(info, *static_cast<const Template*>(*t), u.file, where))
            return std::nullopt;
        return t;
    }
};

template <>
struct Rules<FieldKind::Material> : kinds::AsIs<FieldKind::Material> {
    template <class L, class J, class U>
    static std::optional<FieldValue::Value> Read(L& l, const FieldInfo&, const J& j, const U& u,
                                                 const std::string& where) {
        return l.ByName(l.content().materials(), j, u.file, where, "material");
    }
};

template <>
struct Rules<FieldKind::AudioClip> : kinds::AsIs<FieldKind::AudioClip> {
    template <class L, class J, class U>
    static std::optional<FieldValue::Value> Read(L& l, const FieldInfo&, const J& j, const U& u,
                                                 const std::string& where) {
        return l.ByName(l.content().clips(), j, u.file, where, "clip");
    }
};

template <>
struct Rules<FieldKind::MixerGroup> : kinds::AsIs<FieldKind::MixerGroup> {
    template <class L, class J, class U>
    static std::optional<FieldValue::Value> Read(L& l, const FieldInfo&, const J& j, const U& u,
                                                 const std::string& where) {
        return l.ByName(l.content().groups(), j, u.file, where, "mixer group");
    }
};

/// A list of one element kind, each read and stored by that kind's rules.
template <>
struct Rules<FieldKind::Array> {
    template <class L, class J, class U>
    static std::optional<FieldValue::Value> Read(L& l, const FieldInfo& info, const J& j,
                                                 const U& u, const std::string& where) {
        if (!l.CheckList(info, j, u.file, where))
            return std::nullopt;
        std::vector<FieldValue> elems;
        elems.reserve(j.size());
        for (size_t i = 0; i < j.size(); ++i) {
            auto e = l.Convert(*info.array.element, j[i], u, where + "[" + std::to_string(i) + "]");
            if (!e)
                return std::nullopt;
            elems.push_back(std::move(*e));
        }
        return FieldValue::Value{std::move(elems)};
    }
    static void Store(void* member, const FieldValue& v, const ObjectUnit& unit) {
        const auto& elems = std::get<std::vector<FieldValue>>(v.value);
        v.info->array.resize(member, elems.size());
        for (size_t i = 0; i < elems.size(); ++i)
            ApplyValue(v.info->array.at(member, i), elems[i], unit);
    }
};

/// A table of records, each an object of the record type's fields.
template <>
struct Rules<FieldKind::StructArray> {
    template <class L, class J, class U>
    static std::optional<FieldValue::Value> Read(L& l, const FieldInfo& info, const J& j,
                                                 const U& u, const std::string& where) {
        if (!l.CheckList(info, j, u.file, where))
            return std::nullopt;
        std::vector<std::vector<FieldValue>> recs;
        recs.reserve(j.size());
        for (size_t i = 0; i < j.size(); ++i) {
            auto r = l.ConvertFields(*info.array.structFields, j[i], u,
                                     where + "[" + std::to_string(i) + "]", {});
            if (!r)
                return std::nullopt;
            recs.push_back(std::move(*r));
        }
        return FieldValue::Value{std::move(recs)};
    }
    static void Store(void* member, const FieldValue& v, const ObjectUnit& unit) {
        const auto& recs = std::get<std::vector<std::vector<FieldValue>>>(v.value);
        v.info->array.resize(member, recs.size());
        for (size_t i = 0; i < recs.size(); ++i)
            ApplyFields(v.info->array.at(member, i), recs[i], unit);
    }
};

namespace kinds {
template <class R, class Fn, size_t... I>
R Visit(FieldKind k, Fn& f, std::index_sequence<I...>) {
    using Call = R (*)(Fn&);
    static constexpr Call table[] = {
        [](Fn& g) -> R { return g(Rules<static_cast<FieldKind>(I)>{}); }...};
    return table[static_cast<size_t>(k)](f);
}
}  // namespace kinds

/// `f(Rules<k>{})` for the kind `k` at run time: the one dispatch over FieldKind. A kind with
/// no Rules does not compile.
template <class F>
decltype(auto) VisitKind(FieldKind k, F&& f) {
    using R = decltype(f(Rules<FieldKind::Float>{}));
    return kinds::Visit<R>(k, f, std::make_index_sequence<kFieldKindCount>{});
}

}  // namespace pl::engine
