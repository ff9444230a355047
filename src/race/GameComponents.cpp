/*
 * Fills the component registry with the game's component types and fixes which of them start
 * first. Each type is paired with the string by which content asks for it, and the start-up list
 * refers to types by those same strings.
 */
#include "race/GameComponents.hpp"

#include "driving/AIController.hpp"
#include "driving/Car.hpp"
#include "driving/Nitro.hpp"
#include "driving/PlayerController.hpp"
#include "presentation/AudioManager.hpp"
#include "presentation/CameraManager.hpp"
#include "presentation/HowTo.hpp"
#include "presentation/OptionsManager.hpp"
#include "presentation/ProgressReset.hpp"
#include "presentation/RacePause.hpp"
#include "presentation/RaceStatus.hpp"
#include "presentation/Soundscape.hpp"
#include "presentation/Vibrations.hpp"
#include "progress/OpponentDB.hpp"
#include "progress/Score.hpp"
#include "race/GameManager.hpp"
#include "race/LevelCreator.hpp"
#include "race/LevelManager.hpp"
#include "race/UIManager.hpp"

namespace pitchline {

// A component whose Start reads what another's Start sets up must come after it in the start-up
// order. Score::Start measures the prize zones from "EndPlatform", so it follows LevelCreator in
// the list; GameManager::Start reads the same object but needs no entry, since unlisted types
// start after the listed ones.
void RegisterGameComponents(pl::ComponentRegistry& r) {
    r.Register<LevelCreator>("LevelCreator");
    r.Register<Score>("Score");
    r.Register<CameraManager>("CameraManager");
    r.Register<GameManager>("GameManager");
    r.Register<LevelManager>("LevelManager");
    r.Register<UIManager>("UIManager");
    r.Register<PlayerController>("PlayerController");
    r.Register<AIController>("AIController");
    r.Register<Car>("Car");
    r.Register<Nitro>("Nitro");
    r.Register<AudioManager>("AudioManager");
    r.Register<OptionsManager>("OptionsManager");
    r.Register<Vibrations>("Vibrations");
    r.Register<OpponentDB>("OpponentDB");
    r.Register<RaceStatus>("RaceStatus");
    r.Register<HowTo>("HowTo");
    r.Register<ProgressReset>("ProgressReset");
    r.Register<RacePause>("RacePause");
    r.Register<Soundscape>("Soundscape");
    // The level first: the start-ups that look up "EndPlatform" need it. Then the saved
    // progress, whose counters the colour theme reads.
    r.StartFirst({"LevelCreator", "Score", "CameraManager"});
}

}  // namespace pitchline
