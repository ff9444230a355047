#include "presentation/Soundscape.hpp"

#include <algorithm>
#include <cmath>

#include "driving/AIController.hpp"
#include "driving/Car.hpp"
#include "driving/PlayerController.hpp"
#include "presentation/AudioManager.hpp"
#include "race/GameManager.hpp"

namespace pitchline {

namespace {
constexpr const char* kMusic = "Music";
constexpr const char* kPlayerEngine = "Engine";
constexpr const char* kOpponentEngine = "OpponentEngine";
constexpr const char* kClick = "Click";

/// The engine ticks over at this pitch and level while the count-down runs; at the race's
/// base speed it hums at its own pitch.
constexpr float kIdlePitch = 0.7f;
constexpr float kIdleVolume = 0.5f;
/// Pitch gained per multiple of the base speed, and the range the pitch is held in.
constexpr float kPitchPerSpeed = 0.3f;
constexpr float kLowestPitch = 0.6f;
constexpr float kHighestPitch = 1.6f;
/// Level at standstill and gained per multiple of the base speed (a boost is louder).
constexpr float kVolumeAtRest = 0.5f;
constexpr float kVolumePerSpeed = 0.35f;
/// A boost adds this much pitch on top of its speed: the engine strains.
constexpr float kBoostPitch = 0.08f;
/// Seconds in which a level covers most of the way to its target.
constexpr float kGlideSeconds = 0.2f;
/// Seconds an engine takes to die away after the finish (from full level), and the music
/// to dip most of the way.
constexpr float kFadeSeconds = 0.6f;
/// The music's level once the race is decided, so that the result's sound stands out.
constexpr float kMusicAfterFinish = 0.35f;
/// Below this an engine that is to be silent is stopped.
constexpr float kInaudible = 0.001f;

/// `from` moved toward `to` by the share of the way that `dt` of a glide of `seconds` covers.
float Glide(float from, float to, float dt, float seconds) {
    float share = std::clamp(dt / seconds, 0.0f, 1.0f);
    return from + (to - from) * share;
}

/// `from` moved toward `to` by at most `step`.
float Approach(float from, float to, float step) {
    return from < to ? std::min(from + step, to) : std::max(from - step, to);
}

/// How many times its base speed a driver is going (0 when the base is unknown).
float SpeedRatio(float speed, const Car* car) {
    if (!car || !(car->initialMovementSpeed() > 0.0f) || !std::isfinite(speed))
        return 0.0f;
    return std::clamp(speed / car->initialMovementSpeed(), 0.0f, 4.0f);
}
}  // namespace

void Soundscape::Describe(pl::Fields<Soundscape>&) {}

void Soundscape::Update() {
    auto* audio = gameObject().GetComponent<AudioManager>();
    if (!audio || AudioManager::instance(scene()) != audio)
        return;
    // The screens keep going during a pause; the music and the clicks with them.
    float dt = scene().unpausedDeltaTime();
    Music(*audio, dt);
    Clicks(*audio);
    Engines(*audio, dt);
}

void Soundscape::Clicks(AudioManager& audio) {
    uint64_t presses = scene().controlPresses();
    if (presses != presses_)
        audio.PlayCue(kClick);
    presses_ = presses;
}

void Soundscape::Music(AudioManager& audio, float dt) {
    auto* gm = scene().Find<GameManager>();
    float target = gm && gm->isGameFinished ? kMusicAfterFinish : 1.0f;
    // The first frame starts it at its level; later changes dip or rise over a moment.
    music_ = audio.IsPlaying(kMusic) ? Glide(music_, target, dt, kFadeSeconds) : target;
    audio.Hold(kMusic, music_, 1.0f);
}

void Soundscape::Engines(AudioManager& audio, float dt) {
    auto* gm = scene().Find<GameManager>();
    bool counting = gm && gm->isStartTriggered && !gm->isGameStarted;
    bool racing = gm && gm->isGameStarted && !gm->isGameFinished;
    bool paused = scene().paused();

    // The opponent's hum is the quieter by its entry's own volume in the sound table.
    auto hold = [&](Hum& hum, const char* name, bool running, float ratio, bool boosted) {
        Hum target;
        if (counting) {
            target = {kIdleVolume, kIdlePitch};
        } else if (running && racing) {
            float pitch = kIdlePitch + kPitchPerSpeed * ratio + (boosted ? kBoostPitch : 0.0f);
            target.pitch = std::clamp(pitch, kLowestPitch, kHighestPitch);
            target.volume = std::min(1.0f, kVolumeAtRest + kVolumePerSpeed * ratio);
        }
        bool playing = audio.IsPlaying(name);
        if (!playing && target.volume <= 0.0f) {
            hum = {};
            return;
        }
        if (!playing) {
            hum = {0.0f, target.pitch};
        }
        // A finished race lets the engine die away at its last pitch, evenly over kFadeSeconds.
        bool fading = target.volume <= 0.0f;
        if (fading) {
            hum.volume = Approach(hum.volume, 0.0f, dt / kFadeSeconds);
        } else {
            hum.volume = Glide(hum.volume, target.volume, dt, kGlideSeconds);
            hum.pitch = Glide(hum.pitch, target.pitch, dt, kGlideSeconds);
        }
        if (fading && hum.volume < kInaudible) {
            audio.Stop(name);
            hum = {};
            return;
        }
        audio.Hold(name, paused ? 0.0f : hum.volume, hum.pitch);
    };

    auto* player = scene().Find<PlayerController>();
    const Car* playerCar = player ? player->playerCar : nullptr;
    hold(player_, kPlayerEngine, player != nullptr,
         player ? SpeedRatio(player->movementSpeed, playerCar) : 0.0f,
         playerCar && playerCar->nitroCollected());

    auto* ai = scene().Find<AIController>();
    const Car* aiCar = ai ? ai->opponentCar : nullptr;
    hold(opponent_, kOpponentEngine, aiCar != nullptr,
         ai ? SpeedRatio(ai->movementSpeed, aiCar) : 0.0f, aiCar && aiCar->nitroCollected());
}

}  // namespace pitchline
