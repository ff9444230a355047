// Whole races of the game's own scene: the count-down sounds, the switches as a player
// presses them, the choice of opponent, the nitro feedback, and the themes cycling over won
// races.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "app/bots/autopilot.hpp"
#include "driving/AIController.hpp"
#include "driving/Car.hpp"
#include "driving/PlayerController.hpp"
#include "engine/recording_haptics.hpp"
#include "fixtures.hpp"
#include "platform/ui.hpp"
#include "race/GameManager.hpp"
#include "test_support.hpp"

namespace {

using nlohmann::json;
using pl::test::Events;
using pl::test::TempDir;

/// Runs the game headless with `script` and `args`.
std::vector<json> RunGame(const std::string& script, std::vector<std::string> args) {
    return pl::test::PlayScript(TempDir{}, script, std::move(args));
}

/// The trace cut at its "reload" lines: one part per scene load.
std::vector<std::vector<json>> Races(const std::vector<json>& trace) {
    std::vector<std::vector<json>> races(1);
    for (const json& line : trace) {
        if (line["ev"] == "reload") {
            races.emplace_back();
        } else {
            races.back().push_back(line);
        }
    }
    return races;
}

/// The soundscape's sounds: the music and engines under the race, and the controls' clicks.
bool Soundscape(const std::string& name) {
    return name == "Music" || name == "Engine" || name == "OpponentEngine" || name == "Click";
}

/// The race's cues in `lines`, or with `soundscape` the soundscape's sounds only.
std::vector<std::string> SoundNames(const std::vector<json>& lines, bool soundscape = false) {
    std::vector<std::string> names;
    for (const json& l : Events(lines, "sound"))
        if (Soundscape(l["name"]) == soundscape)
            names.push_back(l["name"]);
    return names;
}

const std::vector<std::string> kCountDownAndStart = {"CountDown", "CountDown", "CountDown",
                                                     "StartUp"};

/// Two races with a reload between, after `first` (steps at the very start).
std::string TwoRaces(json first = json::array()) {
    json steps = std::move(first);
    for (const json& step : json::parse(R"([{"t": 0.1, "call": "GameManager.StartTriggerEvent"},
                                       {"t": 5, "reload": true},
                                       {"t": 5.2, "call": "GameManager.StartTriggerEvent"}])"))
        steps.push_back(step);
    return json{{"steps", steps}}.dump();
}

TEST(Traces, EveryRaceBeepsThreeTimesAndThenStarts) {
    auto races = Races(RunGame(TwoRaces(), {"--seconds", "10"}));
    ASSERT_EQ(races.size(), 2u);
    for (const auto& race : races) {
        EXPECT_EQ(SoundNames(race), kCountDownAndStart);
        for (const json& l : Events(race, "sound"))
            EXPECT_FALSE(l.contains("muted")) << l;
    }
}

TEST(Traces, TheMusicPlaysOnOverReloadsEachRaceStartsItsEnginesAndEveryPressClicks) {
    // The second start comes once the first race's engines have died away on the start screen.
    auto trace = RunGame(R"({"steps": [{"t": 0, "press": "optionsBtn"},
                                       {"t": 0.05, "press": "closeOptionsBtn"},
                                       {"t": 0.1, "call": "GameManager.StartTriggerEvent"},
                                       {"t": 5, "reload": true},
                                       {"t": 7, "call": "GameManager.StartTriggerEvent"}]})",
                         {"--seconds", "11"});
    auto races = Races(trace);
    ASSERT_EQ(races.size(), 2u);
    // A call that no control made does not click.
    EXPECT_EQ(SoundNames(races[0], true),
              (std::vector<std::string>{"Music", "Click", "Click", "Engine", "OpponentEngine"}));
    EXPECT_EQ(SoundNames(races[1], true), (std::vector<std::string>{"Engine", "OpponentEngine"}));
    EXPECT_EQ(Events(races[0], "sound").front()["frame"], 0) << "the music from the first frame";
}

TEST(Traces, SoundSwitchedOffPlaysMutedAndStaysOffAfterAReload) {
    auto trace = RunGame(TwoRaces(json::parse(R"([{"t": 0, "press": "optionsBtn"},
                                              {"t": 0, "press": "audioTickBtn"}])")),
                         {"--seconds", "10"});
    auto races = Races(trace);
    ASSERT_EQ(races.size(), 2u);
    for (const auto& race : races) {
        EXPECT_EQ(SoundNames(race), kCountDownAndStart) << "muted sounds still play";
        // The soundscape's sounds too, the click of the switch itself included.
        for (const json& l : Events(race, "sound"))
            EXPECT_EQ(l.value("muted", false), true) << l;
    }
    EXPECT_EQ(trace.back()["store"]["SoundEffectsStatusCount"], 1);
}

using Level = pitchline::AIController::AILevel;

