// A race in a link: a recording comes back from its link to replay the same race, a race of
// a minute fits in a link of 4 KB, and a link that is damaged, of a newer game or of another
// race is refused with one line.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "app/session/best_runs.hpp"
#include "app/session/race_link.hpp"
#include "engine/store_backend.hpp"
#include "race/RaceRules.hpp"

#include "test_support.hpp"

namespace pl::app {
namespace {

using Trace = std::vector<nlohmann::json>;

// Reads the file whole. One that cannot be opened gives an empty string, which the JSON parse of
// the caller then rejects.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// A won race of level 2 by the autopilot, as it is kept for best runs (and shared).
struct KeptRace {
    // The store file lives in this directory, so it is declared ahead of the text read from it and
    // stays for as long as the kept race does.
    test::TempDir dir;
    std::string text;
    KeptRace() {
        const std::string db = dir.path() + "/settings.db";
        // The run writes its win to the store on disk, and the store is opened again below to read
        // it back. LevelCount=2 and BestRunKey(2) have to name the same level. If the store does
        // not open, the text stays empty.
        test::Headless({"--autopilot", "--display-hz", "60", "--store", db, "--set", "LevelCount=2",
                        "--until-settled", "--seconds", "120"});
        std::string notice;
        if (auto store = engine::OpenSqliteStore(db, &notice))
            text = store->GetText(BestRunKey(2));
    }
};

// The race is run once, at the first call, and shared by the tests that ask for it. It is const,
// so a test that needs a changed recording edits a copy.
const KeptRace& TheKeptRace() {
    static const KeptRace kept;
    return kept;
}

// EXPECT is used because gtest's ASSERT macros need a function that returns void. After a failure
// the caller therefore goes on with whatever text came back.
std::string LinkOf(const std::string& recording) {
    const RaceLinkResult link = EncodeRaceLink(recording);
    EXPECT_TRUE(link.ok) << link.error;
    return link.text;
}

TEST(RaceLinkTest, AKeptRaceComesBackFromItsLinkAndIsWatchedAsTheSameRace) {
    const KeptRace& kept = TheKeptRace();
    ASSERT_GT(BestRunSeconds(kept.text), 0);
    const std::string link = LinkOf(kept.text);
    EXPECT_EQ(link.rfind("race=", 0), 0u);
    // The search starts at 5, just past "race=". The letters allowed are those of URL-safe base64,
    // which need no percent-escapes in an address.
    EXPECT_EQ(link.find_first_not_of(
                  "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_=", 5),
              std::string::npos)
        << "a link carries its race as it is";
    // A whole page address is decoded here, so what stands before the key must be skipped.
    const RaceLinkResult back =
        DecodeRaceLink("https://example.org/pitchline/#" + link, "the link");
    ASSERT_TRUE(back.ok) << back.error;
    // Compared as parsed JSON, so the order of keys and the spacing may differ from the kept text.
    EXPECT_EQ(nlohmann::json::parse(back.text), nlohmann::json::parse(kept.text));

    test::TempDir dir;
    const Trace original =
        test::Headless({"--watch", dir.Write("kept.json", kept.text), "--trace-frames"});
    const Trace fromLink =
        test::Headless({"--watch", dir.Write("link.json", back.text), "--trace-frames"});
    // Two empty traces would also be equal. More than 1000 frame lines, over 16 seconds at 60 game
    // frames a second, show that a race was really played.
    ASSERT_GT(test::Events(original, "frame").size(), 1000u);
    EXPECT_EQ(fromLink, original);
}

TEST(RaceLinkTest, EveryFormOfARecordingComesBackExactly) {
    // What the compact form writes on its short paths (a 60 Hz clock's frames and inputs,
    // pixels on a grid) and what it carries whole (other times and positions, a display of
    // another rate or none, names, keys it does not know).
    const char* cases[] = {
        R"({"recordedBy":"pitchline web","rulesVersion":2,"recordingFormat":1,
            "contentVersion":"0123456789abcdef","seed":18446744073709551615,
            "randomState":"00ff00ff00ff00ff","frames":4,"displayedFrames":3,
            "startStore":{"LevelCount":7,"DiamondCount":-3},
            "steps":[{"t":0.0,"ns":1,"call":"GameManager.StartTriggerEvent"},
                     {"t":0.01666666753590107,"ns":16666668,"pointer":"down","x":1170.0,"y":0.375},
                     {"t":0.01666666753590107,"ns":16666670,"pointer":"move","x":-2.5,"y":123.5625},
                     {"t":0.1,"pointer":"up","x":3.0517578125e-05,"y":-0.0},
                     {"t":0.2,"ns":900,"press":"claimBtn"},{"t":0.3,"ns":5,"press":"claimBtn"},
                     {"t":0.4,"call":"GameManager.StartTriggerEvent"}],
            "displayedFrameNs":[16666667,8,33333333],"raceSeconds":12.25,"note":[1,"two"]})",
        R"({"seed":0,"frames":0,"startStore":{},"steps":[],"displayedFrameNs":[]})",
        R"({"seed":3,"frames":2,"startStore":{},"steps":[{"t":0.5,"ns":7,"pointer":"move",
            "x":1.0,"y":2.0}],"displayedFrameNs":[6944444,6944445,6944444]})",
    };
    for (const char* text : cases) {
        SCOPED_TRACE(text);
        const RaceLinkResult back = DecodeRaceLink(LinkOf(text), "the link");
        ASSERT_TRUE(back.ok) << back.error;
        const nlohmann::json again = nlohmann::json::parse(back.text);
        EXPECT_EQ(again, nlohmann::json::parse(text));
        // The comparison of values takes 1 and 1.0, or 0.0 and -0.0, as equal. The dumped text
        // tells them apart, so a position of -0.0 that came back as 0.0 fails only here.
        EXPECT_EQ(again.dump(), nlohmann::json::parse(text).dump()) << "to the bit";
    }
}

