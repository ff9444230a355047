// Destroying objects: at once (children first, their routines, sounds and bodies with them),
// after a delay of game time, or once the frame has ended.
#pragma once

#include <cstdint>
#include <queue>
#include <utility>
#include <vector>

#include "engine/frame_clock.hpp"
#include "platform/object.hpp"

namespace pl::engine {

class ObjectStore;
class PhysicsBridge;
class RoutineScheduler;

class Destruction {
  public:
    Destruction(const FrameClock& clock, ObjectStore& store, RoutineScheduler& routines,
                PhysicsBridge& physics)
        : clock_(clock), store_(store), routines_(routines), physics_(physics) {}

    /// Destroys `o` and everything below it now: it leaves every lookup at once.
    void Now(GameObject& o);
    /// Destroys `o` once `delay` seconds of game time have passed.
    void After(GameObject& o, float delay);
    /// Destroys `o` at the end of the current frame.
    void AtEndOfFrame(GameObject& o);
    /// Destroys the objects whose delay has run out by now.
    void RunDue();
    /// Destroys the objects marked for the end of the frame.
    void RunEndOfFrame();
    /// True once something was destroyed since the last call.
    bool TakeChanged() { return std::exchange(changed_, false); }

  private:
    struct Delayed {
        double when;
        uint64_t seq;
        uint64_t id;
        bool operator>(const Delayed& o) const {
            return when != o.when ? when > o.when : seq > o.seq;
        }
    };

    const FrameClock& clock_;
    ObjectStore& store_;
    RoutineScheduler& routines_;
    PhysicsBridge& physics_;
    std::priority_queue<Delayed, std::vector<Delayed>, std::greater<>> delayed_;
    std::vector<uint64_t> endOfFrame_;
    bool changed_ = false;
};

}  // namespace pl::engine
