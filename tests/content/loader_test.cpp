// The content loader against broken copies of the game's own content: every rejection names
// its file and the field's path, numbers the game needs finite are checked for range, the
// scene must hold what the game looks up, and deep trees are refused with a clear message
// instead of exhausting the stack.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "engine/content.hpp"
#include "engine/content_loader.hpp"
#include "test_support.hpp"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using pl::engine::Content;
using pl::engine::ContentError;

// Binary mode hands over the bytes as stored, so a byte-order mark or line ending reaches the
// parser unchanged. A file that cannot be opened reads as empty text; `json::parse` then throws in
// Edit, and the search in Replace finds nothing.
std::string ReadText(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// A copy of the game's content folder that a case may break.
struct ContentCopy {
    // Must stay declared before `root`: members are initialised in order of declaration, and
    // `root` is built from this folder's path.
    pl::test::TempDir dir;
    fs::path root = fs::path(dir.path()) / "content";
    ContentCopy() {
        // GameContent() names a file inside the content folder, so its parent is the folder
        // itself. The copy is recursive because cases also edit files under levels/ and
        // templates/.
        fs::copy(fs::path(pl::test::GameContent()).parent_path(), root,
                 fs::copy_options::recursive);
    }
    std::string game() const { return (root / "game.json").string(); }
    // Parses the whole file, lets `edit` change the tree and writes it back, so the text is laid
    // out anew. Since `json::parse` throws on a number such as 1e999, a file that Replace has
    // given one cannot be edited afterwards. The method is const because it changes the files on
    // disk, not the members.
    void Edit(const std::string& rel, const std::function<void(json&)>& edit) const {
        json j = json::parse(ReadText(root / rel));
        edit(j);
        // The unnamed stream is destroyed at the end of this statement, which flushes and closes
        // the file before Load reads it.
        std::ofstream(root / rel) << j.dump(1);
    }
    // Replaces the first `from` in a file's text (for what a JSON value cannot hold).
    void Replace(const std::string& rel, const std::string& from, const std::string& to) const {
        std::string text = ReadText(root / rel);
        // The match is on raw text, spacing included, and stops at the first hit. For `958` in
        // level 1, that first hit must be the end platform's x, or the error would name another
        // field.
        const size_t at = text.find(from);
        // A failed assertion returns from this function only. The caller goes on with an unbroken
        // copy, so the case then also fails where it expects Load to give null.
        ASSERT_NE(at, std::string::npos) << from;
        text.replace(at, from.size(), to);
        std::ofstream(root / rel) << text;
    }
    std::unique_ptr<Content> Load(ContentError* error) const {
        return Content::Load(game(), pl::test::Registry(), error);
    }
};

// Returns a reference into `parent`, so what a case assigns through it lands in the tree that Edit
// writes back. When no child has the name, the test is marked failed, and the caller gets a null
// value to write to harmlessly instead of a dangling reference.
json& Child(json& parent, const std::string& name) {
    for (auto& c : parent["children"])
        if (c["name"] == name)
            return c;
    ADD_FAILURE() << "no child " << name;
    static json none;
    return none;
}

// The first component of `type` on a top-level object of the scene, and its path.
json& SceneComponent(json& game, const std::string& type) {
    // Looks at the scene's own list in order and does not go down into children. The `contains`
    // check matters because `[]` on a mutable json object adds a missing key as null, and Edit
    // would then write that key to the file.
    for (auto& o : game["objects"])
        if (o.contains("components"))
            for (auto& c : o["components"])
                if (c["type"] == type)
                    return c;
    ADD_FAILURE() << "no " << type;
    static json none;
    return none;
}

// Serves the other level files too, as the level 4 and level 7 cases show: it takes the first
// template of whichever file it is given.
json& Level1(json& file) {
    return file["templates"][0]["object"];
}
// Relative to the content folder, and used both to find the file to break and as the name the
// error must give for it.
const char* kLevel1 = "levels/level01.json";
const char* kCars = "templates/cars.json";
// EndPlatform's place among level 1's children.
const std::string kPlatform = "templates[0].object.children[3]";

// One way to break the content and the error it must give. `file` and `where` are compared whole,
// while `what` need only occur somewhere in the reason.
struct Broken {
    const char* name;
    std::function<void(const ContentCopy&)> breakIt;
    std::string file;   // as the error names it ("game.json" stands for the scene file)
    std::string where;  // the field path, whole
    std::string what;   // a part of the reason
};

// Each case breaks a fresh copy, so the order of the cases does not matter. A new case should
// break one thing only, since Load gives back a single error. The indices in the paths follow the
// content's own order: moving an object, child or component there means changing them here.
const Broken kBroken[] = {
    {"a collider shape given as a number",
     [](const ContentCopy& c) {
         c.Edit(kLevel1, [](json& j) {
             Child(Level1(j), "EndPlatform")["body"]["colliders"][0]["shape"] = 5;
         });
     },
     kLevel1, kPlatform + ".body.colliders[0].shape", "must be one of box, circle"},
    {"a body type that is no type",
     [](const ContentCopy& c) {
         // A string that is no known type is quoted back in the reason. The number in the case
         // above instead gets the list of allowed names alone.
         c.Edit(kLevel1,
                [](json& j) { Child(Level1(j), "EndPlatform")["body"]["type"] = "floating"; });
     },
     kLevel1, kPlatform + ".body.type", "'floating' is not one of static, kinematic, dynamic"},
    {"a trigger that is not a boolean",
     [](const ContentCopy& c) {
         c.Edit(kCars, [](json& j) {
             j["templates"][0]["object"]["body"]["colliders"][0]["trigger"] = "yes";
         });
     },
     kCars, "templates[0].object.body.colliders[0].trigger", "must be true or false"},
    {"a fixed rotation that is not a boolean",
     [](const ContentCopy& c) {
         c.Edit(kCars, [](json& j) { j["templates"][0]["object"]["body"]["fixedRotation"] = 1; });
     },
     kCars, "templates[0].object.body.fixedRotation", "must be true or false"},
    {"a component type that is not a string",
     [](const ContentCopy& c) {
         c.Edit(kLevel1,
                [](json& j) { Child(Level1(j), "EndPlatform")["components"][0]["type"] = 7; });
     },
     kLevel1, kPlatform + ".components[0].type", "is missing or not a string"},
    {"a number out of float range in a position",
     [](const ContentCopy& c) {
         // 1e39 is an ordinary double but lies above the largest float, about 3.4e38. The JSON
         // therefore parses, and the refusal has to come from the check on the field.
         c.Edit(kLevel1, [](json& j) { Child(Level1(j), "EndPlatform")["position"][0] = 1e39; });
     },
     kLevel1, kPlatform + ".position[0]", "within the range of a float"},
    {"a number out of float range in a component",
     [](const ContentCopy& c) {
         c.Edit("game.json",
                [](json& j) { SceneComponent(j, "GameManager")["countDownTimer"] = 1e39; });
     },
     "game.json", "objects[4].components[0].countDownTimer", "within the range of a float"},
    {"a number too large for any number",
     [](const ContentCopy& c) { c.Replace("sounds.json", "\"freq\": 880", "\"freq\": 1e999"); },
     "sounds.json", "countdown_beep.layers[0].freq", "the number 1e999 is out of range"},
    {"a number too large in a level",
     [](const ContentCopy& c) { c.Replace(kLevel1, "958", "9e999"); }, kLevel1,
     kPlatform + ".position[0]", "the number 9e999 is out of range"},
    {"a syntax error",
     [](const ContentCopy& c) { c.Replace(kCars, "\"mass\": 0.5", "\"mass\": 0.5.5"); }, kCars,
     "templates[0].object.body.mass", "is not valid JSON"},
    {"a whole number beyond 32 bits",
     [](const ContentCopy& c) {
         // 4294967298 is 2^32 + 2, so cutting it to 32 bits would leave 2, a believable layer. The
         // case fails if the value is narrowed before its range is checked.
         c.Edit(kLevel1, [](json& j) {
             Child(Level1(j), "EndPlatform")["components"][0]["layer"] = 4294967298LL;
         });
     },
     kLevel1, kPlatform + ".components[0].layer", "from -2147483648 to 2147483647"},
    {"a level without its end platform",
     [](const ContentCopy& c) {
         // The level file is the one changed, but the error names the scene file: the end platform
         // is demanded of the templates listed in `levels`. Level 7 is item 6 there because the
         // list counts from 0.
         c.Edit("levels/level07.json", [](json& j) {
             auto& ch = Level1(j)["children"];
             // The size is read again on each turn, so the index stays within the array after the
             // erase has shortened it.
             for (size_t i = 0; i < ch.size(); ++i)
                 if (ch[i]["name"] == "EndPlatform")
                     ch.erase(i);
         });
     },
     "game.json", "objects[5].components[0].levels[6]",
     "template 'Level07' has no object named 'EndPlatform'"},
    {"no levels",
     [](const ContentCopy& c) {
         c.Edit("game.json",
                [](json& j) { SceneComponent(j, "LevelCreator")["levels"] = json::array(); });
     },
     "game.json", "objects[5].components[0].levels", "must hold at least 1 item"},
    {"no car templates",
     [](const ContentCopy& c) {
         c.Edit("game.json",
                [](json& j) { SceneComponent(j, "LevelCreator")["carPrefabs"] = json::array(); });
     },
     "game.json", "objects[5].components[0].carPrefabs", "must hold at least 1 item"},
    // What a race cannot be played with.
    {"a road piece scaled past what the physics holds",
     [](const ContentCopy& c) {
         // 1e29 fits in a float, so the float range check would let it through. Only the narrower
         // limit of 100000 either way refuses it.
         c.Edit("templates/road.json", [](json& j) {
             j["templates"][0]["object"]["scale"] = {1e29, 1, 1};
         });
     },
     "templates/road.json", "templates[0].object.scale[0]", "must be from -100000 to 100000"},
    {"a trigger of no thickness",
     [](const ContentCopy& c) {
         // The limits here are 0.0001 to 10000, not the -100000 to 100000 of the road piece above,
         // so a scale of 0 is refused here while lying inside the other range.
         c.Edit(kLevel1, [](json& j) { Child(Level1(j), "EndTrigger")["scale"] = {0, 80, 2}; });
     },
     kLevel1, "templates[0].object.children[1].scale[0]", "must be from 0.0001 to 10000"},
    {"a collider grown too large by the scales above it",
     [](const ContentCopy& c) {
         // 9000 is itself within the 10000 allowed for a scale. The trigger's collider, 2 across
         // before this, becomes 2 x 9000 = 18000, so the error names the collider and not the
         // scale that was changed.
         c.Edit(kLevel1, [](json& j) { Level1(j)["scale"] = {1, 1, 9000}; });
     },
     kLevel1, "templates[0].object.children[1].body.colliders[0]",
     "is 18000 across once the scales of its objects apply"},
    {"gravity past any the game can play",
     [](const ContentCopy& c) {
         c.Edit("game.json", [](json& j) { j["physics"]["gravity"] = 1e38; });
     },
     "game.json", "physics.gravity", "must be from -100000 to 100000 (is 1e+38)"},
    {"a finish past the reach of any race",
     [](const ContentCopy& c) {
         c.Edit(kLevel1, [](json& j) { Child(Level1(j), "EndTrigger")["position"][0] = 1e29; });
     },
     kLevel1, "templates[0].object.children[1].position[0]", "must be from -100000 to 100000"},
    {"a camera of negative size",
     [](const ContentCopy& c) {
         // The lower limit is exclusive, so a size of 0 is refused as well.
         c.Edit("game.json", [](json& j) { SceneComponent(j, "VirtualCamera")["size"] = -1; });
     },
     "game.json", "objects[2].components[0].size", "must be more than 0 and at most 10000"},
    {"a reward past what the store holds",
     [](const ContentCopy& c) {
         // 2e9 is a double in C++, so the file gets a number with a fraction part, 2000000000.0.
         // The reason is therefore about the kind of number. The next two cases use integers to
         // reach the range check.
         c.Edit(kLevel1, [](json& j) { Level1(j)["components"][0]["diamondCount"] = 2e9; });
     },
     kLevel1, "templates[0].object.components[0].diamondCount", "must be a whole number"},
    {"a reward too large to multiply",
     [](const ContentCopy& c) {
         // The expected text ends in an opening bracket to pin the limit: without it, a message
         // saying 100000 would match as well.
         c.Edit(kLevel1, [](json& j) { Level1(j)["components"][0]["diamondCount"] = 20000; });
     },
     kLevel1, "templates[0].object.components[0].diamondCount", "must be from 0 to 10000 ("},
    {"a reward that takes diamonds away",
     [](const ContentCopy& c) {
         c.Edit(kLevel1, [](json& j) { Level1(j)["components"][0]["diamondCount"] = -1000; });
     },
     kLevel1, "templates[0].object.components[0].diamondCount", "must be from 0 to 10000 ("},
    {"a shape the renderer does not know",
     [](const ContentCopy& c) {
         c.Edit(kLevel1, [](json& j) {
             Child(Level1(j), "FinishLine")["components"][0]["shape"] = "banana";
         });
     },
     kLevel1, "templates[0].object.children[0].components[0].shape",
     "'banana' is not one of box, circle"},
    {"a colour channel past full",
     [](const ContentCopy& c) {
         // Only the first channel is outside 0 to 1, which is why the path must end in `color[0]`.
         c.Edit("game.json", [](json& j) { j["materials"][0]["color"] = {1.5, 0, 0}; });
     },
     "game.json", "materials[0].color[0]", "must be from 0 to 1"},
    {"a level without its finish",
     [](const ContentCopy& c) {
         c.Edit("levels/level04.json", [](json& j) {
             // Every child with the tag is changed, so neither lane keeps a finish and the error
             // names the lane at z 0. `value` reads a missing tag as empty without adding the key
             // to the child.
             for (auto& ch : Level1(j)["children"])
                 if (ch.value("tag", "") == "EndTrigger")
                     ch["tag"] = "Decor";
         });
     },
     "game.json", "objects[5].components[0].levels[3]",
     "template 'Level04' has no trigger tagged 'EndTrigger' in the lane at z 0"},
    {"a level whose finish misses the opponent's lane",
     [](const ContentCopy& c) {
         // The opponent's trigger keeps its tag and moves to z 0. The player's lane still has a
         // finish, so the error must be about z 5: a tag found anywhere in the level is not
         // enough.
         c.Edit(kLevel1, [](json& j) { Child(Level1(j), "OppoEndTrigger")["position"][2] = 0; });
     },
     "game.json", "objects[5].components[0].levels[0]",
     "template 'Level01' has no trigger tagged 'EndTrigger' in the lane at z 5"},
    // Keys: every one known, and each given once.
    {"a key given twice in the scene file",
     [](const ContentCopy& c) {
         // Done on the text because a json object holds one value per key: after Edit's parse and
         // dump, the repeated key would be gone.
         c.Replace("game.json", "\"rate\": 60", "\"rate\": 60, \"rate\": 30");
     },
     "game.json", "physics.rate", "is given more than once"},
    {"a key given twice in a template",
     [](const ContentCopy& c) {
         c.Replace(kLevel1, "\"name\": \"FinishLine\"",
                   "\"name\": \"A\", \"name\": \"FinishLine\"");
     },
     kLevel1, "templates[0].object.children[0].name", "is given more than once"},
    {"an unknown key in the scene file",
     [](const ContentCopy& c) { c.Edit("game.json", [](json& j) { j["gravity"] = -9.8; }); },
     "game.json", "gravity", "is not a field of the scene file"},
    {"an unknown key in the physics",
     [](const ContentCopy& c) { c.Edit("game.json", [](json& j) { j["physics"]["gravty"] = 1; }); },
     "game.json", "physics.gravty", "is not a field of the physics"},
    {"a radius on a box collider",
     [](const ContentCopy& c) {
         // The fields a collider may have depend on its shape, and the reason names the shape it
         // was judged by.
         c.Edit(kLevel1, [](json& j) {
             Child(Level1(j), "EndPlatform")["body"]["colliders"][0]["radius"] = 2;
         });
     },
     kLevel1, kPlatform + ".body.colliders[0].radius", "is not a field of a box collider"},
    {"an unknown key beside a template file's list",
     [](const ContentCopy& c) { c.Edit(kCars, [](json& j) { j["template"] = json::array(); }); },
     kCars, "template", "is not a field of a template file"},
    {"a sound recipe file named by nothing",
     [](const ContentCopy& c) { c.Edit("game.json", [](json& j) { j["sounds"] = ""; }); },
     "game.json", "sounds", "must name a recipe file"},
};

TEST(ContentLoader, NamesTheFileAndTheFieldOfEveryRejection) {
    for (const Broken& b : kBroken) {
        SCOPED_TRACE(b.name);
        ContentCopy copy;
        b.breakIt(copy);
        ContentError error;
        EXPECT_EQ(copy.Load(&error), nullptr);
        // The scene file is named by the path given to Load, here a full path in the temporary
        // folder. Other files are named relative to the content folder.
        const std::string file = b.file == "game.json" ? copy.game() : b.file;
        EXPECT_EQ(error.file, file) << error.Message();
        EXPECT_EQ(error.where, b.where) << error.Message();
        // These are EXPECT checks, so one wrong case does not keep the later ones from running. If
        // Load accepts broken content, `error` stays as constructed and the comparisons below fail
        // too.
        EXPECT_NE(error.what.find(b.what), std::string::npos) << error.Message();
    }
}

// A FIFO or a folder where a content file should be is refused at once: reading a FIFO would
// wait for a writer forever.
TEST(ContentLoader, OpensOnlyRegularFiles) {
    struct Case {
        const char* rel;  // the file put aside, relative to the content folder
        bool fifo;        // a FIFO in its place, else a folder
    } cases[] = {
        {kCars, true},
        {"sounds.json", true},
        {"game.json", true},
        {kLevel1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.rel) + (c.fifo ? " as a FIFO" : " as a folder"));
        ContentCopy copy;
        const fs::path at = copy.root / c.rel;
        // The original has to go first: mkfifo and create_directory do not replace an existing
        // file.
        fs::remove(at);
        // Mode 0600 lets the owner read the FIFO, so a refusal cannot come from its permissions. A
        // loader that opened it for reading would hang this test, not fail it.
        if (c.fifo)
            ASSERT_EQ(mkfifo(at.c_str(), 0600), 0);
        else
            fs::create_directory(at);
        ContentError error;
        EXPECT_EQ(copy.Load(&error), nullptr);
        const std::string file = std::string(c.rel) == "game.json" ? copy.game() : c.rel;
        // The whole message is compared. `(file)` stands where a field's path would, as the fault
        // lies in no field.
        EXPECT_EQ(error.Message(), file + ": (file): is not a regular file");
    }
}

