// The sounds under the game's cues: a loop of music on the screens and in the race, the two
// cars' engines humming with their speed, and a click for every control pressed. It sits on
// the sound manager's object and plays through the kept manager only, so it lives across
// reloads with the sources it drives; a reload's second copy does nothing in its one frame.
// Every level it sets glides toward its target, so that no change jumps.
#pragma once

#include <cstdint>

#include "platform/component.hpp"
#include "platform/scene.hpp"

namespace pitchline {

class AudioManager;

class Soundscape : public pl::Component {
  public:
    void Update() override;

    static void Describe(pl::Fields<Soundscape>& f);

  private:
    /// One engine's hum as it is being held.
    struct Hum {
        float volume = 0.0f;
        float pitch = 0.0f;
    };
    void Engines(AudioManager& audio, float dt);
    void Music(AudioManager& audio, float dt);
    void Clicks(AudioManager& audio);

    Hum player_;
    Hum opponent_;
    float music_ = 0.0f;
    /// Presses already clicked for: the engine counts from 0, and this copy lives as long.
    uint64_t presses_ = 0;
};

}  // namespace pitchline
