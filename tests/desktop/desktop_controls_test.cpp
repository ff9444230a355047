// The screens laid out in windows of any shape, and the window's input turned into the game's:
// presses of controls, steering drags from the mouse and the keys, and the keyboard shortcuts.
#include "app/controls/desktop_controls.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>

#include "app/session/display_loop.hpp"
#include "driving/PlayerController.hpp"
#include "engine/engine.hpp"
#include "platform/ui.hpp"
#include "race/GameManager.hpp"
#include "test_support.hpp"

namespace pl::desktop {

void PrintTo(const GameInput& in, std::ostream* os) {
    static const char* kinds[] = {"down", "move", "up", "press", "call"};
    *os << kinds[static_cast<int>(in.kind)] << "(" << in.x << ", " << in.y << ", " << in.name
        << ")";
}

namespace {

using Kind = GameInput::Kind;
using Inputs = std::vector<GameInput>;

GameInput Step(Kind kind, float x, float y) {
    GameInput in;
    in.kind = kind;
    in.x = x;
    in.y = y;
    return in;
}
GameInput Named(Kind kind, const std::string& name) {
    GameInput in;
    in.kind = kind;
    in.name = name;
    return in;
}

class DesktopControlsTest : public testing::Test {
  protected:
    void SetUp() override {
        game_ = test::LoadGame();
        ASSERT_TRUE(game_->engine);
        game_->Run(1);
        Layout();
    }
    engine::SceneImpl& scene() { return game_->scene(); }
    void Layout() { layout_.Build(scene(), width_, height_); }
    void Show(const std::string& name, bool shown) {
        for (GameObject* o : scene().AllObjects()) {
            if (o->name() == name) {
                o->SetActive(shown);
            }
        }
        Layout();
    }
    // The centre of a shown object, in framebuffer pixels.
    std::pair<float, float> Centre(const std::string& name) {
        const UiElement* e = layout_.Find(scene().Find(name));
        EXPECT_NE(e, nullptr) << name;
        return e ? std::pair{e->x + e->w / 2, e->y + e->h / 2} : std::pair{0.0f, 0.0f};
    }

    Inputs Frame(const PointerFrame& pointer, const InputFrame& keys = {}) {
        InputFrame input = keys;
        input.pointer = pointer;
        input.framebufferWidth = width_;
        input.framebufferHeight = height_;
        input.focused = true;
        return controls_.Update(input, layout_, scene());
    }
    Inputs Keys(const InputFrame& keys) { return Frame(last_, keys); }
    Inputs Down(float x, float y) {
        last_ = {true, true, false, x, y};
        Inputs out = Frame(last_);
        last_.pressed = false;
        return out;
    }
    Inputs Move(float x, float y) {
        last_ = {false, true, false, x, y};
        return Frame(last_);
    }
    Inputs Up(float x, float y) {
        last_ = {false, false, true, x, y};
        Inputs out = Frame(last_);
        last_.released = false;
        return out;
    }

