/*
 * Turns a table of named sound entries into audio sources and plays them by name. Awake gives each
 * entry its source, and the playing methods then look the entry up, work out volume and pitch from
 * the table's own values, set them on the source and start it. Since an entry has one source, its
 * calls share that source's settings. Random variation comes from the scene's generator in Play
 * and from the manager's own in PlayCue.
 */
#include "presentation/AudioManager.hpp"

#include <algorithm>
#include <cmath>

namespace pitchline {

namespace {
/// The count-up's step sound, and how many semitones it climbs at most.
constexpr const char* kTickSound = "Tick";
constexpr int kTickSemitones = 12;
// The ratio of one semitone, 2^(1/12): a step's pitch is built by multiplying, which every
// build computes alike (the C libraries' exp2 does not).
constexpr float kSemitone = 1.05946309f;
}  // namespace

void AudioManager::Describe(pl::Fields<AudioManager>& f) {
    f.Field("mixerGroup", &AudioManager::mixerGroup).Optional();
    f.Records("sounds", &AudioManager::sounds, [](pl::Fields<Sound>& s) {
        s.Field("name", &Sound::name);
        s.Field("clip", &Sound::clip).Optional();
        s.Field("volume", &Sound::volume).Optional().Between(0, 1);
        s.Field("volumeVariance", &Sound::volumeVariance).Optional().Between(0, 1);
        s.Field("pitch", &Sound::pitch).Optional().Positive(10);
        s.Field("pitchVariance", &Sound::pitchVariance).Optional().Between(0, 1);
        s.Field("loop", &Sound::loop).Optional();
        s.Field("mixerGroup", &Sound::mixerGroup).Optional();
    });
}

AudioManager* AudioManager::instance(pl::Scene& scene) {
    return scene.KeptInstance<AudioManager>();
}

AudioManager* AudioManager::Live(pl::Scene& scene) {
    // Before an Awake has registered a kept manager this is null, and the search below finds an
    // active one instead.
    if (AudioManager* kept = instance(scene))
        return kept;
    return scene.Find<AudioManager>();
}

void AudioManager::Awake() {
    AudioManager* kept = instance(scene());
    if (kept && kept != this) {
        scene().DestroyAtEndOfFrame(&gameObject());
    } else {
        scene().KeepInstance(*this);
    }
    // A surplus manager gets its sources too, because it stays in the scene until the frame ends.
    for (Sound& s : sounds) {
        s.source = scene().AddAudioSource(gameObject());
        s.source->label = s.name;
        s.source->SetClip(s.clip);
        s.source->SetVolume(s.volume);
        s.source->SetPitch(s.pitch);
        s.source->SetLoop(s.loop);
        s.source->SetOutputGroup(mixerGroup);
    }
}

// The result points into `sounds`, so adding or removing entries can leave it dangling.
Sound* AudioManager::Entry(const std::string& name) {
    for (Sound& s : sounds)
        if (s.name == name)
            return &s;
    return nullptr;
}

void AudioManager::Play(const std::string& sound) {
    Sound* s = Entry(sound);
    if (!s || !s->source)
        return;
    // A variance of 0.2 gives r between -0.1 and 0.1, so a volume of 0.5 becomes 0.45 to 0.55.
    // Both draws happen even at zero variance; changing their number or order shifts every later
    // draw from the scene's generator.
    float r = scene().random().Range(-s->volumeVariance / 2.0f, s->volumeVariance / 2.0f);
    s->source->SetVolume(s->volume * (1.0f + r));
    float r2 = scene().random().Range(-s->pitchVariance / 2.0f, s->pitchVariance / 2.0f);
    s->source->SetPitch(s->pitch * (1.0f + r2));
    s->source->Play();
}

void AudioManager::Stop(const std::string& sound) {
    Sound* s = Entry(sound);
    if (s && s->source)
        s->source->Stop();
}

void AudioManager::PlayCue(const std::string& sound) {
    Sound* s = Entry(sound);
    if (!s || !s->source)
        return;
    float r = cueRandom_.Range(-s->volumeVariance / 2.0f, s->volumeVariance / 2.0f);
    s->source->SetVolume(s->volume * (1.0f + r));
    float r2 = cueRandom_.Range(-s->pitchVariance / 2.0f, s->pitchVariance / 2.0f);
    s->source->SetPitch(s->pitch * (1.0f + r2));
    s->source->Play();
}

void AudioManager::PlayTick(int step) {
    Sound* s = Entry(kTickSound);
    if (!s || !s->source)
        return;
    // Step 3 multiplies the pitch three times, to about 1.19 times its own; step 15 is held at 12,
    // about double, and a negative step counts as 0.
    int semitones = std::clamp(step, 0, kTickSemitones);
    // Puts back the plain volume, as Play or PlayCue may have left a varied one on this source.
    s->source->SetVolume(s->volume);
    float pitch = s->pitch;
    for (int i = 0; i < semitones; ++i)
        pitch *= kSemitone;
    s->source->SetPitch(pitch);
    s->source->Play();
}

void AudioManager::Hold(const std::string& sound, float volume, float pitch) {
    Sound* s = Entry(sound);
    if (!s || !s->source)
        return;
    // Scales the table's values, not the source's current ones, so calls on every frame do not
    // compound: 0.8 held at 0.5 stays 0.4.
    s->source->SetVolume(s->volume * volume);
    s->source->SetPitch(s->pitch * pitch);
    if (!s->source->isPlaying())
        s->source->Play();
}

bool AudioManager::IsPlaying(const std::string& sound) {
    Sound* s = Entry(sound);
    return s && s->source && s->source->isPlaying();
}

void AudioManager::MuteSound() {
    for (Sound& s : sounds)
        if (s.source)
            s.source->SetMute(true);
}

void AudioManager::MuteSoundFalse() {
    for (Sound& s : sounds)
        if (s.source)
            s.source->SetMute(false);
}

}  // namespace pitchline
