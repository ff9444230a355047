// What the screens tell the player, read from headless traces of the game's own scene: the
// level and the banked total on the start screen, the how-to on a fresh player's first race,
// progress and position during a race, the reward as "reward × multiplier = total", why a race
// was lost, and reset progress.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "progress/SettingsKeys.hpp"

#include "test_support.hpp"

namespace {

using nlohmann::json;
using pl::test::Events;
using pl::test::PlayScript;
using pl::test::TempDir;

// The texts a label took, in order.
std::vector<std::string> Texts(const std::vector<json>& trace, const std::string& name) {
    std::vector<std::string> out;
    for (const json& l : Events(trace, "text")) {
        const std::string path = l["path"];
        if (path.size() >= name.size() &&
            path.compare(path.size() - name.size(), name.size(), name) == 0)
            out.push_back(l["text"]);
    }
    return out;
}

std::vector<bool> Shown(const std::vector<json>& trace, const std::string& path) {
    std::vector<bool> out;
    for (const json& l : Events(trace, "active"))
        if (l["path"] == path)
            out.push_back(l["value"]);
    return out;
}

constexpr const char* kStart = R"({"steps": [{"t": 0.5, "press": "startBtn"}]})";

TEST(FrontScreens, StartScreenShowsTheLevelAndTheBankedTotal) {
    TempDir dir;
    auto fresh = PlayScript(dir, R"({"steps": []})", {"--seconds", "1"});
    EXPECT_EQ(Texts(fresh, "/levelText"), std::vector<std::string>{"LEVEL 1"});
    EXPECT_EQ(Texts(fresh, "/bankedText"), std::vector<std::string>{"0"});
    auto played =
        PlayScript(dir, R"({"steps": []})",
                   {"--seconds", "1", "--set", "UI_LevelCount=7", "--set", "DiamondCount=1250"});
    EXPECT_EQ(Texts(played, "/levelText"), std::vector<std::string>{"LEVEL 7"});
    EXPECT_EQ(Texts(played, "/bankedText"), std::vector<std::string>{"1250"});
}

// The first race's how-to is the slim band, gone a few seconds after GO; the start screen's is
// the instruction panel, closed by its OK.
TEST(FrontScreens, HowToOnAFreshPlayersFirstRaceAndOnDemand) {
    TempDir dir;
    auto fresh = PlayScript(dir, kStart, {"--seconds", "12"});
    EXPECT_EQ(Shown(fresh, "Canvas/raceHowTo"), (std::vector<bool>{true, false}))
        << "shown with the first count-down, gone a few seconds into the race";
    EXPECT_TRUE(Shown(fresh, "Canvas/instructionScreen").empty()) << "the panel stays closed";
    double go = -1, gone = -1;
    for (const json& l : fresh) {
        if (l["ev"] == "sound" && l["name"] == "StartUp" && go < 0)
            go = l["t"];
        if (l["ev"] == "active" && l["path"] == "Canvas/raceHowTo" && !l["value"])
            gone = l["t"];
    }
    ASSERT_GT(go, 0);
    EXPECT_GT(gone, go + 2) << "long enough to be read";
    EXPECT_LT(gone, go + 6) << "the count-down and a few seconds";
    auto seen = PlayScript(dir, kStart, {"--seconds", "12", "--set", "UI_LevelCount=2"});
    EXPECT_TRUE(Shown(seen, "Canvas/raceHowTo").empty()) << "not after the first win";
    auto asked = PlayScript(
        dir, R"({"steps": [{"t": 0.2, "press": "howToBtn"}, {"t": 1, "press": "howToCloseBtn"}]})",
        {"--seconds", "2", "--set", "UI_LevelCount=2"});
    EXPECT_EQ(Shown(asked, "Canvas/instructionScreen"), (std::vector<bool>{true, false}));

    // Paused while it is up, it stands aside for the pause panel and comes back on resume.
    auto paused = PlayScript(dir, R"({"steps": [{"t": 0.5, "press": "startBtn"},
        {"t": 5.0, "press": "pauseBtn"}, {"t": 6.0, "press": "resumeBtn"}]})",
                             {"--seconds", "12"});
    EXPECT_EQ(Shown(paused, "Canvas/raceHowTo"), (std::vector<bool>{true, false, true, false}));
    EXPECT_EQ(Shown(paused, "Canvas/pauseScreen"), (std::vector<bool>{true, false}));
}

