// The game's own content against the level check, the check against broken copies of it, the
// level map, and twenty won races in a row.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <set>

#include "app/tools/levels.hpp"
#include "engine/engine.hpp"
#include "race/LevelCreator.hpp"
#include "short_race.hpp"
#include "test_support.hpp"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using pl::app::CheckContent;
using pl::app::ContentCheck;

// Puts each problem on its own indented line after a newline, so the result can be appended
// straight to a failure message. With no problems it is empty.
std::string AllProblems(const ContentCheck& c) {
    std::string s;
    for (const auto& p : c.problems)
        s += "\n  " + p.Message();
    return s;
}

// A missing or malformed file makes the parser throw, which gtest reports as a failure of the
// running test, so no caller checks for it.
json ReadJson(const fs::path& p) {
    std::ifstream in(p);
    return json::parse(in);
}

// The stream is a temporary that closes at the end of the statement. The new text is therefore on
// disk before a test goes on to load the folder.
void WriteJson(const fs::path& p, const json& j) {
    std::ofstream(p) << j.dump(1);
}

/// A copy of the game's content folder that a test may break.
struct ContentCopy {
    // Must stay declared above `root`, whose initialiser asks it for the path: members are
    // initialised in the order they are declared.
    pl::test::TempDir dir;
    fs::path root = fs::path(dir.path()) / "content";
    ContentCopy() {
        // Takes the whole folder that holds the game file, so the level and template files beside
        // it come along and edits never touch the game's own content.
        fs::copy(fs::path(pl::test::GameContent()).parent_path(), root,
                 fs::copy_options::recursive);
    }
    std::string game() const { return (root / "game.json").string(); }
    /// Edits the object tree of a level (1-based) in place.
    void EditLevel(int n, const std::function<void(json& root)>& edit) const {
        char name[32];
        // Level numbers are padded to two digits: 7 becomes levels/level07.json.
        std::snprintf(name, sizeof name, "levels/level%02d.json", n);
        json j = ReadJson(root / name);
        // The callback gets a reference into `j`, so whatever it changes is in the text written
        // back. Only the file's first template is offered for editing.
        edit(j["templates"][0]["object"]);
        WriteJson(root / name, j);
    }
    void EditFile(const std::string& rel, const std::function<void(json&)>& edit) const {
        json j = ReadJson(root / rel);
        edit(j);
        WriteJson(root / rel, j);
    }
};

// Returns a reference into the parent's array, which adding or removing children can leave
// dangling, so fetch it again after such a change. When no child matches, the failure is recorded
// but the test runs on, and the static null value gives the caller something valid to refer to.
json& Child(json& parent, const std::string& name) {
    for (auto& c : parent["children"])
        if (c["name"] == name)
            return c;
    ADD_FAILURE() << "no child " << name;
    static json none;
    return none;
}

void RemoveChild(json& parent, const std::string& name) {
    auto& ch = parent["children"];
    // Leaves at the first match, because erasing shifts the later elements and the index would no
    // longer fit them.
    for (size_t i = 0; i < ch.size(); ++i)
        if (ch[i]["name"] == name)
            return ch.erase(i);
    ADD_FAILURE() << "no child " << name;
}

/// The first child whose name starts with `prefix`.
json& FirstChild(json& parent, const std::string& prefix) {
    // Searching backwards from position 0 can match only at the very start, so "Nitro" finds a
    // name like "Nitro1" but not "OppoNitro".
    for (auto& c : parent["children"])
        if (c["name"].get<std::string>().rfind(prefix, 0) == 0)
            return c;
    ADD_FAILURE() << "no child named " << prefix << "...";
    static json none;
    return none;
}

// Both texts must occur in one and the same problem. They are matched as substrings, so a test
// need quote only the telling part of a message.
bool Mentions(const ContentCheck& c, const std::string& where, const std::string& what) {
    for (const auto& p : c.problems)
        if (p.where.find(where) != std::string::npos && p.what.find(what) != std::string::npos)
            return true;
    return false;
}

TEST(GameContent, EveryLevelAndTheSceneAroundThemPassTheCheck) {
    ContentCheck c = CheckContent(pl::test::GameContent());
    EXPECT_TRUE(c.problems.empty()) << AllProblems(c);
    // Stops the test here on a wrong count, since the loop below would pass without checking
    // anything on an empty list.
    ASSERT_EQ(c.levels.size(), 20u);
    for (const auto& l : c.levels) {
        // Room for ten prize zones of 50 units each: 10 x 50 = 500.
        EXPECT_GE(l.platformLength, 500.0f) << l.name;
        EXPECT_GT(l.platformStart, l.finishX) << l.name;
    }
}

