// Whole races through the headless front end, on the game's own content.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <sstream>

#include "app/commands.hpp"
#include "app/headless/headless.hpp"
#include "game_copy.hpp"
#include "progress/OpponentDB.hpp"
#include "race/RaceRules.hpp"
#include "test_support.hpp"

namespace {

using nlohmann::json;

/// The first x at which a frame line shows `who`'s car at or past `x`, and that frame's time.
double TimeCarReaches(const std::vector<json>& frames, const char* who, double x) {
    for (const json& f : frames) {
        // The frame is const, and a const lookup cannot add a missing key, so each frame line must
        // hold `who` and its "car". The car itself may be something other than an object; such
        // frames are skipped.
        const json& car = f[who]["car"];
        if (car.is_object() && car["x"].get<double>() >= x)
            return f["t"].get<double>();
    }
    // No frame reached `x`. Times are not negative, so callers test for a result above 0.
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

/// A race on the game's own content from level `level`, nobody touching the screen after the
/// start; `extra` adds options.
std::vector<json> HandsOff(int level, std::vector<std::string> extra = {}) {
    pl::test::TempDir dir;
    std::vector<std::string> args = {
        "--set",
        "LevelCount=" + std::to_string(level),
        "--set",
        "UI_LevelCount=" + std::to_string(level),
        "--seconds",
        "200",
        "--until-settled",
        "--script",
        dir.Write("start.json", R"({"steps": [{"t": 0.1, "press": "startBtn"}]})")};
    args.insert(args.end(), extra.begin(), extra.end());
    int rc = 0;
    std::string errors;
    auto trace = pl::test::Headless(args, &rc, &errors);
    EXPECT_EQ(rc, 0) << errors;
    return trace;
}

TEST(Race, AHandsOffCarLeftCrawlingUnderItsRoadIsSetBackAndRacesOn) {
    // On level 17 the car takes a hit during a boost that leaves its drawer crawling, falls
    // where its road has gone, and lies at the lowest height: set back, it races on.
    auto frames = pl::test::Events(HandsOff(17, {"--trace-frames"}), "frame");
    ASSERT_FALSE(frames.empty());
    long fallen = -1, back = -1;
    for (size_t i = 0; i < frames.size(); ++i) {
        const json& p = frames[i]["player"];
        const double y = p["car"]["y"], roadY = p["drawer"]["y"];
        if (fallen < 0 && y < roadY - 3)
            fallen = static_cast<long>(i);
        if (fallen >= 0 && back < 0 && std::abs(y - (roadY + 1)) < 0.3)
            back = static_cast<long>(i);
    }
    ASSERT_GE(fallen, 0) << "the level no longer strands a hands-off car";
    ASSERT_GE(back, 0) << "the car never got back on its road";
    EXPECT_LE(frames[back]["t"].get<double>() - frames[fallen]["t"].get<double>(),
              pitchline::rules::kStrandedSeconds + 0.5);
    // From there on it keeps to its road at racing speed (a hit's crawl aside) and gains
    // ground until the race ends.
    const double from = frames[back]["player"]["car"]["x"];
    double fast = 0;
    for (size_t i = back; i < frames.size(); ++i) {
        const json& p = frames[i]["player"];
        if (p["drawer"]["movementSpeed"].get<double>() >= 22)
            fast += 1.0 / 60;
    }
    EXPECT_GT(frames.back()["player"]["car"]["x"].get<double>(), from + 100);
    EXPECT_GT(fast, 5.0) << "back at its starting speed";
}

TEST(Race, AHandsOffRaceAgainstHardEndsInTheFailScreenSoonAfterTheOpponentCrosses) {
    for (int level : {3, 12, 19}) {
        SCOPED_TRACE("level " + std::to_string(level));
        auto trace = HandsOff(level, {"--ai", "hard"});
        ASSERT_FALSE(trace.empty());
        double through = -1, failed = -1, screen = -1;
        std::string margin;
        for (const json& l : trace) {
            const std::string ev = l["ev"], path = l.value("path", "");
            if (ev == "text" && path.ends_with("finishedText") && through < 0)
                through = l["t"];
            if (ev == "haptic" && l["pattern"] == "failure")
                failed = l["t"];
            if (ev == "active" && path.ends_with("failScreen") && l["value"] == true)
                screen = l["t"];
            if (ev == "text" && path.ends_with("marginText"))
                margin = l["text"];
        }
        ASSERT_GT(through, 0) << "the opponent's crossing was not told";
        ASSERT_GT(failed, through);
        EXPECT_LE(screen - through, 20.0);
        EXPECT_NEAR(screen - failed, 2.0, 0.05) << "the fail screen after its usual delay";
        // Lost short of the line: the same flags, report and saves as a loss at the line, and
        // the margin as the distance still to go.
        EXPECT_TRUE(margin.starts_with("by ") && margin.ends_with(" m")) << margin;
        const json& last = trace.back();
        EXPECT_EQ(last["game"]["isPlayerFailed"], true);
        EXPECT_EQ(last["game"]["isGameFinished"], true);
        EXPECT_EQ(last["game"]["isPlayerWon"], false);
        int reports = 0;
        for (const json& a : pl::test::Events(trace, "analytics"))
            if (a["call"] == "finish") {
                ++reports;
                EXPECT_EQ(a["completed"], false);
                EXPECT_EQ(a["score"], 0);
            }
        EXPECT_EQ(reports, 1);
        EXPECT_EQ(last["store"].value("DiamondCount", 0), 0);
        EXPECT_EQ(last["store"].value("OpponentIndex", 0), 0) << "no index advanced";
        EXPECT_EQ(last["store"].value("LevelCount", 0), level) << "the level is not advanced";
        EXPECT_GT(last["player"]["car"]["y"].get<double>(), pitchline::rules::kLowestCarY - 1)
            << "the car stays where the race ended for it, in view";
    }
}

TEST(Race, RunningOnPastThePlayerTimesTheOpponentsWholeCourse) {
    // A slow opponent: the player's car crosses first, and the race ends there.
    driving_test::GameCopy game;
    // Slow enough that the opponent is still on the course when the player crosses.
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

    // The second run reuses the same content, level of opponent and time limit. Only these two
    // switches differ, so its opponent time can be set against the first run's race time.
    o.stopWhenSettled = false;
    o.opponentRunsOn = true;
    ASSERT_EQ(pl::app::RunHeadless(o, &on, err), 0) << err.str();
    EXPECT_EQ(on.winner, "none") << "the player's finish line is gone";
    ASSERT_TRUE(on.opponentFinished);
    EXPECT_GT(on.opponentSeconds, race.raceSeconds);
    // At 60 frames a second the limit is 150 x 60 = 9000 frames; fewer means the run ended before
    // the time ran out.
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
        // Both cars may have a PlayerCanvas, so paths that begin with "PlayerCar/" are dropped:
        // rfind with position 0 matches only at the start. Of the remaining texts the last one set
        // wins.
        if (path.find("/PlayerCanvas/") != std::string::npos && path.rfind("PlayerCar/", 0) != 0)
            shown = t["text"];
    }
    EXPECT_EQ(shown, pitchline::OpponentDB::Nicknames().at(0));
}

TEST(Race, TheRacesCommandRefusesBadOptions) {
    // A count of zero, a missing value, a word where a level belongs and an unknown option must
    // each return 2. Only the first list spells out its type: the loop deduces the element type
    // from it, and the other braces convert to that.
    for (std::vector<std::string> args :
         {std::vector<std::string>{"--seeds", "0"}, {"--seeds"}, {"--level", "x"}, {"--fast"}})
        EXPECT_EQ(pl::app::RunRacesCommand(args), 2) << args[0];
}

}  // namespace