    std::unique_ptr<test::TestGame> game_;
    int width_ = 1280, height_ = 720;
    UiLayout layout_;
    DesktopControls controls_;
    PointerFrame last_;
};

TEST_F(DesktopControlsTest, ScreensFitLandscapeAndPortraitWindows) {
    struct Case {
        int w, h;
        float scale;  // pixels per point: the short side over 390, from 1 to 2
    };
    for (const Case& c :
         {Case{1280, 720, 720 / 390.0f}, Case{1920, 1080, 2}, Case{720, 1280, 720 / 390.0f},
          Case{390, 844, 1}, Case{844, 390, 1}, Case{300, 500, 1}}) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h);
        width_ = c.w;
        height_ = c.h;
        Layout();
        EXPECT_FLOAT_EQ(layout_.scale(), c.scale);
        // The start control stands in the middle of the bottom third, at its size in points
        // times the scale, whatever the window's shape.
        const UiElement* start = layout_.Find(scene().Find("startBtn"));
        ASSERT_NE(start, nullptr);
        EXPECT_NEAR(start->x + start->w / 2, c.w / 2.0f, 0.01f);
        EXPECT_LT(start->y + start->h / 2, c.h / 3.0f);
        EXPECT_NEAR(start->w, start->rect->size.x * c.scale, 0.01f);
        EXPECT_NEAR(start->h, start->rect->size.y * c.scale, 0.01f);
        // The screens fill the window.
        const UiElement* screen = layout_.Find(scene().Find("startScreen"));
        EXPECT_FLOAT_EQ(screen->w, static_cast<float>(c.w));
        EXPECT_FLOAT_EQ(screen->h, static_cast<float>(c.h));
        for (const UiElement& e : layout_.elements()) {
            if (c.w < 390) {
                break;  // narrower than the smallest phone: the screens may not fit
            }
            EXPECT_TRUE(e.x >= -0.01f && e.y >= -0.01f && e.x + e.w <= c.w + 0.01f &&
                        e.y + e.h <= c.h + 0.01f)
                << e.object->name() << " leaves the window";
        }
    }
}

TEST_F(DesktopControlsTest, AControlIsPressedWhenReleasedOverIt) {
    auto [x, y] = Centre("startBtn");
    const uint64_t id = scene().Find("startBtn")->id();
    EXPECT_EQ(Down(x, y), Inputs{});
    EXPECT_EQ(controls_.look().pressed, id);
    EXPECT_EQ(Move(x + 5, y), Inputs{}) << "a press on a control does not steer";
    EXPECT_EQ(Up(x + 5, y), (Inputs{Named(Kind::Press, "startBtn")}));

    // Dragged off before the release: not pressed, and no longer shown pressed.
    Down(x, y);
    Move(x, y + 300);
    EXPECT_EQ(controls_.look().pressed, 0u);
    EXPECT_EQ(Up(x, y + 300), Inputs{});

    // Quicker than a frame: the window reports the press and the release together.
    EXPECT_EQ(Frame({true, false, true, x, y}), (Inputs{Named(Kind::Press, "startBtn")}));

    // Hover highlights the control under the pointer.
    Frame({false, false, false, x, y});
    EXPECT_EQ(controls_.look().hovered, id);
    EXPECT_EQ(controls_.look().pressed, 0u);
}

TEST_F(DesktopControlsTest, APressAwayFromTheControlsSteers) {
    EXPECT_EQ(Down(100, 600), (Inputs{Step(Kind::PointerDown, 100, 600)}));
    EXPECT_EQ(Move(100, 620), (Inputs{Step(Kind::PointerMove, 100, 620)}));
    EXPECT_EQ(Move(100, 620), Inputs{}) << "no move without movement";
    EXPECT_EQ(controls_.look().hovered, 0u) << "steering highlights nothing";
    // The drag goes on to where it was let go.
    EXPECT_EQ(Up(110, 580),
              (Inputs{Step(Kind::PointerMove, 110, 580), Step(Kind::PointerUp, 110, 580)}));
    // A tap within one frame, and a release and a new press within one frame.
    EXPECT_EQ(Frame({true, false, true, 50, 50}),
              (Inputs{Step(Kind::PointerDown, 50, 50), Step(Kind::PointerUp, 50, 50)}));
    // A flick within one frame: down where it went down, a move to where it was let go.
    PointerFrame flick{true, false, true, 50, 95};
    flick.pressAt = flick.releaseAt = true;
    flick.pressX = flick.releaseX = 50;
    flick.pressY = 40;
    flick.releaseY = 90;
    EXPECT_EQ(Frame(flick),
              (Inputs{Step(Kind::PointerDown, 50, 40), Step(Kind::PointerMove, 50, 90),
                      Step(Kind::PointerUp, 50, 90)}));
    Down(60, 60);
    EXPECT_EQ(Frame({true, true, true, 70, 70}),
              (Inputs{Step(Kind::PointerMove, 70, 70), Step(Kind::PointerUp, 70, 70),
                      Step(Kind::PointerDown, 70, 70)}));
}

