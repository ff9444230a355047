// Whole races through the headless front end, on the game's own content.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <sstream>

#include "app/commands.hpp"
#include "app/headless/headless.hpp"
#include "game_copy.hpp"
#include "progress/OpponentDB.hpp"
#include "test_support.hpp"

namespace {

using nlohmann::json;

/// The first x at which a frame line shows `who`'s car at or past `x`, and that frame's time.
double TimeCarReaches(const std::vector<json>& frames, const char* who, double x) {
    for (const json& f : frames) {
        const json& car = f[who]["car"];
        if (car.is_object() && car["x"].get<double>() >= x)
            return f["t"].get<double>();
    }
    return -1;
}

TEST(Race, TheOpponentFinishingFirstLeavesTheRaceRunningAndThePlayerLoses) {
    driving_test::GameCopy game;
    // Fast enough to cross more than ten seconds before a player who never steers, who
    // still races on (on the road, at speed) and so loses only at the line.
    game.EachComponent("AIController", [](json& c) { c["movementSpeed"] = 38; });
    const double finishX = game.FinishX(0), opponentFinishX = game.FinishX(5);
    ASSERT_GT(finishX, 0);
    std::string content = game.Write();
    int rc = 0;
    std::string errors;
    // Nobody touches the screen: the player's drawer runs straight on at its own speed.
    auto trace =
        pl::test::Headless({"--content", content, "--seconds", "120", "--trace-frames",
                            "--until-settled", "--script", game.dir().Write("start.json", R"(
        {"steps": [{"t": 0.1, "call": "GameManager.StartTriggerEvent"}]})")},
                           &rc, &errors);
    ASSERT_EQ(rc, 0) << errors;
    ASSERT_FALSE(trace.empty());
    auto frames = pl::test::Events(trace, "frame");
    double opponentThrough = TimeCarReaches(frames, "opponent", opponentFinishX);
    double playerThrough = TimeCarReaches(frames, "player", finishX);
    ASSERT_GT(opponentThrough, 0);
    ASSERT_GT(playerThrough, 0) << "the player's car must go on and cross too";
    ASSERT_GT(playerThrough, opponentThrough + 10) << "the test needs the opponent well ahead";

    // Between the two crossings the player's drawer keeps moving (each half second further
    // on, even through the crawl after a hit) and nothing ends the race.
    double before = -1, sampled = -1;
    for (const json& f : frames) {
        double t = f["t"].get<double>();
        if (t <= opponentThrough || t >= playerThrough - 0.25 || t < sampled + 0.5)
            continue;
        double x = f["player"]["drawer"]["x"].get<double>();
        EXPECT_GT(x, before) << "at t " << t;
        before = x;
        sampled = t;
    }
    for (const json& h : pl::test::Events(trace, "haptic"))
        EXPECT_FALSE(h["pattern"] == "failure" && h["t"].get<double>() < playerThrough - 0.25)
            << "the failure must wait for the player's own crossing";

    // The player's crossing is the loss.
    std::vector<std::string> patterns;
    for (const json& h : pl::test::Events(trace, "haptic"))
        patterns.push_back(h["pattern"]);
    EXPECT_NE(std::find(patterns.begin(), patterns.end(), "failure"), patterns.end());
    json finish;
    for (const json& a : pl::test::Events(trace, "analytics"))
        if (a["call"] == "finish")
            finish = a;
    ASSERT_TRUE(finish.is_object()) << "a race-finished report";
    EXPECT_EQ(finish["completed"], false);
    EXPECT_NEAR(finish["t"].get<double>(), playerThrough, 0.1);
    bool failScreen = false;
    for (const json& a : pl::test::Events(trace, "active"))
        if (a["path"].get<std::string>().ends_with("failScreen") && a["value"] == true)
            failScreen = true;
    EXPECT_TRUE(failScreen);
    // The status says at once who is through; the fail screen gives the margin in time.
    bool told = false;
    std::string margin;
    for (const json& t : pl::test::Events(trace, "text")) {
        const std::string path = t["path"];
        if (path.ends_with("finishedText") &&
            std::abs(t["t"].get<double>() - opponentThrough) < 0.1)
            told = t["text"].get<std::string>().find(" finished, ") != std::string::npos;
        if (path.ends_with("marginText"))
            margin = t["text"];
    }
    EXPECT_TRUE(told) << "the status names the opponent as it crosses";
    ASSERT_TRUE(margin.starts_with("by ") && margin.ends_with(" s")) << margin;
    EXPECT_NEAR(std::stod(margin.substr(3)), playerThrough - opponentThrough, 0.15) << margin;
    const json& flags = trace.back()["game"];
    EXPECT_EQ(flags["isOpponentWon"], true);
    EXPECT_EQ(flags["isPlayerFailed"], true);
    EXPECT_EQ(flags["isPlayerWon"], false);
    EXPECT_EQ(trace.back()["store"].value("DiamondCount", 0), 0) << "a loss credits nothing";
}

TEST(Race, RunningOnPastThePlayerTimesTheOpponentsWholeCourse) {
    // A slow opponent: the player's car crosses first, and the race ends there.
    driving_test::GameCopy game;
    game.EachComponent("AIController", [](json& c) { c["movementSpeed"] = 15; });
    pl::app::HeadlessOptions o;
    o.content = game.Write();
    o.autopilot = true;
    o.ai = "easy";
    o.seconds = 150;
    o.stopWhenSettled = true;
    std::ostringstream err;
    pl::app::HeadlessResult race, on;
    ASSERT_EQ(pl::app::RunHeadless(o, &race, err), 0) << err.str();
    ASSERT_EQ(race.winner, "player");
    EXPECT_FALSE(race.opponentFinished) << "the opponent's drawer stops at the player's crossing";

    o.stopWhenSettled = false;
    o.opponentRunsOn = true;
    ASSERT_EQ(pl::app::RunHeadless(o, &on, err), 0) << err.str();
    EXPECT_EQ(on.winner, "none") << "the player's finish line is gone";
    ASSERT_TRUE(on.opponentFinished);
    EXPECT_GT(on.opponentSeconds, race.raceSeconds);
    EXPECT_LT(on.frames, o.seconds * 60) << "the run ends at the opponent's crossing";
}

TEST(Race, TheOpponentShowsItsRosterName) {
    // An empty store: the first name of the roster.
    pl::test::TempDir dir;
    auto trace = pl::test::Headless({"--frames", "5", "--script", dir.Write("s.json", R"(
        {"steps": [{"t": 0, "call": "GameManager.StartTriggerEvent"}]})")});
    std::string shown;
    for (const json& t : pl::test::Events(trace, "text")) {
        std::string path = t["path"];
        if (path.find("/PlayerCanvas/") != std::string::npos && path.rfind("PlayerCar/", 0) != 0)
            shown = t["text"];
    }
    EXPECT_EQ(shown, pitchline::OpponentDB::Nicknames().at(0));
}

TEST(Race, TheRacesCommandRefusesBadOptions) {
    for (std::vector<std::string> args :
         {std::vector<std::string>{"--seeds", "0"}, {"--seeds"}, {"--level", "x"}, {"--fast"}})
        EXPECT_EQ(pl::app::RunRacesCommand(args), 2) << args[0];
}

}  // namespace
