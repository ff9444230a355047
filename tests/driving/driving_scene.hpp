// A small race scene for the driving tests: both drawers, both cars with their effect
// children, a race controller, the sound table and the haptics switch, plus whatever pickups,
// obstacles and props a test adds. It records the sounds played and the haptics requested.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "driving/AIController.hpp"
#include "driving/Car.hpp"
#include "driving/PlayerController.hpp"
#include "race/GameManager.hpp"
#include "test_support.hpp"

namespace driving_test {

using nlohmann::json;

/// The speeds the scene gives the drivers and the cars.
struct Speeds {
    float playerMove = 30.0f;
    float playerRotate = 110.0f;
    float opponentMove = 29.0f;
    float opponentRotate = 1.9f;  // radians per second
    float wheels = 720.0f;
};

inline json Box(float w, float h, float depth, bool trigger = false) {
    json c = {{"shape", "box"}, {"size", {w, h, depth}}};
    if (trigger)
        c["trigger"] = true;
    return c;
}

/// A pickup of `tag` at `pos` with boost size `size`; far away pickups are touched by tests
/// calling the car's trigger hook directly.
inline json Pickup(const std::string& name, const std::string& tag, float size, json pos) {
    return {{"name", name},
            {"tag", tag},
            {"position", pos},
            {"body", {{"type", "static"}, {"colliders", {Box(1.6f, 1.6f, 2, true)}}}},
            {"components", {{{"type", "Nitro"}, {"nitroSpeed", size}}}}};
}

/// An obstacle under a holder at `holderPos`; the obstacle itself sits `offset` from it.
inline json Obstacle(const std::string& holder, json holderPos, json offset = {0, 0, 0},
                     float w = 1.2f, float h = 2.0f) {
    return {{"name", holder},
            {"position", holderPos},
            {"children",
             {{{"name", holder + "Block"},
               {"tag", "Obstacle"},
               {"position", offset},
               {"body", {{"type", "static"}, {"colliders", {Box(w, h, 2)}}}}}}}};
}

/// A car object: tag, lane, wheels and the children the game looks for. `body` false leaves
/// it without physics, so that only the game moves it.
inline json CarObject(const std::string& name, const std::string& tag, json pos, float wheels,
                      bool body, json raySenders = json::array()) {
    auto effect = [](const char* n) { return json{{"name", n}, {"active", false}}; };
    json car = {{"name", name},
                {"tag", tag},
                {"position", pos},
                {"euler", {0, 90, 0}},
                {"components",
                 {{{"type", "Car"},
                   {"carOffset", 6.0},
                   {"wheelRotationSpeed", wheels},
                   {"wheels", {name + "/Wheel"}}}}},
                {"children",
                 {{{"name", "Wheel"}},
                  {{"name", "Chassis"}, {"components", {{{"type", "MeshRenderer"}}}}},
                  effect("NitroEffect"),
                  effect("SpeedUpEffect"),
                  {{"name", "RaySenders"}, {"children", raySenders}}}}};
    if (body)
        car["body"] = {{"type", "dynamic"}, {"mass", 1.0}, {"colliders", {Box(2.4f, 0.6f, 1.6f)}}};
    return car;
}

struct SceneOptions {
    Speeds speeds;
    bool carBodies = false;
    json raySenders = json::array();  // children of the opponent car's "RaySenders"
    json extra = json::array();       // further top-level objects
    std::string aiLevel = "Medium";
    float minDistance = 8.0f;
    float maxDistance = 20.0f;
    uint64_t seed = 1;
};

/// Haptic requests, in order.
class HapticLog final : public pl::Haptics {
  public:
    explicit HapticLog(std::vector<std::string>* out) : out_(out) {}
    void Play(pl::HapticPattern p) override { out_->push_back(pl::HapticPatternName(p)); }

