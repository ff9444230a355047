#include "app/controls/desktop_controls.hpp"

#include "engine/scene_impl.hpp"
#include "race/UIManager.hpp"

namespace pl::desktop {
namespace {

// What Enter and Space press, by the operation bound to it: the first one shown wins.
constexpr const char* kMainControls[] = {"GameManager.StartTriggerEvent",
                                         "Score.ClaimRewardDiamonds", "UIManager.OpenAgain",
                                         "RacePause.Resume"};

// What a gamepad's B presses, by the operation bound to it: the first one shown wins.
constexpr const char* kBackControls[] = {"ProgressReset.CancelReset",
                                         "UIManager.CloseOptionsScreen", "HowTo.CloseHowTo",
                                         "RaceStatus.BringBackPanel", "RacePause.Resume"};

GameInput Pointer(GameInput::Kind kind, float x, float y) {
    GameInput in;
    in.kind = kind;
    in.x = x;
    in.y = y;
    return in;
}

GameInput Named(GameInput::Kind kind, std::string name) {
    GameInput in;
    in.kind = kind;
    in.name = std::move(name);
    return in;
}

uint64_t IdOf(const UiElement* e) {
    return e ? e->object->id() : 0;
}

}  // namespace

std::vector<GameInput> DesktopControls::Update(const InputFrame& input, const UiLayout& layout,
                                               engine::SceneImpl& scene) {
    std::vector<GameInput> out;
    const PointerFrame& p = input.pointer;
    keyX_ = static_cast<float>(input.framebufferWidth) * 0.5f;
    pad_ = layout::MapGamepad(input.gamepad, padBefore_);
    padBefore_ = input.gamepad;
    // The keys first: a key let go in the frame of a press lets the pointer steer at once.
    Keys(input, out);
    // The window reports what happened during the frame; a click or a flick quicker than a
    // frame is a press and a release, each where it happened, and a release and a new press
    // can fall into one frame too.
    const float pressX = p.pressAt ? p.pressX : p.x, pressY = p.pressAt ? p.pressY : p.y;
    const float releaseX = p.releaseAt ? p.releaseX : p.x,
                releaseY = p.releaseAt ? p.releaseY : p.y;
    if (p.released && buttonDown_) {
        PointerReleased(releaseX, releaseY, layout, out);
    }
    if (p.pressed) {
        PointerPressed(pressX, pressY, layout, out);
        if (!p.held) {
            PointerReleased(releaseX, releaseY, layout, out);
        } else {
            MoveTo(p.x, p.y, out);
        }
    } else if (buttonDown_ && !p.held) {
        PointerReleased(p.x, p.y, layout, out);  // a release the window did not report
    } else {
        MoveTo(p.x, p.y, out);
    }
    Shortcuts(input, layout, scene, out);
    Gamepad(input, layout, scene, out);

    const uint64_t under = mouseSteers_ || keySteers_ ? 0 : IdOf(layout.ButtonAt(p.x, p.y));
    look_.hovered = captured_ ? (under == captured_ ? captured_ : 0) : under;
    look_.pressed = captured_ && under == captured_ ? captured_ : 0;
    return out;
}

void DesktopControls::PointerPressed(float x, float y, const UiLayout& layout,
                                     std::vector<GameInput>& out) {
    buttonDown_ = true;
    if (const UiElement* control = layout.ButtonAt(x, y)) {
        captured_ = control->object->id();
        return;
    }
    if (keySteers_ || layout.ModalOpen()) {
        return;  // the keys steer until they are let go; a panel outside the race takes it
    }
    mouseSteers_ = true;
    lastX_ = x;
    lastY_ = y;
    out.push_back(Pointer(GameInput::Kind::PointerDown, x, y));
}

void DesktopControls::MoveTo(float x, float y, std::vector<GameInput>& out) {
    if (mouseSteers_ && (x != lastX_ || y != lastY_)) {
        out.push_back(Pointer(GameInput::Kind::PointerMove, x, y));
        lastX_ = x;
        lastY_ = y;
    }
}

void DesktopControls::PointerReleased(float x, float y, const UiLayout& layout,
                                      std::vector<GameInput>& out) {
    // The drag goes to where the pointer was let go before it ends, so that its last stretch
    // steers too.
    MoveTo(x, y, out);
    buttonDown_ = false;
    if (captured_) {
        // Only a control still shown under the pointer is pressed: hidden ones cannot be.
        const UiElement* control = layout.ButtonAt(x, y);
        if (control && control->object->id() == captured_) {
            out.push_back(Named(GameInput::Kind::Press, control->object->name()));
        }
        captured_ = 0;
    }
    if (mouseSteers_) {
        mouseSteers_ = false;
        out.push_back(Pointer(GameInput::Kind::PointerUp, x, y));
    }
}

void DesktopControls::Keys(const InputFrame& input, std::vector<GameInput>& out) {
    // A key tapped within one frame counts as held for that frame.
    const bool up = input.up.held || input.up.pressed || pad_.steer > 0;
    const bool down = input.down.held || input.down.pressed || pad_.steer < 0;
    if (!keySteers_) {
        if ((up || down) && !mouseSteers_) {
            // The finger goes down in the middle of the window; only the direction of its
            // moves counts, so where it starts does not matter.
            keySteers_ = true;
            keyY_ = static_cast<float>(input.framebufferHeight) * 0.5f;
            keyNow_ = input.now;
            out.push_back(Pointer(GameInput::Kind::PointerDown, keyX_, keyY_));
        }
        return;
    }
    if (!up && !down) {
        keySteers_ = false;
        out.push_back(Pointer(GameInput::Kind::PointerUp, keyX_, keyY_));
        return;
    }
    // The finger moves as far as a steady drag of the set speed does in the time since the
    // last displayed frame.
    const double elapsed = input.now > keyNow_ ? input.now - keyNow_ : 0.0;
    keyNow_ = input.now;
    const float drag = static_cast<float>(elapsed * kKeyDragPixelsPerSecond *
                                          input.framebufferHeight / kKeyDragPhoneHeight);
    const float step = (up ? drag : 0.0f) - (down ? drag : 0.0f);
    if (step != 0) {
        keyY_ += step;
        out.push_back(Pointer(GameInput::Kind::PointerMove, keyX_, keyY_));
    }
}

void DesktopControls::Shortcuts(const InputFrame& input, const UiLayout& layout,
                                engine::SceneImpl& scene, std::vector<GameInput>& out) {
    if (input.enter.pressed || input.space.pressed) {
        PressMain(layout, out);
    }
    if (input.escape.pressed) {
        PauseOrOptions(layout, scene, out);
    }
}

void DesktopControls::Gamepad(const InputFrame&, const UiLayout& layout, engine::SceneImpl& scene,
                              std::vector<GameInput>& out) {
    if (pad_.main) {
        PressMain(layout, out);
    }
    if (pad_.pause) {
        PauseOrOptions(layout, scene, out);
    }
    if (pad_.back) {
        // Back closes the topmost thing open: a confirmation, the options, the how-to.
        for (const char* operation : kBackControls) {
            if (const UiElement* control = layout.ButtonFor(operation)) {
                out.push_back(Named(GameInput::Kind::Press, control->object->name()));
                break;
            }
        }
    }
}

void DesktopControls::PressMain(const UiLayout& layout, std::vector<GameInput>& out) {
    for (const char* operation : kMainControls) {
        if (const UiElement* control = layout.ButtonFor(operation)) {
            out.push_back(Named(GameInput::Kind::Press, control->object->name()));
            break;
        }
    }
}

void DesktopControls::PauseOrOptions(const UiLayout& layout, engine::SceneImpl& scene,
                                     std::vector<GameInput>& out) {
    auto* ui = scene.Find<pitchline::UIManager>();
    const bool optionsOpen = ui && ui->optionsScreen && ui->optionsScreen->activeInHierarchy();
    // During the race: pause, and resume from the pause panel (the options over it close
    // first). Elsewhere: open and close the options.
    if (!optionsOpen) {
        for (const char* operation : {"RacePause.Pause", "RacePause.Resume"}) {
            if (const UiElement* control = layout.ButtonFor(operation)) {
                out.push_back(Named(GameInput::Kind::Press, control->object->name()));
                return;
            }
        }
    }
    if (ui && ui->optionsScreen) {
        out.push_back(Named(GameInput::Kind::Call, optionsOpen ? "UIManager.CloseOptionsScreen"
                                                               : "UIManager.OpenOptionsScreen"));
    }
}

}  // namespace pl::desktop
