// Sharing a race from the window: SHARE on the finish and fail screens writes the race just
// finished into the downloads folder (found as the user's folders say), under a name of its
// own that never overwrites a file, and the screen says where it went or why it could not.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>

#include "app/desktop/desktop_watch.hpp"
#include "app/desktop/downloads.hpp"
#include "app/session/best_runs.hpp"
#include "app/session/race_link.hpp"
#include "app/session/race_player.hpp"
#include "driving/AIController.hpp"
#include "engine/store_backend.hpp"
#include "race/GameManager.hpp"
#include "race/UIManager.hpp"
#include "session_driver.hpp"
#include "short_race.hpp"
#include "test_support.hpp"

namespace pl::desktop {
namespace {

namespace fs = std::filesystem;

// Sets environment variables for the life of the object, and puts them back after.
class Env {
  public:
    // An empty optional means the variable is to be unset, which is different from setting it to
    // "". List each name once: the destructor restores in the same order, so a name listed twice
    // would end up at its first override and not at the value from before.
    Env(std::initializer_list<std::pair<const char*, std::optional<std::string>>> vars) {
        for (const auto& [name, value] : vars) {
            const char* was = std::getenv(name);
            // The old value is copied into a string before Set runs, because the pointer getenv
            // gives may not survive a later setenv or unsetenv of that name.
            before_.push_back({name, was ? std::optional<std::string>(was) : std::nullopt});
            Set(name, value);
        }
    }
    ~Env() {
        for (const auto& [name, value] : before_)
            Set(name.c_str(), value);
    }

