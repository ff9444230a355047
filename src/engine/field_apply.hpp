// Writing a component's scene-set fields, as the content loader read them, into the component.
#pragma once

#include <vector>

#include "engine/content.hpp"

namespace pl::engine {

/// Stores `values` into `target` (a component or record); object and component references
/// are indexes into `unit`, the objects built together with it.
void ApplyFields(void* target, const std::vector<FieldValue>& values,
                 const std::vector<GameObject*>& unit);

}  // namespace pl::engine
