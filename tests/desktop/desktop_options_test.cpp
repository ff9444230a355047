// The desktop's command line.
#include <gtest/gtest.h>

#include "app/desktop/desktop_game.hpp"

namespace pl::desktop {
namespace {

// Each option gets a value no other option has, so one stored in the wrong field fails its own
// check below.
TEST(DesktopOptionsTest, ReadsEveryOption) {
    DesktopOptions o;
    std::string error;
    // Fatal on failure: the fields are worth comparing only after a successful parse.
    ASSERT_TRUE(ParseDesktopOptions(
        {"--desktop", "--record", "r.json", "--content", "g.json", "--store", "s.db", "--analytics",
         "a.jsonl", "--seed", "9", "--size", "720x1280", "--state", "now.json"},
        o, &error))
        << error;
    EXPECT_EQ(o.record, "r.json");
    EXPECT_EQ(o.content, "g.json");
    EXPECT_EQ(o.store, "s.db");
    EXPECT_EQ(o.analytics, "a.jsonl");
    EXPECT_EQ(o.state, "now.json");
    EXPECT_EQ(o.seed, 9u);
    // Width comes first: 720x1280 is a portrait size, so swapped sides would show.
    EXPECT_EQ(o.width, 720);
    EXPECT_EQ(o.height, 1280);
}

TEST(DesktopOptionsTest, RefusesBadOptionsAndSaysWhich) {
    struct Case {
        std::vector<std::string> args;
        // Matched as a substring: a bare "--seed" only requires that the message names the option,
        // a longer text also fixes the reason.
        const char* said;
    };
    // 18446744073709551616 is 2^64, one more than an unsigned 64-bit integer holds; "7x" and "1e3"
    // start with valid digits, so reading just the prefix would wrongly accept them.
    const Case cases[] = {
        {{"--record"}, "--record needs a value"},
        {{"--seed", "-1"}, "--seed"},
        {{"--seed", "7x"}, "--seed"},
        {{"--seed", "1e3"}, "--seed"},
        {{"--seed", "18446744073709551616"}, "--seed"},
        {{"--size", "640.5x480"}, "--size"},
        {{"--size", "+640x480"}, "--size"},
        {{"--size", "1280"}, "--size"},
        {{"--size", "10x10"}, "--size"},
        {{"--size", "1280x720x3"}, "--size"},
        {{"--fullscreen"}, "unknown option '--fullscreen'"},
        {{"--store", ""}, "--store: the path is empty"},
        {{"--state", ""}, "--state: the path is empty"},
        {{"--analytics", ""}, "--analytics: the path is empty"},
        {{"--record", ""}, "--record: the path is empty"},
        {{"--store", "--seed", "3"}, "--store: '--seed' is an option, not a path"},
        {{"--seed", "1", "--seed", "2"}, "--seed is given twice"},
        {{"--record", "/no-such-folder/play.json"},
         "--record: '/no-such-folder/play.json': there is no folder '/no-such-folder'"},
        {{"--record", "/"}, "--record: '/' is a folder, not a file"},
    };
    for (const Case& c : cases) {
        // Fresh for each row, so an earlier message cannot satisfy a later check.
        DesktopOptions o;
        std::string error;
        // Non-fatal, so the remaining rows still run; args[0] labels the failure, so no row may
        // have empty args.
        EXPECT_FALSE(ParseDesktopOptions(c.args, o, &error)) << c.args[0];
        EXPECT_NE(error.find(c.said), std::string::npos) << error;
    }
}

}  // namespace
}  // namespace pl::desktop