TEST_F(DesktopControlsTest, HiddenControlsCannotBePressed) {
    Show("startScreen", false);  // the claim control comes up long after the start screen
    Show("claimBtn", true);
    auto [x, y] = Centre("claimBtn");  // where the claim control sits when shown
    Show("claimBtn", false);
    EXPECT_EQ(Down(x, y), (Inputs{Step(Kind::PointerDown, x, y)}));
    EXPECT_EQ(Up(x, y), (Inputs{Step(Kind::PointerUp, x, y)}));
    Show("claimBtn", true);
    Down(x, y);
    EXPECT_EQ(Up(x, y), (Inputs{Named(Kind::Press, "claimBtn")}));

    // A control hidden while it is held down is not pressed by the release.
    Show("claimBtn", false);
    Show("startScreen", true);
    auto [sx, sy] = Centre("startBtn");
    Down(sx, sy);
    Show("startScreen", false);
    EXPECT_EQ(Up(sx, sy), Inputs{});
}

TEST_F(DesktopControlsTest, APanelHidesTheControlsBelowIt) {
    auto [sx, sy] = Centre("startBtn");
    Show("optionsScreen", true);
    // The start control lies under the opaque options panel: a press there does not reach it.
    const UiElement* under = layout_.ButtonAt(sx, sy);
    EXPECT_TRUE(under == nullptr || under->object->name() != "startBtn");
    // The panel's own controls answer.
    auto [cx, cy] = Centre("closeOptionsBtn");
    ASSERT_NE(layout_.ButtonAt(cx, cy), nullptr);
    EXPECT_EQ(layout_.ButtonAt(cx, cy)->object->name(), "closeOptionsBtn");
    Show("optionsScreen", false);
    EXPECT_EQ(layout_.ButtonAt(sx, sy)->object->name(), "startBtn");
}

// The first race's how-to lets a drag through to the drawer; a panel outside the race takes
// a press anywhere off its controls, and Enter no longer reaches the start control under it.
TEST_F(DesktopControlsTest, TheRaceHowToLetsDragsThroughAPanelOutsideTheRaceTakesThem) {
    Show("raceHowTo", true);
    auto [hx, hy] = Centre("RaceHowToText");
    EXPECT_EQ(Down(hx, hy), (Inputs{Step(Kind::PointerDown, hx, hy)}));
    EXPECT_EQ(Up(hx, hy), (Inputs{Step(Kind::PointerUp, hx, hy)}));
    Show("raceHowTo", false);
    for (const char* panel : {"instructionScreen", "optionsScreen", "resetConfirm"}) {
        SCOPED_TRACE(panel);
        Show(panel, true);
        EXPECT_EQ(Down(4, 4), Inputs{}) << "on the backdrop: no steering";
        EXPECT_EQ(Up(4, 4), Inputs{});
        InputFrame enter;
        enter.enter = {true, true};
        EXPECT_EQ(Keys(enter), Inputs{}) << "the start control lies under the backdrop";
        Show(panel, false);
    }
}

