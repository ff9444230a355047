// The display loop: a drag steers every game frame at every display rate, and input given in
// a displayed frame that runs no game frame reaches the next one that runs.
#include "app/common/display_loop.hpp"

#include <gtest/gtest.h>

#include "driving/PlayerController.hpp"
#include "race/GameManager.hpp"
#include "test_support.hpp"

namespace pl::app {
namespace {

GameInput Pointer(GameInput::Kind kind, float x, float y) {
    GameInput in;
    in.kind = kind;
    in.x = x;
    in.y = y;
    return in;
}

float Signed(float pitch) {
    return pitch > 180.0f ? pitch - 360.0f : pitch;
}

// Displayed frames of a `hz` display, counted from the start.
struct Display {
    DisplayLoop& loop;
    int64_t hz;
    int64_t shown = 0;
    int Advance() { return loop.Advance(DisplayedFrameNs(shown++, hz)); }
    void Show() { loop.Display(DisplayedFrameNs(shown++, hz)); }
};

TEST(DisplayLoopTest, ADragTurnsTheDrawerInEveryGameFrameAtEveryDisplayRate) {
    for (int64_t hz : {20, 30, 60, 120, 144, 240}) {
        SCOPED_TRACE(hz);
        auto game = test::LoadGame();
        engine::SceneImpl& scene = game->scene();
        DisplayLoop loop(*game->engine);
        Display display{loop, hz};
        auto* gm = scene.Find<pitchline::GameManager>();
        auto* pc = scene.Find<pitchline::PlayerController>();
        ASSERT_TRUE(gm && pc);
        GameInput start;
        start.kind = GameInput::Kind::Call;
        start.name = "GameManager.StartTriggerEvent";
        loop.Give({start});
        for (int i = 0; i < 240 * 10 && !gm->isGameStarted; ++i) {
            display.Show();
        }
        ASSERT_TRUE(gm->isGameStarted);
        float y = 300;
        loop.Give({Pointer(GameInput::Kind::PointerDown, 600, y)});
        while (!loop.pointer().state().held) {
            display.Show();
        }
        // Two pixels up every displayed frame: each game frame turns the nose up by one
        // full step, whether its displayed frame ran one game frame, several or none.
        int frames = 0;
        while (frames < 15) {
            y += 2;
            loop.Give({Pointer(GameInput::Kind::PointerMove, 600, y)});
            for (int n = display.Advance(); n > 0; --n, ++frames) {
                const float before = Signed(pc->transform().eulerAngles().x);
                loop.RunGameFrame();
                const float step = pc->rotationSpeed * scene.deltaTime();
                ASSERT_NEAR(Signed(pc->transform().eulerAngles().x) - before, -step, 1e-3f)
                    << "game frame " << frames << " of the drag";
            }
        }
    }
}

TEST(DisplayLoopTest, InputOfADisplayedFrameThatRunsNoGameFrameWaitsForTheNextOne) {
    auto game = test::LoadGame();
    DisplayLoop loop(*game->engine);
    Display display{loop, 240};
    // The first frame of a 240 Hz display is a quarter of a game frame: nothing runs.
    loop.Give({Pointer(GameInput::Kind::PointerDown, 10, 20)});
    ASSERT_EQ(display.Advance(), 0);
    EXPECT_FALSE(loop.pointer().state().held);
    loop.Give({Pointer(GameInput::Kind::PointerMove, 10, 30)});
    ASSERT_EQ(display.Advance(), 1);
    loop.RunGameFrame();
    EXPECT_EQ(loop.frameInputs(),
              (std::vector<GameInput>{Pointer(GameInput::Kind::PointerDown, 10, 20),
                                      Pointer(GameInput::Kind::PointerMove, 10, 30)}));
    EXPECT_TRUE(loop.pointer().state().held);
    EXPECT_FALSE(loop.pointer().state().pressed) << "a press lasts one game frame";
}

TEST(DisplayLoopTest, ASlowDisplaySharesItsDragAndPressesActInTheFirstGameFrame) {
    auto game = test::LoadGame();
    DisplayLoop loop(*game->engine);
    Display display{loop, 20};  // three game frames each
    loop.Give({Pointer(GameInput::Kind::PointerDown, 0, 0)});
    display.Show();
    // A release and a new press, then a drag of 30 pixels: the press comes first, the drag
    // is split into three equal moves.
    loop.Give({Pointer(GameInput::Kind::PointerUp, 0, 0),
               Pointer(GameInput::Kind::PointerDown, 0, 60),
               Pointer(GameInput::Kind::PointerMove, 0, 75),
               Pointer(GameInput::Kind::PointerMove, 0, 90)});
    ASSERT_EQ(display.Advance(), 3);
    std::vector<std::vector<GameInput>> given;
    for (int i = 0; i < 3; ++i) {
        loop.RunGameFrame();
        given.push_back(loop.frameInputs());
    }
    using K = GameInput::Kind;
    EXPECT_EQ(given, (std::vector<std::vector<GameInput>>{
                         {Pointer(K::PointerUp, 0, 0), Pointer(K::PointerDown, 0, 60),
                          Pointer(K::PointerMove, 0, 70)},
                         {Pointer(K::PointerMove, 0, 80)},
                         {Pointer(K::PointerMove, 0, 90)}}));
}

}  // namespace
}  // namespace pl::app