// --- Deep trees ------------------------------------------------------------------------------

// A scene of one chain of `depth` objects, each the only child of the one before.
std::string Chain(int depth) {
    // A depth of 2 gives `{"name": "o0", "children": [{"name": "o1"}]}` as the list's one item.
    // The first loop opens the objects from the outside in. The second closes them from the inside
    // out: the innermost has no list to close, so it gets `}` and the others `]}`. Plain loops
    // keep the test's own stack flat at a depth of 100000.
    std::string text = "{\"scene\": \"Deep\", \"objects\": [";
    for (int i = 0; i < depth; ++i)
        text += "{\"name\": \"o" + std::to_string(i) + "\"" +
                (i + 1 < depth ? ", \"children\": [" : "");
    for (int i = 0; i < depth; ++i)
        text += i == 0 ? "}" : "]}";
    return text + "]}";
}

TEST(ContentLoader, RefusesTreesDeeperThanTheLimitAndLoadsOneAtIt) {
    struct Case {
        int depth;
        const char* what;  // empty: loads
    };
    // The limit itself loads and one more is refused, which fixes the limit exactly. The second
    // reason spells out 100, so a change to kMaxObjectDepth needs a change here. At 100000 the
    // expected reason is worded differently.
    const Case cases[] = {
        {pl::engine::kMaxObjectDepth, ""},
        {pl::engine::kMaxObjectDepth + 1, "objects are nested more than 100 deep"},
        {100000, "is nested more than"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.depth);
        pl::test::TempDir dir;
        const std::string path = dir.Write("game.json", Chain(c.depth));
        ContentError error;
        auto content = Content::Load(path, pl::test::Registry(), &error);
        if (c.what[0] == '\0') {
            // An ASSERT, because the next lines dereference `content`.
            ASSERT_NE(content, nullptr) << error.Message();
            EXPECT_EQ(content->scene().objects.size(), static_cast<size_t>(c.depth));
            // The scene holds the tree as a flat list with parents given by index. In a chain of
            // 100, the last object is number 99 and its parent is number 98.
            EXPECT_EQ(content->scene().objects.back().parent, c.depth - 2);
            continue;
        }
        EXPECT_EQ(content, nullptr);
        EXPECT_EQ(error.file, path);
        // `rfind` with position 0 can match only at the start, so this tests for a prefix.
        EXPECT_EQ(error.where.rfind("objects[0].children[0].children[0]", 0), 0u) << error.where;
        EXPECT_NE(error.what.find(c.what), std::string::npos)
            << error.Message();  // The message says the chain once, with its length.
        // Each level adds the 12 characters of `.children[0]`, so even 101 objects written out
        // would take about 1200. The 200 allowed beyond the path hold only if the chain is folded
        // into a count.
        EXPECT_LT(error.Message().size(), path.size() + 200) << error.Message();
        EXPECT_NE(error.Message().find("objects[0](.children[0] x"), std::string::npos)
            << error.Message();
    }
}

