// The screens: labels found by child position, the delayed end screens, the replay and the
// options screen.
#include <gtest/gtest.h>

#include "driving/AIController.hpp"
#include "presentation/AudioManager.hpp"
#include "progress/Score.hpp"
#include "race/GameManager.hpp"
#include "race/LevelCreator.hpp"
#include "race/UIManager.hpp"
#include "small_race.hpp"

namespace {

using pitchline::GameManager;
using pitchline::Score;
using pitchline::UIManager;
using pitchline::test::Saved;
using pitchline::test::SmallRace;

// The game and fail screens stay hidden throughout: TextAt goes through all objects by path, so it
// reads labels on inactive screens too.
TEST(Screens, LabelsAreFoundByTheirPlaceInTheScreen) {
    SmallRace r;
    ASSERT_TRUE(r.loaded());
    r.Run();
    UIManager& ui = r.Get<UIManager>();
    r.Get<Score>().currentDiamondCounter = 40;

    ui.ShowTotalDiamondCount(1234567);
    ui.ShowEarnedDiamond(ui.failScreen);
    ui.ShowPrizeMultiplier(10);

    EXPECT_EQ(r.TextAt("Canvas/gameScreen/Panel/Icon/total"), "1234567");
    EXPECT_EQ(r.TextAt("Canvas/failScreen/DiamondObject/failScreenEarned"), "40");
    EXPECT_EQ(r.TextAt("Canvas/rewardMultiplierText"), "X10");
    // Both start hidden in the scene, so the calls above must have revealed them. Object() throws
    // when the name is not found among live objects, so a control left hidden ends the test here
    // with an exception.
    EXPECT_TRUE(r.Object("claimBtn").activeSelf());
    EXPECT_TRUE(r.Object("rewardMultiplierText").activeSelf());
    // Labels elsewhere, with the same name or at the first place, are left alone.
    for (const char* other :
         {"Canvas/gameScreen/total", "Canvas/gameScreen/Panel/decoy",
          "Canvas/failScreen/DiamondObject/DiamondIcon", "Canvas/failScreen/failScreenTitle",
          "Canvas/wonScreen/DiamondObject/wonScreenEarned"})
        EXPECT_EQ(r.TextAt(other), "") << other;
}

// The flag counts at the moment of the request: when it is clear, neither the label nor the screen
// changes, even if it is set during the wait.
TEST(Screens, EndScreensOpenTwoSecondsAfterTheRequestWhenTheirFlagIsSet) {
    struct Case {
        bool won;
        bool flagSet;
    } cases[] = {{false, true}, {true, true}, {false, false}, {true, false}};
    for (const Case& c : cases) {
        std::string screen = c.won ? "wonScreen" : "failScreen";
        SCOPED_TRACE(screen + (c.flagSet ? " with its flag set" : " with its flag clear"));
        SmallRace r;
        ASSERT_TRUE(r.loaded());
        r.Run();
        GameManager& gm = r.Get<GameManager>();
        UIManager& ui = r.Get<UIManager>();
        r.Get<Score>().currentDiamondCounter = 25;
        (c.won ? gm.isPlayerWon : gm.isPlayerFailed) = c.flagSet;
        if (c.won)
            ui.OpenWonScreen();
        else
            ui.OpenFailScreen();
        std::string earned = "Canvas/" + screen + "/DiamondObject/" + screen + "Earned";
        EXPECT_EQ(r.TextAt(earned), c.flagSet ? "25" : "") << "the label is set at once";
        // Setting the flag after the request does not bring the screen back.
        (c.won ? gm.isPlayerWon : gm.isPlayerFailed) = true;
        // At 60 frames a second the two seconds are 120 frames, so 119 must leave the screen
        // closed and one more must open it.
        r.Run(119);
        // The screen is reached through its parent because a scene-wide Find does not return
        // hidden objects.
        EXPECT_FALSE(r.Object("Canvas").FindChild(screen)->activeSelf()) << "before 2 s";
        r.Run(1);
        EXPECT_EQ(r.Object("Canvas").FindChild(screen)->activeSelf(), c.flagSet) << "at 2 s";
        // Well past the delay, an opened screen must stay open and a refused one must not turn up
        // late.
        r.RunSeconds(3);
        EXPECT_EQ(r.Object("Canvas").FindChild(screen)->activeSelf(), c.flagSet);
    }
}

// LevelCount and UI_LevelCount differ on purpose, so mixing them up would show in the level, the
// counters or the started label. OppoCarIndex counts from zero: 1 selects Car2.
TEST(Screens, ReplayDuringTheCountDownStartsAgainFromTheStartScreen) {
    SmallRace r(Saved(
        {{"LevelCount", 2}, {"UI_LevelCount", 7}, {"DiamondCount", 70}, {"OppoCarIndex", 1}}));
    ASSERT_TRUE(r.loaded());
    r.Run();
    pl::GameObject* audio = &r.Get<pitchline::AudioManager>().gameObject();
    ASSERT_TRUE(r.scene().Press("startBtn"));
    // One second into a countdown of three, the opponent already exists but the race has not
    // begun, so the reload has half-finished state to discard.
    r.RunSeconds(1);
    ASSERT_TRUE(r.Get<GameManager>().isOpponentCreated);
    ASSERT_NE(r.scene().Find("Car2"), nullptr);
    ASSERT_TRUE(r.Object("countDownText").activeSelf());
    // Writes from the first start-up are dropped so that the check below sees only those of the
    // replay. The started labels are kept, which is why two are expected later.
    r.log.writes.clear();

    ASSERT_TRUE(r.scene().CallOperation("UIManager.OpenAgain"));
    r.Run();  // the reload happens once this frame has ended
    // This frame lets the reloaded scene's components start up before their state is read.
    r.Run();

    // Components are looked up again after the reload, since references taken from the old scene
    // no longer hold.
    GameManager& gm = r.Get<GameManager>();
    EXPECT_FALSE(gm.isStartTriggered);
    EXPECT_FALSE(gm.isOpponentCreated);
    EXPECT_FLOAT_EQ(gm.countDownTimer, 3.0f);
    EXPECT_TRUE(r.Object("startScreen").activeSelf());
    EXPECT_EQ(r.scene().Find("countDownText"), nullptr) << "hidden again, as authored";
    EXPECT_EQ(r.scene().Find("gameScreen"), nullptr);
    EXPECT_EQ(r.scene().Find("Car2"), nullptr) << "the spawned opponent ended with the scene";
    EXPECT_EQ(r.Get<pitchline::LevelCreator>().level()->name(), "Level2");
    Score& s = r.Get<Score>();
    EXPECT_EQ(s.levelCounter, 2);
    EXPECT_EQ(s.UI_levelCounter, 7);
    EXPECT_EQ(s.sumDiamondCounter, 70);
    EXPECT_EQ(s.opponentCarIndex, 1);
    EXPECT_EQ(r.TextAt("Canvas/gameScreen/Panel/Icon/total"), "70");
    EXPECT_EQ(r.log.writes.size(), 0u) << "saved progress stays as it was";
    EXPECT_EQ(r.log.started,
              (std::vector<std::string>{"UserGameLevelNumber2", "UserGameLevelNumber2"}));
    // The sound manager is kept across the reload, and only one of it.
    EXPECT_EQ(&r.Get<pitchline::AudioManager>().gameObject(), audio);
    EXPECT_EQ(pitchline::AudioManager::Live(r.scene()), &r.Get<pitchline::AudioManager>());

    // And the race can be started again.
    ASSERT_TRUE(r.scene().Press("startBtn"));
    // This comes to 186 frames, six more than the 180 of a full countdown, so the timer has room
    // to run out from 3 again.
    r.RunSeconds(3.1);
    EXPECT_TRUE(r.Get<GameManager>().isGameStarted);
}

// The button presses go through the handlers named in the scene data, so this also covers that
// wiring and not just the two UIManager operations.
TEST(Screens, OptionsOpenAndCloseThroughTheirControls) {
    SmallRace r;
    ASSERT_TRUE(r.loaded());
    r.Run();
    ASSERT_TRUE(r.scene().Press("optionsBtn"));
    EXPECT_TRUE(r.Object("optionsScreen").activeSelf());
    ASSERT_TRUE(r.scene().Press("closeOptionsBtn"));
    // Find returning null is how a hidden object shows itself here; the options screen still
    // exists in the scene.
    EXPECT_EQ(r.scene().Find("optionsScreen"), nullptr);
    EXPECT_FALSE(r.scene().Press("closeOptionsBtn")) << "a hidden control cannot be pressed";
}

}  // namespace
