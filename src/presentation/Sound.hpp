// One entry of the sound table.
#pragma once

#include <string>

#include "platform/audio.hpp"

namespace pitchline {

/// A named clip with its playback settings, as the scene sets them.
struct Sound {
    /// The key callers play it by (exact, case-sensitive).
    std::string name;
    /// The sound data; an entry without one plays nothing audible.
    const pl::AudioClip* clip = nullptr;
    /// Base volume, 0 to 1.
    float volume = 0.75f;
    /// Relative spread of the volume per playback, 0 to 1.
    float volumeVariance = 0.1f;
    /// Base pitch, 0.1 to 3 (1 = unchanged).
    float pitch = 1.0f;
    /// Relative spread of the pitch per playback, 0 to 1.
    float pitchVariance = 0.1f;
    bool loop = false;
    /// Not read: every source goes to the manager's group.
    const pl::MixerGroup* mixerGroup = nullptr;
    /// Made for this entry when the manager is created; not set on the scene.
    pl::AudioSource* source = nullptr;
};

}  // namespace pitchline
