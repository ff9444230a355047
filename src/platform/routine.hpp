// Timed routines: coroutines that wait in game time and resume on the main thread.
#pragma once

#include <cstdint>
#include <exception>

#include "platform/coroutine.hpp"

namespace pl {

class RoutineHost;

/// The value a timed routine returns. Write the body with `co_await Wait(seconds);`
/// between its steps and hand the result to Component::StartRoutine.
class Routine {
  public:
    struct promise_type {
        RoutineHost* host = nullptr;
        uint64_t id = 0;

        Routine get_return_object() {
            return Routine(co::coroutine_handle<promise_type>::from_promise(*this));
        }
        co::suspend_always initial_suspend() noexcept { return {}; }
        co::suspend_always final_suspend() noexcept { return {}; }
        void return_void() {}
        void unhandled_exception() { std::terminate(); }
    };

    Routine(Routine&& o) noexcept : handle_(o.handle_) { o.handle_ = nullptr; }
    Routine& operator=(Routine&&) = delete;
    Routine(const Routine&) = delete;
    ~Routine() {
        if (handle_)
            handle_.destroy();
    }

    /// Hands the coroutine frame over to the scheduler.
    co::coroutine_handle<promise_type> Release() {
        auto h = handle_;
        handle_ = nullptr;
        return h;
    }

  private:
    explicit Routine(co::coroutine_handle<promise_type> h) : handle_(h) {}
    co::coroutine_handle<promise_type> handle_;
};

/// Names a started routine so that it can be stopped. An empty handle is "not set".
/// Stopping a routine that has ended, or through an empty handle, does nothing.
struct RoutineHandle {
    uint64_t id = 0;
    explicit operator bool() const { return id != 0; }
    bool operator==(const RoutineHandle&) const = default;
};

/// The scheduler side of a routine, implemented by the engine.
class RoutineHost {
  public:
    virtual ~RoutineHost() = default;
    /// Suspends routine `id` until `seconds` of game time have passed.
    virtual void ScheduleWake(uint64_t id, float seconds) = 0;
};

/// Awaitable: `co_await Wait(2.0f);` resumes the routine after two seconds of game time.
struct Wait {
    float seconds;
    explicit Wait(float s) : seconds(s) {}
    bool await_ready() const noexcept { return false; }
    void await_suspend(co::coroutine_handle<Routine::promise_type> h) const {
        h.promise().host->ScheduleWake(h.promise().id, seconds);
    }
    void await_resume() const noexcept {}
};

}  // namespace pl
