/*
 * Turns a script's timed steps and an optional autopilot into the input of each displayed frame.
 * BeginDisplayedFrame first plays the steps that are due, then lets the autopilot move the same
 * finger state, hands the collected inputs to the recorder and the loop, and only then advances
 * the loop to the frame's time. Its result is the number the loop returns for that frame, which
 * the headless run uses as the count of game frames to play before the next call.
 */
#include "app/headless/display_driver.hpp"

#include "app/common/session_recorder.hpp"
#include "app/headless/autopilot.hpp"
#include "engine/engine.hpp"
#include "race/GameManager.hpp"

namespace pl::app {
namespace {
constexpr int kLastRecordedRateHz = 60;  // after a recording's displayed frames run out
constexpr const char* kStart = "GameManager.StartTriggerEvent";

GameInput PointerInput(GameInput::Kind kind, Vec3 at) {
    GameInput in;
    in.kind = kind;
    in.x = at.x;
    in.y = at.y;
    return in;
}

GameInput Named(GameInput::Kind kind, const std::string& name) {
    GameInput in;
    in.kind = kind;
    in.name = name;
    return in;
}
}  // namespace

// A set rate wins over the recorded times, which are used only without one and only as far as they
// reach.
int64_t DisplayFrames::Ns(long index) const {
    if (hz) {
        return DisplayedFrameNs(index, *hz);
    }
    if (static_cast<size_t>(index) < recorded.size()) {
        return recorded[static_cast<size_t>(index)];
    }
    return DisplayedFrameNs(index, kLastRecordedRateHz);
}

DisplayDriver::DisplayDriver(engine::Engine& game, std::vector<ScriptStep> steps,
                             DisplayFrames frames, app::Autopilot* autopilot,
                             SessionRecorder* recorder)
    : game_(game),
      loop_(game),
      steps_(std::move(steps)),
      frames_(std::move(frames)),
      autopilot_(autopilot),
      recorder_(recorder) {}

int DisplayDriver::BeginDisplayedFrame(long index) {
    engine::SceneImpl& scene = game_.scene();
    std::vector<GameInput> inputs;
    // The steps must be in time order, since the first one still ahead ends the loop. The 1e-9
    // keeps a step due at exactly this time from slipping a frame through rounding.
    while (next_ < steps_.size() && steps_[next_].t <= scene.time() + 1e-9) {
        const ScriptStep& s = steps_[next_++];
        switch (s.kind) {
            // Presses, calls and reloads act at once, as between two frames of a plain run:
            // nothing moves in the game until its next frame.
            case ScriptStep::Kind::Call:
                scene.CallOperation(s.name);
                inputs.push_back(Named(GameInput::Kind::Call, s.name));
                break;
            case ScriptStep::Kind::Press:
                scene.Press(s.name);
                inputs.push_back(Named(GameInput::Kind::Press, s.name));
                break;
            // A reload adds nothing to the inputs, so the recorder is not told of it through Give.
            case ScriptStep::Kind::Reload:
                scene.LoadScene(scene.activeSceneName());
                break;
            case ScriptStep::Kind::Pointer: {
                finger_.position = {s.x, s.y, 0};
                // Any pointer word other than "down" or "up" counts as a move and leaves the held
                // state alone.
                GameInput::Kind kind = GameInput::Kind::PointerMove;
                if (s.pointer == "down") {
                    kind = GameInput::Kind::PointerDown;
                    finger_.pressed = finger_.held = true;
                } else if (s.pointer == "up") {
                    kind = GameInput::Kind::PointerUp;
                    finger_.held = false;
                }
                inputs.push_back(PointerInput(kind, finger_.position));
                break;
            }
        }
    }
    if (autopilot_) {
        Autopilot(inputs);
    }
    Give(inputs);
    // A press lasts one displayed frame, while held stays until an "up" or the autopilot changes
    // it. Clearing it after the autopilot has run lets the next frame's press be seen as new.
    finger_.pressed = false;
    const int64_t ns = frames_.Ns(index);
    const int run = loop_.Advance(ns);
    if (recorder_) {
        recorder_->Displayed(ns, run);
    }
    return run;
}

void DisplayDriver::Autopilot(std::vector<GameInput>& inputs) {
    engine::SceneImpl& scene = game_.scene();
    auto* gm = scene.Find<pitchline::GameManager>();
    const bool triggered = gm && gm->isStartTriggered;
    // The copy must be taken before Drive changes the finger, as the events below come from
    // comparing the two. A finger held at x 1 and moved to 2 gives one PointerMove at 2; held
    // still, it gives none.
    const PointerState before = finger_;
    autopilot_->Drive(scene, finger_);
    if (gm && !triggered && gm->isStartTriggered) {
        inputs.push_back(Named(GameInput::Kind::Call, kStart));  // the autopilot started it
    }
    // What the finger did, as the window system would report it.
    if (finger_.pressed && !before.pressed) {
        inputs.push_back(PointerInput(GameInput::Kind::PointerDown, finger_.position));
    } else if (before.held && !finger_.held) {
        inputs.push_back(PointerInput(GameInput::Kind::PointerUp, finger_.position));
    } else if (finger_.held && !(finger_.position == before.position)) {
        inputs.push_back(PointerInput(GameInput::Kind::PointerMove, finger_.position));
    }
}

void DisplayDriver::Give(std::vector<GameInput>& inputs) {
    if (inputs.empty()) {
        return;
    }
    // The recorder comes before the erase below, or it would lose the presses and calls. The time
    // is the scene's before this frame's game frames run.
    if (recorder_) {
        recorder_->Given(game_.scene().time(), inputs);
    }
    // Presses and calls have acted already: the loop is given the pointer's steps.
    std::erase_if(inputs, [](const GameInput& in) { return !in.IsPointer(); });
    loop_.Give(inputs);
}

}  // namespace pl::app