TEST(FrontScreens, ARaceShowsProgressAndPositionThenTheRewardSum) {
    TempDir dir;
    auto trace = PlayScript(dir, kStart, {"--seconds", "60", "--autopilot"});
    const json& final = trace.back();
    ASSERT_TRUE(final["game"]["isPlayerWon"]) << "the autopilot wins the first level";
    const auto progress = Texts(trace, "gameScreen/ProgressBar/progressText");
    ASSERT_GT(progress.size(), 50u);
    EXPECT_EQ(progress.front(), "0%");
    EXPECT_EQ(progress.back(), "100%");
    for (size_t i = 1; i < progress.size(); ++i)
        EXPECT_GE(std::stoi(progress[i]), std::stoi(progress[i - 1])) << "progress never goes back";
    const auto position = Texts(trace, "gameScreen/positionText");
    ASSERT_FALSE(position.empty());
    for (const std::string& p : position)
        EXPECT_TRUE(p == "1st" || p == "2nd") << p;
    EXPECT_EQ(position.back(), "1st");

    // The sum counts up to the product of the race's diamonds and the multiplier.
    const int multiplier = final["score"]["prizeMultiplier"];
    const int reward = final["score"]["currentDiamondCounter"];
    const auto sums = Texts(trace, "wonScreen/rewardText");
    ASSERT_GT(sums.size(), 2u);
    const std::string head =
        std::to_string(reward) + " \u00d7 " + std::to_string(multiplier) + " = ";
    EXPECT_EQ(sums.front(), head + "0");
    EXPECT_EQ(sums.back(), head + std::to_string(reward * multiplier));
}

// The time of the first time `path` was shown, or -1.
double ShownAt(const std::vector<json>& trace, const std::string& path) {
    for (const json& l : Events(trace, "active"))
        if (l["path"] == path && l["value"])
            return l["t"];
    return -1;
}

// The won panel tells the same sum whenever CLAIM is pressed: on the platform before the panel
// opens, on the panel, or never (NEXT RACE keeps the plain reward and says so), and the store
// holds what the panel says was banked.
TEST(FrontScreens, TheWonPanelTellsWhatWasBankedWheneverTheClaimCame) {
    TempDir dir;
    const std::vector<std::string> args = {"--seconds", "40", "--autopilot"};
    auto never = PlayScript(dir, kStart, args);
    ASSERT_TRUE(never.back()["game"]["isPlayerWon"]);
    const int reward = never.back()["score"]["currentDiamondCounter"];
    const int multiplier = never.back()["score"]["prizeMultiplier"];
    ASSERT_GT(multiplier, 1) << "a zone that multiplies";
    const double claimAt = ShownAt(never, "Canvas/claimBtn");
    const double panelAt = ShownAt(never, "Canvas/wonScreen");
    ASSERT_GT(claimAt, 0);
    ASSERT_GT(panelAt, claimAt + 1) << "CLAIM comes before the panel";
    const std::string sum = std::to_string(reward) + " \u00d7 " + std::to_string(multiplier) +
                            " = " + std::to_string(reward * multiplier);
    const struct {
        const char* moment;
        double at;  // when CLAIM is pressed; 0: never
        std::string rewardText, nextNote, earned;
        int banked;
        bool claimShown;  // at the end
    } cases[] = {
        {"before the panel", claimAt + 0.5, sum + " banked",
         "keep " + std::to_string(reward * multiplier), std::to_string(reward * multiplier),
         reward * multiplier, false},
        {"on the panel", panelAt + 1.5, sum + " banked",
         "keep " + std::to_string(reward * multiplier), std::to_string(reward * multiplier),
         reward * multiplier, false},
        {"never", 0, sum, "keep " + std::to_string(reward), std::to_string(reward), reward, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.moment);
        std::vector<json> trace = never;
        if (c.at > 0) {
            const std::string script = R"({"steps": [{"t": 0.5, "press": "startBtn"}, {"t": )" +
                                       std::to_string(c.at) + R"(, "press": "claimBtn"}]})";
            trace = PlayScript(dir, script, args);
        }
        ASSERT_TRUE(trace.back()["game"]["isPlayerWon"]);
        const auto sums = Texts(trace, "wonScreen/rewardText");
        ASSERT_FALSE(sums.empty());
        EXPECT_EQ(sums.back(), c.rewardText);
        for (const std::string& shown : sums)
            EXPECT_EQ(shown.rfind(sum.substr(0, sum.find('=')), 0), 0u)
                << shown << ": the reward and the multiplier never change";
        EXPECT_EQ(Texts(trace, "claimBtn/claimNote").back(),
                  "bank " + std::to_string(reward * multiplier));
        EXPECT_EQ(Texts(trace, "wonReplayBtn/nextNote").back(), c.nextNote);
        EXPECT_EQ(Texts(trace, "wonScreen/DiamondObject/earnedDiamondText").back(), c.earned);
        EXPECT_EQ(trace.back()["store"]["DiamondCount"], c.banked);
        EXPECT_EQ(Shown(trace, "Canvas/claimBtn").back(), c.claimShown);
    }
}

