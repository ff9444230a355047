// Box2D's step timer without the clock: the world's profile (which nothing in the game reads)
// reports zero times, and a step reads no clock.
#include <box2d/b2_timer.h>

b2Timer::b2Timer() = default;

void b2Timer::Reset() {}

float b2Timer::GetMilliseconds() const {
    return 0.0f;
}
