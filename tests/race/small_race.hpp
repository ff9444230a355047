// A small race scene for the tests of levels, progress, screens and the finish: the game's
// components with just enough of a scene around them, and recorders for what the race sends
// out (store writes, haptics, reports, shown and hidden screens).
#pragma once

#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/ui.hpp"
#include "test_support.hpp"

namespace pitchline::test {

using nlohmann::json;

/// Everything the race sent out, in order.
struct RaceLog {
    struct Finish {
        bool completed;
        double score;
        std::string label;
    };
    std::vector<std::pair<std::string, int>> writes;  // store key, value
    std::vector<std::string> haptics;
    std::vector<std::string> started;  // race-started labels
    std::vector<Finish> finished;
    std::vector<std::pair<std::string, bool>> shown;  // object path, shown or hidden
    std::vector<std::string> sounds;

    std::vector<std::string> Keys() const {
        std::vector<std::string> k;
        for (auto& w : writes)
            k.push_back(w.first);
        return k;
    }
    /// The value written last under `key`, or -999 when it was never written.
    int Last(const std::string& key) const {
        int v = -999;
        for (auto& w : writes)
            if (w.first == key)
                v = w.second;
        return v;
    }
    bool Shown(const std::string& path) const {
        for (auto& s : shown)
            if (s.first == path && s.second)
                return true;
        return false;
    }
};

class LogHaptics final : public pl::Haptics {
  public:
    explicit LogHaptics(RaceLog& log) : log_(log) {}
    void Play(pl::HapticPattern p) override { log_.haptics.push_back(pl::HapticPatternName(p)); }

  private:
    RaceLog& log_;
};

class LogAnalytics final : public pl::Analytics {
  public:
    explicit LogAnalytics(RaceLog& log) : log_(log) {}
    void RaceStarted(const std::string& label) override { log_.started.push_back(label); }
    void RaceFinished(bool completed, double score, const std::string& label,
                      const std::map<std::string, std::string>&) override {
        log_.finished.push_back({completed, score, label});
    }

  private:
    RaceLog& log_;
};

class LogObserver final : public pl::engine::SceneObserver {
  public:
    explicit LogObserver(RaceLog& log) : log_(log) {}
    void OnActive(pl::GameObject& o, bool active) override {
        log_.shown.emplace_back(o.Path(), active);
    }
    void OnSound(const pl::AudioSource& s) override { log_.sounds.push_back(s.label); }
    void OnStoreWrite(std::string_view key, int32_t value) override {
        log_.writes.emplace_back(std::string(key), value);
    }

