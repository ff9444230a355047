// The sound table: every game sound is played through it by name. The first manager is kept
// across reloads; a reload's second one removes itself at the end of its first frame.
#pragma once

#include <string>
#include <vector>

#include "platform/component.hpp"
#include "platform/scene.hpp"
#include "presentation/Sound.hpp"

namespace pitchline {

class AudioManager : public pl::Component {
public:
    const pl::MixerGroup* mixerGroup = nullptr;
    /// The kept manager; set by the first one created.
    static AudioManager* instance;
    std::vector<Sound> sounds;

private:
    bool isThemeStartedAgain = false;

public:
    ~AudioManager() override;
    void Awake() override;

    /// Plays the first entry named `sound` with a little random variation of volume and pitch.
    void Play(const std::string& sound);
    void Stop(const std::string& sound);
    void MuteSound();
    void MuteSoundFalse();

    /// The live manager of `scene`: the kept one when it belongs to this scene.
    static AudioManager* Live(pl::Scene& scene);
    static void Describe(pl::Fields<AudioManager>& f);

private:
    Sound* Entry(const std::string& name);
};

}  // namespace pitchline
