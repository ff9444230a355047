// One entry of the sound table.
#pragma once

#include <string>

#include "platform/audio.hpp"

namespace pitchline {

struct Sound {
    std::string name;
    const pl::AudioClip* clip = nullptr;
    float volume = 0.75f;
    float volumeVariance = 0.1f;
    float pitch = 1.0f;
    float pitchVariance = 0.1f;
    bool loop = false;
    const pl::MixerGroup* mixerGroup = nullptr;
    /// Made for this entry when the manager is created; not set on the scene.
    pl::AudioSource* source = nullptr;
};

}  // namespace pitchline
