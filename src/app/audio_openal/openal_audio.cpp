// OpenAL playback: one AL source per AudioSource, one AL buffer per clip. Mute and mixer
// groups are a gain stage computed here, so OpenAL only ever sees a single gain per source.
// A clip's buffer (and the synthesis of its samples) is made in the frames after a source is
// given the clip, one clip a frame from the second, while the start screen shows: by the time a
// race needs a sound it is there, and a frame never builds more than one. A source played before
// its clip's turn builds it at once, except a loop (the music, an engine) whose samples are still
// to be synthesized, which starts a moment later, when its clip is made: the first frame is
// never held up by a long loop.
#include <AL/al.h>
#include <AL/alc.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#if !defined(__EMSCRIPTEN__)
#include <fcntl.h>
#include <unistd.h>
#endif

#include "engine/audio_backend.hpp"

namespace pl::engine {
namespace {

/// OpenAL refuses a pitch of zero or below; slower than this is inaudible anyway.
constexpr float kMinPitch = 0.01f;

class OpenAlSource;

/// The open device, its context and the clip buffers. Shared by the backend and every source
/// it made, so that the device closes only after the last source is gone, whatever the order
/// in which the game lets go of them.
class Device {
  public:
    Device(ALCdevice* device, ALCcontext* context) : device_(device), context_(context) {}
    Device(const Device&) = delete;
    Device& operator=(const Device&) = delete;

    ~Device() {
        MakeCurrent();
        for (auto& [clip, buffer] : buffers_) {
            if (buffer != 0)
                alDeleteBuffers(1, &buffer);
        }
        alcMakeContextCurrent(nullptr);
        alcDestroyContext(context_);
        alcCloseDevice(device_);
    }

    /// Every AL call goes to the current context; another backend may have made its own current.
    void MakeCurrent() {
        if (alcGetCurrentContext() != context_)
            alcMakeContextCurrent(context_);
    }

    /// The buffer holding `clip`, made now if it is not yet; 0 for a clip that cannot be played.
    ALuint BufferFor(const AudioClip* clip) {
        auto found = buffers_.find(clip);
        if (found != buffers_.end())
            return found->second;
        ALuint buffer = MakeBuffer(*clip);
        buffers_.emplace(clip, buffer);
        std::erase(waiting_, clip);
        return buffer;
    }

    /// The buffer of `clip` if it is made, without making it.
    bool HasBuffer(const AudioClip* clip) const { return buffers_.count(clip) != 0; }

    /// Puts `clip` in line to be made by a later MakeNextBuffer.
    void Want(const AudioClip* clip) {
        if (!HasBuffer(clip) && std::find(waiting_.begin(), waiting_.end(), clip) == waiting_.end())
            waiting_.push_back(clip);
    }

    /// Makes the buffer of the clip a waiting loop needs, or else of the one longest in line;
    /// the sources given it take it up.
    void MakeNextBuffer();

    void Add(OpenAlSource* s) { sources_.push_back(s); }
    void Remove(OpenAlSource* s) { std::erase(sources_, s); }
    const std::vector<OpenAlSource*>& sources() const { return sources_; }

  private:
    ALuint MakeBuffer(const AudioClip& clip) {
        const std::vector<float>& samples = clip.samples();
        if (samples.empty() || clip.sampleRate <= 0 ||
            samples.size() > static_cast<size_t>(INT_MAX / 2)) {
            return 0;
        }
        // 16-bit mono is the one format every OpenAL (desktop and the browser's) accepts.
        std::vector<int16_t> pcm(samples.size());
        for (size_t i = 0; i < pcm.size(); ++i) {
            float s = samples[i];
            s = std::isfinite(s) ? std::clamp(s, -1.0f, 1.0f) : 0.0f;
            pcm[i] = static_cast<int16_t>(std::lround(s * 32767.0f));
        }
        MakeCurrent();
        alGetError();
        ALuint buffer = 0;
        alGenBuffers(1, &buffer);
        if (alGetError() != AL_NO_ERROR)
            return 0;
        alBufferData(buffer, AL_FORMAT_MONO16, pcm.data(),
                     static_cast<ALsizei>(pcm.size() * sizeof(int16_t)), clip.sampleRate);
        if (alGetError() != AL_NO_ERROR) {
            alDeleteBuffers(1, &buffer);
            return 0;
        }
        return buffer;
    }

