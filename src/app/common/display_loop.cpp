/*
 * Splits the input of one displayed frame over the fixed-length game frames it runs. Input waits
 * in pending_ until the clock grants Advance at least one frame; it is then sorted into first_ and
 * a single drag, which RunGameFrame hands out as it steps the game. RunGameFrame must run exactly
 * as often as Advance returned before the next Advance, as Display does.
 */
#include "app/common/display_loop.hpp"

#include <cassert>

#include "engine/engine.hpp"

namespace pl::app {

DisplayLoop::DisplayLoop(engine::Engine& game) : game_(game) {
    poses_.Record(game_.scene());
}

void DisplayLoop::Give(const std::vector<GameInput>& inputs) {
    pending_.insert(pending_.end(), inputs.begin(), inputs.end());
}

int DisplayLoop::Advance(int64_t displayedNs) {
    assert(ran_ == frames_ && "the game frames of the last displayed frame have not all run");
    frames_ = clock_.Advance(displayedNs);
    ran_ = 0;
    if (frames_ == 0) {
        // pending_ is kept, so later input is appended behind it in order.
        return 0;
    }
    // Everything up to the last press or release of the pointer goes to the first game
    // frame; the moves after it are the drag, when the pointer is still held by then.
    size_t dragStart = 0;
    for (size_t i = 0; i < pending_.size(); ++i) {
        if (pending_[i].kind == GameInput::Kind::PointerDown ||
            pending_[i].kind == GameInput::Kind::PointerUp) {
            dragStart = i + 1;
        }
    }
    first_.clear();
    bool held = pointer_.state().held;
    dragFrom_ = pointer_.state().position;
    const GameInput* lastMove = nullptr;
    for (size_t i = 0; i < pending_.size(); ++i) {
        const GameInput& in = pending_[i];
        if (i >= dragStart && in.kind == GameInput::Kind::PointerMove) {
            // Only the last of these moves survives: the drag runs straight to its end.
            lastMove = &in;
            continue;
        }
        first_.push_back(in);
        if (in.IsPointer()) {
            held = in.kind != GameInput::Kind::PointerUp;
            // After a press at y 80 and a move to y 110, the drag starts from 80, not from the
            // pointer's earlier position.
            dragFrom_ = {in.x, in.y, 0};
        }
    }
    drag_ = lastMove && held;
    if (lastMove) {
        dragTo_ = {lastMove->x, lastMove->y, 0};
        if (!held) {
            first_.push_back(*lastMove);  // the pointer is up: its moves steer nothing
        }
    }
    pending_.clear();
    return frames_;
}

void DisplayLoop::RunGameFrame() {
    assert(ran_ < frames_ && "Advance gave no game frame to run");
    ++ran_;
    frameInputs_.clear();
    if (ran_ == 1) {
        frameInputs_.swap(first_);
    }
    if (drag_) {
        GameInput move;
        Vec3 at = dragTo_;
        // Over three frames, a drag from y 80 to 110 gives 90, 100, then dragTo_ itself, free of
        // rounding.
        if (ran_ < frames_) {
            at = dragFrom_ +
                 (dragTo_ - dragFrom_) * (static_cast<float>(ran_) / static_cast<float>(frames_));
        }
        move.x = at.x;
        move.y = at.y;
        frameInputs_.push_back(move);
    }
    engine::SceneImpl& scene = game_.scene();
    pointer_.Apply(frameInputs_, scene);
    game_.Frame(GAME_FRAME_SECONDS);
    pointer_.EndFrame();
    poses_.Record(scene);
}

int DisplayLoop::Display(int64_t displayedNs) {
    const int n = Advance(displayedNs);
    for (int i = 0; i < n; ++i) {
        RunGameFrame();
    }
    return n;
}

}  // namespace pl::app
