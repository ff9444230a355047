#include "app/session/display_loop.hpp"

#include <algorithm>
#include <cassert>

#include "engine/engine.hpp"

namespace pl::app {

DisplayLoop::DisplayLoop(engine::Engine& game) : game_(game) {
    poses_.Record(game_.scene());
}

void DisplayLoop::Give(const std::vector<GameInput>& inputs) {
    for (const GameInput& in : inputs) {
        if (in.atNs < 0) {
            untimed_.push_back(in);
            continue;
        }
        Waiting w{in, in.atNs * CLOCK_UNITS_PER_NS, false};
        auto after = std::upper_bound(waiting_.begin(), waiting_.end(), w.at,
                                      [](int64_t at, const Waiting& x) { return at < x.at; });
        waiting_.insert(after, w);
    }
}

// Gives the untimed input of the displayed frame now begun its times: presses of controls and
// calls a nanosecond into the frame (so in its first game frame); the moves of the pointer
// spread evenly over the game frames the displayed frame runs, in order: of m moves over n
// game frames, move j stands where game frame j * n / m does (between the frame's start and
// the moment its first game frame fell due, for a share of the first one); a press or release
// of the pointer where the move before it stands, or a nanosecond in when none came before.
// With no game frame to run, they spread over the displayed frame and wait for the next one.
void DisplayLoop::Stamp() {
    int64_t moves = 0;
    for (const GameInput& in : untimed_) {
        moves += in.kind == GameInput::Kind::PointerMove;
    }
    const int64_t firstDue = frames_ > 0 ? due_.front() : now_;
    const int64_t span = frames_ > 0 ? frames_ : 1;  // game frames the drag is spread over
    // The moment of position p / m (in game frames from the displayed frame's start).
    auto moment = [&](int64_t p, int64_t m) {
        if (frames_ == 0 || p <= m) {
            return start_ + (firstDue - start_) * p / m;
        }
        return firstDue + (p - m) * GAME_FRAME_UNITS / m;
    };
    // A nanosecond into the frame: a recording then lands the input in this displayed frame.
    const int64_t early = std::min(start_ + CLOCK_UNITS_PER_NS, firstDue);
    std::vector<Waiting> stamped;
    int64_t move = 0;
    int64_t pointerAt = early;  // where the pointer's last step stands
    for (const GameInput& in : untimed_) {
        Waiting w{in, early, false};
        if (in.kind == GameInput::Kind::PointerMove) {
            ++move;
            w.at = std::max(moment(move * span, moves), early);
            w.spread = true;
        } else if (in.IsPointer()) {
            w.at = pointerAt;
        }
        if (in.IsPointer()) {
            pointerAt = w.at;
        }
        w.input.atNs = w.at / CLOCK_UNITS_PER_NS;
        stamped.push_back(w);
    }
    untimed_.clear();
    std::stable_sort(stamped.begin(), stamped.end(),
                     [](const Waiting& a, const Waiting& b) { return a.at < b.at; });
    const size_t before = waiting_.size();
    waiting_.insert(waiting_.end(), stamped.begin(), stamped.end());
    std::inplace_merge(waiting_.begin(), waiting_.begin() + static_cast<std::ptrdiff_t>(before),
                       waiting_.end(),
                       [](const Waiting& a, const Waiting& b) { return a.at < b.at; });
}

int DisplayLoop::Advance(int64_t displayedNs) {
    assert(ran_ == frames_ && "the game frames of the last displayed frame have not all run");
    ran_ = frames_ = 0;
    if (displayedNs <= 0) {
        return 0;  // a clock that stepped back: nothing runs, nothing moves on
    }
    start_ = now_;
    const int64_t owed = clock_.owedUnits();
    frames_ = clock_.Advance(displayedNs);
    // Displayed time moves on by what the clock kept: the time a stall had past the most game
    // frames a displayed frame runs is dropped from it too, so that game frame k always falls
    // due at the same moment and a recording's times reach the same game frames at any rate.
    now_ += frames_ * GAME_FRAME_UNITS + clock_.owedUnits() - owed;
    // Game frame k of this displayed frame fell due when the time owed reached k + 1 frames.
    due_.clear();
    for (int k = 0; k < frames_; ++k) {
        due_.push_back(start_ + (k + 1) * GAME_FRAME_UNITS - owed);
    }
    Stamp();
    return frames_;
}

void DisplayLoop::RunGameFrame(const std::function<void(engine::SceneImpl&)>& beforeFrame) {
    assert(ran_ < frames_ && "Advance gave no game frame to run");
    const int64_t due = due_[static_cast<size_t>(ran_++)];
    frameInputs_.clear();
    bool held = pointer_.state().held;
    bool tookPointer = false;
    GameInput::Kind last = GameInput::Kind::PointerMove;
    size_t taken = 0;
    for (; taken < waiting_.size() && waiting_[taken].at <= due; ++taken) {
        const Waiting& w = waiting_[taken];
        if (WaitsForNextFrame(tookPointer, last, w.input.kind)) {
            break;
        }
        frameInputs_.push_back(w.input);
        if (w.input.IsPointer()) {
            held = w.input.kind != GameInput::Kind::PointerUp;
            lastAt_ = {w.input.x, w.input.y, 0};
            lastTime_ = w.at;
            tookPointer = true;
            last = w.input.kind;
        }
    }
    waiting_.erase(waiting_.begin(), waiting_.begin() + static_cast<std::ptrdiff_t>(taken));
    // In the middle of a drag whose moves came without times: the pointer where the straight
    // path to its next move stands now (not in the frame of a press, which has it to itself).
    const bool pressed = tookPointer && last == GameInput::Kind::PointerDown;
    if (held && !pressed && !waiting_.empty() && waiting_.front().spread) {
        const Waiting& next = waiting_.front();
        const int64_t from = std::max(lastTime_, start_);
        const double share =
            next.at > from
                ? std::clamp(static_cast<double>(due - from) / static_cast<double>(next.at - from),
                             0.0, 1.0)
                : 1.0;
        GameInput move;
        move.kind = GameInput::Kind::PointerMove;
        move.x = static_cast<float>(lastAt_.x + (next.input.x - lastAt_.x) * share);
        move.y = static_cast<float>(lastAt_.y + (next.input.y - lastAt_.y) * share);
        move.atNs = due / CLOCK_UNITS_PER_NS;
        frameInputs_.push_back(move);
        lastAt_ = {move.x, move.y, 0};
        lastTime_ = due;
    }
    engine::SceneImpl& scene = game_.scene();
    pointer_.Apply(frameInputs_, scene);
    if (beforeFrame) {
        beforeFrame(scene);
    }
    game_.Frame(GAME_FRAME_SECONDS);
    pointer_.EndFrame();
    // The display draws between the last two game frames of a displayed frame: the poses of
    // the game frames before them would never be drawn.
    if (keepPoses_ && ran_ + 1 >= frames_) {
        poses_.Record(scene);
    }
}

int DisplayLoop::Display(int64_t displayedNs) {
    const int n = Advance(displayedNs);
    for (int i = 0; i < n; ++i) {
        RunGameFrame();
    }
    return n;
}

}  // namespace pl::app