TEST_F(DesktopControlsTest, UpAndDownKeysDragAVirtualFinger) {
    // A tenth of a second between displayed frames: the finger moves as a steady drag of the
    // set speed does, in the window's share of a phone's height.
    const float tenth =
        kKeyDragPixelsPerSecond * 0.1f * static_cast<float>(height_) / kKeyDragPhoneHeight;
    InputFrame up;
    up.up = {true, true};
    up.now = 1.0;
    EXPECT_EQ(Keys(up), (Inputs{Step(Kind::PointerDown, 640, 360)}));
    up.up.pressed = false;
    up.now = 1.1;
    ASSERT_EQ(Keys(up).size(), 1u);
    up.now = 1.2;
    const Inputs second = Keys(up);
    ASSERT_EQ(second.size(), 1u);
    EXPECT_EQ(second[0].kind, Kind::PointerMove);
    EXPECT_NEAR(second[0].y, 360 + 2 * tenth, 1e-3f);
    InputFrame both = up;
    both.down.held = true;
    both.now = 1.3;
    EXPECT_EQ(Keys(both), Inputs{}) << "both keys cancel out";
    InputFrame down;
    down.down.held = true;
    down.now = 1.4;
    const Inputs back = Keys(down);
    ASSERT_EQ(back.size(), 1u);
    EXPECT_NEAR(back[0].y, 360 + tenth, 1e-3f);
    EXPECT_EQ(Keys({}), (Inputs{Step(Kind::PointerUp, 640, back[0].y)}));

    // While the mouse steers, the keys wait.
    Down(100, 100);
    EXPECT_EQ(Keys(up), Inputs{});
    Up(100, 100);
}

// The player's drawer's pitch after each of `shown` displayed frames of a display of `hz` in a
// 390 x 844 window, once the race runs, with `input` filling the window's input of frame i.
std::vector<float> Pitches(const std::function<void(InputFrame&, int)>& input, int shown,
                           int64_t hz = 60) {
    auto game = test::LoadGame();
    engine::SceneImpl& scene = game->scene();
    app::DisplayLoop loop(*game->engine);
    DesktopControls controls;
    UiLayout layout;
    GameInput start = Named(Kind::Call, "GameManager.StartTriggerEvent");
    loop.Give({start});
    int64_t frame = 0;
    for (; frame < 20 * hz && !scene.Find<pitchline::GameManager>()->isGameStarted; ++frame) {
        loop.Display(app::DisplayedFrameNs(frame, hz));
    }
    std::vector<float> pitches;
    for (int i = 0; i < shown; ++i, ++frame) {
        InputFrame in;
        in.framebufferWidth = 390;
        in.framebufferHeight = 844;
        in.focused = true;
        in.now = static_cast<double>(frame) / static_cast<double>(hz);
        input(in, i);
        layout.Build(scene, 390, 844);
        loop.Give(controls.Update(in, layout, scene));
        loop.Display(app::DisplayedFrameNs(frame, hz));
        pitches.push_back(scene.Find<pitchline::PlayerController>()->transform().eulerAngles().x);
    }
    return pitches;
}

TEST(SteeringTest, AFlickWithinOneDisplayedFrameSteersAsTheSameDragSpreadOverFrames) {
    // Down at 300, up at 340 (a flick up), all between two displayed frames; and the same
    // press, move and release one displayed frame each.
    auto flick = [](InputFrame& in, int i) {
        if (i == 2) {
            in.pointer = {true, false, true, 195, 340};
            in.pointer.pressAt = in.pointer.releaseAt = true;
            in.pointer.pressX = in.pointer.releaseX = 195;
            in.pointer.pressY = 300;
            in.pointer.releaseY = 340;
        }
    };
    auto spread = [](InputFrame& in, int i) {
        in.pointer = {i == 2, i == 2 || i == 3, i == 4, 195, i == 2 ? 300.0f : 340.0f};
    };
    const std::vector<float> flicked = Pitches(flick, 10);
    EXPECT_EQ(flicked, Pitches(spread, 10));
    ASSERT_EQ(flicked.size(), 10u);
    EXPECT_EQ(flicked[1], 0.0f) << "the race starts level";
    EXPECT_GT(flicked.back(), 350.0f) << "the flick turned the nose up";
    // On slower and faster displays the flick turns the nose up too.
    for (int64_t hz : {20, 30, 144, 240}) {
        const float pitch =
            Pitches(flick, static_cast<int>(std::max<int64_t>(12, hz / 5)), hz).back();
        EXPECT_GT(pitch, 350.0f) << hz << " Hz";
        EXPECT_LT(pitch, 360.0f) << hz << " Hz";
    }
}