// The times of the sound lines named `name`.
std::vector<double> SoundsAt(const std::vector<json>& trace, const std::string& name) {
    std::vector<double> out;
    for (const json& l : Events(trace, "sound"))
        if (l["name"] == name)
            out.push_back(l["t"]);
    return out;
}

// A won race is heard across the finish: a tick as the car enters each prize zone it slides
// into, a thump where it rests, CLAIM with the zone's multiplier, and the reward's count-up
// ticking a dozen steps at most, the last with the total. A lost race slides over the zones in
// silence.
TEST(FrontScreens, TheZonesAndTheCountUpTickForAWinnerOnly) {
    TempDir dir;
    auto won = PlayScript(dir, kStart, {"--seconds", "40", "--autopilot"});
    ASSERT_TRUE(won.back()["game"]["isPlayerWon"]);
    const int multiplier = won.back()["score"]["prizeMultiplier"];
    const int total = int{won.back()["score"]["currentDiamondCounter"]} * multiplier;
    ASSERT_GT(total, 12) << "a reward of more steps than ticks";
    const double restAt = ShownAt(won, "Canvas/claimBtn");
    const double panelAt = ShownAt(won, "Canvas/wonScreen");
    const auto ticks = SoundsAt(won, "Tick");
    const auto zoneTicks =
        std::count_if(ticks.begin(), ticks.end(), [&](double t) { return t <= restAt; });
    EXPECT_EQ(zoneTicks, multiplier) << "one for each zone up to the one it rests in";
    EXPECT_EQ(SoundsAt(won, "Thump"), std::vector<double>{restAt});
    EXPECT_EQ(Texts(won, "claimBtn/claimBtnLabel"),
              std::vector<std::string>{"CLAIM \u00d7" + std::to_string(multiplier)});
    std::vector<double> countUp;
    for (double t : ticks)
        if (t >= panelAt)
            countUp.push_back(t);
    EXPECT_EQ(countUp.size(), 12u);
    // The last tick comes with the total.
    double totalAt = -1;
    for (const json& l : Events(won, "text"))
        if (l["path"] == "Canvas/wonScreen/rewardText" && totalAt < 0 &&
            std::string(l["text"]).ends_with("= " + std::to_string(total)))
            totalAt = l["t"];
    ASSERT_FALSE(countUp.empty());
    EXPECT_EQ(countUp.back(), totalAt);

    auto lost = PlayScript(dir, kStart, {"--seconds", "90", "--ai", "hard"});
    ASSERT_TRUE(lost.back()["game"]["isPlayerFailed"]);
    EXPECT_TRUE(SoundsAt(lost, "Tick").empty());
    EXPECT_TRUE(SoundsAt(lost, "Thump").empty());
}

TEST(FrontScreens, ALostRaceSaysWhyAndPlaysTheLossSound) {
    TempDir dir;
    // Nobody steers the player's car into the obstacles; the hard opponent gets there first.
    auto trace = PlayScript(dir, kStart, {"--seconds", "90", "--ai", "hard"});
    ASSERT_TRUE(trace.back()["game"]["isPlayerFailed"]);
    const auto why = Texts(trace, "failScreen/lossText");
    ASSERT_EQ(why.size(), 1u);
    EXPECT_NE(why[0].find(" crossed first"), std::string::npos) << why[0];
    const auto margin = Texts(trace, "failScreen/marginText");
    ASSERT_EQ(margin.size(), 1u);
    EXPECT_EQ(margin[0].rfind("by ", 0), 0u) << margin[0];
    int lossSounds = 0;
    double failShownAt = -1, soundAt = -2;
    for (const json& l : trace) {
        if (l["ev"] == "active" && l["path"] == "Canvas/failScreen" && l["value"])
            failShownAt = l["t"];
        if (l["ev"] == "sound" && l["name"] == "Lose") {
            ++lossSounds;
            soundAt = l["t"];
        }
    }
    EXPECT_EQ(lossSounds, 1);
    EXPECT_NEAR(soundAt, failShownAt, 0.05) << "with the fail screen";
}