// The same value and the same kind of number, all the way down.
bool SameJson(const json& a, const json& b) {
    // Comparing types separates unsigned, signed and floating numbers, which the library's own
    // `==` treats as equal when their values are. Equal sizes also let the loops below walk both
    // values in step.
    if (a.type() != b.type() || a.size() != b.size())
        return false;
    if (a.is_object()) {
        // The library keeps object keys sorted, so walking both in step works whatever the order
        // in the text.
        for (auto ia = a.begin(), ib = b.begin(); ia != a.end(); ++ia, ++ib)
            if (ia.key() != ib.key() || !SameJson(*ia, *ib))
                return false;
        return true;
    }
    if (a.is_array()) {
        for (size_t i = 0; i < a.size(); ++i)
            if (!SameJson(a[i], b[i]))
                return false;
        return true;
    }
    // Comparing the printed form tells -0.0 from 0.0, which `==` would call equal.
    return a.dump() == b.dump();
}

// Text as the game writes it is read on a quicker path than text it must check closely
// (escapes, other alphabets, numbers at the limits, a byte-order mark): both give what
// nlohmann's parser gives, whole numbers unsigned unless negative.
TEST(ContentLoader, ReadsEveryTextAsTheJsonParserDoes) {
    // The numbers sit at the edges: the largest unsigned and smallest signed 64-bit integers, one
    // with too many digits for either, which becomes a double, and the smallest and largest
    // positive doubles. The strings hold a surrogate pair, raw UTF-8 and a leading byte-order
    // mark.
    std::vector<std::string> texts = {
        R"({"a": [0, -0, 7, -12, 18446744073709551615, -9223372036854775808,
                  123456789012345678, 1234567890123456789012, 1.5, -0.0, 1e5, 2E-3,
                  0.1, 5e-324, 1.7976931348623157e308, 3.0e+2],
            "b": {"c": {}, "d": [], "e": [[], {}], "f": true, "g": false, "h": null}})",
        " \t\r\n{\"s\": \"plain\", \"t\": \"a\\\"b\\\\c\\u00e9\\ud83d\\ude00\"} \n",
        "{\"caf\u00e9\": \"na\u00efve\", \"x\": [1,2 ,3 ] }",
        "\xef\xbb\xbf{\"bom\": 1}",
    };
    // The game's own files stand for the text that takes the quicker path.
    for (const char* file : {"game.json", "sounds.json", "templates/cars.json",
                             "templates/screens.json", "levels/level20.json"})
        texts.push_back(ReadText(fs::path(pl::test::GameContent()).parent_path() / file));
    for (const std::string& text : texts) {
        SCOPED_TRACE(text.substr(0, 80));
        // A new content and loader for each text, so nothing left by one can affect the next. The
        // loader takes `content` at construction, so `content` comes first.
        pl::engine::Content content;
        pl::engine::ContentLoader loader(content, pl::test::Registry());
        const std::optional<json> read = loader.ParseText(text, "t.json");
        ASSERT_TRUE(read.has_value()) << loader.error().Message();
        EXPECT_TRUE(SameJson(*read, json::parse(text)));
    }
}

}  // namespace
