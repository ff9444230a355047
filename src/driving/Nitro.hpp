// A nitro pickup: its boost size.
#pragma once

#include "platform/component.hpp"

namespace pitchline {

class Nitro : public pl::Component {
  public:
    /// Added to the driver's movement speed for the five-second boost.
    float nitroSpeed = 0.0f;
    static void Describe(pl::Fields<Nitro>& f) {
        f.Field("nitroSpeed", &Nitro::nitroSpeed).Between(0, 1000);
    }
};

}  // namespace pitchline
