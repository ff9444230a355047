// The registry of every gameplay component, by the names the content uses.
#pragma once

#include "platform/component.hpp"

namespace pitchline {

/// Registers every gameplay component type with its start-up order: the level first (so that
/// "EndPlatform" exists), then saved progress, then the theme, then the rest.
void RegisterGameComponents(pl::ComponentRegistry& registry);

}  // namespace pitchline