// One way to break the content and the report it must cause. `breakIt` can take the copy as const
// because it changes files on disk, not the object. `name` also ends up in the test's name, so it
// must be unique and made of letters and digits.
struct Fault {
    const char* name;
    std::function<void(const ContentCopy&)> breakIt;
    const char* where;              // part of the problem's place
    std::vector<const char*> what;  // every one of these is reported
};

// gtest finds this overload by argument type and prints the fault's name; without it a failure
// would show the struct as raw bytes.
void PrintTo(const Fault& f, std::ostream* os) {
    *os << f.name;
}

class BrokenContent : public ::testing::TestWithParam<Fault> {};

// Every fault gets a fresh copy, so one fault's damage cannot reach another's test. Problems
// beyond the expected ones are allowed, because one edit may upset several rules.
TEST_P(BrokenContent, IsReportedWithWhereAndWhat) {
    const Fault& f = GetParam();
    ContentCopy copy;
    f.breakIt(copy);
    ContentCheck c = CheckContent(copy.game());
    for (const char* what : f.what)
        EXPECT_TRUE(Mentions(c, f.where, what))
            << "expected '" << what << "' at '" << f.where << "'; got:" << AllProblems(c);
}

// The lambdas only run inside the test body, after the copy exists. The place to expect varies by
// row: a content file, a level, an opponent car or the scene.
const Fault kFaults[] = {
    {"NoEndPlatform",
     [](const ContentCopy& c) { c.EditLevel(1, [](json& l) { RemoveChild(l, "EndPlatform"); }); },
     "game.json",
     {"template 'Level01' has no object named 'EndPlatform'"}},
    {"ObstacleWithoutHolder",
     [](const ContentCopy& c) {
         // The order matters: the obstacle is copied before its holder loses its children, and it
         // is added to the level last, because growing the array may move its elements and
         // invalidate `holder`.
         c.EditLevel(1, [](json& l) {
             json& holder = FirstChild(l, "Block");
             json obstacle = holder["children"][0];
             obstacle["position"] = holder["position"];
             holder.erase("children");
             l["children"].push_back(obstacle);
         });
     },
     "level 1",
     {"stands under no holder of its own"}},
    {"HolderAwayFromItsObstacle",
     [](const ContentCopy& c) {
         // Only the obstacle moves; its holder stays put, so the two no longer agree.
         c.EditLevel(1, [](json& l) {
             FirstChild(l, "Block")["children"][0]["position"] = {0, 9, 0};
         });
     },
     "level 1",
     {"the opponent would dodge to the wrong height"}},
    {"PlatformBeforeTheFinish",
     [](const ContentCopy& c) {
         c.EditLevel(2, [](json& l) { Child(l, "EndPlatform")["position"][0] = 300; });
     },
     "level 2",
     {"before the finish"}},
    {"PlatformTooShortAndTooHigh",
     [](const ContentCopy& c) {
         // Two faults in one edit, each with its own expected message: a length of 300 is short of
         // the 500 the zones need, and the height is set separately.
         c.EditLevel(1, [](json& l) {
             json& p = Child(l, "EndPlatform");
             p["scale"][0] = 300;
             p["position"][1] = -2;
         });
     },
     "level 1",
     {"the 10 prize zones of 50 units need 500", "where cars still race"}},
    {"FinishMissingInOneLaneAndSolidInTheOther",
     [](const ContentCopy& c) {
         // Both lanes are broken, but the expected message is the one for the lane at z 0, where
         // the collider loses its trigger mark.
         c.EditLevel(1, [](json& l) {
             RemoveChild(l, "OppoEndTrigger");
             Child(l, "EndTrigger")["body"]["colliders"][0].erase("trigger");
         });
     },
     // The loader refuses a level without its finish before the check sees it.
     "game.json",
     {"template 'Level01' has no trigger tagged 'EndTrigger' in the lane at z 0"}},
    {"PickupsInTheWrongLane",
     [](const ContentCopy& c) {
         // The two edits hit different pickups, so each gives its own message: one is shifted
         // across the lanes through its z, the other loses its first component.
         c.EditLevel(1, [](json& l) {
             FirstChild(l, "Nitro")["position"][2] = 5;
             FirstChild(l, "OppoNitro")["components"].erase(0);
         });
     },
     "level 1",
     {"is not in the player's lane (z 0): it lies in the other lane", "has no Nitro component"}},
    {"NoLevelManager",
     [](const ContentCopy& c) { c.EditLevel(3, [](json& l) { l.erase("components"); }); },
     "level 3",
     {"no LevelManager"}},
    {"RewardThatDoesNotGrow",
     [](const ContentCopy& c) {
         c.EditLevel(5, [](json& l) { l["components"][0]["diamondCount"] = 10; });
     },
     "level 5",
     {"the reward must grow with the level"}},
    {"LaneThatCannotBePassed",
     [](const ContentCopy& c) {
         // `wall` is a copy, so the original block stays in place. Its obstacle sits at the
         // holder's own position and is scaled to 14 high to close the lane.
         c.EditLevel(1, [](json& l) {
             json wall = FirstChild(l, "Block");
             wall["name"] = "Wall";
             wall["position"] = {300, -1, 0};
             wall["children"][0]["position"] = {0, 0, 0};
             wall["children"][0]["scale"] = {1.4, 14, 2};
             l["children"].push_back(wall);
         });
     },
     "level 1",
     {"the player's lane (z 0) cannot be passed near x"}},
    {"OpponentCarTaggedPlayerWithoutRays",
     [](const ContentCopy& c) {
         c.EditFile("templates/cars.json", [](json& j) {
             json& car = j["templates"][1]["object"];
             car["tag"] = "Player";
             Child(car, "RaySenders").erase("children");
         });
     },
     "opponent car OpponentCarGreen",
     {"is tagged Player", "at least two ray origins"}},
    {"OpponentCarsThatLookAlike",
     [](const ContentCopy& c) {
         // The first car's object replaces the second's but keeps the second's name, so the two
         // differ in name only. The wheel paths begin with the car's name and must be rebuilt to
         // match, for example OpponentCarGreen/WheelFront.
         c.EditFile("templates/cars.json", [](json& j) {
             json second = j["templates"][0]["object"];
             second["name"] = j["templates"][1]["object"]["name"];
             second["components"][0]["wheels"] = {second["name"].get<std::string>() + "/WheelFront",
                                                  second["name"].get<std::string>() + "/WheelBack"};
             j["templates"][1]["object"] = second;
         });
     },
     "opponent car OpponentCarGreen",
     {"looks exactly like OpponentCarRed"}},
    {"ScenerySpacedWide",
     [](const ContentCopy& c) {
         c.EditFile("game.json", [](json& g) {
             for (auto& o : g["objects"])
                 if (o["name"] == "GameManager")
                     o["components"][0]["environmentItems"].erase(3);
         });
     },
     "scene",
     {"the scenery leaves a gap"}},
    {"DancingCameraOnTop",
     [](const ContentCopy& c) {
         c.EditFile("game.json", [](json& g) {
             for (auto& o : g["objects"])
                 if (o["name"] == "CM_Dancing")
                     o["components"][0]["priority"] = 20;
         });
     },
     "scene",
     {"CM_Dancing (priority 20) is not below"}},
    {"MistypedFieldNamesFileAndField",
     [](const ContentCopy& c) {
         // Text in a number field is reported against the level's own file, not against the level
         // number as the course faults are.
         c.EditLevel(4, [](json& l) { l["components"][0]["diamondCount"] = "seventy"; });
     },
     "levels/level04.json",
     {"diamondCount", "must be a whole number"}},
    {"MissingFieldNamesFileAndField",
     [](const ContentCopy& c) {
         c.EditLevel(2,
                     [](json& l) { FirstChild(l, "Nitro")["components"][0].erase("nitroSpeed"); });
     },
     "levels/level02.json",
     {"nitroSpeed", "is missing"}},
    {"UnknownLevelTemplate",
     [](const ContentCopy& c) {
         // Replaces the third entry of the list with a name that no template has.
         c.EditFile("game.json", [](json& g) {
             for (auto& o : g["objects"])
                 if (o["name"] == "LevelCreator")
                     o["components"][0]["levels"][2] = "Level99";
         });
     },
     "game.json",
     {"no template named 'Level99'"}},
};

