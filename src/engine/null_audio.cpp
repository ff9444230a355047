/*
 * An audio backend without output: its sources hold what they are told and report it back, so
 * callers can read settings and play state as usual. No time runs here, so a started source
 * reports playing until Stop, or until Play is called without a clip.
 */
#include "engine/audio_backend.hpp"

namespace pl::engine {
namespace {

/// Keeps every setting and the play state, and makes no sound.
class NullSource final : public AudioSource {
  public:
    // Swapping the clip, even to null, leaves the play state as it is.
    void SetClip(const AudioClip* c) override { clip_ = c; }
    void SetVolume(float v) override { volume_ = v; }
    void SetPitch(float p) override { pitch_ = p; }
    void SetLoop(bool l) override { loop_ = l; }
    void SetMute(bool m) override { mute_ = m; }
    void SetOutputGroup(const MixerGroup* g) override { group_ = g; }
    void Play() override { playing_ = clip_ != nullptr; }
    void Stop() override { playing_ = false; }
    const AudioClip* clip() const override { return clip_; }
    float volume() const override { return volume_; }
    float pitch() const override { return pitch_; }
    bool loop() const override { return loop_; }
    bool mute() const override { return mute_; }
    bool isPlaying() const override { return playing_; }
    const MixerGroup* outputGroup() const override { return group_; }

  private:
    // Borrowed pointers: the source does not free them.
    const AudioClip* clip_ = nullptr;
    const MixerGroup* group_ = nullptr;
    float volume_ = 1.0f;
    float pitch_ = 1.0f;
    bool loop_ = false;
    bool mute_ = false;
    bool playing_ = false;
};

class NullAudio final : public AudioBackend {
  public:
    std::unique_ptr<AudioSource> CreateSource() override { return std::make_unique<NullSource>(); }
};

}  // namespace

std::unique_ptr<AudioBackend> CreateNullAudio() {
    return std::make_unique<NullAudio>();
}

}  // namespace pl::engine
