// The timed routines of the scene's components: started at once, resumed on the game clock
// after their waits, in the order their waits fell due, and ended with their component.
#pragma once

#include <queue>
#include <unordered_map>
#include <vector>

#include "engine/frame_clock.hpp"
#include "platform/component.hpp"
#include "platform/routine.hpp"

namespace pl::engine {

class RoutineScheduler final : public RoutineHost {
  public:
    explicit RoutineScheduler(const FrameClock& clock) : clock_(clock) {}
    RoutineScheduler(const RoutineScheduler&) = delete;
    RoutineScheduler& operator=(const RoutineScheduler&) = delete;
    ~RoutineScheduler() override { Clear(); }

    /// Runs `routine` at once up to its first wait; it belongs to `owner`.
    RoutineHandle Start(Component& owner, Routine routine);
    /// Ends a routine for good; one on the call stack ends when it next suspends.
    void Stop(RoutineHandle handle);
    /// Stops every routine of `owner`, oldest first.
    void StopAllOf(const Component* owner);
    /// Resumes the routines whose waits have ended by now, in the order they fell due. A
    /// wait that starts during this pass is never due in it.
    void ResumeDue();
    /// Ends every routine without running it further.
    void Clear();

    // RoutineHost
    void ScheduleWake(uint64_t id, float seconds) override;

  private:
    struct RoutineRec {
        co::coroutine_handle<Routine::promise_type> handle;
        const Component* owner = nullptr;
        double wake = 0;
        uint64_t wakeSeq = 0;
        bool waiting = false;
    };
    struct WakeEntry {
        double wake;
        uint64_t seq;
        uint64_t id;
        bool operator>(const WakeEntry& o) const {
            return wake != o.wake ? wake > o.wake : seq > o.seq;
        }
    };

    void Resume(uint64_t id);

    const FrameClock& clock_;
    std::unordered_map<uint64_t, RoutineRec> routines_;
    std::priority_queue<WakeEntry, std::vector<WakeEntry>, std::greater<>> wakes_;
    uint64_t nextRoutineId_ = 1;
    uint64_t wakeSeq_ = 0;
    std::vector<uint64_t> running_;    // routines on the call stack, innermost last
    std::vector<uint64_t> stopAfter_;  // stopped while on the call stack
};

}  // namespace pl::engine
