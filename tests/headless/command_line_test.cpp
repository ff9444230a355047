// The headless command line and scripts: every value is read whole or refused, with exit
// code 2 and one line that names the option or the script step, before anything is opened.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <utility>

#include "app/headless/headless.hpp"
#include "app/session/option_reader.hpp"
#include "app/session/script.hpp"
#include "spawn_program.hpp"
#include "test_support.hpp"

// Runs the built program as a child process on good and bad arguments, then compares its exit
// code, its captured output and the files it leaves behind. Command does the spawning and
// capturing, and Pitchline puts the headless switch in front of the arguments for it. Most tests
// are tables: a row pairs an input with a fragment of the message it must produce, and a loop runs
// the rows one after another. Every spawned run gets a fresh TempDir, so a file found there
// afterwards came from that run. Where parsed values themselves matter, the option parser is
// called in this process instead.
extern char** environ;

namespace {

using pl::test::TempDir;

// The result of one run. The code stays -1 unless the child started and exited by itself, so a
// failed spawn or a death by signal can match neither of the codes expected here, 0 and 2.
struct Exit {
    int code = -1;
    std::string out, err;
};

// Reads the whole file through its stream buffer, newlines included, which the exact comparisons
// and line counts rely on. A file that cannot be opened reads as an empty string.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

/// Runs `pitchline ARGS` to its end.
Exit Command(const TempDir& dir, std::vector<std::string> args) {
    // The program's own path has to come first, as argv[0]; the caller's arguments follow in their
    // order.
    args.insert(args.begin(), PITCHLINE_BINARY);
    // Output goes to files rather than pipes, so the child cannot block on a full pipe while this
    // process waits for it to end.
    const std::string out = dir.path() + "/stdout.txt", err = dir.path() + "/stderr.txt";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child opens the file as its descriptor 1, and the next line does the same for 2. Keeping
    // the two apart lets tests say which stream a text went to.
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    Exit e;
    // The actions must stay initialised until the spawn has happened, so they are destroyed after
    // this block. With no positive pid there is no child to wait for.
    if (const pid_t pid = pl::test::SpawnProgram(std::move(args), actions); pid > 0) {
        int status = 0;
        waitpid(pid, &status, 0);
        // The status holds an exit code only if the child exited normally; after a signal,
        // WEXITSTATUS would mean nothing, so -1 is reported.
        e.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    // The files are read after waitpid, when the child has finished writing; read earlier, they
    // could be cut short.
    e.out = ReadFile(out);
    e.err = ReadFile(err);
    return e;
}

/// Runs `pitchline --headless ARGS` to its end.
Exit Pitchline(const TempDir& dir, std::vector<std::string> args) {
    // Command later inserts the binary before this, so the child sees the binary, --headless, then
    // the caller's arguments.
    args.insert(args.begin(), "--headless");
    return Command(dir, std::move(args));
}

TEST(HeadlessCommandLine, RefusesWhatItWouldMisreadWithOneLineAndTouchesNothing) {
    struct Case {
        std::vector<std::string> args;
        // A fragment that standard error must contain, not the whole message, so a row may quote
        // just the part that matters.
        const char* said;
    };
    // Several numbers sit one past a limit: 18446744073709551616 is 2^64, 2147483648 is one above
    // the largest 32-bit signed integer, and 10001 is one above the highest frame rate. Others
    // start like a number but do not end as one, such as 1.9 for a whole number, and would pass if
    // the reader stopped at the first odd character.
    const Case cases[] = {
        {{"--seed", "1e30"}, "--seed: '1e30' is not a whole number"},
        {{"--seed", "18446744073709551616"}, "--seed: '18446744073709551616'"},
        {{"--seed", "1.9"}, "--seed: '1.9'"},
        {{"--seed", "-1"}, "--seed: '-1'"},
        {{"--seed", "+7"}, "--seed: '+7'"},
        {{"--frames", "1e30"}, "--frames: '1e30'"},
        {{"--frames", "-1"}, "--frames: '-1'"},
        {{"--seconds", "1e300"}, "--seconds: the run would be more than 2147483647 frames"},
        {{"--seconds", "inf"}, "--seconds: 'inf' is not a number"},
        {{"--fps", "1.5"}, "--fps: '1.5' is not a whole number from 1 to 10000"},
        {{"--fps", "0x10"}, "--fps: '0x10'"},
        {{"--fps", "10001"}, "--fps: '10001'"},
        {{"--store", ""}, "--store: the path is empty"},
        {{"--script", ""}, "--script: the path is empty"},
        {{"--trace", ""}, "--trace: the path is empty"},
        {{"--content", ""}, "--content: the path is empty"},
        {{"--seed", "1", "--seed", "2"}, "--seed is given twice"},
        {{"--ai", "easy", "--ai", "hard"}, "--ai is given twice"},
        {{"--seconds", "5", "--frames", "3"}, "--seconds and --frames cannot both be given"},
        {{"--set", "DiamondCont=5"}, "--set: 'DiamondCont' is not a key of the saved progress"},
        {{"--set", "DiamondCount=1.5"}, "--set DiamondCount: '1.5' is not a whole number"},
        {{"--set", "DiamondCount=2147483648"}, "--set DiamondCount: '2147483648'"},
        {{"--set", "OpponentLevelCount=7"},
         "--set OpponentLevelCount: '7' is not a whole number from 0 to 3"},
        {{"--set", "OpponentLevelCount=-1"}, "--set OpponentLevelCount: '-1'"},
        {{"--bot", "novice", "--autopilot"}, "--bot novice and --autopilot cannot both be given"},
        {{"--watch", "race.json", "--autopilot"}, "--watch plays the recording's own race: --"},
        {{"--watch", "race.json", "--set", "LevelCount=3"},
         "--watch plays the recording's own race: --"},
        {{"--watch", ""}, "--watch: the path is empty"},
        {{"--ghost", "--summary"}, "--ghost: '--summary' is an option, not a path"},
        {{"--trace", "--autopilot"}, "--trace: '--autopilot' is an option, not a path"},
        {{"--script", "--summary"}, "--script: '--summary' is an option, not a path"},
        {{"--display-hz", "60", "--record", "/no-such-folder/run.json"},
         "--record: '/no-such-folder/run.json': there is no folder '/no-such-folder'"},
        {{"--display-hz", "60", "--record", "/"}, "--record: '/' is a folder, not a file"},
    };
    for (const Case& c : cases) {
        TempDir dir;
        std::vector<std::string> args = c.args;
        const std::string store = dir.path() + "/s.db";
        // A row that tests --store keeps its own value; adding a second one would provoke the
        // "given twice" kind of refusal instead of the empty path message.
        if (std::find(args.begin(), args.end(), "--store") == args.end())
            args.insert(args.end(), {"--store", store});
        Exit e = Pitchline(dir, args);
        // Reads two arguments, so a row needs at least two.
        SCOPED_TRACE(c.args[0] + " " + c.args[1]);
        EXPECT_EQ(e.code, 2);
        EXPECT_NE(e.err.find(c.said), std::string::npos) << e.err;
        // One newline means one line of complaint: a second message or a usage text after it would
        // fail here.
        EXPECT_EQ(std::count(e.err.begin(), e.err.end(), '\n'), 1) << e.err;
        // Looks at the path added above, which shows that the refusal came before the save file
        // was created.
        EXPECT_FALSE(std::filesystem::exists(store)) << "the save file was made";
    }
}

TEST(HeadlessCommandLine, RefusesScriptStepsTheGameCannotPlayAndNamesTheStep) {
    struct Case {
        const char* step;
        const char* said;
    };
    // Each step is placed second in the script, after a valid one, so the messages must count from
    // zero and say steps[1]. A wrong index, or blame put on the good step before it, fails the
    // row.
    const Case cases[] = {
        {R"({"t": 1, "call": "GameManager.NoSuchThing"})",
         "steps[1].call: the game has no operation 'GameManager.NoSuchThing'"},
        {R"({"t": 1, "call": "StartTriggerEvent"})", "steps[1].call: the game has no operation"},
        {R"({"t": 1, "press": "noSuchBtn"})",
         "steps[1].press: the game has no control 'noSuchBtn'"},
        {R"({"t": 1, "press": "EndPlatform"})", "steps[1].press: the game has no control"},
        {R"({"t": 1, "press": "startBtn", "pointer": "down", "x": 1, "y": 1})",
         "steps[1]: takes one action, not press and pointer"},
        {R"({"t": 1, "call": "GameManager.StartTriggerEvent", "reload": true})",
         "steps[1]: takes one action, not call and reload"},
        {R"({"t": 1, "call": ""})", "steps[1].call: must name an operation"},
        {R"({"t": 1, "press": 3})", "steps[1].press: must name a control"},
        {R"({"t": 1, "reload": false})", "steps[1].reload: must be true"},
        {R"({"t": 1, "pointer": "down", "x": 1e300, "y": 1})", "steps[1]: a pointer step needs"},
        {R"({"t": 1, "pointer": "sideways", "x": 1, "y": 1})", "steps[1].pointer: must be down"},
        {R"({"t": 1})", "steps[1]: needs one action"},
        {R"({"t": 1, "ns": -5, "pointer": "move", "x": 1, "y": 1})",
         "steps[1].ns: must be a whole number of nanoseconds"},
        {R"({"t": 1, "ns": 2.5, "pointer": "move", "x": 1, "y": 1})",
         "steps[1].ns: must be a whole number of nanoseconds"},
        {R"({"call": "GameManager.StartTriggerEvent"})", "steps[1].t: is missing"},
        {R"({"t": -1, "reload": true})", "steps[1].t: must be seconds of game time, 0 or more"},
        {R"({"t": 1, "t": 2, "reload": true})", "steps[1].t: is given twice"},
    };
    for (const Case& c : cases) {
        TempDir dir;
        // The row's step is spliced in as text, not built as JSON, so that a row can hold what a
        // JSON object would not keep, such as the key "t" written twice.
        const std::string script =
            dir.Write("race.json", std::string(R"({"steps": [{"t": 0.5, "press": "startBtn"}, )") +
                                       c.step + "]}");
        const std::string store = dir.path() + "/s.db";
        // The valid --set gives the run a value for the save file, so the missing store checked
        // below shows that the script was refused before that value was saved.
        Exit e = Pitchline(dir, {"--frames", "5", "--script", script, "--store", store, "--set",
                                 "DiamondCount=7"});
        SCOPED_TRACE(c.step);
        EXPECT_EQ(e.code, 2);
        // Checks the file name and the step together; the next check covers the detail of the row.
        EXPECT_NE(e.err.find("race.json: steps[1]"), std::string::npos) << e.err;
        EXPECT_NE(e.err.find(c.said), std::string::npos) << e.err;
        EXPECT_EQ(std::count(e.err.begin(), e.err.end(), '\n'), 1) << e.err;
        EXPECT_FALSE(std::filesystem::exists(store)) << "the save file was made";
    }
}

// Keys the game does not read stay accepted, as scripts always were, but each is named once.
TEST(HeadlessCommandLine, NamesEachKeyOfAScriptItDoesNotReadOnce) {
    TempDir dir;
    // The key "note" appears in three steps and must yield one line that names steps[0] and counts
    // 2 more, while "author" stands outside the steps and gets its own line.
    const std::string script = dir.Write("race.json", R"({"author": "me", "steps": [
        {"t": 0.5, "press": "startBtn", "note": "go"},
        {"t": 1, "pointer": "down", "x": 1, "y": 1, "note": "drag"},
        {"t": 1.5, "pointer": "up", "x": 1, "y": 1, "note": "lift"}]})");
    Exit e = Pitchline(dir, {"--frames", "5", "--script", script});
    EXPECT_EQ(e.code, 0) << e.err;
    // Compares the whole of standard error, so the order of the two lines matters and any further
    // output fails.
    EXPECT_EQ(e.err, "pitchline: " + script + ": key 'author' is not read by the game (ignored)\n" +
                         "pitchline: " + script +
                         ": key 'note' of a step is not read by the game (steps[0], and 2 more; "
                         "ignored)\n");
}

