/*
 * Checks how WebStore keeps whole numbers and texts in browser storage, using a map in memory that
 * can be told to refuse reads or writes. A test usually fills the map, builds a store on the
 * callbacks from Access(), then compares what the store answers with what the map holds. A reload
 * is played by ending one store's scope and building a second on the same map, so only what
 * reached the map carries over. Retries are driven by calling EndFrame() by hand, so no test waits
 * on a clock.
 */
#include "app/web/web_store.hpp"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace pl::web {
namespace {

// localStorage as a map, which can refuse writes (full, private browsing) or reads.
struct FakeStorage {
    std::map<std::string, std::string> items;
    bool refuseWrites = false;
    bool refuseReads = false;
    std::vector<std::string> console, notices;

    // The callbacks capture `this`, so the FakeStorage must outlive each store built on them and
    // stay where it is. They look at the refuse flags on every call, which lets a test switch
    // refusal on or off under a living store.
    StorageAccess Access() {
        StorageAccess a;
        a.items = [this](std::map<std::string, std::string>& out) {
            if (refuseReads) {
                return false;
            }
            out = items;
            return true;
        };
        a.set = [this](const std::string& k, const std::string& v) {
            if (refuseWrites) {
                return false;
            }
            items[k] = v;
            return true;
        };
        // Removal ignores refuseWrites: only set() is refused.
        a.remove = [this](const std::string& k) { items.erase(k); };
        a.console = [this](const std::string& line) { console.push_back(line); };
        a.notice = [this](const std::string& text) { notices.push_back(text); };
        return a;
    }
};

// Another tab holds the save: this one plays on what is saved and never touches the storage,
// not even to keep a damaged value aside.
TEST(WebStoreTest, ATabWithoutTheSaveNeverWritesIt) {
    FakeStorage storage;
    storage.items = {{"pitchline:DiamondCount", "150"}, {"pitchline:LevelCount", "junk"}};
    // A copy taken before the store exists, so the comparison at the end also covers anything the
    // constructor might do to the "junk" value.
    const auto before = storage.items;
    StorageAccess access = storage.Access();
    // Must be set before the store is built, since the notice is expected straight after
    // construction.
    access.held = [] { return false; };
    WebStore store(access);
    EXPECT_EQ(storage.notices, std::vector<std::string>{WebStore::kOtherTab});
    EXPECT_EQ(store.GetInt("DiamondCount"), 150);
    store.SetInt("DiamondCount", 90);
    store.EndFrame();
    // Runs for twice the retry interval, so that a retry wrongly left active in this tab would
    // show up in the map.
    for (int frame = 0; frame < 2 * WebStore::kRetryFrames; ++frame) {
        store.EndFrame();
    }
    EXPECT_EQ(store.GetInt("DiamondCount"), 90);
    EXPECT_FALSE(store.Flush());
    EXPECT_EQ(store.SaveProblem(), WebStore::kOtherTab);
    EXPECT_EQ(storage.items, before);
    EXPECT_EQ(storage.notices.size(), 1U);  // told once
}

// A level's best run is kept beside the progress, read back by the next page, and while the
// storage refuses it, kept and written again with the values once it takes them.
TEST(WebStoreTest, KeepsTextsBesideTheProgress) {
    FakeStorage storage;
    {
        // The inner scope destroys this store, so the one built after it can know the text and the
        // number only from the map.
        WebStore store(storage.Access());
        store.SetText("BestRun2", "{\"steps\": []}");
        store.SetInt("LevelCount", 3);
    }
    EXPECT_EQ(storage.items["pitchline:text:BestRun2"], "{\"steps\": []}");
    WebStore store(storage.Access());
    EXPECT_EQ(store.GetText("BestRun2"), "{\"steps\": []}");
    // The text's key also starts with "pitchline:", the prefix of the numbers, so loading has to
    // tell the two apart; otherwise the JSON would be taken for a damaged number and reported on
    // the console.
    EXPECT_EQ(store.All(), (std::map<std::string, int32_t>{{"LevelCount", 3}}))
        << "a text is not a damaged value";
    EXPECT_TRUE(storage.console.empty());

    storage.refuseWrites = true;
    store.SetText("BestRun2", "quicker");
    EXPECT_EQ(store.SaveProblem(), WebStore::kCannotSave);
    EXPECT_FALSE(store.Flush());
    storage.refuseWrites = false;
    for (int frame = 0; frame <= WebStore::kRetryFrames; ++frame) {
        store.EndFrame();
    }
    EXPECT_EQ(store.SaveProblem(), "");
    EXPECT_EQ(storage.items["pitchline:text:BestRun2"], "quicker");
}

TEST(WebStoreTest, ReadsOnlySavedWholeNumbers) {
    // `value` counts only where `saved` is true. The limits are tested from both sides: 2147483647
    // is read, while 2147483648, one more than an int32_t holds, is refused rather than wrapped or
    // clamped.
    struct Case {
        const char* text;
        bool saved;
        int32_t value;
    } cases[] = {
        {"0", true, 0},
        {"42", true, 42},
        {"-7", true, -7},
        {"2147483647", true, INT32_MAX},
        {"-2147483648", true, INT32_MIN},
        {"2147483648", false, 0},
        {"", false, 0},
        {"-", false, 0},
        {"1.5", false, 0},
        {" 1", false, 0},
        {"1e3", false, 0},
        {"true", false, 0},
        {"99999999999", false, 0},
        {"{\"v\":1}", false, 0},
    };
    for (const Case& c : cases) {
        int32_t v = 0;
        EXPECT_EQ(ParseStoredInt(c.text, v), c.saved) << c.text;
        if (c.saved) {
            EXPECT_EQ(v, c.value) << c.text;
        }
    }
}

TEST(WebStoreTest, KeepsEachWriteAtOnceAndReadsItBackAfterAReload) {
    FakeStorage storage;
    // The same name behind a different prefix: LevelCount must still read 0, and the 9 must not be
    // counted in All() after the reload.
    storage.items["other-app:LevelCount"] = "9";  // another program's key on the same origin
    {
        WebStore store(storage.Access());
        EXPECT_EQ(store.GetInt("LevelCount"), 0);
        store.SetInt("LevelCount", 2);
        EXPECT_EQ(storage.items["pitchline:LevelCount"], "2");  // before any frame ends
        store.SetInt("DiamondCount", -3);
    }
    WebStore reloaded(storage.Access());
    EXPECT_EQ(reloaded.GetInt("LevelCount"), 2);
    EXPECT_EQ(reloaded.GetInt("DiamondCount"), -3);
    EXPECT_EQ(reloaded.All().size(), 2u);
    EXPECT_TRUE(storage.console.empty());
    EXPECT_TRUE(storage.notices.empty());
}

// The page's preference (the browser's reduced motion) is read until the player chooses: it
// is never saved, a saved choice wins over it, and a choice made now wins from then on.
TEST(WebStoreTest, APresumedValueHoldsOnlyUntilOneIsSaved) {
    FakeStorage storage;
    storage.items["pitchline:SoundEffectsStatusCount"] = "0";
    WebStore store(storage.Access());
    store.Presume("ReducedMotionStatusCount", 1);
    // The saved value here is 0, which GetInt also gives for an absent key. Presuming 1 shows that
    // the store goes by whether a value was saved, not by whether it is nonzero.
    store.Presume("SoundEffectsStatusCount", 1);
    EXPECT_EQ(store.GetInt("ReducedMotionStatusCount"), 1);
    EXPECT_EQ(store.GetInt("SoundEffectsStatusCount"), 0) << "the saved choice wins";
    store.EndFrame();
    EXPECT_EQ(storage.items.count("pitchline:ReducedMotionStatusCount"), 0u);
    EXPECT_EQ(store.All().count("ReducedMotionStatusCount"), 0u);
    // Choosing 0 against a presumed 1 is the telling case: if 0 were treated as no choice, the
    // next read would still give 1.
    store.SetInt("ReducedMotionStatusCount", 0);
    EXPECT_EQ(store.GetInt("ReducedMotionStatusCount"), 0);
    EXPECT_EQ(storage.items["pitchline:ReducedMotionStatusCount"], "0");
}

TEST(WebStoreTest, AForeignValueReadsAsAbsentAndIsKeptAsideOnce) {
    FakeStorage storage;
    storage.items["pitchline:LevelCount"] = "three";
    storage.items["pitchline:DiamondCount"] = "40";
    {
        WebStore store(storage.Access());
        EXPECT_EQ(store.GetInt("LevelCount"), 0);
        EXPECT_EQ(store.GetInt("DiamondCount"), 40);
        EXPECT_EQ(storage.items["pitchline-backup:LevelCount"], "three");
        // Moving the value away, not just copying it, is what keeps the next store from finding it
        // and reporting it again.
        EXPECT_EQ(storage.items.count("pitchline:LevelCount"), 0u);
        // An ASSERT, because the lines below index console[0], which must not be reached when the
        // list is empty.
        ASSERT_EQ(storage.console.size(), 1u);
        EXPECT_NE(storage.console[0].find("LevelCount"), std::string::npos);
        EXPECT_NE(storage.console[0].find("pitchline-backup:LevelCount"), std::string::npos);
        store.SetInt("LevelCount", 1);
    }
    WebStore reloaded(storage.Access());
    EXPECT_EQ(reloaded.GetInt("LevelCount"), 1);
    EXPECT_EQ(storage.console.size(), 1u);  // said once, not at every start
    EXPECT_TRUE(storage.notices.empty());
}

TEST(WebStoreTest, RefusedWritesPlayOnInMemoryTellOnceAndLandWhenStorageTakesThem) {
    FakeStorage storage;
    storage.refuseWrites = true;
    WebStore store(storage.Access());
    std::vector<std::string> problems;  // what the front end is told, as it changes
    store.OnSaveProblem([&](const std::string& p) { problems.push_back(p); });
    store.SetInt("LevelCount", 2);
    store.SetInt("DiamondCount", 50);
    // A second write to the same key replaces the waiting one: three calls leave two unsaved
    // entries, with LevelCount at 3, and that is the value that lands later.
    store.SetInt("LevelCount", 3);
    EXPECT_EQ(store.GetInt("LevelCount"), 3);
    EXPECT_EQ(store.GetInt("DiamondCount"), 50);
    ASSERT_EQ(storage.notices.size(), 1u);
    EXPECT_EQ(storage.notices[0], WebStore::kCannotSave);
    EXPECT_TRUE(storage.items.empty());

    for (int i = 0; i < WebStore::kRetryFrames; ++i) {
        store.EndFrame();  // still refused: tried again, told no more
    }
    EXPECT_EQ(storage.notices.size(), 1u);
    EXPECT_EQ(store.unsaved().size(), 2u);
    EXPECT_FALSE(store.Flush());
    EXPECT_EQ(store.SaveProblem(), WebStore::kCannotSave);

    storage.refuseWrites = false;
    // Stops as soon as nothing is waiting, and after kRetryFrames at the latest, so a retry that
    // never comes fails the checks below instead of looping forever.
    for (int i = 0; i < WebStore::kRetryFrames && !store.unsaved().empty(); ++i) {
        store.EndFrame();
    }
    EXPECT_TRUE(store.unsaved().empty());
    EXPECT_EQ(store.SaveProblem(), "");
    // One entry for each change of state: the three refused writes and the refused retries add
    // nothing after the first, and the empty string marks the recovery.
    EXPECT_EQ(problems, (std::vector<std::string>{WebStore::kCannotSave, ""}));
    EXPECT_EQ(storage.items["pitchline:LevelCount"], "3");
    EXPECT_EQ(storage.items["pitchline:DiamondCount"], "50");
    store.SetInt("LevelCount", 4);  // written at once again
    EXPECT_EQ(storage.items["pitchline:LevelCount"], "4");
}

TEST(WebStoreTest, UnreadableStorageStartsEmptyAndTellsThePlayer) {
    FakeStorage storage;
    storage.refuseReads = true;
    storage.refuseWrites = true;
    WebStore store(storage.Access());
    // The failed read has already told the player during construction, so the refused write below
    // must not add a second notice.
    EXPECT_EQ(storage.notices.size(), 1u);
    store.SetInt("LevelCount", 2);
    EXPECT_EQ(store.GetInt("LevelCount"), 2);
    EXPECT_EQ(storage.notices.size(), 1u);
}

}  // namespace
}  // namespace pl::web
