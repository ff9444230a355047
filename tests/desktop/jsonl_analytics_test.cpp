// The desktop's analytics log: one JSON line per report, appended, in the XDG state folder.
#include "app/desktop/jsonl_analytics.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include <nlohmann/json.hpp>

#include "test_support.hpp"

namespace pl::desktop {
namespace {

// Drives the log against real temporary folders and reads its file back as JSON to see what each
// report left behind. A path that cannot be opened must show in ok() and problem() while reports
// stay harmless. The default path is checked by changing the process's environment, which is put
// back at the end.
std::vector<nlohmann::json> Lines(const std::string& path) {
    std::vector<nlohmann::json> lines;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) {
        // With exceptions off, a malformed line becomes a discarded value that still counts
        // towards the size.
        lines.push_back(nlohmann::json::parse(line, nullptr, false));
    }
    return lines;
}

TEST(JsonlAnalyticsTest, AppendsOneLinePerReportAcrossSessions) {
    test::TempDir dir;
    const std::string path = dir.path() + "/state/pitchline/analytics.jsonl";
    {
        JsonlAnalytics log(path);  // creates the folders
        ASSERT_TRUE(log.ok()) << log.problem();
        log.RaceStarted("UserGameLevelNumber1");
        log.RaceFinished(true, 120, "UserGameLevelNumber1", {});
    }
    // Opening the same path again must keep the first two lines; truncating would leave one.
    JsonlAnalytics again(path);
    // The byte 0xff never occurs in UTF-8, and nlohmann's dump throws on it by default.
    again.RaceFinished(false, 0, "UserGameLevelNumber\xff", {{"reason", "lost"}});

    // The second log is still open, so its report must reach the file before the call returns.
    const auto lines = Lines(path);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0]["call"], "start");
    EXPECT_EQ(lines[0]["label"], "UserGameLevelNumber1");
    EXPECT_FALSE(lines[0].contains("completed"));
    EXPECT_EQ(lines[1]["call"], "finish");
    EXPECT_EQ(lines[1]["completed"], true);
    EXPECT_EQ(lines[1]["score"], 120);
    EXPECT_EQ(lines[2]["completed"], false);
    EXPECT_EQ(lines[2]["properties"]["reason"], "lost");
    EXPECT_TRUE(lines[2]["label"].is_string()) << "a label that is not UTF-8 is still written";
    for (const auto& line : lines) {
        const std::string time = line.value("time", "");
        // Ten characters of date, T, eight of time, four of milliseconds and Z make 24, which puts
        // T at index 10.
        ASSERT_EQ(time.size(), 24u) << time;  // 2026-01-31T18:04:05.123Z
        EXPECT_EQ(time[10], 'T');
        EXPECT_EQ(time.back(), 'Z');
    }
}

TEST(JsonlAnalyticsTest, AnUnwritableLogLosesReportsQuietly) {
    test::TempDir dir;
    // A regular file standing where a folder is needed makes creation fail whatever the user's
    // permissions.
    const std::string file = dir.Write("file", "not a folder");
    JsonlAnalytics log(file + "/analytics.jsonl");
    EXPECT_FALSE(log.ok());
    EXPECT_NE(log.problem().find(file), std::string::npos) << log.problem();
    log.RaceStarted("UserGameLevelNumber1");  // goes nowhere, and nothing breaks
}

TEST(JsonlAnalyticsTest, LivesInTheXdgStateFolder) {
    const char* savedState = std::getenv("XDG_STATE_HOME");
    const char* savedHome = std::getenv("HOME");
    // Copied because setenv and unsetenv may invalidate what getenv returned; afterwards the
    // pointers serve only as null tests.
    const std::string state = savedState ? savedState : "", home = savedHome ? savedHome : "";
    struct Case {
        const char* state;  // nullptr: unset
        const char* expected;
    };
    setenv("HOME", "/home/player", 1);
    for (const Case& c :
         {Case{"/var/state", "/var/state/pitchline/analytics.jsonl"},
          Case{"relative/state", "/home/player/.local/state/pitchline/analytics.jsonl"},
          Case{nullptr, "/home/player/.local/state/pitchline/analytics.jsonl"}}) {
        if (c.state) {
            setenv("XDG_STATE_HOME", c.state, 1);
        } else {
            unsetenv("XDG_STATE_HOME");
        }
        // EXPECT, unlike ASSERT, carries on after a mismatch, so the environment is still restored
        // below.
        EXPECT_EQ(DefaultAnalyticsPath(), c.expected) << (c.state ? c.state : "unset");
    }
    savedState ? setenv("XDG_STATE_HOME", state.c_str(), 1) : unsetenv("XDG_STATE_HOME");
    savedHome ? setenv("HOME", home.c_str(), 1) : unsetenv("HOME");
}

}  // namespace
}  // namespace pl::desktop