// The script's time is the front end's: it runs on while the race stands still, so one script
// pauses, looks at the options, and resumes.
TEST(FrontScreens, APauseFreezesTheRaceWhileTheScreensAnswer) {
    TempDir dir;
    auto trace = PlayScript(dir, R"({"steps": [
        {"t": 0.5, "press": "startBtn"},
        {"t": 7.0, "press": "pauseBtn"},
        {"t": 7.5, "press": "pauseOptionsBtn"},
        {"t": 8.0, "press": "closeOptionsBtn"},
        {"t": 9.0, "press": "resumeBtn"}]})",
                            {"--seconds", "11", "--trace-frames", "--autopilot"});
    // The frames while paused: from the first with the pause panel up to its last.
    std::vector<json> frames = Events(trace, "frame");
    long pausedFrom = -1, pausedTo = -1;
    for (const json& l : Events(trace, "active")) {
        if (l["path"] == "Canvas/pauseScreen")
            (l["value"] ? pausedFrom : pausedTo) = l["frame"];
    }
    ASSERT_GT(pausedFrom, 0);
    ASSERT_GT(pausedTo, pausedFrom + 60) << "paused for more than 60 frames of the front end";
    auto carAt = [&](long frame) {
        for (const json& f : frames)
            if (f["frame"] == frame)
                return f["player"]["car"];
        return json();
    };
    const json still = carAt(pausedFrom + 1);
    ASSERT_FALSE(still.is_null());
    for (long f = pausedFrom + 1; f <= pausedFrom + 61; ++f) {
        EXPECT_EQ(carAt(f)["x"], still["x"]) << "frame " << f;
        EXPECT_EQ(carAt(f)["y"], still["y"]) << "frame " << f;
    }
    EXPECT_EQ(Shown(trace, "Canvas/optionsScreen"), (std::vector<bool>{true, false}))
        << "the options open and close over the pause";
    const float after = carAt(pausedTo + 30)["x"];
    EXPECT_GT(after, static_cast<float>(still["x"]) + 5) << "the car goes on after resume";
    EXPECT_TRUE(trace.back()["game"]["isGameStarted"]);
}

// A save with every key the game keeps set, as a player's who played and chose every option.
// Reset brings back a fresh player's progress and keeps every option as it was.
TEST(FrontScreens, ResetClearsTheProgressAndKeepsEveryOption) {
    const std::map<std::string, int> played = {{"LevelCount", 4},
                                               {"UI_LevelCount", 24},
                                               {"DiamondCount", 950},
                                               {"MaterialCount", 2},
                                               {"GradientCount", 4},
                                               {"OpponentIndex", 17},
                                               {"OppoCarIndex", 3},
                                               {"isTwentyComp", 1},
                                               {"SoundEffectsStatusCount", 1},
                                               {"VibrationEffectsStatusCount", 1},
                                               {"OpponentLevelCount", 3},
                                               {"ReducedMotionStatusCount", 1},
                                               {"GhostStatusCount", 1}};
    std::vector<std::string> args = {"--seconds", "1"};
    for (std::string_view key : pitchline::settings::kAllKeys) {
        const auto it = played.find(std::string(key));
        ASSERT_NE(it, played.end()) << key << ": give the played save a value for it";
        args.insert(args.end(), {"--set", it->first + "=" + std::to_string(it->second)});
    }
    TempDir dir;
    const std::string store = dir.path() + "/played.db";
    args.insert(args.end(), {"--store", store});
    auto reset =
        PlayScript(dir,
                   R"({"steps": [{"t": 0.2, "press": "optionsBtn"}, {"t": 0.4, "press": "resetBtn"},
                                   {"t": 0.6, "press": "resetYesBtn"}]})",
                   args);
    auto untouched = PlayScript(dir, R"({"steps": []})", {"--seconds", "1"});
    ASSERT_FALSE(Events(reset, "reload").empty()) << "a fresh race loads";
    const json& after = reset.back()["store"];
    const json& fresh = untouched.back()["store"];
    for (std::string_view name : pitchline::settings::kAllKeys) {
        const std::string key(name);
        if (pitchline::settings::IsOptionKey(key))
            EXPECT_EQ(after.value(key, 0), played.at(key)) << key << " is an option: it stays";
        else
            EXPECT_EQ(after.value(key, 0), fresh.value(key, 0)) << key << " starts over";
    }
}

}  // namespace
