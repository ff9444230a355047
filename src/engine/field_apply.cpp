#include "engine/field_apply.hpp"

#include <array>

#include "platform/component.hpp"

namespace pl::engine {

namespace {

using Unit = std::vector<GameObject*>;
using Apply = void (*)(void* field, const FieldValue& v, const Unit& unit);

void ApplyValue(void* field, const FieldValue& v, const Unit& unit);

/// A value kind's member takes the read value as it is; assets come as untyped pointers.
template <class Row>
void StoreValue(void* field, const FieldValue& v, const Unit&) {
    using M = typename Row::Member;
    if constexpr (std::is_pointer_v<M>)
        *static_cast<M*>(field) = static_cast<M>(std::get<const void*>(v.value));
    else
        *static_cast<M*>(field) = std::get<M>(v.value);
}

void StoreEnum(void* field, const FieldValue& v, const Unit&) {
    *static_cast<int*>(field) = std::get<int>(v.value);
}

void StoreObject(void* field, const FieldValue& v, const Unit& unit) {
    *static_cast<GameObject**>(field) =
        std::holds_alternative<size_t>(v.value) ? unit[std::get<size_t>(v.value)] : nullptr;
}

void StoreComponent(void* field, const FieldValue& v, const Unit& unit) {
    Component* c = nullptr;
    if (std::holds_alternative<size_t>(v.value))
        c = unit[std::get<size_t>(v.value)]->GetComponent(v.info->componentType);
    v.info->assignComponent(field, c);
}

void StoreArray(void* field, const FieldValue& v, const Unit& unit) {
    const auto& elems = std::get<std::vector<FieldValue>>(v.value);
    v.info->array.resize(field, elems.size());
    for (size_t i = 0; i < elems.size(); ++i)
        ApplyValue(v.info->array.at(field, i), elems[i], unit);
}

void StoreRecords(void* field, const FieldValue& v, const Unit& unit) {
    const auto& recs = std::get<std::vector<std::vector<FieldValue>>>(v.value);
    v.info->array.resize(field, recs.size());
    for (size_t i = 0; i < recs.size(); ++i)
        ApplyFields(v.info->array.at(field, i), recs[i], unit);
}

constexpr size_t kKindCount = static_cast<size_t>(FieldKind::StructArray) + 1;

/// How each kind is stored, by kind: the value kinds from the platform's one list, the
/// others by their own rules.
constexpr std::array<Apply, kKindCount> MakeTable() {
    std::array<Apply, kKindCount> t{};
    std::apply(
        [&](auto... rows) {
            ((t[static_cast<size_t>(decltype(rows)::kind)] = &StoreValue<decltype(rows)>), ...);
        },
        ValueKinds{});
    t[static_cast<size_t>(FieldKind::Enum)] = &StoreEnum;
    t[static_cast<size_t>(FieldKind::Object)] = &StoreObject;
    t[static_cast<size_t>(FieldKind::ComponentRef)] = &StoreComponent;
    t[static_cast<size_t>(FieldKind::Array)] = &StoreArray;
    t[static_cast<size_t>(FieldKind::StructArray)] = &StoreRecords;
    return t;
}

constexpr std::array<Apply, kKindCount> kStore = MakeTable();

// Every kind has its row: the value kinds of the platform's list and the five others.
static_assert(std::tuple_size_v<ValueKinds> + 5 == kKindCount, "a field kind has no store");

void ApplyValue(void* field, const FieldValue& v, const Unit& unit) {
    kStore[static_cast<size_t>(v.info->kind)](field, v, unit);
}

}  // namespace

void ApplyFields(void* target, const std::vector<FieldValue>& values, const Unit& unit) {
    for (const FieldValue& v : values)
        ApplyValue(v.info->access(target), v, unit);
}

}  // namespace pl::engine
