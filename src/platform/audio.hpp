// Audio clips, mixer groups and sources.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace pl {

/// Sound data: mono samples in [-1, 1] at `sampleRate`. Owned by the content. A clip made
/// from a recipe is built at the first call of samples() (on the main thread), so a run that
/// never plays a sound, like the headless game, never pays for building it; every later call
/// returns the same samples. Copies share the samples.
struct AudioClip {
    std::string name;
    int sampleRate = 44100;

    /// The samples, built first if the clip has a maker that has not run yet.
    const std::vector<float>& samples() const {
        if (data_->make) {
            data_->samples = data_->make();
            data_->make = nullptr;
        }
        return data_->samples;
    }
    /// Gives the clip its samples at once.
    void SetSamples(std::vector<float> samples) {
        data_->make = nullptr;
        data_->samples = std::move(samples);
    }
    /// Gives the clip a maker, run once by the first call of samples().
    void SetMaker(std::function<std::vector<float>()> make) { data_->make = std::move(make); }
    /// Whether the samples are there without building anything.
    bool built() const { return !data_->make; }

  private:
    struct Data {
        std::vector<float> samples;
        std::function<std::vector<float>()> make;
    };
    std::shared_ptr<Data> data_ = std::make_shared<Data>();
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