  private:
    std::vector<std::string>* out_;
};

/// Sounds played, by name.
class SoundLog final : public pl::engine::SceneObserver {
  public:
    std::vector<std::string> played;
    void OnSound(const pl::AudioSource& s) override { played.push_back(s.label); }
};

class DrivingScene {
  public:
    explicit DrivingScene(const SceneOptions& o = {}) {
        auto object = [](const char* name, json component, json extra = json::object()) {
            json obj = {{"name", name}, {"components", json::array({component})}};
            obj.update(extra);
            return obj;
        };
        json sounds = json::array({{{"name", "Nitro"}}, {{"name", "Blocked"}}});
        json objects = json::array({
            {{"name", "Start"}},
            object("GameManager", {{"type", "GameManager"},
                                   {"startPlatform", "Start"},
                                   {"countDownTimer", 3.0},
                                   {"obstacleEffectPrefab", "ObstacleFx"},
                                   {"explosionEffectPrefab", "ExplosionFx"}}),
            object("Vibrations", {{"type", "Vibrations"}}),
            object("AudioManager", {{"type", "AudioManager"}, {"sounds", sounds}}),
            object("PlayerDrawer",
                   {{"type", "PlayerController"},
                    {"playerCar", "PlayerCar"},
                    {"movementSpeed", o.speeds.playerMove},
                    {"rotationSpeed", o.speeds.playerRotate},
                    {"colliderPrefab", "Road"}},
                   {{"euler", {0, 90, 0}}}),
            object("OpponentDrawer",
                   {{"type", "AIController"},
                    {"opponentCar", "OpponentCar"},
                    {"movementSpeed", o.speeds.opponentMove},
                    {"rotationSpeed", o.speeds.opponentRotate},
                    {"colliderPrefab", "Road"},
                    {"ai_level", o.aiLevel},
                    {"minDistanceMultiplier", o.minDistance},
                    {"maxDistanceMultiplier", o.maxDistance}},
                   {{"position", {0, 0, 5}}, {"euler", {0, 90, 0}}}),
            CarObject("PlayerCar", "Player", {-6, 0, 0}, o.speeds.wheels, o.carBodies),
            CarObject("OpponentCar", "Opponent", {-6, 0, 5}, o.speeds.wheels, o.carBodies,
                      o.raySenders),
        });
        for (const json& e : o.extra)
            objects.push_back(e);
        json road = {
            {"templates",
             {{{"name", "Road"},
               {"object",
                {{"name", "Road"}, {"body", {{"type", "static"}, {"colliders", {Box(1, 1, 1)}}}}}}},
              {{"name", "ObstacleFx"}, {"object", {{"name", "ObstacleFx"}}}},
              {{"name", "ExplosionFx"}, {"object", {{"name", "ExplosionFx"}}}}}}};
        json game = {{"scene", "DrivingTest"},
                     {"physics", {{"gravity", -9.81}, {"rate", 60}}},
                     {"templates", {"road.json"}},
                     {"objects", objects}};
        pl::engine::EngineServices services;
        services.seed = o.seed;
        services.haptics = std::make_unique<HapticLog>(&haptics);
        game_ = pl::test::TestGame::Load(game, {{"road.json", road}}, std::move(services));
        if (!game_->engine)
            return;
        scene().SetObserver(&sounds_);
        // One frame runs every start-up: the cars record their drivers' speeds.
        game_->Run(1);
    }
    ~DrivingScene() {
        if (game_ && game_->engine)
            scene().SetObserver(nullptr);
    }

    bool loaded() const { return game_ && game_->engine; }
    pl::engine::SceneImpl& scene() { return game_->scene(); }
    void Run(int frames) { game_->Run(frames, kDt); }
    /// Runs for about `seconds` of game time.
    void RunFor(double seconds) { Run(static_cast<int>(seconds / kDt + 0.5)); }

    pitchline::GameManager& gm() { return *scene().Find<pitchline::GameManager>(); }
    pitchline::PlayerController& player() { return *scene().Find<pitchline::PlayerController>(); }
    pitchline::AIController& ai() { return *scene().Find<pitchline::AIController>(); }
    pl::GameObject& object(const std::string& name) {
        pl::GameObject* o = scene().Find(name);
        EXPECT_NE(o, nullptr) << name;
        return *o;
    }
    pitchline::Car& car(const std::string& name) {
        return *object(name).GetComponent<pitchline::Car>();
    }
    pitchline::Car& playerCar() { return car("PlayerCar"); }
    pitchline::Car& opponentCar() { return car("OpponentCar"); }
    bool shown(pitchline::Car& c, const char* child) {
        return c.gameObject().FindChild(child)->activeSelf();
    }
    /// The race is under way, with the opponent spawned, as the race controller leaves it.
    void Race() { gm().isStartTriggered = gm().isGameStarted = gm().isOpponentCreated = true; }
    const std::vector<std::string>& played() const { return sounds_.played; }

    std::vector<std::string> haptics;
    static constexpr float kDt = 1.0f / 60.0f;

  private:
    std::unique_ptr<pl::test::TestGame> game_;
    SoundLog sounds_;
};

}  // namespace driving_test
