#include "engine/field_apply.hpp"

#include "platform/component.hpp"

namespace pl::engine {

namespace {

/// Stores a content asset (template, material, clip, mixer group) in a `const T*` field.
template <class T>
void StoreAsset(void* field, const FieldValue& v) {
    *static_cast<const T**>(field) = static_cast<const T*>(std::get<const void*>(v.value));
}

void ApplyValue(void* field, const FieldValue& v, const std::vector<GameObject*>& unit) {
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

}  // namespace

void ApplyFields(void* target, const std::vector<FieldValue>& values,
                 const std::vector<GameObject*>& unit) {
    for (const FieldValue& v : values)
        ApplyValue(v.info->access(target), v, unit);
}

}  // namespace pl::engine
