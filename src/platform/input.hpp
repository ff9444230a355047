// The primary pointer (mouse or first touch) as gameplay sees it in the current frame.
#pragma once

#include "platform/math.hpp"

namespace pl {

struct PointerState {
    /// The pointer went down in this frame.
    bool pressed = false;
    /// The pointer is held in this frame, including the frame in which it went down.
    bool held = false;
    /// Screen pixels, origin at the bottom-left corner, y growing upward; z is 0.
    Vec3 position{};
};

}  // namespace pl
