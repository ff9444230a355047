/*
 * Draws the parts of a car and its boost effects as stacks of flat shapes, placed along the axes
 * of the part's own box so that they tilt with it. Offsets from the given layer order each stack,
 * from the trail at -8 and the shadow at -6 up to the lamps at +2 and a wheel's hub at +3. Dust,
 * flame and speed lines keep no state: their motion is computed from the frame's time, so the same
 * time gives the same picture.
 */
#include "app/view/world_builder.hpp"

namespace pl::desktop::view_parts {

void WorldBuilder::Chassis(GameObject& o, const PlaneBox& b, Color color, int layer, bool far) {
    const GameObject* car = CarOf(o);
    const bool player = car && car->CompareTag("Player");
    // The passed colour is replaced, not tinted, so a far opponent is hazed once although Mesh has
    // already hazed its colour. A chassis with no car found is painted as an opponent too.
    if (!player) {
        color = far ? Haze(kOpponentPaint) : kOpponentPaint;
    }
    if (player && hitFlash_ > 0) {
        color = Mix(color, kHitFlash, 0.7f * hitFlash_);  // a short red flash after a hit
    }
    // A soft shadow on the road under the car.
    auto [sx, sy] = Along(b, 0, -b.h * 0.5f - 0.45f);
    out_.world.push_back(Shape(sx, sy, b.w * 1.05f, 0.35f, b.angle, kShadow, layer - 6, true));
    const float edge = player ? 0.09f : 0.06f;
    if (player) {
        // A dark line round the light outline: the car reads on light and dark alike.
        const float rim = edge + 0.06f;
        out_.world.push_back(Shape(b.cx, b.cy, b.w + 2 * rim, b.h + 2 * rim, b.angle, kPlayerRim,
                                   layer - 2, false, b.h * 0.4f + rim));
    }
    out_.world.push_back(Shape(b.cx, b.cy, b.w + 2 * edge, b.h + 2 * edge, b.angle,
                               player ? kLightOutline : Scaled(color, 0.6f), layer - 1, false,
                               b.h * 0.4f + edge));
    out_.world.push_back(Shape(b.cx, b.cy, b.w, b.h, b.angle, color, layer, false, b.h * 0.4f));
    // A lighter band along the top: light from above.
    auto [tx, ty] = Along(b, 0, b.h * 0.28f);
    out_.world.push_back(Shape(tx, ty, b.w * 0.86f, b.h * 0.16f, b.angle,
                               Mix(color, {1, 1, 1, 1}, 0.3f), layer + 1, false, b.h * 0.1f));
    // Positive local x is the car's front. The lamp covers 0.41 to 0.51 of the width from the
    // centre, so it just pokes out of the nose.
    auto [hx, hy] = Along(b, 0.46f * b.w, 0.1f * b.h);
    out_.world.push_back(Shape(hx, hy, 0.1f * b.w, 0.3f * b.h, b.angle,
                               far ? Haze(kHeadlight) : kHeadlight, layer + 2, false, 0.05f));
    if (!far) {
        // The headlight's beam.
        auto [gx, gy] = Along(b, 0.62f * b.w, 0.1f * b.h);
        // The glow spans 0.37 to 0.87 of the width from the centre, so it starts behind the lamp
        // and fades into the road ahead only by its low alpha.
        out_.world.push_back(Shape(gx, gy, 0.5f * b.w, 0.5f * b.h, b.angle,
                                   WithAlpha(kHeadlight, 0.22f), layer + 2, true));
    }
    if (player && !far) {
        Dust(o, b, layer);
    }
    auto [rx, ry] = Along(b, -0.47f * b.w, 0.12f * b.h);
    out_.world.push_back(Shape(rx, ry, 0.06f * b.w, 0.28f * b.h, b.angle,
                               far ? Haze(kTaillight) : kTaillight, layer + 2, false, 0.04f));
}

void WorldBuilder::Dust(GameObject& o, const PlaneBox& b, int layer) {
    const GameObject* car = CarOf(o);
    // Without a body the speed counts as 0 and no dust is drawn. Only horizontal speed matters, in
    // either direction.
    const Rigidbody* body = car ? car->rigidbody() : nullptr;
    const float speed = body ? std::fabs(body->velocity().x) : 0.0f;
    if (speed < 2.0f) {
        return;
    }
    for (int i = 0; i < kDustPuffs; ++i) {
        // The puffs share one cycle, about 0.45 seconds long, at evenly spaced phases, so the
        // stream never comes in bursts. At phase 0.5 a puff is 1.1 behind the rear edge, 0.7
        // across and at alpha 0.225.
        const float phase = std::fmod(t_ * 2.2f + static_cast<float>(i) / kDustPuffs, 1.0f);
        auto [x, y] = Along(b, -0.5f * b.w - phase * 2.2f, -b.h * 0.6f + phase * 0.7f);
        const float d = 0.3f + phase * 0.8f;
        Particle(Shape(x, y, d, d, 0, WithAlpha(kDust, 0.45f * (1 - phase)), layer - 5, true));
    }
}

void WorldBuilder::Cabin(const PlaneBox& b, Color color, int layer) {
    Color glass = color;
    // Made opaque, so a see-through material does not let the darker frame show through the pane.
    glass.a = 1;
    out_.world.push_back(
        Shape(b.cx, b.cy, b.w, b.h, b.angle, Scaled(glass, 0.55f), layer - 1, false, b.h * 0.45f));
    // Set a little low: on an upright cabin the frame shows 0.19 of the height above the glass and
    // 0.09 below.
    out_.world.push_back(Shape(b.cx, b.cy - b.h * 0.05f, b.w * 0.86f, b.h * 0.72f, b.angle, glass,
                               layer, false, b.h * 0.35f));
    auto [x, y] = Along(b, b.w * 0.12f, b.h * 0.05f);
    out_.world.push_back(Shape(x, y, b.w * 0.12f, b.h * 0.6f, b.angle + 0.5f, {1, 1, 1, 0.55f},
                               layer + 1, false, 0.03f));
}

void WorldBuilder::Wheel(const PlaneBox& b, Color tyre, int layer) {
    // The shorter side keeps the wheel round even when its box is not square.
    const float d = std::min(b.w, b.h);
    out_.world.push_back(Shape(b.cx, b.cy, d, d, 0, tyre, layer, true));
    out_.world.push_back(Shape(b.cx, b.cy, d * 0.62f, d * 0.62f, 0, kRim, layer + 1, true));
    // Each bar runs through the centre, so three make six spokes. They alone take the wheel's
    // angle, as a plain circle looks the same at any turn.
    for (float turn : {0.0f, kPi2 / 6, kPi2 / 3}) {
        out_.world.push_back(
            Shape(b.cx, b.cy, d * 0.56f, d * 0.1f, b.angle + turn, kSpoke, layer + 2));
    }
    out_.world.push_back(Shape(b.cx, b.cy, d * 0.2f, d * 0.2f, 0, kSpoke, layer + 3, true));
}

void WorldBuilder::Flame(GameObject& o, PlaneBox b, int layer) {
    // Swings between 0.5 and 1.1; the id shifts the phase so that two flames do not beat together.
    const float flicker = 0.8f + 0.3f * std::sin(t_ * 37.0f + static_cast<float>(o.id()));
    // Must be taken before the width changes. It moves the centre forward as the flame shortens,
    // so the tail does most of the moving: for a width of 2, the whole swing shifts the front by
    // 0.24 and the tail by 1.44.
    const float shift = b.w * (1 - flicker) * 0.5f;
    std::tie(b.cx, b.cy) = Along(b, shift, 0);
    b.w *= flicker * 1.4f;
    out_.world.push_back(
        Shape(b.cx, b.cy, b.w, b.h * 1.3f, b.angle, WithAlpha(kFlame, 0.85f), layer, true));
    auto [x, y] = Along(b, b.w * 0.15f, 0);
    out_.world.push_back(
        Shape(x, y, b.w * 0.55f, b.h * 0.7f, b.angle, kFlameCore, layer + 1, true));
}

void WorldBuilder::SpeedLines(GameObject& o, const PlaneBox& b, int layer) {
    // A glowing trail behind the car, fading away from it.
    if (const GameObject* car = CarOf(o)) {
        // The trail starts from the car's drawn box, not the effect's own, so it stays at the rear
        // bumper at any car scale.
        const PlaneBox c = OnDrawnCar(*car, BoxOf(*car), carScale_);
        const float half = CarLength(car) * 0.5f * carScale_;
        for (int k = 0; k < kTrailPuffs; ++k) {
            const float f = static_cast<float>(k) / kTrailPuffs;
            const float wobble = 0.1f * std::sin(t_ * 31.0f + static_cast<float>(k));
            auto [x, y] = Along(c, -half - carScale_ * (0.4f + 1.3f * static_cast<float>(k)),
                                carScale_ * (0.15f + wobble));
            // Puffs shrink and fade with distance: at a car scale of 1 the first is 0.7 high and
            // 1.82 long.
            const float d = carScale_ * (0.7f - 0.45f * f);
            Particle(Shape(x, y, d * 2.6f, d, c.angle, WithAlpha(kTrail, 0.55f * (1 - f)),
                           layer - 8, true));
        }
    }
    for (int i = 0; i < (calm_ ? kSpeedLines / 2 : kSpeedLines); ++i) {
        // The last argument of Hash separates phase, height and length, so each line keeps its own
        // mix of them from frame to frame.
        const float phase = std::fmod(t_ * 2.5f + Hash(o.id(), i, 21), 1.0f);
        // A line runs from 4 ahead of the effect's centre to 10 behind it in 0.4 seconds, fading
        // out on the way.
        const float lx = -phase * 14.0f + 4.0f;
        const float ly = (Hash(o.id(), i, 22) - 0.5f) * 4.0f + 0.8f;
        auto [x, y] = Along(b, lx, ly);
        Particle(Shape(x, y, 3.0f + 2.0f * Hash(o.id(), i, 23), 0.07f, b.angle,
                       WithAlpha(kSpeedLine, 0.5f * (1 - phase)), layer + 2, false, 0.03f));
    }
}

}  // namespace pl::desktop::view_parts