// Names each test after its fault, such as
// LevelCheck/BrokenContent.IsReportedWithWhereAndWhat/NoEndPlatform, instead of by a bare index.
INSTANTIATE_TEST_SUITE_P(LevelCheck, BrokenContent, ::testing::ValuesIn(kFaults),
                         [](const auto& param) { return std::string(param.param.name); });

TEST(LevelCheck, OneBrokenLevelLeavesTheOthersChecked) {
    // One broken level does not hide the others: every level is still measured.
    ContentCopy copy;
    copy.EditLevel(7, [](json& l) { Child(l, "EndPlatform")["position"][0] = 300; });
    ContentCheck c = CheckContent(copy.game());
    EXPECT_EQ(c.levels.size(), 20u);
    for (const auto& p : c.problems)
        EXPECT_NE(p.where.find("level 7"), std::string::npos) << p.Message();
}

TEST(LevelMap, DrawsAPictureOfTheLevelAndRefusesAMissingOne) {
    pl::test::TempDir dir;
    const std::string png = dir.path() + "/level1.png";
    std::string error;
    ASSERT_TRUE(pl::app::DrawLevelMap(pl::test::GameContent(), 1, "easy", 1, png, &error)) << error;
    std::ifstream in(png, std::ios::binary);
    // A PNG opens with an 8-byte signature, then a 4-byte length and the 4-byte type IHDR, so
    // width starts at byte 16 and height at byte 20. If the file is shorter, the zeros stay and
    // the checks below fail.
    std::string head(24, '\0');
    in.read(head.data(), 24);
    EXPECT_EQ(head.substr(1, 3), "PNG");
    // PNG stores numbers with the high byte first: 00 00 04 B0 gives 4 x 256 + 176 = 1200. Going
    // through unsigned char keeps bytes of 0x80 and above from turning negative before the shift.
    auto be32 = [&](size_t at) {
        return (static_cast<unsigned>(static_cast<unsigned char>(head[at])) << 24) |
               (static_cast<unsigned>(static_cast<unsigned char>(head[at + 1])) << 16) |
               (static_cast<unsigned>(static_cast<unsigned char>(head[at + 2])) << 8) |
               static_cast<unsigned>(static_cast<unsigned char>(head[at + 3]));
    };
    EXPECT_GT(be32(16), 1000u) << "width";
    EXPECT_GT(be32(20), 400u) << "height: the course and the platform in strips";

    EXPECT_FALSE(pl::app::DrawLevelMap(pl::test::GameContent(), 21, "easy", 1, png, &error));
    EXPECT_NE(error.find("no level 21"), std::string::npos) << error;
    EXPECT_FALSE(pl::app::DrawLevelMap(pl::test::GameContent(), 1, "easy", 1,
                                       dir.path() + "/no/such/folder/x.png", &error));
}

