// Watching a recorded race and racing it as a ghost: a watch gives the recorded race's trace
// line for line (without the store's lines), a ghost adds its own lines and changes nothing
// else, follows its recording frame for frame, and a recording that would not replay the
// same race is refused with one line.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "app/session/best_runs.hpp"
#include "engine/store_backend.hpp"
#include "race/RaceRules.hpp"

#include "test_support.hpp"

namespace pl::app {
namespace {

using Trace = std::vector<nlohmann::json>;
using Args = std::vector<std::string>;

using test::With;

Trace Without(const Trace& trace, std::initializer_list<const char*> evs) {
    Trace kept;
    for (const nlohmann::json& line : trace)
        if (std::none_of(evs.begin(), evs.end(), [&](const char* ev) { return line["ev"] == ev; }))
            kept.push_back(line);
    return kept;
}

void ExpectSameLines(const Trace& a, const Trace& b) {
    ASSERT_EQ(a.size(), b.size());
    for (size_t i = 0; i < a.size(); ++i)
        ASSERT_EQ(a[i], b[i]) << "line " << i;
}

// One race of level 2 driven by a person-like bot on a 144 Hz display, recorded with its
// trace; made once for the tests below.
struct Recorded {
    test::TempDir dir;
    std::string file = dir.path() + "/race.json";
    Trace trace;
    Recorded() {
        trace = test::Headless({"--bot", "skilled", "--seed", "3", "--set", "LevelCount=2",
                                "--display-hz", "144", "--until-settled", "--seconds", "120",
                                "--trace-frames", "--record", file});
    }
    nlohmann::json Json() const {
        std::ifstream in(file);
        return nlohmann::json::parse(in);
    }
};

const Recorded& TheRecording() {
    static const Recorded recorded;
    return recorded;
}

TEST(ReplayTest, AWatchGivesTheRecordedRaceLineForLineWithoutTheStoresLines) {
    const Recorded& made = TheRecording();
    ASSERT_GT(test::Events(made.trace, "store").size(), 0u) << "the race saves progress";
    int rc = 1;
    const Trace watched = test::Headless({"--watch", made.file, "--trace-frames"}, &rc);
    EXPECT_EQ(rc, 0);
    EXPECT_TRUE(test::Events(watched, "store").empty());
    ExpectSameLines(Without(made.trace, {"store"}), watched);
}

TEST(ReplayTest, AGhostAddsItsOwnLinesAndChangesNothingElse) {
    const Recorded& made = TheRecording();
    const Args race = {"--autopilot", "--seed",          "9",
                       "--set",       "LevelCount=2",    "--seconds",
                       "120",         "--until-settled", "--trace-frames"};
    int rc = 1;
    const Trace with = test::Headless(With(race, {"--ghost", made.file}), &rc);
    EXPECT_EQ(rc, 0);
    const Trace without = test::Headless(race);
    ExpectSameLines(Without(with, {"ghost", "ghostFinish"}), without);

    // The ghost drives as the recorded car did, frame for frame, from the first second of
    // its race on.
    const Trace ghost = test::Events(with, "ghost");
    ASSERT_EQ(ghost.size(), test::Events(without, "frame").size()) << "a line after each frame";
    auto second = std::find_if(ghost.begin(), ghost.end(),
                               [](const nlohmann::json& g) { return g["raceSeconds"] >= 1.0; });
    ASSERT_NE(second, ghost.end());
    const Trace recorded = test::Events(made.trace, "frame");
    auto at = std::find_if(recorded.begin(), recorded.end(), [&](const nlohmann::json& f) {
        return f["player"]["car"] == (*second)["car"];
    });
    ASSERT_NE(at, recorded.end()) << "the ghost's car stands where the recorded car stood";
    size_t compared = 0;
    for (auto g = second; g != ghost.end() && at != recorded.end(); ++g, ++at, ++compared)
        ASSERT_EQ((*g)["car"], (*at)["player"]["car"]) << (*g)["raceSeconds"];
    EXPECT_GT(compared, 600u);

    // Its crossing is the recorded race's, said once.
    const Trace finish = test::Events(with, "ghostFinish");
    ASSERT_EQ(finish.size(), 1u);
    EXPECT_TRUE(finish[0]["won"]);
    const Trace crossed = test::Events(without, "ghostFinish");
    EXPECT_TRUE(crossed.empty());
}

TEST(ReplayTest, ARecordingThatWouldNotReplayTheSameRaceIsRefusedWithOneLine) {
    const Recorded& made = TheRecording();
    test::TempDir dir;
    const nlohmann::json good = made.Json();
    ASSERT_TRUE(good.contains("contentVersion"));
    auto edited = [&](const std::function<void(nlohmann::json&)>& edit) {
        nlohmann::json j = good;
        edit(j);
        return j.dump();
    };
    const std::string whole = good.dump();
    const struct {
        const char* what;
        std::string text;
        std::string says;
    } cases[] = {
        {"damaged", whole.substr(0, whole.size() / 2), "is not valid JSON"},
        {"other content",
         edited([](nlohmann::json& j) { j["contentVersion"] = "0123456789abcdef"; }),
         "was made with other content (version 0123456789abcdef"},
        {"no content named", edited([](nlohmann::json& j) { j.erase("contentVersion"); }),
         "does not say which content"},
        {"other rules",
         edited([](nlohmann::json& j) { j["rulesVersion"] = pitchline::rules::kRulesVersion + 1; }),
         "recorded under the race rules of version"},
        {"a newer format", edited([](nlohmann::json& j) { j["recordingFormat"] = 2; }),
         "was written by a newer version of the game (recording format 2"},
        {"a script, not a recording", R"({"steps": []})", "is not a recording of a race"},
        {"a key the game does not keep",
         edited([](nlohmann::json& j) { j["startStore"]["Coins"] = 1; }),
         "startStore.Coins: is not a key of the saved progress"},
        {"a step the game cannot play",
         edited([](nlohmann::json& j) { j["steps"][0]["call"] = "GameManager.Win"; }),
         "the game has no operation 'GameManager.Win'"},
    };
    for (const auto& c : cases) {
        const std::string file = dir.Write("bad.json", c.text);
        for (const Args& args : {Args{"--watch", file}, Args{"--ghost", file, "--frames", "5"}}) {
            SCOPED_TRACE(std::string(c.what) + " " + args[0]);
            int rc = 0;
            std::string errors;
            const Trace trace = test::Headless(args, &rc, &errors);
            EXPECT_EQ(rc, 2);
            EXPECT_TRUE(trace.empty()) << "never played";
            EXPECT_NE(errors.find(c.says), std::string::npos) << errors;
            EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 1) << errors;
        }
    }
}

TEST(ReplayTest, AWonRaceIsKeptAsItsLevelsBestOnlyWhenQuicker) {
    const struct {
        const char* what;
        std::string kept;  // the level's best run before
        WonRace won;
        bool keeps;
    } cases[] = {
        {"the first win", "", {3, 30.0, "{}"}, true},
        {"a quicker win", R"({"raceSeconds": 30.0})", {3, 29.5, "{}"}, true},
        {"a tie keeps the earlier", R"({"raceSeconds": 30.0})", {3, 30.0, "{}"}, false},
        {"a slower win", R"({"raceSeconds": 30.0})", {3, 31.0, "{}"}, false},
        {"a kept run that cannot be read", "{damaged", {3, 40.0, "{}"}, true},
        {"a race of no level", "", {0, 30.0, "{}"}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        engine::MemoryStore store;
        store.SetText(BestRunKey(3), c.kept);
        EXPECT_EQ(KeepIfBest(store, c.won), c.keeps);
        EXPECT_EQ(BestRunSeconds(store.GetText(BestRunKey(3))),
                  c.keeps ? c.won.raceSeconds : BestRunSeconds(c.kept));
    }
}

// The second race of a session starts where the random generator and the store stood when
// its scene loaded: kept as its level's best run, it replays alone to the same race.
TEST(ReplayTest, ARaceAfterAnotherOfItsSessionIsKeptAndReplaysAlone) {
    test::TempDir dir;
    const std::string db = dir.path() + "/settings.db";
    const std::string replay = dir.Write("replay.json", R"({"steps": [{"t": 40, "press":
        "wonReplayBtn"}]})");
    const Trace session = test::Headless({"--autopilot", "--display-hz", "60", "--store", db,
                                          "--seconds", "75", "--script", replay, "--trace-frames"});
    ASSERT_EQ(test::Events(session, "reload").size(), 1u);
    std::string kept;
    {
        std::string notice;
        auto store = engine::OpenSqliteStore(db, &notice);
        ASSERT_TRUE(store);
        EXPECT_GT(BestRunSeconds(store->GetText(BestRunKey(1))), 0) << "the first race's too";
        kept = store->GetText(BestRunKey(2));
    }
    ASSERT_GT(BestRunSeconds(kept), 0);
    const Trace watched =
        test::Headless({"--watch", dir.Write("best.json", kept), "--trace-frames"});

    // The session's frames from the one after its reload on, beside the watch's: the
    // player's car drives the same race.
    auto reload = std::find_if(session.begin(), session.end(),
                               [](const nlohmann::json& l) { return l["ev"] == "reload"; });
    const Trace after = test::Events(Trace(reload, session.end()), "frame");
    const Trace alone = test::Events(watched, "frame");
    ASSERT_GT(after.size(), alone.size());
    ASSERT_GT(alone.size(), 1000u);
    for (size_t i = 0; i < alone.size(); ++i)
        ASSERT_EQ(alone[i]["player"], after[i + 1]["player"]) << "frame " << i;
}

}  // namespace
}  // namespace pl::app