// A script that is no script at all is refused with the reason the file cannot be read.
TEST(HeadlessCommandLine, RefusesAScriptThatIsNotJsonAndSaysWhy) {
    struct Case {
        const char* text;
        const char* said;
    };
    // The rows fail at different depths: empty text and a trailing comma break the grammar, 1e999
    // is well formed but too large for a double, and [1, 2] is valid JSON of the wrong shape.
    const Case cases[] = {
        {"", "race.json: is not valid JSON (parse error at line 1, column 1"},
        {R"({"steps": [{"t": 1,}]})", "race.json: is not valid JSON (parse error at line 1"},
        {R"({"steps": [{"t": 1e999, "reload": true}]})",
         "race.json: the number 1e999 is out of range"},
        {"[1, 2]", R"(race.json: must be a JSON object with an array "steps")"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        TempDir dir;
        Exit e = Pitchline(dir, {"--frames", "5", "--script", dir.Write("race.json", c.text)});
        EXPECT_EQ(e.code, 2);
        EXPECT_NE(e.err.find(c.said), std::string::npos) << e.err;
        EXPECT_EQ(std::count(e.err.begin(), e.err.end(), '\n'), 1) << e.err;
    }
}

TEST(HeadlessCommandLine, TakesExactValuesAndKeepsTheTraceOnStandardOutputToJsonLines) {
    pl::app::HeadlessOptions o;
    std::string error;
    // Asserts rather than expects, because the checks below read the parsed options.
    ASSERT_TRUE(pl::app::ParseHeadlessOptions(
        {"--seed", "18446744073709551611", "--set", "DiamondCount=-2147483648", "--set",
         "LevelCount=3", "--frames", "0", "--fps", "144"},
        o, &error))
        << error;
    // This is 2^64 - 5. A double cannot hold it and would round it to 2^64, so equality shows that
    // the seed did not pass through floating point.
    EXPECT_EQ(o.seed, 18446744073709551611u);
    // Unlike --seed or --ai, this option may be repeated. The size is asserted because the next
    // line indexes the list.
    ASSERT_EQ(o.sets.size(), 2u) << "--set repeats";
    EXPECT_EQ(o.sets[0].second, INT32_MIN);
    EXPECT_EQ(o.frames, 0);
    EXPECT_EQ(o.fps, 144);

    // A hidden control is still a control: pressing it does nothing, and the script is valid.
    TempDir dir;
    // The x of -3.4e38 is just inside the range of a float, whereas the 1e300 in the table of bad
    // steps is refused. The frame time of 1e300 must be accepted too.
    const std::string script = dir.Write("race.json", R"({"steps": [{"t": 0, "press": "claimBtn"},
                                   {"t": 0.1, "pointer": "down", "x": -3.4e38, "y": 0},
                                   {"t": 0.2, "reload": true}],
                         "frameTimes": [0.016, 1e300, 0.016]})");
    // A trace path of "-" means standard output, so the summary has to go to standard error, where
    // it is looked for below.
    Exit e = Pitchline(dir, {"--frames", "30", "--script", script, "--trace", "-", "--summary"});
    EXPECT_EQ(e.code, 0) << e.err;
    std::istringstream lines(e.out);
    std::string line;
    int n = 0;
    while (std::getline(lines, line)) {
        // A stray log line or a blank line on standard output is not JSON and fails here.
        EXPECT_TRUE(nlohmann::json::accept(line)) << line;
        ++n;
    }
    // Without this, an empty trace would pass the loop above unchecked.
    EXPECT_GT(n, 1);
    EXPECT_NE(e.err.find("winner: none\n"), std::string::npos) << e.err;
}