  private:
    RaceLog& log_;
};

/// What a small race scene holds besides its fixed furniture.
struct SmallRaceOptions {
    int levels = 3;         // templates Level1 ... LevelN, paying 10, 20, 30 ... diamonds
    int cars = 2;           // opponent car templates Car1 ... CarC
    float platformX = 250;  // end platform centre: with its length of 500 the prize zones
                            // start at platformX - 250
    std::map<std::string, int> store;  // saved values before the scene loads
    uint64_t seed = 1;
};

/// The default small race over these saved values.
inline SmallRaceOptions Saved(std::map<std::string, int> store) {
    SmallRaceOptions o;
    o.store = std::move(store);
    return o;
}

/// A level template: its reward, its end platform and a finish trigger for each lane.
inline json LevelTemplate(int number, float platformX) {
    json platform = {{"name", "EndPlatform"},
                     {"position", {platformX, -8.5, 2.5}},
                     {"scale", {500, 1, 8}},
                     {"body", {{"colliders", {{{"shape", "box"}}}}}}};
    json finish = {{"name", "Finish"},
                   {"tag", "EndTrigger"},
                   {"position", {platformX - 260, 0, 0}},
                   {"body", {{"colliders", {{{"shape", "box"}, {"trigger", true}}}}}}};
    // The finish in the opponent's lane too: a level without it is refused.
    json oppoFinish = finish;
    oppoFinish["name"] = "OppoFinish";
    oppoFinish["position"][2] = 5;
    std::string name = "Level" + std::to_string(number);
    return {{"name", name},
            {"object",
             {{"name", name},
              {"components", {{{"type", "LevelManager"}, {"diamondCount", 10 * number}}}},
              {"children", {platform, finish, oppoFinish}}}}};
}

inline json CarTemplate(const std::string& name) {
    return {
        {"name", name},
        {"object",
         {{"name", name},
          {"tag", "Opponent"},
          {"body", {{"type", "dynamic"}, {"mass", 1.0}, {"colliders", {{{"shape", "box"}}}}}},
          {"components", {{{"type", "Car"}, {"carOffset", 6.0}, {"wheelRotationSpeed", 0}}}},
          {"children",
           {{{"name", "PlayerCanvas"},
             {"children", {{{"name", "NameLabel"}, {"components", {{{"type", "Text"}}}}}}}}}}}}};
}

inline json Node(const std::string& name, json children, bool active = true) {
    return {{"name", name}, {"active", active}, {"children", std::move(children)}};
}

inline json Label(const std::string& name, json children = json::array()) {
    return {{"name", name}, {"components", {{{"type", "Text"}}}}, {"children", children}};
}

inline json Control(const std::string& name, const std::string& onClick, bool active = true) {
    return {{"name", name},
            {"active", active},
            {"components", {{{"type", "Button"}, {"onClick", onClick}}}}};
}

/// An end screen whose earned label is the second child of "DiamondObject"; the first child
/// carries a label too, so that a lookup by name or by the first label would show.
inline json EndScreen(const std::string& name) {
    return {
        {"name", name},
        {"active", false},
        {"children",
         {Label(name + "Title"),
          {{"name", "DiamondObject"}, {"children", {Label("DiamondIcon"), Label(name + "Earned")}}},
          Control(name + "Replay", "UIManager.OpenAgain")}}};
}

/// The templates file of the small race: levels, opponent cars, the confetti and a decoy.
inline json SmallRaceTemplates(const SmallRaceOptions& o) {
    json templates = json::array();
    for (int i = 1; i <= o.levels; ++i)
        templates.push_back(LevelTemplate(i, o.platformX));
    for (int i = 1; i <= o.cars; ++i)
        templates.push_back(CarTemplate("Car" + std::to_string(i)));
    templates.push_back(
        {{"name", "Confetti"}, {"object", {{"name", "Confetti"}, {"tag", "Confetti"}}}});
    // An obstacle that happens to carry the end platform's name.
    templates.push_back({{"name", "ObstacleNamedEndPlatform"},
                         {"object", {{"name", "EndPlatform"}, {"tag", "Obstacle"}}}});
    return {{"templates", templates}};
}

inline json SmallRaceScene(const SmallRaceOptions& o) {
    json levels = json::array(), cars = json::array();
    for (int i = 1; i <= o.levels; ++i)
        levels.push_back("Level" + std::to_string(i));
    for (int i = 1; i <= o.cars; ++i)
        cars.push_back("Car" + std::to_string(i));
    // The total label is the game screen's child 0 / child 0 / child 0; a decoy label with the
    // same name stands beside the panel.
    json gameScreen = Node(
        "gameScreen",
        {Node("Panel", {Node("Icon", {Label("total")}), Label("decoy")}), Label("total")}, false);
    json canvas = {
        {"name", "Canvas"},
        {"ui", true},
        {"children",
         {{{"name", "startScreen"},
           {"children",
            {{{"name", "countDownText"}, {"active", false}, {"components", {{{"type", "Text"}}}}},
             Control("startBtn", "GameManager.StartTriggerEvent"),
             Control("optionsBtn", "UIManager.OpenOptionsScreen")}}},
          gameScreen,
          {{"name", "optionsScreen"},
           {"active", false},
           {"children", {Control("closeOptionsBtn", "UIManager.CloseOptionsScreen")}}},
          EndScreen("failScreen"),
          EndScreen("wonScreen"),
          Control("claimBtn", "Score.ClaimRewardDiamonds", false),
          {{"name", "rewardMultiplierText"},
           {"active", false},
           {"components", {{{"type", "Text"}}}}}}}};
    json ui = {{"type", "UIManager"},
               {"startScreen", "startScreen"},
               {"countDownText", "countDownText"},
               {"gameScreen", "gameScreen"},
               {"optionsScreen", "optionsScreen"},
               {"failScreen", "failScreen"},
               {"wonScreen", "wonScreen"},
               {"rewardMultiplierText", "rewardMultiplierText"},
               {"claimBtn", "claimBtn"}};
    json player = {
        {"name", "PlayerCar"},
        {"tag", "Player"},
        {"position", {-6, 0, 0}},
        {"euler", {0, 90, 0}},
        {"body", {{"type", "dynamic"}, {"mass", 1.0}, {"colliders", {{{"shape", "box"}}}}}},
        {"components", {{{"type", "Car"}, {"carOffset", 6.0}, {"wheelRotationSpeed", 0}}}}};
    json opponent = player;
    opponent["name"] = "OpponentCar";
    opponent["tag"] = "Opponent";
    opponent["position"] = {-6, 0, 5};
    json objects = {
        {{"name", "GameManager"},
         {"components",
          {{{"type", "GameManager"},
            {"startPlatform", "startPlatform"},
            {"countDownTimer", 3.0},
            {"confettiEffectPrefab", "Confetti"}}}}},
        {{"name", "startPlatform"}},
        // Away from the origin, so that a level placed under it shows whether it kept the
        // world position it was given.
        {{"name", "LevelCreator"},
         {"position", {5, 1, 0}},
         {"components", {{{"type", "LevelCreator"}, {"levels", levels}, {"carPrefabs", cars}}}}},
        {{"name", "AudioManager"},
         {"components",
          {{{"type", "AudioManager"},
            {"sounds", {{{"name", "CountDown"}}, {{"name", "StartUp"}}, {{"name", "Success"}}}}}}}},
        {{"name", "Score"}, {"components", {{{"type", "Score"}}}}},
        {{"name", "UIManager"}, {"components", {ui}}},
        {{"name", "Vibrations"}, {"components", {{{"type", "Vibrations"}}}}},
        {{"name", "PlayerDrawer"},
         {"euler", {0, 90, 0}},
         {"components",
          {{{"type", "PlayerController"},
            {"playerCar", "PlayerCar"},
            {"movementSpeed", 30.0},
            {"rotationSpeed", 110.0},
            {"colliderPrefab", nullptr}}}}},
        {{"name", "OpponentDrawer"},
         {"position", {0, 0, 5}},
         {"euler", {0, 90, 0}},
         {"components",
          {{{"type", "AIController"},
            {"opponentCar", "OpponentCar"},
            {"movementSpeed", 29.0},
            {"rotationSpeed", 1.9},
            {"colliderPrefab", nullptr},
            {"ai_level", "Easy"},
            {"minDistanceMultiplier", 8.0},
            {"maxDistanceMultiplier", 20.0}}}}},
        player,
        opponent,
        canvas};
    return {{"scene", "SmallRace"},
            {"physics", {{"gravity", 0}}},
            {"templates", {"templates.json"}},
            {"objects", objects}};
}

/// A loaded small race with its recorders. Nothing has run until the first frame.
struct SmallRace {
    RaceLog log;
    std::unique_ptr<LogObserver> observer;
    std::unique_ptr<pl::test::TestGame> game;

