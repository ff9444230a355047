/*
 * Tears down an object tree depth first, either at once or from two queues that RunDue and
 * RunEndOfFrame drain through Now. The queues hold ids, not pointers, so an object that is already
 * gone by then is not found and is skipped.
 */
#include "engine/destruction.hpp"

#include "engine/object_data.hpp"
#include "engine/object_store.hpp"
#include "engine/physics_bridge.hpp"
#include "engine/routine_scheduler.hpp"
#include "platform/component.hpp"

namespace pl::engine {

namespace {
constexpr double kTimeEpsilon = 1e-6;
}

void Destruction::Now(GameObject& o) {
    if (o.destroyed_)
        return;
    // A copy, so the loop stays valid if removing a child edits the list.
    std::vector<GameObject*> children = o.children_;
    for (GameObject* c : children)
        Now(*c);
    o.destroyed_ = true;
    for (auto& c : o.components_)
        routines_.StopAllOf(c.get());
    for (auto& s : o.data_->sources)
        s->Stop();
    physics_.DestroyBody(o);
    store_.Remove(o);
    changed_ = true;
}

void Destruction::After(GameObject& o, float delay) {
    delayed_.push({clock_.time + delay, store_.NextSeq(), o.id()});
}

void Destruction::AtEndOfFrame(GameObject& o) {
    endOfFrame_.push_back(o.id());
}

void Destruction::RunDue() {
    while (!delayed_.empty() && delayed_.top().when <= clock_.time + kTimeEpsilon) {
        uint64_t id = delayed_.top().id;
        delayed_.pop();
        if (GameObject* o = store_.ObjectById(id))
            Now(*o);
    }
}

void Destruction::RunEndOfFrame() {
    std::vector<uint64_t> ids;
    // Ids queued while this batch is destroyed land in the emptied list and wait for the next
    // call.
    ids.swap(endOfFrame_);
    for (uint64_t id : ids)
        if (GameObject* o = store_.ObjectById(id))
            Now(*o);
}

}  // namespace pl::engine
