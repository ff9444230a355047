// Audio backends: null (silent, keeps the source state) and OpenAL.
#pragma once

#include <memory>
#include <string>

#include "platform/audio.hpp"

namespace pl::engine {

class AudioBackend {
  public:
    virtual ~AudioBackend() = default;
    virtual std::unique_ptr<AudioSource> CreateSource() = 0;
    /// Called once per frame, for backends that stream or mix.
    virtual void Update() {}
};

/// Sources that keep their settings and play state but make no sound.
std::unique_ptr<AudioBackend> CreateNullAudio();

/// OpenAL on the default device. Returns nullptr when no device can be opened; `notice`
/// then receives one line saying the game runs silently.
std::unique_ptr<AudioBackend> CreateOpenAlAudio(std::string* notice);

}  // namespace pl::engine
