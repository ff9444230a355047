// What the race's moments look like beyond their own effects: a car set back on its road
// reappearing, a pickup flying to the progress strip, and the strip's two cars and flag.
#include "app/view/world_builder.hpp"
#include "presentation/RaceStatus.hpp"

namespace pl::desktop::view_parts {

void WorldBuilder::Respawn(const GameObject& car, float x, float y, float age) {
    const float z = PoseOf(car).position.z;
    const bool far = InFarLane(z);
    const bool player = car.CompareTag("Player");
    const Color paint = player ? kLightOutline : kOpponentPaint;
    // While the blink hides the body, a ghost of it holds its place: a pale fill, a bright
    // edge round it and its wheels, pulsing with the blink.
    const GameObject* chassis = car.FindChild("Chassis");
    if (chassis && !chassis->activeSelf()) {
        const auto* mr = chassis->GetComponent<MeshRenderer>();
        const int layer = DepthLayer(z, mr ? mr->layer : 7);
        const float glow = 0.6f + 0.25f * std::sin(age * kPi2 * 4);
        // The car's scale comes first and the far lane's mapping second. Chassis, cabin and wheels
        // all go through here, so they stay in line with one another.
        auto onLane = [&](PlaneBox b) {
            b = OnDrawnCar(car, b, carScale_);
            return far ? ToFarLane(b, view_.farLift) : b;
        };
        const PlaneBox b = onLane(BoxOf(*chassis));
        const Color fill = far ? Haze(paint) : paint;
        const Color edge = far ? Haze(kLightOutline) : kLightOutline;
        out_.world.push_back(Shape(b.cx, b.cy, b.w, b.h, b.angle, WithAlpha(fill, 0.45f * glow),
                                   layer, false, b.h * 0.4f));
        const float line = 0.14f * carScale_ * (far ? kFarLaneScale : 1.0f);
        // A light edge in a dark line, as the car's own outline: it reads on light and dark.
        const Color rim = WithAlpha(far ? Haze(kPlayerRim) : kPlayerRim, 0.6f * glow);
        // Each pass draws one long side and one end. The rim is 2.5 lines wide and the edge on the
        // layer above it one line, which leaves 0.75 of a line dark on either side. The rim also
        // runs one line past each end, so the corners close.
        for (float side : {-1.0f, 1.0f}) {
            auto [ex, ey] = Along(b, 0, side * b.h * 0.5f);
            out_.world.push_back(Shape(ex, ey, b.w + 2 * line, 2.5f * line, b.angle, rim, layer));
            out_.world.push_back(
                Shape(ex, ey, b.w, line, b.angle, WithAlpha(edge, glow), layer + 1, false));
            auto [fx, fy] = Along(b, side * b.w * 0.5f, 0);
            out_.world.push_back(Shape(fx, fy, 2.5f * line, b.h + 2 * line, b.angle, rim, layer));
            out_.world.push_back(
                Shape(fx, fy, line, b.h, b.angle, WithAlpha(edge, glow), layer + 1, false));
        }
        for (size_t i = 0; i < car.childCount(); ++i) {
            const GameObject* part = car.GetChild(i);
            if (!part) {
                continue;
            }
            const PlaneBox w = onLane(BoxOf(*part));
            if (part->name() == "Cabin") {
                out_.world.push_back(Shape(w.cx, w.cy, w.w, w.h, w.angle,
                                           WithAlpha(fill, 0.35f * glow), layer, false,
                                           w.h * 0.4f));
            } else if (part->name().rfind("Wheel", 0) == 0) {
                // Reached for names that begin with "Wheel", as `rfind` from position 0 can match
                // only there. The smaller side gives the diameter, so the circle stays inside the
                // part's box.
                const float d = std::min(w.w, w.h);
                out_.world.push_back(
                    Shape(w.cx, w.cy, d, d, 0, WithAlpha(edge, 0.6f * glow), layer + 1, true));
                out_.world.push_back(Shape(w.cx, w.cy, d * 0.45f, d * 0.45f, 0,
                                           WithAlpha(fill, 0.5f * glow), layer + 2, true));
            }
        }
    }
    // Where it landed: a soft flash that widens, and dust thrown out along the road.
    const float u = age / static_cast<float>(kRespawnPuffSeconds);
    // The flash and dust are over, and going on would make their alpha, a multiple of 1 - u,
    // negative.
    if (u >= 1) {
        return;
    }
    // The wheels' height is taken off before the mapping to the far lane, so the dust starts at
    // the road in either lane.
    const float groundY = far ? FarY(y - kCarWheels, view_.farLift) : y - kCarWheels;
    const float k = carScale_ * (far ? kFarLaneScale : 1.0f);
    const int layer = DepthLayer(z, 7, 4);
    const float spread = (calm_ ? 1.2f : 2.6f) * k;
    // With `calm_` the flash keeps one size, 1.2 car lengths, and only fades.
    const float flash = CarLength(&car) * k * (calm_ ? 1.2f : 0.8f + 1.4f * EaseOut(u));
    const float cy = far ? FarY(y, view_.farLift) : y;
    Particle(Shape(x, cy, flash, flash * 0.6f, 0,
                   WithAlpha(far ? Haze(kLightOutline) : kLightOutline, 0.45f * (1 - u)), layer - 1,
                   true));
    const int puffs = calm_ ? kRespawnPuffs / 2 : kRespawnPuffs;
    // The hash gets the car's id, the puff's number and a constant, nothing that changes with age,
    // so each puff keeps its own height and size from frame to frame.
    const uint64_t id = car.id();
    for (int i = 0; i < puffs; ++i) {
        // Spreads the puffs evenly from 0 to 1: five of them get 0, 0.25, 0.5, 0.75 and 1. A
        // single puff takes the middle, which avoids a division by zero.
        const float side = puffs > 1 ? static_cast<float>(i) / static_cast<float>(puffs - 1) : 0.5f;
        const float px = x + (side - 0.5f) * 2 * spread * (0.3f + EaseOut(u));
        const float py = groundY + k * (0.2f + 0.7f * EaseOut(u) * Hash(id, i, 31));
        const float d = k * (0.45f + 0.9f * u) * (0.8f + 0.4f * Hash(id, i, 32));
        Particle(Shape(px, py, d, d, 0, WithAlpha(far ? Haze(kDust) : kDust, 0.6f * (1 - u)), layer,
                       true));
    }
}

namespace {

// `x`, `y` is the corner with the smallest coordinates, so callers that have a centre subtract
// half the size.
void AddRect(std::vector<render::UiRectShape>& out, float x, float y, float w, float h, Color c,
             int layer, float radius, bool circle = false) {
    render::UiRectShape r;
    r.x = x;
    r.y = y;
    r.w = w;
    r.h = h;
    r.color = c;
    r.layer = layer;
    r.radius = radius;
    r.circle = circle;
    out.push_back(r);
}

// A car in side view filling `e`, heading right: its body, a cabin with a window and two
// wheels, each shape first drawn larger in each of `rings` (outermost first).
void Silhouette(const UiElement& e, Color paint,
                std::initializer_list<std::pair<float, Color>> rings,
                std::vector<render::UiRectShape>& out) {
    const float w = e.w, h = e.h;
    struct Part {
        float x, y, w, h, radius;
        bool circle;
    };
    // Heights count upward from `e.y`: the wheels reach 0.44 h, the body runs from 0.2 h to 0.66 h
    // and the cabin from 0.5 h to 0.96 h, so the parts overlap and leave no seam.
    const float wheel = 0.44f * h;
    const Part body{e.x, e.y + 0.2f * h, w, 0.46f * h, 0.2f * h, false};
    const Part cabin{e.x + 0.24f * w, e.y + 0.5f * h, 0.46f * w, 0.46f * h, 0.2f * h, false};
    const Part wheels[] = {{e.x + 0.23f * w - wheel * 0.5f, e.y, wheel, wheel, 0, true},
                           {e.x + 0.77f * w - wheel * 0.5f, e.y, wheel, wheel, 0, true}};
    auto shapes = {cabin, body, wheels[0], wheels[1]};
    // Every part of a ring is added before any paint, so the rings join into one outline round the
    // whole car instead of crossing its parts.
    for (const auto& [grow, color] : rings) {
        for (const Part& p : shapes) {
            AddRect(out, p.x - grow, p.y - grow, p.w + 2 * grow, p.h + 2 * grow, color, e.layer,
                    p.radius + grow, p.circle);
        }
    }
    // Added before the body, which then covers the cabin's lowest 0.16 h.
    AddRect(out, cabin.x, cabin.y, cabin.w, cabin.h, Scaled(paint, 0.8f), e.layer, cabin.radius);
    AddRect(out, cabin.x + cabin.w * 0.5f, cabin.y + cabin.h * 0.3f, cabin.w * 0.38f,
            cabin.h * 0.42f, {0.82f, 0.93f, 1.0f, 1}, e.layer, cabin.h * 0.12f);
    AddRect(out, body.x, body.y, body.w, body.h, paint, e.layer, body.radius);
    for (const Part& p : wheels) {
        AddRect(out, p.x, p.y, p.w, p.h, kTyre, e.layer, 0, true);
        AddRect(out, p.x + p.w * 0.3f, p.y + p.h * 0.3f, p.w * 0.4f, p.h * 0.4f, kRim, e.layer, 0,
                true);
    }
}

// The paint of the player's car as the race draws it.
Color PlayerPaint(engine::SceneImpl& scene) {
    if (GameObject* car = PlayerCar(scene)) {
        if (GameObject* chassis = car->FindChild("Chassis")) {
            if (auto* mr = chassis->GetComponent<MeshRenderer>(); mr && mr->material) {
                return WithAlpha(mr->material->color, 1);
            }
        }
    }
    // Reached when the car, its chassis, the renderer or the material is missing.
    return kFlame;
}

// Null stands for an unset object, a hidden one and one the layout has not placed, so callers need
// a single test before drawing.
const UiElement* Placed(const UiLayout& layout, const GameObject* o) {
    return o && o->activeInHierarchy() ? layout.Find(o) : nullptr;
}

}  // namespace

void DrawProgressCars(engine::SceneImpl& scene, const UiLayout& layout, render::DrawList& out) {
    auto* status = scene.Find<pitchline::RaceStatus>();
    if (!status) {
        return;
    }
    const float line = std::max(1.0f, 1.2f * layout.scale());
    if (const UiElement* flag = Placed(layout, scene.Find("ProgressFinish"))) {
        // Two columns of squares, dark on the flag's white.
        const float cell = flag->w * 0.5f;
        // Rounds to whole rows of nearly square cells, at least one, and then stretches them to
        // fill the flag. A flag 10 wide and 32 high has cells of 5, so 6.4 becomes 6 rows of about
        // 5.33.
        const int rows = std::max(1, static_cast<int>(std::lround(flag->h / cell)));
        const float rowH = flag->h / static_cast<float>(rows);
        for (int row = 0; row < rows; ++row) {
            // Even rows get the left square and odd rows the right one; the others are left as the
            // flag's own white.
            const int col = row % 2;
            AddRect(out.uiRects, flag->x + cell * static_cast<float>(col),
                    flag->y + rowH * static_cast<float>(row), cell, rowH, kChecker, flag->layer, 0);
        }
    }
    // The opponent's first, behind: cool, with a pale line that holds on the strip's plate.
    if (const UiElement* e = Placed(layout, status->opponentMarker)) {
        Silhouette(*e, kOpponentPaint, {{line, Mix(kOpponentPaint, {1, 1, 1, 1}, 0.6f)}},
                   out.uiRects);
    }
    if (const UiElement* e = Placed(layout, status->playerMarker)) {
        // The wider ring goes first and the narrower one covers its inner half, so a band one line
        // wide shows of each.
        Silhouette(*e, PlayerPaint(scene), {{2 * line, kPlayerRim}, {line, kPlayerEdge}},
                   out.uiRects);
    }
}

void DrawPickupPop(engine::SceneImpl& scene, const UiLayout& layout, const Projection& view,
                   float x, float y, float age, render::DrawList& out) {
    auto* status = scene.Find<pitchline::RaceStatus>();
    const UiElement* mark = status ? Placed(layout, status->playerMarker) : nullptr;
    if (!mark || age < 0) {
        return;
    }
    // The target is read anew on each call, so the pickup still meets the mark when the mark moves
    // during the flight.
    const float tx = mark->x + mark->w * 0.5f, ty = mark->y + mark->h * 0.5f;
    if (age >= kPopSeconds) {
        // Landed: the player's mark flares.
        const float f = (age - kPopSeconds) / kPopFlareSeconds;
        if (f < 1) {
            const float d = mark->w * (1.1f + 0.8f * EaseOut(f));
            AddRect(out.uiRects, tx - d * 0.5f, ty - d * 0.5f, d, d,
                    WithAlpha(kGlow, 0.75f * (1 - f)), mark->layer, 0, true);
        }
        return;
    }
    // Out of the race with a pop, then faster and smaller toward the strip (straight there
    // with reduced motion).
    const float u = age / kPopSeconds;
    // Squaring makes a slow start: at half the time the pickup has covered a quarter of the way.
    const float e = u * u;
    const float lift = ReducedMotion(scene) ? 0.0f : 70.0f * layout.scale();
    const float px = view.X(x) + (tx - view.X(x)) * e;
    // The sine is zero at both ends, so the arc changes neither the start nor the landing point;
    // it is highest at half time.
    const float py = view.Y(y) + (ty - view.Y(y)) * e + lift * std::sin(3.1415927f * u);
    // The pop grows from 0.6 to full size in the first 15% of the flight; at u = 0.075 it stands
    // at 0.8. The factor in the next line meanwhile shrinks it toward 0.4 at landing.
    const float grow = u < 0.15f ? 0.6f + u / 0.15f * 0.4f : 1.0f;
    const float d = kPopPoints * layout.scale() * (1 - 0.6f * e) * grow;
    AddRect(out.uiRects, px - d, py - d, 2 * d, 2 * d, WithAlpha(kGlow, 0.55f), mark->layer, 0,
            true);
    // The dark plate is 1.1 d wide and the core on top of it 0.9 d, which leaves a border of 0.1 d
    // all round.
    AddRect(out.uiRects, px - d * 0.55f, py - d * 0.55f, d * 1.1f, d * 1.1f, kOutline, mark->layer,
            d * 0.3f);
    AddRect(out.uiRects, px - d * 0.45f, py - d * 0.45f, d * 0.9f, d * 0.9f, kFlameCore,
            mark->layer, d * 0.25f);
    // Its lightning mark.
    for (float side : {-1.0f, 1.0f}) {
        // Two thin bars with the same tilt, one up and to the left of the centre and the other
        // down and to the right, together make the zigzag.
        render::UiRectShape s;
        s.w = d * 0.14f;
        s.h = d * 0.45f;
        s.x = px + side * d * 0.05f - s.w * 0.5f;
        s.y = py - side * d * 0.14f - s.h * 0.5f;
        s.angle = 0.5f;
        s.color = kOutline;
        s.layer = mark->layer;
        out.uiRects.push_back(s);
    }
}

}  // namespace pl::desktop::view_parts