    ALCdevice* device_;
    ALCcontext* context_;
    std::unordered_map<const AudioClip*, ALuint> buffers_;
    std::vector<const AudioClip*> waiting_;
    std::vector<OpenAlSource*> sources_;
};

/// One AL source. When OpenAL has no source left to give, it keeps its settings and stays silent.
class OpenAlSource final : public AudioSource {
  public:
    explicit OpenAlSource(std::shared_ptr<Device> device) : device_(std::move(device)) {
        device_->MakeCurrent();
        alGetError();
        alGenSources(1, &id_);
        if (alGetError() != AL_NO_ERROR)
            id_ = 0;
        if (id_ != 0) {
            // Game sounds are not placed in space: always centred, never attenuated.
            alSourcei(id_, AL_SOURCE_RELATIVE, AL_TRUE);
            alSource3f(id_, AL_POSITION, 0.0f, 0.0f, 0.0f);
            alSourcef(id_, AL_ROLLOFF_FACTOR, 0.0f);
        }
        ApplyGain();
        device_->Add(this);
    }

    ~OpenAlSource() override {
        device_->Remove(this);
        if (id_ == 0)
            return;
        device_->MakeCurrent();
        alSourceStop(id_);
        alSourcei(id_, AL_BUFFER, 0);
        alDeleteSources(1, &id_);
    }

    OpenAlSource(const OpenAlSource&) = delete;
    OpenAlSource& operator=(const OpenAlSource&) = delete;

    void SetClip(const AudioClip* c) override {
        clip_ = c;
        buffer_ = 0;
        attached_ = false;
        pending_ = false;
        if (id_ != 0) {
            device_->MakeCurrent();
            alSourceStop(id_);  // OpenAL cannot swap the buffer of a playing source
            alSourcei(id_, AL_BUFFER, 0);
        }
        if (c)
            device_->Want(c);
    }

    /// Whether it was played before its clip was made, and waits for it.
    bool waiting() const { return pending_; }

    /// Attaches the clip's buffer once it is made; with `now`, makes it first if need be.
    void TakeBuffer(bool now) {
        if (attached_ || !clip_ || (!now && !device_->HasBuffer(clip_)))
            return;
        buffer_ = device_->BufferFor(clip_);
        attached_ = true;
        if (id_ == 0)
            return;
        device_->MakeCurrent();
        alSourcei(id_, AL_BUFFER, static_cast<ALint>(buffer_));
        if (pending_) {
            pending_ = false;
            Play();
        }
    }

    void SetVolume(float v) override {
        volume_ = v;
        ApplyGain();
    }

    void SetPitch(float p) override {
        pitch_ = p;
        if (id_ == 0)
            return;
        // Set after every frame too, mostly to what it was: the same pitch is not set again.
        const float applied = std::isfinite(p) ? std::max(p, kMinPitch) : 1.0f;
        if (applied == appliedPitch_)
            return;
        appliedPitch_ = applied;
        device_->MakeCurrent();
        alSourcef(id_, AL_PITCH, applied);
    }

    void SetLoop(bool l) override {
        loop_ = l;
        if (id_ == 0)
            return;
        device_->MakeCurrent();
        alSourcei(id_, AL_LOOPING, l ? AL_TRUE : AL_FALSE);
    }

    void SetMute(bool m) override {
        mute_ = m;
        ApplyGain();
    }

    void SetOutputGroup(const MixerGroup* g) override {
        group_ = g;
        ApplyGain();
    }

    void Play() override {
        if (!attached_ && loop_ && clip_ && !clip_->built()) {
            pending_ = true;
            return;
        }
        TakeBuffer(true);
        if (id_ == 0 || buffer_ == 0)
            return;
        ApplyGain();  // the group's volume may have changed since the last setter
        device_->MakeCurrent();
        alSourceStop(id_);
        alSourceRewind(id_);
        alSourcePlay(id_);
    }

    void Stop() override {
        pending_ = false;
        if (id_ == 0)
            return;
        device_->MakeCurrent();
        alSourceStop(id_);
    }

    const AudioClip* clip() const override { return clip_; }
    float volume() const override { return volume_; }
    float pitch() const override { return pitch_; }
    bool loop() const override { return loop_; }
    bool mute() const override { return mute_; }
    const MixerGroup* outputGroup() const override { return group_; }