/// The game's own scene on a store holding `saved`, with the scene's opponent at `sceneLevel`
/// ("Easy", "Medium", "Hard"), one frame in.
std::unique_ptr<pl::test::TestGame> OpponentChoiceGame(const std::map<std::string, int>& saved,
                                                       const std::string& sceneLevel) {
    pl::engine::EngineServices services;
    auto store = std::make_unique<pl::engine::MemoryStore>();
    for (auto& [k, v] : saved)
        store->SetInt(k, v);
    services.store = std::move(store);
    auto game = pl::test::LoadGame(
        [&](json& g) {
            pl::test::ComponentIn(g, "OpponentDrawer", "AIController")["ai_level"] = sceneLevel;
        },
        std::move(services));
    if (game && game->engine)
        game->Run(1);
    return game;
}

std::string OpponentLabel(pl::engine::SceneImpl& scene) {
    return pl::test::Named(scene, "opponentLevelBtnLabel").at(0)->GetComponent<pl::Text>()->text();
}

TEST(Traces, TheOpponentChosenInTheOptionsIsSavedAndRaced) {
    // Until the player picks one, the scene's level holds and nothing is written.
    for (const char* level : {"Easy", "Hard"}) {
        auto game = OpponentChoiceGame({}, level);
        ASSERT_TRUE(game && game->engine);
        auto& scene = game->scene();
        EXPECT_EQ(OpponentLabel(scene), level == std::string("Easy") ? "EASY" : "HARD");
        EXPECT_EQ(scene.storeBackend().GetInt("OpponentLevelCount"), 0);
    }
    // A saved choice beats the scene's; a value the game never writes leaves the scene's.
    const struct {
        int saved;
        Level raced;
        const char* shown;
    } kSaved[] = {{1, Level::Easy, "EASY"}, {3, Level::Hard, "HARD"}, {7, Level::Medium, "MEDIUM"}};
    for (const auto& c : kSaved) {
        auto game = OpponentChoiceGame({{"OpponentLevelCount", c.saved}}, "Medium");
        ASSERT_TRUE(game && game->engine);
        EXPECT_EQ(game->scene().Find<pitchline::AIController>()->ai_level, c.raced) << c.saved;
        EXPECT_EQ(OpponentLabel(game->scene()), c.shown) << c.saved;
    }

    // Each press moves on to the next level, saves it, and holds for this race while it has
    // not started; once it runs, the race keeps the opponent it started with.
    auto game = OpponentChoiceGame({}, "Medium");
    auto& scene = game->scene();
    auto* driver = scene.Find<pitchline::AIController>();
    ASSERT_TRUE(scene.Press("optionsBtn"));
    const struct {
        Level raced;
        int saved;
        const char* shown;
    } kPresses[] = {
        {Level::Hard, 3, "HARD"}, {Level::Easy, 1, "EASY"}, {Level::Medium, 2, "MEDIUM"}};
    for (const auto& p : kPresses) {
        ASSERT_TRUE(scene.Press("opponentLevelBtn"));
        EXPECT_EQ(driver->ai_level, p.raced);
        EXPECT_EQ(scene.store().GetInt("OpponentLevelCount"), p.saved);
        EXPECT_EQ(OpponentLabel(scene), p.shown);
    }
    scene.Find<pitchline::GameManager>()->isGameStarted = true;
    ASSERT_TRUE(scene.Press("opponentLevelBtn"));
    EXPECT_EQ(scene.store().GetInt("OpponentLevelCount"), 3);
    EXPECT_EQ(driver->ai_level, Level::Medium) << "the running race keeps its opponent";
}

TEST(Traces, TheSavedOpponentIsRacedAndTheAiOptionHoldsOverIt) {
    // The opponent's run over a race's first seconds: the same under a saved Easy as under
    // --ai easy, and --ai hard holds over a saved Easy.
    auto opponent = [](std::vector<std::string> args) {
        for (std::string a : {"--autopilot", "--seconds", "14", "--seed", "3"})
            args.push_back(a);
        return RunGame("", args).back()["opponent"];
    };
    const json savedEasy = opponent({"--set", "OpponentLevelCount=1"});
    EXPECT_EQ(savedEasy, opponent({"--ai", "easy"}));
    EXPECT_NE(savedEasy, opponent({}));
    EXPECT_EQ(opponent({"--set", "OpponentLevelCount=1", "--ai", "hard"}),
              opponent({"--ai", "hard"}));
}

/// The haptic lines of a won race with the autopilot, as [t, pattern].
std::vector<std::pair<double, std::string>> Haptics(const std::vector<json>& trace) {
    std::vector<std::pair<double, std::string>> out;
    for (const json& l : Events(trace, "haptic"))
        out.emplace_back(l["t"].get<double>(), l["pattern"].get<std::string>());
    return out;
}

const std::vector<std::string> kWonRace = {"--autopilot", "--until-settled", "--seconds", "120"};

