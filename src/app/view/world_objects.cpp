/*
 * Turns the race's objects into flat shapes appended to out_.world: short-lived effects,
 * obstacles, pickups and gates. No particle's motion is remembered from frame to frame; its place,
 * size and fade are worked out afresh from an age, so the same age draws the same picture. Effect
 * shapes pass through Particle, which counts bursts and object effects against one limit, while
 * solid objects are pushed directly. Small offsets from an object's layer decide which of its
 * parts lies in front.
 */
#include "app/view/world_builder.hpp"

namespace pl::desktop::view_parts {

// The share of life left doubles as the end test and the fade, so the burst is already invisible
// when it stops being drawn.
void WorldBuilder::PickupBurst(float x, float y, float age) {
    const float left = 1 - age / kBurstSeconds;
    if (left <= 0) {
        return;
    }
    const int layer = DepthLayer(0.0f, 7, 4);
    const float calm = calm_ ? 0.5f : 1.0f;
    // A radius, doubled below because Shape takes full widths. With EaseOut at 1 it is 0.8 + 3.2 =
    // 4.0, or 2.4 under reduced motion.
    const float r = 0.8f + 3.2f * calm * EaseOut(age / kBurstSeconds);
    Particle(Shape(x, y, 2 * r, 2 * r, 0, WithAlpha(kGlow, 0.7f * left), layer, true));
    Particle(
        Shape(x, y, 1.4f * r, 1.4f * r, 0, WithAlpha(kFlameCore, 0.5f * left), layer + 1, true));
    const int sparkles = calm_ ? kBurstSparkles / 2 : kBurstSparkles;
    // Dividing the circle by the reduced count keeps the ring evenly filled when there are fewer
    // sparkles.
    for (int i = 0; i < sparkles; ++i) {
        const float dir = kPi2 * static_cast<float>(i) / static_cast<float>(sparkles) + 0.3f;
        const float reach = 0.6f + 5.0f * calm * EaseOut(age / kBurstSeconds);
        Particle(Shape(x + std::cos(dir) * reach, y + std::sin(dir) * reach, 0.5f * left + 0.1f,
                       0.5f * left + 0.1f, dir, WithAlpha(kFlameCore, left), layer + 2, false,
                       0.1f));
    }
}

// Each particle's path is a formula of its age and of Hash over the object's id, the particle's
// index and a number for the property. Giving two properties the same last number would tie them
// together, for instance making the fast sparks all leave at the same angle.
void WorldBuilder::Particles(GameObject& o, Effect kind, double age, const MeshRenderer* mr) {
    Vec3 c = PoseOf(o).position;
    // Only the height is moved to the far lane; the sizes and distances below stay those of the
    // near one.
    if (InFarLane(c.z)) {
        c.y = FarY(c.y, view_.farLift);
    }
    const float a = static_cast<float>(age);
    // A z above 0 is layered as if it were 0, and an object without a renderer uses layer 7.
    const int layer = DepthLayer(std::min(c.z, 0.0f), mr ? mr->layer : 7);
    const Color base = mr && mr->material ? mr->material->color : Color{1, 1, 1, 1};
    // Reduced motion: half the particles, thrown half as far, and slower to move.
    const int share = calm_ ? 2 : 1;
    const float calm = calm_ ? 0.5f : 1.0f;
    const int sparks = kSparks / share;
    switch (kind) {
        case Effect::Sparks:
            // Sparks fly out of the hit and fall, stretched along their flight.
            for (int i = 0; i < sparks && age < kSparkLife; ++i) {
                // With Hash between 0 and 1, each spark stays within its own slice of the circle,
                // so they spread all round yet look uneven.
                const float dir = kPi2 * (static_cast<float>(i) + Hash(o.id(), i, 1)) /
                                  static_cast<float>(sparks);
                const float speed = (8.0f + 7.0f * Hash(o.id(), i, 2)) * calm;
                const float reach = 0.3f + speed * a;
                const float x = c.x + std::cos(dir) * reach;
                // The fall grows with the square of the age: 1 unit after half a second, 4 after a
                // whole one. Reduced motion slows the flight but not this fall.
                const float y = c.y + std::sin(dir) * reach - 4.0f * a * a;
                const float left = 1.0f - a / static_cast<float>(kSparkLife);
                // The streak shrinks from 0.85 to 0.25 long as it fades. It keeps its launch
                // direction, even once the fall has bent its path.
                Particle(Shape(x, y, 0.25f + 0.6f * left, 0.16f, dir,
                               WithAlpha(Mix(kFlameCore, base, a), left), layer, false, 0.08f));
            }
            // A bright flash where the car was hit.
            if (a < 0.15f) {
                Particle(Shape(c.x, c.y, 3.0f, 3.0f, 0, WithAlpha(kFlameCore, 0.6f), layer, true));
            }
            break;
        case Effect::Smoke:
            // A fireball that turns to smoke as its puffs swell and drift apart.
            for (int i = 0; i < kPuffs / share && age < kSmokeLife; ++i) {
                const float dir = kPi2 * Hash(o.id(), i, 3);
                // The square root makes the puffs burst apart at first and then slow down. After
                // one second the starting distance has grown 3.5 times, or 2.25 times under
                // reduced motion.
                const float reach =
                    (0.4f + 0.8f * Hash(o.id(), i, 4)) * (1 + 2.5f * calm * std::sqrt(a));
                const float x = c.x + std::cos(dir) * reach;
                const float y = c.y + std::sin(dir) * reach + 0.8f * a;
                const float d = (1.0f + 1.2f * Hash(o.id(), i, 5)) * (1.0f + 0.8f * a);
                Color col = Mix(kFlame, base, std::min(1.0f, a / 0.5f));
                // The loop's age test keeps the base of the power from going negative. An exponent
                // below one holds the smoke thick for longer: at half its life alpha is about
                // 0.55, where a straight fade would give 0.45.
                col.a = 0.9f * std::pow(1.0f - a / static_cast<float>(kSmokeLife), 0.7f);
                Particle(Shape(x, y, d, d, 0, col, layer, true));
            }
            break;
        case Effect::Confetti:
            for (int i = 0; i < kConfettiPieces / share && age < kConfettiLife; ++i) {
                const float vx = (Hash(o.id(), i, 6) - 0.5f) * 14.0f * calm;
                const float vy = (6.0f + 8.0f * Hash(o.id(), i, 7)) * calm;
                // Distance covered per unit of launch speed under air drag. It levels off at 1 /
                // 1.5, so a piece launched sideways at 7 drifts less than 4.7 units, sway aside.
                const float drag = (1.0f - std::exp(-1.5f * a)) / 1.5f;
                const float x = c.x + vx * drag + 0.4f * std::sin(a * 5 + static_cast<float>(i));
                const float y = c.y + vy * drag - 1.5f * a;
                const float spin = (Hash(o.id(), i, 8) - 0.5f) * 14.0f * calm * a;
                Color col = i == 0 ? base : kConfettiColours[i % kConfettiColours.size()];
                // Opaque until the last second of its life, then a straight fade.
                col.a = std::clamp(static_cast<float>(kConfettiLife) - a, 0.0f, 1.0f);
                // The height swings between 0.05 and 0.30 as the piece turns, which looks like
                // paper tumbling; the 0.05 keeps it from vanishing edge on.
                Particle(Shape(x, y, 0.45f, 0.25f * std::fabs(std::cos(spin * 2)) + 0.05f, spin,
                               col, layer, false, 0.04f));
            }
            break;
        case Effect::None:
            break;
    }
}

// Past the limit a shape is dropped silently, so whatever is drawn first wins: a burst's glow goes
// in before its sparkles.
void WorldBuilder::Particle(const render::WorldShape& s) {
    if (particles_ < SceneView::kMaxParticles) {
        out_.world.push_back(s);
        ++particles_;
    }
}

// Parts are stacked from the support at layer - 3 up to brackets and lamps at layer + 2, so the
// caller's layers need that much room on both sides. The supports ignore b.angle and stay upright.
void WorldBuilder::Obstacle(const PlaneBox& b, Color color, int layer, bool far, bool hangs,
                            bool stands) {
    using Props = ThemePalette::Props;
    const float edge = 0.14f, rim = 0.1f;
    const Color dark = far ? Haze(kHazard) : kHazard;
    const Color steel = far ? Haze(kSteel) : kSteel;
    const Props look = palette_.props;
    if (hangs) {
        const float from = b.cy + b.h * 0.5f;
        // Reaches one unit past the top of the view, or past the block when that is higher, so the
        // support never has a negative length.
        const float to = std::max(view_.Top(), from) + 1.0f;
        if (look == Props::Sunset) {
            // A chain: links alternately face on and edge on.
            for (float y = from + 0.35f; y < to; y += 0.7f) {
                // Starting half a step up puts the quotients at 0.5, 1.5, 2.5, well away from
                // whole numbers, so rounding can't give two neighbours the same face.
                const bool face = static_cast<int>((y - from) / 0.7f) % 2 == 0;
                out_.world.push_back(Shape(b.cx, y, face ? 0.55f : 0.2f, 0.85f, 0, steel, layer - 3,
                                           false, face ? 0.27f : 0.1f));
            }
        } else {
            const float gw = std::max(0.5f, b.w * (look == Props::Night ? 0.25f : 0.45f));
            out_.world.push_back(
                Shape(b.cx, (from + to) * 0.5f, gw, to - from, 0, steel, layer - 3));
            // A girder's cross braces by day; at night a slim mast.
            for (float y = from + 0.6f; look != Props::Night && y < to; y += 1.2f) {
                out_.world.push_back(Shape(b.cx, y, gw * 1.3f, 0.14f, 0.6f,
                                           Mix(steel, {1, 1, 1, 1}, 0.25f), layer - 3));
            }
        }
        // A bracket where it holds the block.
        out_.world.push_back(
            Shape(b.cx, from + 0.1f, b.w * 0.9f, 0.45f, 0, steel, layer + 2, false, 0.1f));
    }
    // The mirror of the hanging case: a column runs down past the view's bottom edge, with a
    // collar where it meets the block.
    if (stands) {
        const float from = b.cy - b.h * 0.5f;
        const float to = std::min(view_.Bottom(), from) - 1.0f;
        out_.world.push_back(Shape(b.cx, (from + to) * 0.5f, b.w * 0.7f, from - to, 0,
                                   Scaled(steel, 1.3f), layer - 3));
        out_.world.push_back(Shape(b.cx, from - 0.25f, b.w * 1.6f, 0.7f, 0, Scaled(steel, 1.5f),
                                   layer + 2, false, 0.2f));
    }
    // The block itself fills its collider exactly; its outline lies outside it.
    out_.world.push_back(Shape(b.cx, b.cy, b.w + 2 * (edge + rim), b.h + 2 * (edge + rim), b.angle,
                               far ? Haze(kDangerRim) : kDangerRim, layer - 2, false, 0.3f + rim));
    out_.world.push_back(
        Shape(b.cx, b.cy, b.w + 2 * edge, b.h + 2 * edge, b.angle, dark, layer - 1, false, 0.3f));
    out_.world.push_back(Shape(b.cx, b.cy, b.w, b.h, b.angle, color, layer, false, 0.22f));
    // Whole bands only, with the remainder shared between both ends. A block 5 high holds 4 bands
    // and spares 0.3 at each end; every second one is drawn, at -1.65 and 0.55 from the centre.
    // Under 1.1 high there are no marks.
    const float band = 1.1f;
    const int bands = static_cast<int>(b.h / band);
    const float spare = (b.h - band * static_cast<float>(bands)) * 0.5f;
    for (int i = 0; i < bands; i += 2) {
        const float ly = -b.h * 0.5f + band * (static_cast<float>(i) + 0.5f) + spare;
        switch (look) {
            case Props::Sunset: {
                // Chevrons pointing back at the oncoming car.
                for (float side : {-1.0f, 1.0f}) {
                    // Along turns an offset in the block's own frame into a world position, so the
                    // marks follow a tilted block.
                    auto [x, y] = Along(b, side * band * 0.18f, ly);
                    out_.world.push_back(Shape(x, y, b.w * 0.16f, band * 0.62f,
                                               b.angle - side * 0.7f, dark, layer + 1, false,
                                               0.06f));
                }
                break;
            }
            case Props::Night: {
                // Straight bands, and a warning lamp lit in every other one.
                auto [x, y] = Along(b, 0, ly);
                out_.world.push_back(
                    Shape(x, y, b.w * 0.72f, band * 0.4f, b.angle, dark, layer + 1, false, 0.08f));
                // i moves in twos, so this picks bands 0, 4, 8. The block's x shifts the blink, so
                // that blocks in a row don't flash together.
                if (i % 4 == 0) {
                    const float blink = 0.55f + 0.45f * std::sin(t_ * 6.0f + b.cx);
                    out_.world.push_back(Shape(x, y, b.w * 0.3f, b.w * 0.3f, 0,
                                               WithAlpha(kDangerRim, blink), layer + 2, true));
                }
                break;
            }
            case Props::Day:
            case Props::Plain: {
                auto [x, y] = Along(b, 0, ly);
                out_.world.push_back(Shape(x, y, b.w * 0.72f, band * 0.5f, b.angle + 0.35f, dark,
                                           layer + 1, false, 0.08f));
                break;
            }
        }
    }
}

// The box is taken by value because the pulse rescales it; the caller's copy keeps its size. The
// id gives one of seven phases, so neighbours need not beat in step.
void WorldBuilder::Pickup(GameObject& o, PlaneBox b, Color color, int layer, bool far) {
    const float pulse =
        1 + kPulseAmount * std::sin(kPi2 * kPulseHz * t_ + static_cast<float>(o.id() % 7));
    b.w *= pulse;
    b.h *= pulse;
    out_.world.push_back(
        Shape(b.cx, b.cy, b.w * 2.0f, b.h * 2.0f, 0,
              WithAlpha(far ? Haze(kGlow) : kGlow, far ? 0.5f * palette_.glow : palette_.glow),
              layer - 2, true));
    out_.world.push_back(Shape(b.cx, b.cy, b.w * 1.15f, b.h * 1.15f, b.angle,
                               far ? Haze(kOutline) : kOutline, layer - 1, false, b.w * 0.3f));
    out_.world.push_back(
        Shape(b.cx, b.cy, b.w * 0.8f, b.h, b.angle, color, layer, false, b.w * 0.25f));
    // A lightning mark: two slanted strokes.
    const Color mark = far ? Haze({1, 1, 1, 1}) : Color{1, 1, 1, 0.95f};
    out_.world.push_back(Shape(b.cx - b.w * 0.05f, b.cy + b.h * 0.15f, b.w * 0.14f, b.h * 0.42f,
                               0.5f, mark, layer + 1));
    out_.world.push_back(Shape(b.cx + b.w * 0.05f, b.cy - b.h * 0.15f, b.w * 0.14f, b.h * 0.42f,
                               0.5f, mark, layer + 1));
}

// Draws the gate twice, once where it stands and once as a smaller, hazed copy in the far lane.
// The given layer serves the near one alone.
void WorldBuilder::Gate(const PlaneBox& b, Color color, int layer) {
    for (bool far : {false, true}) {
        PlaneBox p = far ? ToFarLane(b, view_.farLift) : b;
        const int l = far ? DepthLayer(5.0f, 4) : layer;
        // The post is 2.2 times its box in height but keeps the box's bottom, so it grows upward
        // only.
        const float h = p.h * 2.2f;
        const float bottom = p.cy - p.h * 0.5f;
        out_.world.push_back(Shape(p.cx, bottom + h * 0.5f, p.w, h, 0, far ? Haze(color) : color, l,
                                   false, p.w * 0.3f));
        const float sq = 0.4f * (far ? kFarLaneScale : 1.0f);
        for (int row = 0; row < 2; ++row) {
            for (int col = 0; col < 6; ++col) {
                const Color c = (row + col) % 2 ? kChecker : Color{0.98f, 0.98f, 0.98f, 1};
                // The flag hangs from the top of the post to its right, 6 by 2 squares: 2.4 by 0.8
                // units in the near lane.
                out_.world.push_back(
                    Shape(p.cx + p.w * 0.5f + sq * (static_cast<float>(col) + 0.5f),
                          bottom + h - sq * (static_cast<float>(row) + 0.5f), sq, sq, 0,
                          far ? Haze(c) : c, l + 1));
            }
        }
    }
}

}  // namespace pl::desktop::view_parts
