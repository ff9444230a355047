// Writing a component's scene-set fields, as the content loader read them, into the component.
#pragma once

#include <vector>

#include "engine/content.hpp"

namespace pl::engine {

/// The objects built together (a template's instance, or the scene): what object and
/// component references in their fields are indexes into.
using ObjectUnit = std::vector<GameObject*>;

/// Stores `values` into `target` (a component or record).
void ApplyFields(void* target, const std::vector<FieldValue>& values, const ObjectUnit& unit);

/// Stores one value into the member at `member`, by the rules of its field's kind.
void ApplyValue(void* member, const FieldValue& v, const ObjectUnit& unit);

}  // namespace pl::engine