TEST(Traces, VibrationSwitchedOffIsSilentAndBackOnFromTheNextEvent) {
    auto plain = RunGame("", kWonRace);
    // Every nitro the player picks up gives its sound and the light impact in the same frame.
    std::vector<double> nitros;
    for (const json& l : Events(plain, "sound"))
        if (l["name"] == "Nitro")
            nitros.push_back(l["t"].get<double>());
    std::vector<double> lights;
    for (auto& [t, pattern] : Haptics(plain))
        if (pattern == "light")
            lights.push_back(t);
    EXPECT_EQ(lights, nitros);
    ASSERT_GE(nitros.size(), 2u) << "the race needs two nitro pickups to show the switch";
    ASSERT_EQ(Haptics(plain).back().second, "success");

    // Off before the start, back on between the first two pickups.
    const double on = (nitros[0] + nitros[1]) / 2;
    std::ostringstream script;
    script << R"({"steps": [{"t": 0, "press": "optionsBtn"}, {"t": 0, "press": "vibrationTickBtn"},
                            {"t": )"
           << on << R"(, "press": "vibrationCloseBtn"}]})";
    auto pressed = RunGame(script.str(), kWonRace);
    std::vector<std::pair<double, std::string>> expected;
    for (auto& h : Haptics(plain))
        if (h.first > on)
            expected.push_back(h);
    EXPECT_EQ(Haptics(pressed), expected);
    std::vector<int> saved;
    for (const json& l : Events(pressed, "store"))
        if (l["key"] == "VibrationEffectsStatusCount")
            saved.push_back(l["value"]);
    EXPECT_EQ(saved, (std::vector<int>{1, 0}));
}

/// Counts the sounds played, by name.
class SoundCounter final : public pl::engine::SceneObserver {
  public:
    void OnSound(const pl::AudioSource& s) override { ++played[s.label]; }
    std::map<std::string, int> played;
};

TEST(Traces, OnlyThePlayersNitroPickupsGiveSoundAndHaptic) {
    pl::engine::EngineServices services;
    auto haptics = std::make_unique<pl::engine::RecordingHaptics>();
    auto* recorded = haptics.get();
    services.haptics = std::move(haptics);
    pl::engine::ContentError error;
    auto engine = pl::engine::Engine::Create(pl::test::GameContent(), pl::test::Registry(),
                                             std::move(services), &error);
    ASSERT_TRUE(engine) << error.Message();
    auto& scene = engine->scene();
    SoundCounter sounds;
    scene.SetObserver(&sounds);
    pl::app::Autopilot autopilot;
    pl::PointerState pointer;
    auto* player = scene.Find<pitchline::PlayerController>();
    for (int frame = 0; frame < 120 * 60 && !player->resultCalculated(); ++frame) {
        autopilot.Drive(scene, pointer);
        scene.SetPointer(pointer);
        engine->Frame(1.0f / 60);
        pointer.pressed = false;
    }
    scene.SetObserver(nullptr);
    ASSERT_TRUE(player->resultCalculated()) << "the race did not settle";
    auto* opponent = scene.Find<pitchline::AIController>()->opponentCar;
    ASSERT_NE(opponent, nullptr);
    ASSERT_GT(opponent->nitroPickups(), 0) << "the opponent must pick up some to show anything";
    int picked = player->playerCar->nitroPickups();
    EXPECT_GT(picked, 0);
    EXPECT_EQ(sounds.played["Nitro"], picked);
    EXPECT_EQ(static_cast<int>(recorded->Count(pl::HapticPattern::Light)), picked);
}

/// The palette of the game's own scene, as the trace writes its colours.
std::vector<json> Palette() {
    std::ifstream in(pl::test::GameContent());
    json game = json::parse(in);
    for (const json& o : game["objects"])
        for (const json& c : o.value("components", json::array()))
            if (c["type"] == "CameraManager") {
                std::vector<json> out;
                for (const json& hex : c["colors"]) {
                    std::string s = hex;
                    json rgba = json::array();
                    for (size_t at = 1; at < 9; at += 2)
                        rgba.push_back(at < s.size()
                                           ? std::stoi(s.substr(at, 2), nullptr, 16) / 255.0f
                                           : 1.0f);
                    out.push_back(rgba);
                }
                return out;
            }
    return {};
}

TEST(Traces, ThreeWonRacesCycleTheSkyThroughTheThemesAndBack) {
    auto palette = Palette();
    ASSERT_GE(palette.size(), 6u);
    TempDir dir;
    std::vector<std::string> args = kWonRace;
    // Every race on the first level, which the autopilot wins; the themes advance with the
    // store's counters all the same.
    for (const std::string& a :
         std::vector<std::string>{"--store", dir.path() + "/store.db", "--set", "LevelCount=1"})
        args.push_back(a);
    const int kFirstColor[] = {0, 2, 4, 0};
    for (int race = 0; race < 4; ++race) {
        SCOPED_TRACE(::testing::Message() << "race " << race + 1);
        auto trace = RunGame("", args);
        auto sky = Events(trace, "sky");
        ASSERT_EQ(sky.size(), 1u);
        for (size_t i = 0; i < 4; ++i) {
            float top = sky[0]["top"][i], bottom = sky[0]["bottom"][i];
            float first = palette[kFirstColor[race]][i], second = palette[kFirstColor[race] + 1][i];
            EXPECT_FLOAT_EQ(top, first);
            EXPECT_FLOAT_EQ(bottom, second);
        }
        ASSERT_EQ(trace.back()["game"]["isPlayerWon"], true);
    }
}

}  // namespace
