// Whole races through the headless front end: a win with its claim and the next race, a loss,
// and races started from saved values that the game itself never writes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>

#include "progress/OpponentDB.hpp"
#include "scenario.hpp"

namespace {

using namespace pitchline::scenario;
using pl::test::Headless;
using pl::test::TempDir;

// These scene paths are compared exactly with the "path" of the trace's text lines. Renaming or
// moving a label in the content does not break the build; the searches simply find no line.
const std::string kTotal = "Canvas/gameScreen/DiamondPanel/DiamondIcon/totalDiamondText";
const std::string kMultiplier = "Canvas/rewardMultiplierText";
const std::string kWonEarned = "Canvas/wonScreen/DiamondObject/earnedDiamondText";
const std::string kFailEarned = "Canvas/failScreen/DiamondObject/earnedDiamondText";
// One step of game time, used as slack on upper bounds: something due after 2 s can only show on a
// frame, so it may come up to one frame late.
constexpr double kFrame = 1.0 / 60.0;

// Wraps the step array in an object under "steps". The file name is fixed, so two scripts in one
// directory share a path; the win test has finished its first run before it writes the second
// script.
std::string Script(const TempDir& dir, const json& steps) {
    return dir.Write("script.json", json{{"steps", steps}}.dump());
}

// Runs the front end to its end and hands back its trace. The checks are EXPECTs, so a failed run
// still returns and the caller goes on; callers therefore assert on the lines they need. rc starts
// at -1 so that an exit code that was not filled in counts as a failure.
Trace RunHeadless(std::vector<std::string> args) {
    int rc = -1;
    std::string errors;
    Trace t{Headless(args, &rc, &errors)};
    EXPECT_EQ(rc, 0) << errors;
    EXPECT_FALSE(t.lines.empty());
    return t;
}

// Gives -1 for the null that First returns when nothing matched. A comparison with a known frame
// then fails as an ordinary expectation instead of throwing on a null value.
long FrameOf(const json& line) {
    return line.is_null() ? -1 : line["frame"].get<long>();
}

// Runs the same race twice. The first run yields the settle time and the multiplier; the second
// adds presses timed from that settle and is checked against that multiplier. This holds only
// while the same content and arguments give the same race, so anything that varies between runs
// breaks the second half.
TEST(WholeRace, AWinCreditsAtTheCrossingSettlesOnThePlatformAndSaves) {
    TempDir dir;
    std::string content = ContentWithOpponentSpeed(dir, kHeldBack);
    ContentFacts facts = FactsOf(content);
    // The second race is checked against rewards[1], so one template is not enough.
    ASSERT_GE(facts.levels.size(), 2u);
    ASSERT_FALSE(facts.cars.empty());
    const int reward = facts.rewards[0];
    // The outer braces make a JSON array holding one step object, which lets the second run append
    // its presses to a copy.
    json start = {{{"t", 0.1}, {"call", "GameManager.StartTriggerEvent"}}};
    std::vector<std::string> args = {"--content", content, "--autopilot",
                                     "--seconds", "300",   "--until-settled"};
    std::vector<std::string> first = args;
    first.insert(first.end(), {"--script", Script(dir, start)});
    Trace race = RunHeadless(first);

    // The crossing: the level's diamonds on the total label, the game screen hidden, the
    // opponent rotation saved.
    json cross = race.First("text", [&](const json& l) {
        // Nothing is banked before this race, so the total after the crossing is the reward alone.
        return l["path"] == kTotal && l["text"] == std::to_string(reward);
    });
    ASSERT_FALSE(cross.is_null()) << "the total label never showed banked + reward";
    long crossing = FrameOf(cross);
    EXPECT_EQ(FrameOf(race.First("active",
                                 [](const json& l) {
                                     return l["path"] == "Canvas/gameScreen" && l["value"] == false;
                                 })),
              crossing);
    // Equality covers order and absence too: these two writes and no others may fall on the
    // crossing frame. The car index wraps by the number of cars, so with a single car it is saved
    // as 0 rather than 1.
    EXPECT_EQ(race.StoreWrites(crossing, crossing),
              (Writes{{"OpponentIndex", 1}, {"OppoCarIndex", facts.cars.size() > 1 ? 1 : 0}}));

    // Settled at rest on the platform.
    json success = race.First("haptic", [](const json& l) { return l["pattern"] == "success"; });
    ASSERT_FALSE(success.is_null()) << "the race never settled";
    long settle = FrameOf(success);
    EXPECT_GT(settle, crossing);
    // Haptics before the crossing are left out of the count; from the crossing on, only the settle
    // may give one.
    std::vector<json> feedback =
        race.Where([&](const json& l) { return Is(l, "ev", "haptic") && FrameOf(l) >= crossing; });
    ASSERT_EQ(feedback.size(), 1u) << "one success haptic, and no other after the crossing";
    EXPECT_EQ(feedback[0]["pattern"], "success");
    EXPECT_EQ(FrameOf(race.First("sound", [](const json& l) { return l["name"] == "Success"; })),
              settle);
    json multiplier = race.First("text", [&](const json& l) { return l["path"] == kMultiplier; });
    // First returns the label's earliest text, so this also shows that no multiplier appeared
    // before the settle. A missing line gives -1 and stops here, before its text is read below.
    ASSERT_EQ(FrameOf(multiplier), settle) << "a won race on the default content ends in a zone";
    std::string x = multiplier["text"];
    ASSERT_EQ(x.substr(0, 1), "X");
    // The label reads like "X3"; dropping the first character leaves 3.
    int m = std::stoi(x.substr(1));
    EXPECT_GE(m, 1);
    EXPECT_LE(m, 10);
    EXPECT_EQ(FrameOf(race.First("active",
                                 [](const json& l) {
                                     return l["path"] == "Canvas/claimBtn" && l["value"] == true;
                                 })),
              settle);
    std::vector<json> reports =
        race.Where([](const json& l) { return Is(l, "ev", "analytics") && l["call"] == "finish"; });
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(FrameOf(reports[0]), settle);
    EXPECT_EQ(reports[0]["completed"], true);
    // The report already carries the multiplied amount although the claim has not been made. With
    // a reward of 20 and X3 it says 60, while the store still gets 20.
    EXPECT_EQ(reports[0]["score"], reward * m);
    EXPECT_EQ(reports[0]["label"], "UserGameLevelNumber1");
    // The order is part of the check. DiamondCount is written at both ends of the settle, each
    // time with the plain reward, because the multiplier is only paid by the claim.
    EXPECT_EQ(race.StoreWrites(settle, settle), (Writes{{"DiamondCount", reward},
                                                        {"LevelCount", 2},
                                                        {"UI_LevelCount", 2},
                                                        {"MaterialCount", 1},
                                                        {"GradientCount", 2},
                                                        {"DiamondCount", reward}}));
    json won = race.First("active", [](const json& l) {
        return l["path"] == "Canvas/wonScreen" && l["value"] == true;
    });
    ASSERT_FALSE(won.is_null());
    // Measured in the trace's game time. The 1e-6 absorbs floating-point rounding on either side
    // of the 2 s.
    double delay = won["t"].get<double>() - success["t"].get<double>();
    EXPECT_GE(delay, 2.0 - 1e-6);
    EXPECT_LE(delay, 2.0 + kFrame + 1e-6);
    // Texts returns the label's whole history, so without a claim it was set exactly once, to the
    // unmultiplied reward.
    EXPECT_EQ(race.Texts(kWonEarned), std::vector<std::string>{std::to_string(reward)});

    // The same race again, with a claim on the won screen and the next race from its replay
    // control.
    double settledAt = success["t"];
    json steps = start;
    // Both inside the 2.5 s that --until-settled waits after the settle.
    steps.push_back({{"t", settledAt + 2.05}, {"press", "claimBtn"}});
    // The won screen is up at most about 2.017 s after the settle, so the claim at 2.05 s finds it
    // open. The replay follows 0.25 s later, about 15 frames, so the claim is saved before the
    // reload.
    steps.push_back({{"t", settledAt + 2.3}, {"press", "wonReplayBtn"}});
    std::vector<std::string> second = args;
    second.insert(second.end(), {"--script", Script(dir, steps)});
    Trace two = RunHeadless(second);

    json claimed = two.First("active", [](const json& l) {
        return l["path"] == "Canvas/claimBtn" && l["value"] == false;
    });
    ASSERT_FALSE(claimed.is_null()) << "the claim control was not hidden by the claim";
    long claim = FrameOf(claimed);
    // The claim raises the total to reward * m rather than adding that on top. With a reward of 20
    // and X3 the total goes from 20 to 60, not to 80.
    EXPECT_EQ(two.StoreWrites(claim, claim), (Writes{{"DiamondCount", reward * m}}));
    EXPECT_FALSE(two.First("text",
                           [&](const json& l) {
                               return l["path"] == kWonEarned && FrameOf(l) == claim &&
                                      l["text"] == std::to_string(reward * m);
                           })
                     .is_null())
        << "the won screen shows the multiplied reward";
    json reload = two.First("reload");
    ASSERT_FALSE(reload.is_null());
    long next = FrameOf(reload);
    EXPECT_GT(next, claim);

    // The next race: the next template, the next opponent, the progress as saved.
    std::vector<json> startedAfter = two.Where([&](const json& l) {
        // The start report may fall on the reload's own frame, hence >= here, where the later
        // searches ask for a frame after it.
        return Is(l, "ev", "analytics") && l["call"] == "start" && FrameOf(l) >= next;
    });
    ASSERT_EQ(startedAfter.size(), 1u);
    EXPECT_EQ(startedAfter[0]["label"], "UserGameLevelNumber2");
    json beep = two.First(
        "sound", [&](const json& l) { return l["name"] == "CountDown" && FrameOf(l) > next; });
    EXPECT_FALSE(beep.is_null()) << "the kept sound manager plays in the next race";
    // The second car of the rotation, or the first again when the content has only one.
    std::string car = facts.cars[1 % facts.cars.size()];
    EXPECT_FALSE(two.First("text",
                           [&](const json& l) {
                               return l["path"] == car + "/PlayerCanvas/NameLabel" &&
                                      l["text"] == "Bad Man" && FrameOf(l) > next;
                           })
                     .is_null())
        << "the second opponent drives " << car << " as \"Bad Man\"";
    // The sum proves that the claimed amount was carried over: with 20 at X3 and a second reward
    // of 30 the label must show 90.
    json cross2 = two.First("text", [&](const json& l) {
        return l["path"] == kTotal && FrameOf(l) > next &&
               l["text"] == std::to_string(reward * m + facts.rewards[1]);
    });
    ASSERT_FALSE(cross2.is_null()) << "the next race did not pay the second template's reward";
    // The range stops one frame short of the crossing, because the crossing itself saves the
    // opponent rotation. A race from an empty store writes both level counters as 1 at its start;
    // here they are already set, so nothing is written.
    Writes between = two.StoreWrites(next, FrameOf(cross2) - 1);
    EXPECT_EQ(between, Writes{}) << "the level counters already hold 2";
    const json& store = two.Final()["store"];
    // With exactly two templates the second win completes the set and LevelCount goes back to 0.
    // UI_LevelCount keeps counting regardless.
    EXPECT_EQ(store["LevelCount"], facts.levels.size() > 2 ? 3 : 0);
    EXPECT_EQ(store["UI_LevelCount"], 3);
    EXPECT_EQ(store["DiamondCount"], reward * m + facts.rewards[1]);
}

// Needs no script: the autopilot races alone against an opponent fast enough to cross first. The
// failure haptic marks the frame of the loss, and the report and the fail label must fall on that
// same frame, with no separate settle as after a win.
TEST(WholeRace, ALossCreditsNothingAndOpensTheFailScreen) {
    TempDir dir;
    std::string content = ContentWithOpponentSpeed(dir, kFast);
    Trace race =
        RunHeadless({"--content", content, "--autopilot", "--seconds", "300", "--until-settled"});

    json failure = race.First("haptic", [](const json& l) { return l["pattern"] == "failure"; });
    ASSERT_FALSE(failure.is_null()) << "the player did not lose";
    long crossing = FrameOf(failure);
    std::vector<json> reports =
        race.Where([](const json& l) { return Is(l, "ev", "analytics") && l["call"] == "finish"; });
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(FrameOf(reports[0]), crossing);
    EXPECT_EQ(reports[0]["completed"], false);
    EXPECT_EQ(reports[0]["score"], 0);
    EXPECT_EQ(reports[0]["label"], "UserGameLevelNumber1");
    json label = race.First("text", [&](const json& l) { return l["path"] == kFailEarned; });
    EXPECT_EQ(FrameOf(label), crossing);
    EXPECT_EQ(label.value("text", ""), "0");
    json fail = race.First("active", [](const json& l) {
        return l["path"] == "Canvas/failScreen" && l["value"] == true;
    });
    ASSERT_FALSE(fail.is_null());
    double delay = fail["t"].get<double>() - failure["t"].get<double>();
    EXPECT_GE(delay, 2.0 - 1e-6);
    EXPECT_LE(delay, 2.0 + kFrame + 1e-6);

    EXPECT_TRUE(
        race.First("haptic", [](const json& l) { return l["pattern"] == "success"; }).is_null());
    EXPECT_EQ(race.Texts(kTotal), std::vector<std::string>{"0"}) << "nothing credited";
    // Without arguments StoreWrites spans the whole run, so the counters set at the start are the
    // only writes allowed. A lost race must leave the opponent, car and colour indices alone, so
    // that a retry meets the same ones.
    EXPECT_EQ(race.StoreWrites(), (Writes{{"LevelCount", 1}, {"UI_LevelCount", 1}}))
        << "no index advanced";
    EXPECT_TRUE(race.First("active",
                           [](const json& l) {
                               return l["path"] == "Canvas/gameScreen" && l["value"] == false;
                           })
                    .is_null())
        << "the game screen stays up on a loss";
    EXPECT_EQ(race.Final()["game"]["isOpponentWon"], true);
    EXPECT_EQ(race.Final()["game"]["isPlayerFailed"], true);
}

// Whole races from a table, in parts that run side by side: case i in part i % kRaceParts.
class WholeRaceParts : public testing::TestWithParam<size_t> {};
// Serves both as the number of test instances and as the stride of the loop over the cases. The
// two must stay equal, or some cases would be skipped or run twice.
constexpr size_t kRaceParts = 3;
INSTANTIATE_TEST_SUITE_P(WholeRace, WholeRaceParts, testing::Range(size_t{0}, kRaceParts));

// Each case passes its values with --set, works out from them which template, car and nickname
// should be raced, and compares that with the trace. The expectations are computed here from the
// content's own counts, so adding templates or cars needs no change to the table.
TEST_P(WholeRaceParts, SavedValuesOutOfRangeStillGiveARace) {
    TempDir dir;
    std::string content = ContentWithOpponentSpeed(dir, kHeldBack);
    ContentFacts facts = FactsOf(content);
    // Counts and indices are 64-bit so that taking 1 from a saved INT32_MIN does not overflow.
    const int64_t n = static_cast<int64_t>(facts.levels.size());
    const int64_t cars = static_cast<int64_t>(facts.cars.size());
    const auto& names = pitchline::OpponentDB::Nicknames();
    // Readers wrap a saved index into the range there is; the stored value stays as it is
    // until the game's own rule next writes it.
    auto wrap = [](int64_t i, int64_t count) {
        // In C++ the remainder takes the sign of the dividend, so count is added and the remainder
        // taken again. With 192 names, -1 gives 191, 192 gives 0 and INT32_MIN gives -128 + 192 =
        // 64.
        return static_cast<size_t>(((i % count) + count) % count);
    };
    // A win steps a saved index up from its raw value, not from the wrapped one. Past the end it
    // returns to 0, so OpponentIndex 191 and 192 both give 0, but a negative one just moves up: -2
    // becomes -1. GradientCount moves by two, so -6 becomes -4. UI_LevelCount has no end and goes
    // from INT32_MAX to INT32_MIN. Keys missing from after are not checked.
    struct Case {
        std::map<std::string, int> sets;
        std::map<std::string, int> after;  // saved once the race has settled
    } cases[] = {
        {{{"LevelCount", static_cast<int>(n) + 4}}, {{"isTwentyComp", 1}, {"LevelCount", 0}}},
        {{{"LevelCount", -2}}, {{"LevelCount", -1}}},
        {{{"LevelCount", INT32_MIN}}, {{"LevelCount", INT32_MIN + 1}}},
        {{{"OppoCarIndex", static_cast<int>(cars)}}, {{"OppoCarIndex", 0}}},
        {{{"OppoCarIndex", -1}}, {{"OppoCarIndex", 0}}},
        {{{"OpponentIndex", 192}}, {{"OpponentIndex", 0}}},
        {{{"OpponentIndex", 191}}, {{"OpponentIndex", 0}}},
        {{{"OpponentIndex", -1}}, {{"OpponentIndex", 0}}},
        {{{"OpponentIndex", INT32_MIN}}, {{"OpponentIndex", INT32_MIN + 1}}},
        {{{"MaterialCount", 5}, {"GradientCount", 11}},
         {{"MaterialCount", 0}, {"GradientCount", 0}}},
        {{{"MaterialCount", -3}, {"GradientCount", -6}},
         {{"MaterialCount", -2}, {"GradientCount", -4}}},
        {{{"DiamondCount", INT32_MAX}, {"UI_LevelCount", INT32_MAX}},
         {{"UI_LevelCount", INT32_MIN}}},
        {{{"LevelCount", -1},
          {"UI_LevelCount", -1},
          {"DiamondCount", -1},
          {"MaterialCount", -1},
          {"GradientCount", -1},
          {"OpponentIndex", -1},
          {"OppoCarIndex", -1}},
         {{"LevelCount", 0}, {"UI_LevelCount", 0}, {"OpponentIndex", 0}, {"OppoCarIndex", 0}}},
    };
    // With 13 cases and 3 parts, part 0 runs cases 0, 3, 6, 9 and 12, and the other two run four
    // each.
    for (size_t i = GetParam(); i < std::size(cases); i += kRaceParts) {
        const Case& c = cases[i];
        std::string what;
        std::vector<std::string> args = {"--content", content, "--autopilot",
                                         "--seconds", "300",   "--until-settled"};
        for (auto& [k, v] : c.sets) {
            what += k + "=" + std::to_string(v) + " ";
            args.insert(args.end(), {"--set", k + "=" + std::to_string(v)});
        }
        SCOPED_TRACE(what);
        // A key the case does not set counts as 0, as in an empty store.
        auto saved = [&](const char* key) {
            auto it = c.sets.find(key);
            return it == c.sets.end() ? 0 : it->second;
        };
        int64_t level = saved("LevelCount");
        // LevelCount is one-based, with 0 read as 1. With 20 templates, a saved 24 becomes index
        // 23 and wraps to 3, while -2 becomes -3 and wraps to 17.
        size_t raced = wrap(level == 0 ? 0 : level - 1, n);
        std::string car = facts.cars[wrap(saved("OppoCarIndex"), cars)];
        std::string nickname = names[wrap(saved("OpponentIndex"), 192)];
        // The banked total stays at the store's limit instead of wrapping.
        const int64_t banked = saved("DiamondCount");
        // The sum is formed in 64 bits and capped before narrowing. INT32_MAX plus any reward
        // stays 2147483647, while -1 plus a reward of 20 gives 19.
        const int32_t total = static_cast<int32_t>(
            std::min<int64_t>(banked + facts.rewards[raced], std::numeric_limits<int32_t>::max()));

        Trace race = RunHeadless(args);
        // Refers to the last line inside race, so it must not be used after race is gone.
        const json& final = race.Final();
        EXPECT_EQ(final["game"]["isPlayerWon"], true);
        EXPECT_EQ(final["game"]["isOrvaneUpdated"], true) << "the race settled";
        // The template raced shows in the reward credited at the crossing.
        json cross = race.First("store", [](const json& l) { return l["key"] == "OpponentIndex"; });
        // The crossing is found by its rotation write instead of by the label, since at the
        // store's limit the label has no new text to show.
        ASSERT_FALSE(cross.is_null());
        std::vector<json> totals = race.Where([&](const json& l) {
            return Is(l, "ev", "text") && l["path"] == kTotal && FrameOf(l) == FrameOf(cross);
        });
        // Only the case that starts at INT32_MAX gets here: the credit leaves the total unchanged,
        // so no text line is expected.
        if (total == banked) {
            EXPECT_TRUE(totals.empty()) << "the label shows the limit already";
        } else {
            // Exactly one update on the crossing frame; its amount tells which template's reward
            // was paid.
            ASSERT_EQ(totals.size(), 1u);
            EXPECT_EQ(totals[0]["text"], std::to_string(total)) << "template " << raced;
        }
        EXPECT_FALSE(race.First("text",
                                [&](const json& l) {
                                    return l["path"] == car + "/PlayerCanvas/NameLabel" &&
                                           l["text"] == nickname;
                                })
                         .is_null())
            << "expected " << car << " driven by " << nickname;
        // No case expects -999, so a key missing from the final store fails the comparison instead
        // of passing as some default.
        for (auto& [k, v] : c.after)
            EXPECT_EQ(final["store"].value(k, -999), v) << k;
    }
}

}  // namespace
