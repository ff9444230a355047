// The headless run on a display: the same trace as a plain run at 60 Hz, recordings that
// replay on the fixed-clock loop at their own rate or another, and won races that end at any
// frame rate.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "race/RaceRules.hpp"

#include "test_support.hpp"

namespace pl::app {
namespace {

using Trace = std::vector<nlohmann::json>;
using Args = std::vector<std::string>;

using test::With;

// A script that starts the race and steers with a finger: down, drags both ways, a tap, up.
std::string SteeringScript(const test::TempDir& dir) {
    nlohmann::json steps = nlohmann::json::array();
    steps.push_back({{"t", 0.0}, {"call", "GameManager.StartTriggerEvent"}});
    steps.push_back({{"t", 4.0}, {"pointer", "down"}, {"x", 600}, {"y", 300}});
    for (int i = 1; i <= 120; ++i) {
        const double y = 300 + (i < 60 ? 3 * i : 180 - 3 * (i - 60));
        steps.push_back({{"t", 4.0 + i / 100.0}, {"pointer", "move"}, {"x", 600}, {"y", y}});
    }
    steps.push_back({{"t", 6.0}, {"pointer", "up"}, {"x", 600}, {"y", 300}});
    steps.push_back({{"t", 6.5}, {"pointer", "down"}, {"x", 600}, {"y", 300}});
    steps.push_back({{"t", 6.5}, {"pointer", "up"}, {"x", 600}, {"y", 300}});
    return dir.Write("steer.json", nlohmann::json{{"steps", steps}}.dump());
}

TEST(DisplayRunTest, SixtyHertzGivesTheTraceOfSixtyFramesASecond) {
    test::TempDir dir;
    const Args runs[] = {
        {"--autopilot", "--until-settled", "--seconds", "120", "--seed", "4", "--set",
         "LevelCount=2"},
        {"--script", SteeringScript(dir), "--seconds", "12", "--seed", "3"},
    };
    for (const Args& run : runs) {
        SCOPED_TRACE(run[0]);
        const Trace plain = test::Headless(With(run, {"--trace-frames"}));
        const Trace shown = test::Headless(With(run, {"--trace-frames", "--display-hz", "60"}));
        ASSERT_GT(plain.size(), 100u);
        ASSERT_EQ(plain.size(), shown.size());
        for (size_t i = 0; i < plain.size(); ++i) {
            ASSERT_EQ(plain[i], shown[i]) << "line " << i;
        }
    }
}

TEST(DisplayRunTest, ARecordingReplaysAtItsOwnRateAndIsTriedAtAnother) {
    test::TempDir dir;
    const std::string recording = dir.path() + "/race.json";
    const Args race = {"--seconds", "120",          "--seed",         "5",
                       "--set",     "LevelCount=1", "--until-settled"};
    const Trace made =
        test::Headless(With(race, {"--autopilot", "--display-hz", "144", "--record", recording}));
    std::ifstream in(recording);
    const nlohmann::json script = nlohmann::json::parse(in);
    ASSERT_TRUE(script.contains("displayedFrameNs"));
    EXPECT_EQ(script["displayedFrameNs"][0], 6944444) << "a 144 Hz display's first frame";
    EXPECT_EQ(script["recordedBy"], "pitchline headless");
    EXPECT_EQ(script["rulesVersion"], pitchline::rules::kRulesVersion);

    // Replayed without a bot: the same race to the same end, on the recorded frames.
    const Trace replayed = test::Headless(With(race, {"--script", recording}));
    ASSERT_FALSE(made.empty());
    ASSERT_FALSE(replayed.empty());
    EXPECT_EQ(replayed.back(), made.back());

    // On displays of 60 and 20 Hz the drags of several displayed frames coalesce into one;
    // each step carries the time it stands for, so every game frame gets the same input and
    // the race is the same to its end.
    for (const char* hz : {"60", "20"}) {
        SCOPED_TRACE(hz);
        std::string errors;
        const Trace other = test::Headless(With(race, {"--script", recording, "--display-hz", hz}),
                                           nullptr, &errors);
        EXPECT_NE(errors.find(std::string("frames of 1/") + hz + " s"), std::string::npos)
            << errors;
        ASSERT_FALSE(other.empty());
        EXPECT_EQ(other.back(), made.back());
    }
}

TEST(DisplayRunTest, RefusesWhatDoesNotGoWithADisplay) {
    test::TempDir dir;
    const std::string timed =
        dir.Write("timed.json", R"({"steps": [], "frameTimes": [0.02, 0.03]})");
    const Args refused[] = {
        {"--script", timed, "--display-hz", "30"},
        {"--record", dir.path() + "/r.json"},
    };
    for (const Args& args : refused) {
        SCOPED_TRACE(args[0] + " " + args[1]);
        int rc = 0;
        std::string errors;
        test::Headless(args, &rc, &errors);
        EXPECT_EQ(rc, 2);
        EXPECT_FALSE(errors.empty());
    }
}

TEST(DisplayRunTest, ARecordingMadeUnderOtherRulesIsRefusedWithOneLine) {
    test::TempDir dir;
    const std::string frames = R"("displayedFrameNs": [16666667, 16666667])";
    const std::string other = std::to_string(pitchline::rules::kRulesVersion + 1);
    const struct {
        const char* what;
        std::string script;
        std::string says;
    } cases[] = {
        {"made before recordings carried the version", "{\"steps\": [], " + frames + "}",
         "version 1,"},
        {"named by its recorder alone", R"({"steps": [], "recordedBy": "pitchline desktop"})",
         "version 1,"},
        {"made under later rules",
         "{\"steps\": [], \"rulesVersion\": " + other + ", " + frames + "}",
         "version " + other + ","},
        {"a version that is not a number", R"({"steps": [], "rulesVersion": "2"})",
         "rulesVersion: must be a whole number"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string file = dir.Write("old.json", c.script);
        int rc = 0;
        std::string errors;
        const Trace trace = test::Headless({"--script", file, "--frames", "2"}, &rc, &errors);
        EXPECT_EQ(rc, 2);
        EXPECT_TRUE(trace.empty()) << "never replayed";
        EXPECT_NE(errors.find(c.says), std::string::npos) << errors;
        EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 1) << errors;
    }
    // One made under these rules plays, as does a script that is no recording.
    const std::string now = dir.Write(
        "now.json", "{\"steps\": [], \"rulesVersion\": " +
                        std::to_string(pitchline::rules::kRulesVersion) + ", " + frames + "}");
    int rc = 1;
    EXPECT_FALSE(test::Headless({"--script", now, "--frames", "2"}, &rc).empty());
    EXPECT_EQ(rc, 0);
    const std::string plain = dir.Write("plain.json", R"({"steps": []})");
    EXPECT_FALSE(test::Headless({"--script", plain, "--frames", "2"}, &rc).empty());
    EXPECT_EQ(rc, 0);
}

TEST(DisplayRunTest, AWonRaceEndsWithAClaimableRewardAtTwentyFramesASecond) {
    // At 20 frames a second the won car on these levels misses the end platform.
    for (const char* level : {"LevelCount=5", "LevelCount=7"}) {
        SCOPED_TRACE(level);
        const Trace trace = test::Headless(
            {"--fps", "20", "--autopilot", "--until-settled", "--seconds", "200", "--set", level});
        ASSERT_FALSE(trace.empty());
        bool won = false, claimable = false;
        for (const nlohmann::json& line : trace) {
            if (line["ev"] == "active" && line["value"] == true) {
                won = won || line["path"] == "Canvas/wonScreen";
                claimable = claimable || line["path"] == "Canvas/claimBtn";
            }
        }
        EXPECT_TRUE(won);
        EXPECT_TRUE(claimable);
        EXPECT_GE(trace.back()["score"]["prizeMultiplier"], 1);
    }
}

}  // namespace
}  // namespace pl::app
