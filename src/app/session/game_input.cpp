/*
 * Turns one frame's inputs into scene calls and pointer state; Apply runs before the frame and
 * EndFrame after it, with pointer_ and releaseAfter_ carried between them.
 */
#include "app/session/game_input.hpp"

#include "engine/scene_impl.hpp"

namespace pl::app {

void GamePointer::Apply(const std::vector<GameInput>& inputs, engine::SceneImpl& scene) {
    for (const GameInput& in : inputs) {
        switch (in.kind) {
            case GameInput::Kind::Press:
                scene.Press(in.name);
                break;
            case GameInput::Kind::Call:
                scene.CallOperation(in.name);
                break;
            case GameInput::Kind::PointerDown:
                pointer_.position = {in.x, in.y, 0};
                pointer_.pressed = true;
                pointer_.held = true;
                break;
            case GameInput::Kind::PointerMove:
                pointer_.position = {in.x, in.y, 0};
                break;
            case GameInput::Kind::PointerUp:
                pointer_.position = {in.x, in.y, 0};
                // A press and release in the same batch leave held set for this frame, and
                // EndFrame drops it; cleared here, held would be false in the very frame of the
                // press.
                if (pointer_.pressed) {
                    releaseAfter_ = true;
                } else {
                    pointer_.held = false;
                }
                break;
        }
    }
    // Handed over once, after the loop: the scene sees the batch's last position.
    scene.SetPointer(pointer_);
}

void GamePointer::EndFrame() {
    pointer_.pressed = false;
    if (releaseAfter_) {
        pointer_.held = false;
    }
    releaseAfter_ = false;
}

}  // namespace pl::app
