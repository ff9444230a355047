/*
 * Feeds a scene its scripted input one frame at a time: steps that have come due act on the scene
 * directly or change a pointer state that lasts from frame to frame, and the scene is handed that
 * state once steering has had its turn. FrameDone must follow each frame, or a press would still
 * count as new in the next.
 */
#include "app/session/frame_driver.hpp"

#include "app/session/game_input.hpp"

namespace pl::app {

void ScriptPlayer::PlayDue(engine::SceneImpl& scene, double frameStart, PointerState& pointer) {
    releaseAfter_ = false;
    bool tookPointer = false;
    GameInput::Kind last = GameInput::Kind::PointerMove;
    // The small tolerance lets a step at 0.05 s play in a frame whose summed start came out as
    // 0.0499999999999. Steps are taken strictly in list order, so one listed late holds back those
    // after it.
    while (next_ < steps_.size() && steps_[next_].t <= frameStart + 1e-9) {
        const ScriptStep& s = steps_[next_];
        const GameInput::Kind kind = s.kind != ScriptStep::Kind::Pointer ? GameInput::Kind::Call
                                     : s.pointer == "down" ? GameInput::Kind::PointerDown
                                     : s.pointer == "up"   ? GameInput::Kind::PointerUp
                                                           : GameInput::Kind::PointerMove;
        // Leaving before next_ moves on keeps this step first in line for the next call.
        if (WaitsForNextFrame(tookPointer, last, kind))
            break;  // the rest of the steps due wait for the next frame, in order
        ++next_;
        if (s.kind == ScriptStep::Kind::Pointer) {
            tookPointer = true;
            last = kind;
        }
        switch (s.kind) {
            case ScriptStep::Kind::Call:
                scene.CallOperation(s.name);
                break;
            case ScriptStep::Kind::Press:
                scene.Press(s.name);
                break;
            case ScriptStep::Kind::Reload:
                scene.LoadScene(scene.activeSceneName());
                break;
            case ScriptStep::Kind::Pointer:
                pointer.position = {s.x, s.y, 0};
                if (s.pointer == "down") {
                    pointer.pressed = true;
                    pointer.held = true;
                } else if (s.pointer == "up") {
                    // While the press is still set, held stays true through this frame and
                    // FrameDone drops it.
                    if (pointer.pressed)
                        releaseAfter_ = true;
                    else
                        pointer.held = false;
                }
                break;
        }
    }
}

void ScriptPlayer::FrameDone(PointerState& pointer) {
    pointer.pressed = false;
    if (releaseAfter_)
        pointer.held = false;
}

float FrameDriver::BeginFrame(engine::SceneImpl& scene, long index) {
    // The script's time is the front end's: it runs on while the race is paused.
    player_.PlayDue(scene, scene.unpausedTime(), pointer_);
    // Steering sees the script's pointer and may override it; what it leaves carries into the next
    // frame.
    if (steering_)
        steering_->Steer(scene, pointer_);
    scene.SetPointer(pointer_);
    // The index picks only the length; which steps are due depends on the scene's time.
    return clock_.FrameSeconds(index);
}

}  // namespace pl::app