    bool isPlaying() const override {
        if (pending_)
            return true;
        if (id_ == 0)
            return false;
        device_->MakeCurrent();
        ALint state = AL_STOPPED;
        alGetSourcei(id_, AL_SOURCE_STATE, &state);
        return state == AL_PLAYING;
    }

    /// Volume × group volume, or nothing when muted: a muted source keeps playing, unheard.
    void ApplyGain() {
        if (id_ == 0)
            return;
        float gain = mute_ ? 0.0f : volume_ * (group_ ? group_->volume : 1.0f);
        if (!(gain >= 0.0f) || !std::isfinite(gain))
            gain = 0.0f;  // also catches NaN
        // Asked after every frame: the browser's OpenAL reschedules its sound at every set.
        if (gain == appliedGain_)
            return;
        appliedGain_ = gain;
        device_->MakeCurrent();
        alSourcef(id_, AL_GAIN, gain);
    }

  private:
    std::shared_ptr<Device> device_;
    ALuint id_ = 0;
    ALuint buffer_ = 0;
    const AudioClip* clip_ = nullptr;
    bool attached_ = false;
    bool pending_ = false;  // a loop played before its clip was made: it starts once it is
    const MixerGroup* group_ = nullptr;
    float volume_ = 1.0f;
    float pitch_ = 1.0f;
    bool loop_ = false;
    bool mute_ = false;
    float appliedGain_ = -1.0f;  // the source's gain as last set; none yet
    float appliedPitch_ = 1.0f;  // the source's pitch as last set (OpenAL's own at first)
};

void Device::MakeNextBuffer() {
    if (waiting_.empty())
        return;
    // A loop waiting to start goes first: the music is heard from the start screen's first
    // moments.
    const AudioClip* next = waiting_.front();
    for (OpenAlSource* s : sources_)
        if (s->waiting())
            next = s->clip();
    BufferFor(next);
    for (OpenAlSource* s : sources_)
        s->TakeBuffer(false);
}

class OpenAlAudio final : public AudioBackend {
  public:
    explicit OpenAlAudio(std::shared_ptr<Device> device) : device_(std::move(device)) {}

    std::unique_ptr<AudioSource> CreateSource() override {
        return std::make_unique<OpenAlSource>(device_);
    }

    /// Picks up mixer group volumes changed while sources play (the options screen's sliders),
    /// and makes the next clip's buffer from the second frame on: the first frame is drawn as
    /// soon as the game has loaded.
    void Update() override {
        for (OpenAlSource* s : device_->sources())
            s->ApplyGain();
        if (updates_++ > 0)
            device_->MakeNextBuffer();
    }

  private:
    std::shared_ptr<Device> device_;
    uint64_t updates_ = 0;
};

/// Opens the default device with standard error silenced meanwhile: on a machine without a
/// sound card the audio libraries underneath print a screenful of their own, and the game says
/// what matters in one line instead.
ALCdevice* OpenDefaultDeviceQuietly() {
#if defined(__EMSCRIPTEN__)
    return alcOpenDevice(nullptr);
#else
    int saved = dup(STDERR_FILENO);
    int null = open("/dev/null", O_WRONLY);
    if (saved >= 0 && null >= 0)
        dup2(null, STDERR_FILENO);
    ALCdevice* device = alcOpenDevice(nullptr);
    if (saved >= 0) {
        dup2(saved, STDERR_FILENO);
        close(saved);
    }
    if (null >= 0)
        close(null);
    return device;
#endif
}

}  // namespace

std::unique_ptr<AudioBackend> CreateOpenAlAudio(std::string* notice) {
    ALCdevice* device = OpenDefaultDeviceQuietly();
    if (!device) {
        if (notice)
            *notice = "No sound device could be opened: the game runs silently.";
        return nullptr;
    }
    ALCcontext* context = alcCreateContext(device, nullptr);
    if (!context || !alcMakeContextCurrent(context)) {
        if (context)
            alcDestroyContext(context);
        alcCloseDevice(device);
        if (notice)
            *notice = "The sound device would not start: the game runs silently.";
        return nullptr;
    }
    return std::make_unique<OpenAlAudio>(std::make_shared<Device>(device, context));
}

}  // namespace pl::engine