  private:
    // The last argument of setenv makes it replace a value already there; with 0 an existing HOME
    // would stay and the tests would look in the real user's folders.
    static void Set(const char* name, const std::optional<std::string>& value) {
        if (value)
            setenv(name, value->c_str(), 1);
        else
            unsetenv(name);
    }
    std::vector<std::pair<std::string, std::optional<std::string>>> before_;
};

// Reads the whole file byte for byte. A file that cannot be opened gives an empty string and no
// error, so a comparison with expected text is what shows that it is missing.
std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(ShareTest, TheDownloadsFolderIsTheUsersOwn) {
    test::TempDir dir;
    const std::string home = dir.path() + "/home";
    const std::string config = dir.path() + "/config";
    fs::create_directories(config);
    const std::string dirs = config + "/user-dirs.dirs";
    // In each case `given` is XDG_DOWNLOAD_DIR in the environment and `userDirs` is the text of
    // the user-dirs.dirs file, with an empty optional for a variable not set or a file not there.
    // $HOME in the file stands for the test's home, so "$HOME/Telechargements" must come out as
    // that home followed by /Telechargements.
    const struct {
        const char* what;
        std::optional<std::string> given, userDirs;
        std::string folder;
    } cases[] = {
        {"as the user's folders say", std::nullopt,
         "# written by xdg-user-dirs-update\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\n"
         "XDG_DOWNLOAD_DIR=\"$HOME/Telechargements\"\n",
         home + "/Telechargements"},
        {"an absolute path there", std::nullopt, "XDG_DOWNLOAD_DIR=\"/srv/dl\"\n", "/srv/dl"},
        {"none said", std::nullopt, "XDG_MUSIC_DIR=\"$HOME/Music\"\n", home + "/Downloads"},
        {"no such file", std::nullopt, std::nullopt, home + "/Downloads"},
        {"set for the process", "/tmp/given", std::nullopt, "/tmp/given"},
        {"a relative one is not a folder", "given", std::nullopt, home + "/Downloads"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Takes away the file of the case before, or "no such file" would still find one. Removing
        // a file that is not there is no error.
        fs::remove(dirs);
        if (c.userDirs)
            std::ofstream(dirs) << *c.userDirs;
        // Lives for one pass of the loop, so the variables are back as they were before the next
        // case sets its own.
        Env env{{"HOME", home}, {"XDG_CONFIG_HOME", config}, {"XDG_DOWNLOAD_DIR", c.given}};
        EXPECT_EQ(DownloadsFolder(), c.folder);
    }
}

TEST(ShareTest, ASavedFileNeverOverwritesOneThereAndAFailureSaysWhy) {
    test::TempDir dir;
    // None of these three nested folders exists yet, so the first save also has to create the
    // whole path.
    const std::string folder = dir.path() + "/made/on/demand";
    const SavedFile first = SaveNewFile(folder, "race.json", "one");
    ASSERT_TRUE(first.ok) << first.error;
    EXPECT_EQ(first.path, folder + "/race.json");
    // The same name with other contents: the number goes before the extension, giving race-2.json,
    // and both files are read back to show that the first kept its "one".
    const SavedFile second = SaveNewFile(folder, "race.json", "two");
    ASSERT_TRUE(second.ok) << second.error;
    EXPECT_EQ(second.path, folder + "/race-2.json");
    EXPECT_EQ(Read(first.path), "one");
    EXPECT_EQ(Read(second.path), "two");

    // A file where the folder should be: refused with the reason, nothing written.
    const std::string blocked = dir.Write("blocked", "a file");
    // The reason has to name the path that stood in the way, and the file there must keep its
    // contents.
    const SavedFile refused = SaveNewFile(blocked, "race.json", "three");
    EXPECT_FALSE(refused.ok);
    EXPECT_NE(refused.error.find(blocked), std::string::npos) << refused.error;
    EXPECT_EQ(Read(blocked), "a file");
}

// A short race played in a session that keeps best runs and shares to the downloads folder
// under a home of the test's own.
struct SharingSession {
    // The order of the members matters. The folder comes first because the home, the environment
    // and the content are made from it, and the environment is set before the constructor's body
    // builds the game. Destruction runs backwards, so the driver goes before the engine it was
    // given and the folder goes last.
    test::TempDir dir;
    std::string home = dir.path() + "/home";
    Env env{{"HOME", home}, {"XDG_CONFIG_HOME", dir.path() + "/config"}, {"XDG_DOWNLOAD_DIR", {}}};
    std::string content = test::WriteShortRaceContent(dir);
    std::unique_ptr<engine::Engine> game;
    std::unique_ptr<SessionDriver> driver;
    SharingSession() {
        // The diamonds and the sound setting are put here as the player's own values, so that a
        // test can check that a shared race leaves them out and carries only LevelCount.
        auto store = std::make_unique<engine::MemoryStore>();
        store->SetInt("LevelCount", 1);
        store->SetInt("DiamondCount", 75);
        store->SetInt("SoundEffectsStatusCount", 1);
        engine::EngineServices services;
        services.store = std::move(store);
        engine::ContentError error;
        game = engine::Engine::Create(content, test::Registry(), std::move(services), &error);
        EXPECT_TRUE(game) << error.Message();
        driver = std::make_unique<SessionDriver>(*game);
        driver->session.KeepBestRuns(content, 1);
        driver->session.OnShare(ShareToDownloads);
        driver->Step();
    }
    engine::SceneImpl& scene() { return game->scene(); }
    /// The notice as the next frame shows it.
    std::string Notice() {
        // Runs a frame, so each call moves the game on by one step. The lines are joined with
        // spaces so that a sentence broken over several of them can still be searched for.
        driver->Step();
        std::string all;
        for (const layout::NoticeLine& n : driver->session.layout().notice())
            all += n.text + " ";
        return all;
    }
    // Gives an empty list while the folder does not exist; iterating over a missing folder would
    // throw.
    std::vector<std::string> Shared() const {
        std::vector<std::string> files;
        if (fs::exists(home + "/Downloads"))
            for (const auto& e : fs::directory_iterator(home + "/Downloads"))
                files.push_back(e.path().string());
        // The first made first: its name is the shortest.
        std::sort(files.begin(), files.end(), [](const std::string& a, const std::string& b) {
            // Length is compared before the letters because '-' sorts before '.': by letters alone
            // "x-2.json" would come ahead of "x.json", and files[0] would be the second share. A
            // folder is listed in no set order, so the sort is needed.
            return a.size() != b.size() ? a.size() < b.size() : a < b;
        });
        return files;
    }
};

TEST(ShareTest, AWonRaceAndALostOneAreSharedWithoutWhatIsThePlayersOwn) {
    SharingSession s;
    ASSERT_TRUE(s.game);
    auto* ui = s.scene().Find<pitchline::UIManager>();
    s.driver->Click("startBtn");
    ASSERT_TRUE(s.driver->StepUntil([&] { return ui->wonScreen->activeInHierarchy(); }, 60 * 60));
    s.driver->Steps(30);
    s.driver->Click("wonShareBtn");
    // Shares the same race again, which must make a second file ending in -2 and leave the first
    // alone.
    s.driver->Click("wonShareBtn");
    std::vector<std::string> files = s.Shared();
    ASSERT_EQ(files.size(), 2u) << "a second share is a second file";
    const std::string name = fs::path(files[0]).filename().string();
    EXPECT_EQ(name.rfind("pitchline-level-1-", 0), 0u) << name;
    // The 5 characters cut off are ".json", so "a.json" becomes "a" and then "a-2.json".
    EXPECT_EQ(fs::path(files[1]).filename().string(), name.substr(0, name.size() - 5) + "-2.json");
    EXPECT_NE(
        s.Notice().find("Race saved to ~/Downloads/" + name.substr(0, name.size() - 5) + "-2"),
        std::string::npos)
        << s.Notice();
    const auto shared = nlohmann::json::parse(Read(files[0]));
    EXPECT_TRUE(shared["won"]);
    // Compares the whole object, so a DiamondCount or SoundEffectsStatusCount that slipped into
    // the shared file would fail here.
    EXPECT_EQ(shared["startStore"], nlohmann::json({{"LevelCount", 1}}));
    // It is a race to watch.
    std::string error;
    EXPECT_TRUE(app::RacePlayer::Open(Read(files[0]), files[0], s.content, &error)) << error;

    // The next race is lost to a fast opponent: shared from the fail screen.
    s.driver->Click("wonReplayBtn");
    s.driver->Step();
    EXPECT_EQ(s.Notice().find("Race saved"), std::string::npos) << "the line goes with its race";
    // Both objects are looked up after the replay, so the test does not rely on those of the first
    // race outliving it.
    auto* gm = s.scene().Find<pitchline::GameManager>();
    ui = s.scene().Find<pitchline::UIManager>();
    s.driver->Click("startBtn");
    // The opponent's controller is used on the next line, so the race has to have created the
    // opponent first.
    ASSERT_TRUE(s.driver->StepUntil([&] { return gm->isOpponentCreated; }, 5 * 60));
    // Four times the 15 that the short content gives the opponent, which makes it too slow to win;
    // at 60 it reaches the finish first.
    s.scene().Find<pitchline::AIController>()->movementSpeed = 60;
    ASSERT_TRUE(s.driver->StepUntil([&] { return ui->failScreen->activeInHierarchy(); }, 60 * 60));
    s.driver->Click("failShareBtn");
    files = s.Shared();
    ASSERT_EQ(files.size(), 3u);
    // Looks through all three files for one that was not won, so the check does not depend on
    // where the lost race falls in the sorted list.
    bool lost = false;
    for (const std::string& f : files)
        lost = lost || !nlohmann::json::parse(Read(f))["won"].get<bool>();
    EXPECT_TRUE(lost);
}

TEST(ShareTest, AFolderThatCannotBeWrittenIsSaidOnScreen) {
    SharingSession s;
    ASSERT_TRUE(s.game);
    // The home has to exist before a plain file can be put where its Downloads folder would go.
    // That file is what makes the share fail.
    fs::create_directories(s.home);
    std::ofstream(s.home + "/Downloads") << "a file, not a folder";
    auto* ui = s.scene().Find<pitchline::UIManager>();
    s.driver->Click("startBtn");
    ASSERT_TRUE(s.driver->StepUntil([&] { return ui->wonScreen->activeInHierarchy(); }, 60 * 60));
    s.driver->Click("wonShareBtn");
    EXPECT_NE(s.Notice().find("The race could not be saved: " + s.home + "/Downloads"),
              std::string::npos)
        << s.Notice();
}

// RACE IT from a watch: that level raced against the shared race's car as a ghost, on the
// race's own start, with the notice that it is not progress; no best run is kept.
TEST(ShareTest, ASharedRaceIsRacedAgainstAsAGhostAndNothingIsKept) {
    test::TempDir dir;
    const std::string content = test::WriteShortRaceContent(dir);
    // Comes back empty if the headless race left no best run, in which case opening it below fails
    // the test.
    const std::string run = test::BestRunOfLevelOne(content, dir);
    std::string error;
    auto watched = app::RacePlayer::Open(run, "race.json", content, &error);
    ASSERT_TRUE(watched) << error;
    engine::ContentError cerr;
    auto game = engine::Engine::Create(content, test::Registry(), watched->RaceItServices(), &cerr);
    ASSERT_TRUE(game) << cerr.Message();
    SessionDriver driver(*game);
    // Keeping best runs is switched on deliberately: the empty store checked at the end then shows
    // that racing against a shared race holds it back, and not that it was never on.
    driver.session.KeepBestRuns(content, watched->recording().seed);
    driver.session.RaceAgainst(watched->recording(), watched->recordedSeconds());
    driver.Step();
    driver.Click("startBtn");
    auto* gm = game->scene().Find<pitchline::GameManager>();
    ASSERT_TRUE(driver.StepUntil([&] { return gm->isGameStarted; }, 10 * 60));
    driver.Steps(60);
    render::DrawList frame;
    driver.session.Draw(390, 844, frame);
    // The ghost is known here only by its layer, so a change of the layer it is drawn on has to be
    // made here too.
    EXPECT_TRUE(std::any_of(frame.world.begin(), frame.world.end(),
                            [](const render::WorldShape& w) { return w.layer == -900; }))
        << "the shared race's car is drawn as the ghost";
    std::string shown;
    for (const layout::NoticeLine& n : driver.session.layout().notice())
        shown += n.text + " ";
    EXPECT_NE(shown.find("A shared race: no level is advanced and no diamonds are banked."),
              std::string::npos)
        << shown;
    ASSERT_TRUE(driver.StepUntil([&] { return gm->isGameFinished; }, 60 * 60));
    driver.Steps(5);
    // The win is required first, so that the missing best run cannot be put down to a lost race.
    ASSERT_TRUE(gm->isPlayerWon);
    EXPECT_TRUE(game->scene().storeBackend().GetText(app::BestRunKey(1)).empty())
        << "a race against a shared race keeps no best run";
    bool said = false;
    // The comma expression draws the finish once and then walks the texts of that frame. Either
    // sentence passes, because beating the opponent does not settle whether the shared race's time
    // was beaten.
    for (const render::UiText& t : (driver.session.Draw(1280, 720, frame), frame.texts))
        said = said || t.text.rfind("You beat the shared race by ", 0) == 0 ||
               t.text.rfind("The shared race was ", 0) == 0;
    EXPECT_TRUE(said) << "the finish says how it went against the shared race";
}

// What --watch opens: a recording, or a link to the page holding one; and the refusals.
TEST(ShareTest, AWatchOpensARecordingOrALinkAndRefusesTheRestWithOneLine) {
    test::TempDir dir;
    const std::string content = test::WriteShortRaceContent(dir);
    const std::string run = test::BestRunOfLevelOne(content, dir);
    const app::RaceLinkResult link = app::EncodeRaceLink(run);
    ASSERT_TRUE(link.ok) << link.error;
    const std::string page = "https://example.org/pitchline/#" + link.text;
    // The trailing newline on the good link must be tolerated. For the cut link and the plain
    // "hello" only the start of the message is fixed, while the last two cases also fix the
    // reason.
    const struct {
        const char* what;
        std::optional<std::string> text;  // none: no such file
        const char* refusal;              // null: watched
    } cases[] = {
        {"a recording", run, nullptr},
        {"a link", page + "\n", nullptr},
        {"a link cut short", page.substr(0, page.size() - 40), "race.json: "},
        {"no race at all", "hello", "race.json: "},
        {"a damaged recording", run.substr(0, 50), "race.json: is not valid JSON"},
        {"no file", std::nullopt, "race.json: cannot be read"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = dir.path() + "/race.json";
        // The path is the same for every case, so the last one needs the file of the case before
        // it gone.
        fs::remove(path);
        if (c.text)
            std::ofstream(path, std::ios::binary) << *c.text;
        std::string error;
        auto player = OpenWatchFile(path, content, &error);
        if (!c.refusal) {
            ASSERT_TRUE(player) << error;
            // The recording and the link made from it must give the same time, which shows that
            // nothing of it was lost in the encoding.
            EXPECT_EQ(player->recordedSeconds(), app::BestRunSeconds(run));
        } else {
            EXPECT_FALSE(player);
            // The message must begin with the file's full path: the folder is added here, as the
            // table holds only the part from "race.json" on.
            EXPECT_EQ(error.rfind(dir.path() + "/" + c.refusal, 0), 0u) << error;
            EXPECT_EQ(error.find('\n'), std::string::npos) << "one line";
        }
    }
}

}  // namespace
}  // namespace pl::desktop
