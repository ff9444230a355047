/*
 * Runs coroutines by id, each from one suspension to the next. A wait calls ScheduleWake, which
 * queues an entry, and ResumeDue later takes due entries and resumes their routines. Queue entries
 * are not removed when a routine ends; they are recognised as stale when they surface.
 */
#include "engine/routine_scheduler.hpp"

#include <algorithm>

#include "engine/frame_clock.hpp"

namespace pl::engine {

namespace {
constexpr double kTimeEpsilon = 1e-6;

bool Contains(const std::vector<uint64_t>& v, uint64_t id) {
    return std::find(v.begin(), v.end(), id) != v.end();
}
}  // namespace

RoutineHandle RoutineScheduler::Start(Component& owner, Routine routine) {
    auto h = routine.Release();
    if (!h)
        return {};
    uint64_t id = nextRoutineId_++;
    // The host, id and record must be in place before Resume, because the first wait already looks
    // the routine up by id.
    h.promise().host = this;
    h.promise().id = id;
    routines_[id] = RoutineRec{h, &owner, 0.0, 0, false};
    Resume(id);
    return RoutineHandle{id};
}

void RoutineScheduler::Resume(uint64_t id) {
    auto it = routines_.find(id);
    if (it == routines_.end())
        return;
    it->second.waiting = false;
    auto handle = it->second.handle;
    running_.push_back(id);
    handle.resume();
    running_.pop_back();
    // Looked up again because the routine may have started others, and an insertion can invalidate
    // the iterator.
    auto again = routines_.find(id);
    if (again == routines_.end())
        return;
    bool stop = Contains(stopAfter_, id);
    if (stop || again->second.handle.done()) {
        std::erase(stopAfter_, id);
        again->second.handle.destroy();
        routines_.erase(again);
    }
}

void RoutineScheduler::ScheduleWake(uint64_t id, float seconds) {
    auto it = routines_.find(id);
    if (it == routines_.end())
        return;
    double delay = seconds > 0.0f ? static_cast<double>(seconds) : 0.0;
    it->second.waiting = true;
    it->second.wake = clock_.time + delay;
    it->second.wakeSeq = ++wakeSeq_;
    wakes_.push({it->second.wake, it->second.wakeSeq, id});
}

void RoutineScheduler::Stop(RoutineHandle handle) {
    if (!handle)
        return;
    auto it = routines_.find(handle.id);
    if (it == routines_.end())
        return;
    // Destroying a coroutine that is running is undefined, so Resume does it after control
    // returns.
    if (Contains(running_, handle.id)) {
        // It is on the call stack right now: end it once it suspends.
        if (!Contains(stopAfter_, handle.id))
            stopAfter_.push_back(handle.id);
        return;
    }
    it->second.handle.destroy();
    routines_.erase(it);
}

void RoutineScheduler::StopAllOf(const Component* owner) {
    std::vector<uint64_t> ids;
    for (auto& [id, rec] : routines_)
        if (rec.owner == owner)
            ids.push_back(id);
    // The map has no useful order, but ids grow with each start, so sorting gives oldest first.
    std::sort(ids.begin(), ids.end());
    for (uint64_t id : ids)
        Stop(RoutineHandle{id});
}

void RoutineScheduler::ResumeDue() {
    // A zero wait begun at time 2.0 in this pass is also due at 2.0, but its higher sequence
    // number holds it until the next pass.
    const uint64_t passLimit = wakeSeq_;
    while (!wakes_.empty()) {
        WakeEntry top = wakes_.top();
        if (top.wake > clock_.time + kTimeEpsilon || top.seq > passLimit)
            break;
        wakes_.pop();
        auto it = routines_.find(top.id);
        if (it == routines_.end() || !it->second.waiting || it->second.wakeSeq != top.seq)
            continue;
        Resume(top.id);
    }
}

void RoutineScheduler::Clear() {
    for (auto& [id, rec] : routines_)
        rec.handle.destroy();
    routines_.clear();
}

}  // namespace pl::engine
