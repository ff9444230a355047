// The sound table: every game sound is played through it by name. The first manager is kept
// across reloads; a reload's second one removes itself at the end of its first frame.
#pragma once

#include <string>
#include <vector>

#include "platform/component.hpp"
#include "platform/random.hpp"
#include "platform/scene.hpp"
#include "presentation/Sound.hpp"

namespace pitchline {

/// The game's sound table. One source per entry, made when the manager is created.
class AudioManager : public pl::Component {
  public:
    /// Where every entry's source is routed; set on the scene.
    const pl::MixerGroup* mixerGroup = nullptr;
    /// The sound table, set on the scene; the first entry of a name is the one played.
    std::vector<Sound> sounds;

  private:
    bool isThemeStartedAgain = false;

  public:
    /// Keeps the first manager across reloads (a later one removes its object at the end of
    /// the frame) and gives every entry its source.
    void Awake() override;

    /// Plays the first entry named `sound` from its start, its volume and then its pitch
    /// varied at random by up to half their variance either way. Unknown names do nothing.
    void Play(const std::string& sound);
    /// Stops the first entry named `sound`; unknown names do nothing.
    void Stop(const std::string& sound);
    /// Mutes every entry's source; a muted source still plays, silently.
    void MuteSound();
    /// Unmutes every entry's source.
    void MuteSoundFalse();

    /// Plays the first entry named `sound` as Play does, varied by the manager's own generator
    /// instead of the race's: the screens' and the soundscape's sounds never change a race.
    void PlayCue(const std::string& sound);
    /// One step of a number counting up (the won panel's reward): the "Tick" entry, a
    /// semitone higher with each step up to an octave above its own pitch. `step` counts from
    /// 0; the race's generator is not drawn from.
    void PlayTick(int step);
    /// Keeps the looping entry named `sound` playing at `volume` and `pitch` times its own:
    /// starts it from its beginning when it is not playing (a muted one too, unheard), and
    /// otherwise only sets its level, so that it can follow a car's speed frame by frame.
    void Hold(const std::string& sound, float volume, float pitch);
    /// Whether the first entry named `sound` is playing (a muted one too).
    bool IsPlaying(const std::string& sound);

    /// The kept manager of `scene` (the first one created there), or nullptr.
    static AudioManager* instance(pl::Scene& scene);
    /// The live manager of `scene`: the kept one when it belongs to this scene, so that a
    /// reload's second manager is never the one played during its last frame.
    static AudioManager* Live(pl::Scene& scene);
    static void Describe(pl::Fields<AudioManager>& f);

  private:
    Sound* Entry(const std::string& name);
    /// Varies the cues' volume and pitch; seeded alike in every run.
    pl::Random cueRandom_{kCueSeed};
    static constexpr uint64_t kCueSeed = 0x50C4D5CA9Eu;
};

}  // namespace pitchline
