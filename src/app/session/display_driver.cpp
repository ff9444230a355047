#include "app/session/display_driver.hpp"

#include <algorithm>

#include "app/bots/autopilot.hpp"
#include "app/session/session_recorder.hpp"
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
    const int64_t ns = frames_.Ns(index);
    const int64_t end = loop_.displayedNs() + ns;
    // A step with a display time (a recording's) lands in the displayed frame that holds it;
    // one without, in the first displayed frame that starts at or after its game time.
    auto due = [&](const ScriptStep& s) {
        return s.ns >= 0 ? s.ns <= end : s.t <= scene.unpausedTime() + 1e-9;
    };
    std::vector<GameInput> inputs;
    while (next_ < steps_.size() && due(steps_[next_])) {
        const ScriptStep& s = steps_[next_++];
        switch (s.kind) {
            // Presses, calls and reloads act at once, as between two frames of a plain run:
            // nothing moves in the game until its next frame. A recording's press or call
            // goes to the game frame its time falls in, and acts just before it.
            case ScriptStep::Kind::Call:
            case ScriptStep::Kind::Press: {
                const auto kind = s.kind == ScriptStep::Kind::Call ? GameInput::Kind::Call
                                                                   : GameInput::Kind::Press;
                inputs.push_back(Named(kind, s.name));
                inputs.back().atNs = s.ns;
                if (s.ns < 0 && kind == GameInput::Kind::Call)
                    scene.CallOperation(s.name);
                else if (s.ns < 0)
                    scene.Press(s.name);
                break;
            }
            case ScriptStep::Kind::Reload:
                scene.LoadScene(scene.activeSceneName());
                break;
            case ScriptStep::Kind::Pointer: {
                finger_.position = {s.x, s.y, 0};
                GameInput::Kind kind = GameInput::Kind::PointerMove;
                if (s.pointer == "down") {
                    kind = GameInput::Kind::PointerDown;
                    finger_.pressed = finger_.held = true;
                } else if (s.pointer == "up") {
                    kind = GameInput::Kind::PointerUp;
                    finger_.held = false;
                }
                inputs.push_back(PointerInput(kind, finger_.position));
                inputs.back().atNs = s.ns;
                break;
            }
        }
    }
    if (autopilot_) {
        Autopilot(inputs, ns);
    }
    Give(inputs);
    finger_.pressed = false;
    const int run = loop_.Advance(ns);
    if (recorder_) {
        recorder_->Displayed(ns, run);
    }
    return run;
}

void DisplayDriver::RunGameFrame() {
    const double t = game_.scene().time();
    loop_.RunGameFrame();
    if (recorder_ && !loop_.frameInputs().empty()) {
        recorder_->Given(t, loop_.frameInputs());
    }
}

void DisplayDriver::Autopilot(std::vector<GameInput>& inputs, int64_t displayedNs) {
    engine::SceneImpl& scene = game_.scene();
    auto* gm = scene.Find<pitchline::GameManager>();
    const bool triggered = gm && gm->isStartTriggered;
    const PointerState before = finger_;
    // The game frames the coming displayed frame will show, as the display's rate says.
    const int gameFrames =
        std::max<int>(1, static_cast<int>((displayedNs + GAME_FRAME_NS / 2) / GAME_FRAME_NS));
    std::vector<float> path;
    autopilot_->Drive(scene, finger_, gameFrames, &path);
    if (gm && !triggered && gm->isStartTriggered) {
        inputs.push_back(Named(GameInput::Kind::Call, kStart));  // the autopilot started it
    }
    // What the finger did, as the window system would report it.
    if (finger_.pressed && !before.pressed) {
        inputs.push_back(PointerInput(GameInput::Kind::PointerDown, finger_.position));
    } else if (before.held && !finger_.held) {
        inputs.push_back(PointerInput(GameInput::Kind::PointerUp, finger_.position));
    } else if (finger_.held && path.size() > 1) {
        // A move for each game frame's share of the drag, holds included.
        for (float y : path) {
            inputs.push_back(
                PointerInput(GameInput::Kind::PointerMove, {finger_.position.x, y, 0}));
        }
    } else if (finger_.held && !(finger_.position == before.position)) {
        inputs.push_back(PointerInput(GameInput::Kind::PointerMove, finger_.position));
    }
}

void DisplayDriver::Give(std::vector<GameInput>& inputs) {
    acted_.clear();
    if (inputs.empty()) {
        return;
    }
    // Presses and calls without a time have acted already: they are recorded as given at the
    // start of this displayed frame. The rest goes to the loop (and is recorded with the game
    // frame it goes to).
    auto acted = [](const GameInput& in) { return !in.IsPointer() && in.atNs < 0; };
    for (const GameInput& in : inputs) {
        if (acted(in)) {
            acted_.push_back(in);
        }
    }
    if (recorder_) {
        std::vector<GameInput> done;
        for (GameInput in : inputs) {
            if (acted(in)) {
                in.atNs = loop_.displayedNs() + 1;
                done.push_back(in);
            }
        }
        if (!done.empty()) {
            recorder_->Given(game_.scene().unpausedTime(), done);
        }
    }
    std::erase_if(inputs, acted);
    loop_.Give(inputs);
}

}  // namespace pl::app