// The level tools and the race sweep say which option and value they refuse, with one line
// and exit code 2, before anything is raced or written.
TEST(ToolsCommandLine, RefusesBadValuesWithOneLineNamingTheOption) {
    struct Case {
        std::vector<std::string> args;
        const char* said;
    };
    // The limits are probed one step outside: level 21 of 20, and the range 1-100001, which holds
    // 100001 seeds because both ends count. The name m.png is a placeholder that the loop replaces
    // with a path in the temporary folder.
    const Case cases[] = {
        {{"levels", "--map", "abc", "--out", "m.png"},
         "pitchline levels: --map: 'abc' is not a whole number from 1 to 1000"},
        {{"levels", "--map", "21", "--out", "m.png"},
         "--map: '21' is not a level of the game (it has 20)"},
        {{"levels", "--map", "2", "--out", "--seed"}, "--out: '--seed' is an option, not a path"},
        {{"levels", "--check", "--seeds", "abc"}, "--seeds: 'abc' is not a whole number"},
        {{"levels", "--check", "--seeds", "1049-1000"},
         "--seeds: '1049-1000' ends before it starts"},
        {{"levels", "--check", "--seeds", "0-49"},
         "--seeds: '0-49' is not a range A-B of whole numbers from 1 to 1000000000"},
        {{"levels", "--check", "--seeds", "1000-"}, "--seeds: '1000-' is not a range A-B"},
        {{"levels", "--check", "--seeds", "1-100001"},
         "--seeds: '1-100001' holds more than 100000"},
        {{"levels", "--check", "--seeds", "1000-1049", "--first-seed", "5"},
         "--first-seed and a range of --seeds both give the first seed"},
        {{"levels", "--check", "--report-only", "falls,fast"},
         "--report-only: 'fast' is not one of first-race, falls,"},
        {{"levels", "--check", "--report-only", "curve,curve"},
         "--report-only: 'curve' is given twice"},
        {{"levels", "--check", "--first-seed", "0"},
         "--first-seed: '0' is not a whole number from 1 to 1000000000"},
        {{"levels", "--check", "--level", "21"}, "--level: '21' is not a level of the game"},
        {{"levels", "--check", "--jobs", "0"}, "--jobs: '0' is not a whole number from 1"},
        {{"levels", "--check", "--ai", "fast"}, "--ai: 'fast' is not one of easy, medium, hard"},
        {{"levels", "--check", "--rates"}, "give one of --check, --rates and --map N"},
        {{"races", "--level", "21"}, "pitchline races: --level: '21' is not a level of the game"},
        {{"races", "--seeds", "0"}, "--seeds: '0' is not a whole number from 1 to 100000"},
        {{"races", "--seeds", "2", "--seeds", "3"}, "--seeds is given twice"},
        {{"races", "--content", ""}, "--content: the path is empty"},
        {{"sweep", "--races", "0"}, "pitchline sweep: --races: '0' is not a whole number from 1"},
        {{"sweep", "--seed", "-1"}, "--seed: '-1' is not a whole number from 0"},
        {{"sweep", "--jobs"}, "--jobs needs a value"},
        {{"sweep", "--fast"}, "unknown option '--fast'"},
        {{"link", "--page"}, "pitchline link: --page needs a value"},
        {{"link", "missing.json"}, "missing.json: cannot be read"},
        {{"link", "m.png", "m.png"}, "one recording at a time"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0] + " " + c.args[1]);
        TempDir dir;
        std::vector<std::string> args = c.args;
        // Replaces arguments that are exactly m.png, so a file written by mistake lands in the
        // temporary folder, where the last check looks for it.
        for (std::string& a : args)
            if (a == "m.png")
                a = dir.path() + "/m.png";
        // Calls Command and not Pitchline, since the tool's name must be the first argument after
        // the binary.
        Exit e = Command(dir, args);
        EXPECT_EQ(e.code, 2);
        EXPECT_NE(e.err.find(c.said), std::string::npos) << e.err;
        EXPECT_EQ(std::count(e.err.begin(), e.err.end(), '\n'), 1) << e.err;
        // Refusals belong on standard error alone, so standard output must stay empty.
        EXPECT_EQ(e.out, "");
        EXPECT_FALSE(std::filesystem::exists(dir.path() + "/m.png"));
    }
}

// A count of seeds leaves the first seed as it was; a range sets both, its ends included.
TEST(ToolsCommandLine, ReadsACountOrARangeOfSeeds) {
    struct Case {
        const char* value;
        int first, count;
        bool range;
    };
    // The count of a range is last - first + 1: 1000-1049 gives 1049 - 1000 + 1 = 50, and 9-9
    // gives 1. The plain 50 must leave first at the 7 it starts with.
    const Case cases[] = {{"50", 7, 50, false}, {"1000-1049", 1000, 50, true}, {"9-9", 9, 1, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        const std::vector<std::string> args = {"--seeds", c.value};
        std::string error;
        pl::app::OptionReader in(args, &error);
        // The 7 is a marker that shows whether first was overwritten; count starts at 0, which no
        // row expects.
        int first = 7, count = 0;
        bool range = false;
        // Moves the reader onto the first option; CountOrRange then matches that option by name
        // and reads its value.
        in.Next();
        ASSERT_TRUE(in.CountOrRange("--seeds", 1, 1000000, 100, first, count, range)) << error;
        EXPECT_EQ(first, c.first);
        EXPECT_EQ(count, c.count);
        EXPECT_EQ(range, c.range);
    }
}

}  // namespace
