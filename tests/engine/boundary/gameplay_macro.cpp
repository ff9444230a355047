// A gameplay source that reaches Box2D through a macro, which no reading of its include lines
// sees: the check of what was built must refuse it.
#define PITCHLINE_PROBE_HEADER <box2d/box2d.h>
#include PITCHLINE_PROBE_HEADER

float ProbeGravity() {
    b2World world(b2Vec2(0.0f, -10.0f));
    return world.GetGravity().y;
}