TEST(Progress, TwentyWonRacesFromAnEmptyStoreThenRandomLevels) {
    pl::test::TempDir dir;
    const std::string store = dir.path() + "/progress.db";
    // The progression is what counts here, not the courses: every level is cut short.
    const std::string content = pl::test::WriteShortRaceContent(dir);
    std::vector<std::pair<int, bool>> races;  // level raced, won
    int wins = 0;
    // Leaves room for ten lost races. All runs share one store file, so each picks up the progress
    // the last one left.
    for (int run = 0; run < 30 && wins < 20; ++run) {
        int rc = 0;
        auto trace = pl::test::Headless({"--autopilot", "--until-settled", "--seconds", "200",
                                         "--store", store, "--content", content},
                                        &rc);
        ASSERT_EQ(rc, 0);
        // The race-started report names the level raced.
        auto reports = pl::test::Events(trace, "analytics");
        ASSERT_FALSE(reports.empty());
        // Skips the 19 characters of text before the level number.
        int level = std::stoi(reports[0]["label"].get<std::string>().substr(19));
        bool won = trace.back()["game"]["isPlayerWon"] == true;
        races.emplace_back(level, won);
        wins += won ? 1 : 0;
    }
    ASSERT_EQ(wins, 20) << "the autopilot should win twenty races within thirty";
    // An empty store plays level 1; a win moves on one level, a loss races it again.
    int expected = 1;
    // Replays the list against the rule: a win, a loss and a win must have raced levels 1, 2 and
    // 2.
    for (auto [level, won] : races) {
        EXPECT_EQ(level, expected);
        if (won)
            expected = level + 1;
    }

    // Now every load draws a level at random and hangs it under the LevelCreator.
    pl::engine::EngineServices services;
    services.store = pl::engine::OpenSqliteStore(store, nullptr);
    ASSERT_TRUE(services.store);
    EXPECT_EQ(services.store->GetInt("isTwentyComp"), 1);
    std::set<std::string> drawn;
    for (uint64_t seed = 1; seed <= 6; ++seed) {
        // The engine takes its services over by move, so every load needs new ones. Copying the
        // saved values into a memory store starts all six loads from the same progress and leaves
        // the file as it was.
        pl::engine::EngineServices s;
        auto mem = std::make_unique<pl::engine::MemoryStore>();
        for (auto& [k, v] : services.store->All())
            mem->SetInt(k, v);
        s.store = std::move(mem);
        // Fixed seeds make the six draws the same on every run of the test.
        s.seed = seed;
        pl::engine::ContentError error;
        auto eng = pl::engine::Engine::Create(content, pl::test::Registry(), std::move(s), &error);
        ASSERT_TRUE(eng) << error.Message();
        // Runs one frame before the creator is asked for its level.
        eng->Frame(1.0f / 60.0f);
        auto* creator = eng->scene().Find<pitchline::LevelCreator>();
        ASSERT_TRUE(creator && creator->level());
        EXPECT_EQ(creator->level()->parent(), &creator->gameObject());
        drawn.insert(creator->level()->name());
    }
    EXPECT_GT(drawn.size(), 1u) << "six loads should not all draw the same level";
}

}  // namespace