TEST(RaceLinkTest, ARaceOfAMinuteByAFingerFitsInALinkOf4KB) {
    // A person-like bot drags as a finger does, every frame of a long race.
    test::TempDir dir;
    const std::string file = dir.path() + "/race.json";
    test::Headless({"--bot", "casual", "--display-hz", "60", "--set", "LevelCount=20",
                    "--until-settled", "--seconds", "150", "--record", file});
    const std::string recording = ReadFile(file);
    // 3600 game frames are one minute at 60 a second. Without this check a race that ended early
    // could meet the size limit without testing it.
    ASSERT_GT(nlohmann::json::parse(recording)["frames"].get<long>(), 60 * 60);
    // The address counts towards the limit: its 31 characters and the 5 of "race=" leave 4060 of
    // the 4096 for the race, or 3045 bytes at three bytes to four letters.
    const std::string link = "https://example.org/pitchline/#" + LinkOf(recording);
    std::cout << "a race of level 20 by the casual bot: " << link.size() << " characters\n";
    EXPECT_LE(link.size(), 4096u);
}

TEST(RaceLinkTest, ALinkThatWouldNotReplayTheSameRaceIsRefusedWithOneLine) {
    const KeptRace& kept = TheKeptRace();
    // The kept race's own content version stands for the game's, so it matches in every case but
    // the one that edits it.
    const std::string content = nlohmann::json::parse(kept.text)["contentVersion"];
    const std::string good = LinkOf(kept.text);
    // Edits the recording and then encodes it anew. The link itself is whole, so the refusal has
    // to come from what the recording says.
    auto edited = [&](const std::function<void(nlohmann::json&)>& edit) {
        nlohmann::json j = nlohmann::json::parse(kept.text);
        edit(j);
        return LinkOf(j.dump());
    };
    std::string bytes;
    ASSERT_TRUE(FromBase64Url(good.substr(5), bytes));
    // The first byte of the decoded link is its format. It alone is replaced, and the bytes after
    // it stay as they were.
    const auto withFormat = [&](char format) {
        return "race=" + ToBase64Url(std::string(1, format) + bytes.substr(1));
    };
    // The rows for a newer link and a newer recording spell out format 2 in the text they expect,
    // so they must change when either format number goes up.
    const struct {
        const char* what;
        std::string link;
        std::string says;
    } cases[] = {
        {"no race in it", "https://example.org/pitchline/#level=2", "is not a link to a race"},
        {"letters a link has not", good.substr(0, 40) + "+/" + good.substr(42), "is damaged"},
        {"cut short", good.substr(0, good.size() / 2), "is damaged"},
        {"nothing after the key", "race=", "is damaged"},
        {"a newer link", withFormat(kRaceLinkFormat + 1),
         "was made by a newer version of the game (link format 2"},
        {"no link format", withFormat(0), "is damaged"},
        {"other content",
         edited([](nlohmann::json& j) { j["contentVersion"] = "0123456789abcdef"; }),
         "was made with other content (version 0123456789abcdef"},
        {"other rules",
         edited([](nlohmann::json& j) { j["rulesVersion"] = pitchline::rules::kRulesVersion + 1; }),
         "recorded under the race rules of version"},
        {"a newer recording", edited([](nlohmann::json& j) { j["recordingFormat"] = 2; }),
         "was written by a newer version of the game (recording format 2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const RecordingResult r = ReadRaceLink(c.link, "the link", content);
        EXPECT_FALSE(r.ok);
        // The name passed in opens the error, and the checks below hold it to a single line.
        EXPECT_EQ(r.error.rfind("the link: ", 0), 0u) << r.error;
        EXPECT_NE(r.error.find(c.says), std::string::npos) << r.error;
        EXPECT_EQ(r.error.find('\n'), std::string::npos) << r.error;
    }
    // The unedited link is read with the same content version, which shows that the refusals above
    // come from the edits.
    EXPECT_TRUE(ReadRaceLink(good, "the link", content).ok);

    // Any one letter of the link changed: never another race.
    const std::string alphabet = "AQgw_-9";
    // Starts at 5 to leave the key whole, so each change falls in the encoded race.
    for (size_t i = 5; i < good.size(); ++i) {
        std::string damaged = good;
        // A letter in the alphabet becomes the next one: A becomes Q, and 9 wraps round to A. For
        // any other letter find gives npos, and npos + 1 is 0, so it becomes A. A, Q, g and w are
        // the values 0, 16, 32 and 48, the ones a last letter carrying only two bits can have.
        // There, w to _ changes spare bits alone, and that must be refused too.
        damaged[i] = alphabet[(alphabet.find(good[i]) + 1) % alphabet.size()];
        if (damaged[i] == good[i])
            damaged[i] = 'B';
        // Decoded without a content version, so the damage has to be found in the link itself.
        const RaceLinkResult r = DecodeRaceLink(damaged, "the link");
        ASSERT_FALSE(r.ok) << "letter " << i;
        ASSERT_NE(r.error.find("the link: "), std::string::npos) << r.error;
    }
}

TEST(RaceLinkTest, WhatALinkCannotCarryExactlyMakesNoLink) {
    // An unknown key beside the steps is carried, as the note in the exact cases above, but one
    // inside a step makes no link. Nor does a step that reloads, a start value that is not whole,
    // or a script without a seed, frames and start store.
    const char* cases[] = {
        "not json",
        R"({"steps":[]})",
        R"({"seed":1,"frames":1,"startStore":{},"steps":[{"t":0,"reload":true}],
            "displayedFrameNs":[16666667]})",
        R"({"seed":1,"frames":1,"startStore":{},"steps":[{"t":0,"call":"A.B","note":1}],
            "displayedFrameNs":[16666667]})",
        R"({"seed":1,"frames":1,"startStore":{"LevelCount":1.5},"steps":[],
            "displayedFrameNs":[16666667]})",
    };
    for (const char* text : cases) {
        SCOPED_TRACE(text);
        const RaceLinkResult link = EncodeRaceLink(text);
        EXPECT_FALSE(link.ok);
        EXPECT_NE(link.error.find("no link is made"), std::string::npos) << link.error;
    }
}

}  // namespace
}  // namespace pl::app