    explicit SmallRace(const SmallRaceOptions& o = {}) {
        pl::engine::EngineServices services;
        auto store = std::make_unique<pl::engine::MemoryStore>();
        for (auto& [k, v] : o.store)
            store->SetInt(k, v);
        services.store = std::move(store);
        services.haptics = std::make_unique<LogHaptics>(log);
        services.analytics = std::make_unique<LogAnalytics>(log);
        services.seed = o.seed;
        game = pl::test::TestGame::Load(
            SmallRaceScene(o), {{"templates.json", SmallRaceTemplates(o)}}, std::move(services));
        observer = std::make_unique<LogObserver>(log);
        if (game->engine)
            game->scene().SetObserver(observer.get());
    }
    ~SmallRace() {
        if (game && game->engine)
            game->scene().SetObserver(nullptr);
    }
    bool loaded() const { return game && game->engine; }
    pl::engine::SceneImpl& scene() { return game->scene(); }
    template <class T>
    T& Get() {
        T* c = scene().template Find<T>();
        if (!c)
            throw std::runtime_error("the small race has no such component");
        return *c;
    }
    pl::GameObject& Object(const std::string& name) {
        pl::GameObject* o = scene().Find(name);
        if (!o)
            throw std::runtime_error("no live object named " + name);
        return *o;
    }
    /// The text of the label on the object at `path` (slash-separated, from the scene top).
    std::string TextAt(const std::string& path) {
        for (pl::GameObject* o : scene().AllObjects())
            if (o->Path() == path)
                if (auto* t = o->GetComponent<pl::Text>())
                    return t->text();
        return "<none>";
    }
    void Run(int frames = 1) { game->Run(frames); }
    void RunSeconds(double s) { game->Run(static_cast<int>(s * 60.0 + 0.5)); }
    int Stored(const std::string& key) { return scene().storeBackend().GetInt(key); }
};

}  // namespace pitchline::test