TEST(SteeringTest, AHeldKeyOrAFullyTiltedStickTurnsTheDrawerAsASteadyDragOfTheSetSpeed) {
    constexpr int kHeld = 24;  // 0.4 s
    // A finger dragging up at the keys' speed, 4 pixels a displayed frame on this phone.
    const float perFrame = kKeyDragPixelsPerSecond / 60.0f;
    const std::vector<float> drag = Pitches(
        [&](InputFrame& in, int i) {
            in.pointer = {i == 0, i < kHeld, i == kHeld, 195,
                          300 + perFrame * static_cast<float>(std::min(i, kHeld - 1))};
        },
        kHeld + 6);
    const std::vector<float> key = Pitches(
        [&](InputFrame& in, int i) {
            in.up = {i == 0, i < kHeld};
        },
        kHeld + 6);
    const std::vector<float> stick = Pitches(
        [&](InputFrame& in, int i) {
            in.gamepad.connected = true;
            in.gamepad.stickY = i < kHeld ? -1.0f : 0.0f;
        },
        kHeld + 6);
    EXPECT_EQ(key, drag);
    EXPECT_EQ(stick, drag);
    // The drag turned the nose up (pitch under 360, down to the band's edge) after its press.
    ASSERT_GT(drag.size(), static_cast<size_t>(kHeld));
    EXPECT_GT(drag[kHeld], 320.0f);
    EXPECT_LT(drag[kHeld], 355.0f);
    EXPECT_EQ(drag.back(), drag[kHeld]) << "let go, the drawer keeps its pitch";
}

TEST_F(DesktopControlsTest, EnterAndSpacePressTheMainControlEscapePausesOrTogglesTheOptions) {
    struct Case {
        const char* screen;  // shown alone over the race
        const char* pressed;
    };
    const Case cases[] = {{"startScreen", "startBtn"},   {"claimBtn", "claimBtn"},
                          {"wonScreen", "wonReplayBtn"}, {"failScreen", "failReplayBtn"},
                          {"pauseScreen", "resumeBtn"},  {"gameScreen", nullptr}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.screen);
        for (const char* s :
             {"startScreen", "claimBtn", "wonScreen", "failScreen", "pauseScreen", "gameScreen"}) {
            Show(s, std::string(s) == c.screen);
        }
        InputFrame enter, space;
        enter.enter = {true, true};
        space.space = {true, false};
        const Inputs expected = c.pressed ? Inputs{Named(Kind::Press, c.pressed)} : Inputs{};
        EXPECT_EQ(Keys(enter), expected);
        EXPECT_EQ(Keys(space), expected);
    }

    InputFrame escape;
    escape.escape = {true, true};
    EXPECT_EQ(Keys(escape), (Inputs{Named(Kind::Call, "UIManager.OpenOptionsScreen")}));
    scene().CallOperation("UIManager.OpenOptionsScreen");
    EXPECT_EQ(Keys(escape), (Inputs{Named(Kind::Call, "UIManager.CloseOptionsScreen")}));
    scene().CallOperation("UIManager.CloseOptionsScreen");

    // During the race Escape pauses; on the pause panel it resumes, once the options over it
    // are closed.
    Show("pauseBtn", true);
    EXPECT_EQ(Keys(escape), (Inputs{Named(Kind::Press, "pauseBtn")}));
    Show("gameScreen", false);
    Show("pauseScreen", true);
    EXPECT_EQ(Keys(escape), (Inputs{Named(Kind::Press, "resumeBtn")}));
    scene().CallOperation("UIManager.OpenOptionsScreen");
    EXPECT_EQ(Keys(escape), (Inputs{Named(Kind::Call, "UIManager.CloseOptionsScreen")}));
}

}  // namespace
}  // namespace pl::desktop
