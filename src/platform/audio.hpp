// Audio clips, mixer groups and sources.
#pragma once

#include <string>
#include <vector>

namespace pl {

/// Sound data: mono samples in [-1, 1] at `sampleRate`. Owned by the content.
struct AudioClip {
    std::string name;
    int sampleRate = 44100;
    std::vector<float> samples;
};

/// A gain stage that sources are routed into. Owned by the content.
struct MixerGroup {
    std::string name;
    float volume = 1.0f;
};

/// One playing voice on an object. A muted source still plays, silently.
class AudioSource {
  public:
    virtual ~AudioSource() = default;
    virtual void SetClip(const AudioClip* clip) = 0;
    virtual void SetVolume(float v) = 0;
    virtual void SetPitch(float p) = 0;
    virtual void SetLoop(bool loop) = 0;
    virtual void SetMute(bool mute) = 0;
    virtual void SetOutputGroup(const MixerGroup* group) = 0;
    /// Starts the clip from its beginning; a playing source restarts.
    virtual void Play() = 0;
    virtual void Stop() = 0;

    virtual const AudioClip* clip() const = 0;
    virtual float volume() const = 0;
    virtual float pitch() const = 0;
    virtual bool loop() const = 0;
    virtual bool mute() const = 0;
    virtual bool isPlaying() const = 0;
    virtual const MixerGroup* outputGroup() const = 0;
    /// The name under which the source's plays are traced (the sound table's entry name).
    std::string label;
};

}  // namespace pl
