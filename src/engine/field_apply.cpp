/*
 * Writes loaded values into a target's members: each field's info finds the member, and the Rules
 * of its kind do the storing.
 */
#include "engine/field_apply.hpp"

#include "engine/field_kinds.hpp"

namespace pl::engine {

void ApplyValue(void* member, const FieldValue& v, const ObjectUnit& unit) {
    VisitKind(v.info->kind, [&](auto rules) { decltype(rules)::Store(member, v, unit); });
}

void ApplyFields(void* target, const std::vector<FieldValue>& values, const ObjectUnit& unit) {
    for (const FieldValue& v : values)
        ApplyValue(v.info->access(target), v, unit);
}

}  // namespace pl::engine
