// Shutting a GL driver down without unloading it, so that its threads end before the process
// does while its memory stays where the leak checker of sanitized builds can see it.
#pragma once

namespace pl::desktop {

/// Keeps every library loaded at this moment (the GL driver among them, once a context was
/// made) in memory until the process ends, however often it is closed later. Call it before
/// terminating the GL display: terminating then ends the driver's threads but leaves its code
/// and data mapped, so that what the driver still holds at exit is reachable from its data, not
/// reported as a leak of an unknown module. Safe to call again; the process exits soon after.
void KeepLibrariesLoaded();

}  // namespace pl::desktop
