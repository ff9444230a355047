// The display loop: a drag steers every game frame at every display rate, input given in a
// displayed frame that runs no game frame reaches the next one that runs, and input whose time
// is known reaches the same game frame whatever the rate.
#include "app/session/display_loop.hpp"

#include <gtest/gtest.h>

#include <memory>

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

// The inputs as the game got them, without the times they stand for.
std::vector<GameInput> Untimed(std::vector<GameInput> inputs) {
    for (GameInput& in : inputs) {
        in.atNs = -1;
    }
    return inputs;
}

}  // namespace

// Failures show an input as what it is.
void PrintTo(const GameInput& in, std::ostream* os) {
    static const char* const kKinds[] = {"down", "move", "up", "press", "call"};
    *os << kKinds[static_cast<int>(in.kind)] << " " << in.x << "," << in.y << in.name << " @"
        << in.atNs;
}

namespace {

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

// The test level on a display of `hz`, its start asked for in the first game frame to run.
struct StartedRace {
    explicit StartedRace(int64_t hz)
        : game(test::LoadGame()),
          loop(*game->engine),
          display{loop, hz},
          gm(game->scene().Find<pitchline::GameManager>()),
          pc(game->scene().Find<pitchline::PlayerController>()) {
        GameInput start;
        start.kind = GameInput::Kind::Call;
        start.name = "GameManager.StartTriggerEvent";
        loop.Give({start});
    }
    std::unique_ptr<test::TestGame> game;
    DisplayLoop loop;
    Display display;
    pitchline::GameManager* gm;
    pitchline::PlayerController* pc;
};

// The game frames' input when `inputs`, each with its time, are replayed on a display of
// `hz`: what happened during a displayed frame is given at its end. The first `count` frames.
std::vector<std::vector<GameInput>> Replayed(const std::vector<GameInput>& inputs, int64_t hz,
                                             size_t count) {
    auto game = test::LoadGame();
    DisplayLoop loop(*game->engine);
    std::vector<std::vector<GameInput>> frames;
    size_t next = 0;
    for (int64_t shown = 0; frames.size() < count; ++shown) {
        const int64_t end = loop.displayedNs() + DisplayedFrameNs(shown, hz);
        std::vector<GameInput> given;
        for (; next < inputs.size() && inputs[next].atNs <= end; ++next) {
            given.push_back(inputs[next]);
        }
        loop.Give(given);
        for (int n = loop.Advance(DisplayedFrameNs(shown, hz)); n > 0; --n) {
            loop.RunGameFrame();
            frames.push_back(loop.frameInputs());
        }
    }
    frames.resize(count);
    return frames;
}

TEST(DisplayLoopTest, ADragTurnsTheDrawerInEveryGameFrameAtEveryDisplayRate) {
    for (int64_t hz : {20, 30, 60, 120, 144, 240}) {
        SCOPED_TRACE(hz);
        StartedRace race(hz);
        ASSERT_TRUE(race.gm && race.pc);
        engine::SceneImpl& scene = race.game->scene();
        DisplayLoop& loop = race.loop;
        Display& display = race.display;
        pitchline::GameManager* gm = race.gm;
        pitchline::PlayerController* pc = race.pc;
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

// A displayed frame is drawn between the last two game frames it ran, however many it ran
// (a slow display runs three, a fast one one or none): blend 0 is the pose after the one before
// the last, blend 1 the pose after the last.
TEST(DisplayLoopTest, TheDisplayDrawsBetweenTheLastTwoGameFramesItRan) {
    for (int64_t hz : {20, 60, 144}) {
        SCOPED_TRACE(hz);
        StartedRace race(hz);
        ASSERT_TRUE(race.gm && race.pc);
        DisplayLoop& loop = race.loop;
        Display& display = race.display;
        pitchline::GameManager* gm = race.gm;
        pitchline::PlayerController* pc = race.pc;
        Vec3 before = pc->transform().position(), last = before;
        int checked = 0;
        for (int shown = 0; shown < hz * 8; ++shown) {
            for (int n = display.Advance(); n > 0; --n) {
                before = last;
                loop.RunGameFrame();
                last = pc->transform().position();
            }
            if (!gm->isGameStarted || before.x == last.x) {
                continue;
            }
            const Vec3 from = loop.poses().At(pc->gameObject(), 0.0f).position;
            const Vec3 to = loop.poses().At(pc->gameObject(), 1.0f).position;
            ASSERT_FLOAT_EQ(from.x, before.x) << "displayed frame " << shown;
            ASSERT_FLOAT_EQ(from.y, before.y) << "displayed frame " << shown;
            ASSERT_FLOAT_EQ(to.x, last.x) << "displayed frame " << shown;
            ASSERT_FLOAT_EQ(to.y, last.y) << "displayed frame " << shown;
            ++checked;
        }
        EXPECT_GT(checked, hz) << "the car moved in the displayed frames looked at";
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
    // The press has its game frame to itself: the drag starts where it went down.
    EXPECT_EQ(Untimed(loop.frameInputs()),
              (std::vector<GameInput>{Pointer(GameInput::Kind::PointerDown, 10, 20)}));
    EXPECT_TRUE(loop.pointer().state().held);
    while (display.Advance() == 0) {
    }
    loop.RunGameFrame();
    EXPECT_EQ(Untimed(loop.frameInputs()),
              (std::vector<GameInput>{Pointer(GameInput::Kind::PointerMove, 10, 30)}));
    EXPECT_TRUE(loop.pointer().state().held);
    EXPECT_FALSE(loop.pointer().state().pressed) << "a press lasts one game frame";
}

TEST(DisplayLoopTest, ASlowDisplaySharesItsDragAndPressesActInTheFirstGameFrame) {
    auto game = test::LoadGame();
    DisplayLoop loop(*game->engine);
    Display display{loop, 20};  // three game frames each
    loop.Give({Pointer(GameInput::Kind::PointerDown, 0, 0)});
    display.Show();
    // A release and a new press, then a drag up: the release and the press act in the first
    // game frame, which the press has to itself; the drag moves the pointer up in each of the
    // other two, to where it ended.
    loop.Give({Pointer(GameInput::Kind::PointerUp, 0, 0),
               Pointer(GameInput::Kind::PointerDown, 0, 60),
               Pointer(GameInput::Kind::PointerMove, 0, 75),
               Pointer(GameInput::Kind::PointerMove, 0, 90)});
    ASSERT_EQ(display.Advance(), 3);
    std::vector<std::vector<GameInput>> given;
    for (int i = 0; i < 3; ++i) {
        loop.RunGameFrame();
        given.push_back(Untimed(loop.frameInputs()));
    }
    using K = GameInput::Kind;
    EXPECT_EQ(given[0], (std::vector<GameInput>{Pointer(K::PointerUp, 0, 0),
                                                Pointer(K::PointerDown, 0, 60)}));
    float y = 60;
    for (size_t i = 1; i < given.size(); ++i) {
        ASSERT_FALSE(given[i].empty());
        EXPECT_EQ(given[i].back().kind, K::PointerMove);
        EXPECT_GT(given[i].back().y, y) << "every game frame after the press drags up";
        y = given[i].back().y;
    }
    EXPECT_EQ(y, 90);
}

TEST(DisplayLoopTest, ADragThatTurnsBackInADisplayedFrameTurnsBackInItsGameFrames) {
    auto game = test::LoadGame();
    DisplayLoop loop(*game->engine);
    Display display{loop, 20};
    loop.Give({Pointer(GameInput::Kind::PointerDown, 0, 100)});
    display.Show();
    // Three moves for three game frames, one each: up, up, back down.
    loop.Give({Pointer(GameInput::Kind::PointerMove, 0, 101),
               Pointer(GameInput::Kind::PointerMove, 0, 102),
               Pointer(GameInput::Kind::PointerMove, 0, 101)});
    ASSERT_EQ(display.Advance(), 3);
    std::vector<float> ys;
    for (int i = 0; i < 3; ++i) {
        loop.RunGameFrame();
        ys.push_back(loop.frameInputs().back().y);
    }
    EXPECT_EQ(ys, (std::vector<float>{101, 102, 101}));
}

TEST(DisplayLoopTest, InputWithItsTimeReachesTheSameGameFrameAtEveryDisplayRate) {
    // A finger on a 240 Hz touch screen: down, then a move every 1/240 s, up and down again,
    // each with its time. Every display hands each game frame the same input.
    std::vector<GameInput> finger;
    float y = 300;
    for (int64_t i = 0; i < 240; ++i) {
        GameInput in = Pointer(GameInput::Kind::PointerMove, 500, y);
        if (i == 10 || i == 150) {
            in.kind = GameInput::Kind::PointerDown;
        } else if (i == 140) {
            in.kind = GameInput::Kind::PointerUp;
        } else {
            y += (i / 7) % 3 == 0 ? -1.0f : 1.0f;
            in.y = y;
        }
        in.atNs = (i * NS_PER_SECOND + 120) / 240 + 1;
        finger.push_back(in);
    }
    std::vector<std::vector<GameInput>> at60;
    for (int64_t hz : {60, 20, 30, 120, 144, 240}) {
        SCOPED_TRACE(hz);
        const auto frames = Replayed(finger, hz, 55);
        if (hz == 60) {
            at60 = frames;
            continue;
        }
        for (size_t f = 0; f < frames.size(); ++f) {
            ASSERT_EQ(frames[f], at60[f]) << "game frame " << f;
        }
    }
}

TEST(DisplayLoopTest, ARecordingOfADisplayThatStalledReplaysToTheSameGameFrames) {
    // A busy machine: frames of 60 Hz, 20 Hz and of several tenths of a second, two of them
    // longer than the most game frames one displayed frame runs (the rest of their time is
    // dropped). A finger drags all along, its moves without times, as a window reports them.
    auto game = test::LoadGame();
    DisplayLoop loop(*game->engine);
    const int64_t ms = 1'000'000;
    const std::vector<int64_t> lengths = {17 * ms, 16 * ms,   50 * ms, 700 * ms,  17 * ms,
                                          90 * ms, 2000 * ms, 33 * ms, 17 * ms,   400 * ms,
                                          50 * ms, 17 * ms,   16 * ms, 1200 * ms, 50 * ms};
    std::vector<GameInput> recorded;
    std::vector<std::vector<GameInput>> frames;
    float y = 300;
    loop.Give({Pointer(GameInput::Kind::PointerDown, 500, y)});
    for (int64_t length : lengths) {
        for (int i = 0; i < 3; ++i) {
            y += 2;
            loop.Give({Pointer(GameInput::Kind::PointerMove, 500, y)});
        }
        for (int n = loop.Advance(length); n > 0; --n) {
            loop.RunGameFrame();
            frames.push_back(loop.frameInputs());
            recorded.insert(recorded.end(), frames.back().begin(), frames.back().end());
        }
    }
    ASSERT_GT(frames.size(), 60u);
    for (int64_t hz : {20, 60, 144}) {
        SCOPED_TRACE(hz);
        const auto replayed = Replayed(recorded, hz, frames.size());
        for (size_t f = 0; f < frames.size(); ++f) {
            ASSERT_EQ(replayed[f], frames[f]) << "game frame " << f;
        }
    }
}

}  // namespace
}  // namespace pl::app
