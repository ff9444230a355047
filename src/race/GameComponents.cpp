#include "race/GameComponents.hpp"

#include "driving/AIController.hpp"
#include "driving/Car.hpp"
#include "driving/Nitro.hpp"
#include "driving/PlayerController.hpp"
#include "presentation/AudioManager.hpp"
#include "presentation/CameraManager.hpp"
#include "presentation/OptionsManager.hpp"
#include "presentation/Vibrations.hpp"
#include "progress/OpponentDB.hpp"
#include "progress/Score.hpp"
#include "race/GameManager.hpp"
#include "race/LevelCreator.hpp"
#include "race/LevelManager.hpp"
#include "race/UIManager.hpp"

namespace pitchline {

namespace {
constexpr int kLevelFirst = -300;
constexpr int kProgressNext = -200;
constexpr int kThemeAfterProgress = -100;
}  // namespace

void RegisterGameComponents(pl::ComponentRegistry& r) {
    r.Register<LevelCreator>("LevelCreator", kLevelFirst);
    r.Register<Score>("Score", kProgressNext);
    r.Register<CameraManager>("CameraManager", kThemeAfterProgress);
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
}

}  // namespace pitchline
