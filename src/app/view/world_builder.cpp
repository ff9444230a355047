/*
 * Turns scene objects into draw-list shapes and places the text that goes with them. Mesh fits an
 * object's box to the drawn car and its lane, then picks a drawing method by name, tag, shape or
 * depth; road pieces are only collected. Nickname and MarkCar gather labels and marks, PlaceLabels
 * moves, drops and draws the labels, and Marks reports what is left. So bounce and chip settings
 * must be set before Mesh and PlaceLabels, and Marks must come after PlaceLabels to give final
 * positions.
 */
#include "app/view/world_builder.hpp"

namespace pl::desktop::view_parts {

void WorldBuilder::Mesh(GameObject& o, const MeshRenderer& mr) {
    const bool circle = mr.shape == "circle";
    // Without a material, a circle is taken for a tyre and anything else is drawn white.
    Color color = mr.material ? mr.material->color : (circle ? kTyre : Color{1, 1, 1, 1});
    const float z = PoseOf(o).position.z;
    PlaneBox b = BoxOf(o);
    const bool far = InFarLane(z);
    if (const GameObject* car = CarOf(o)) {
        // The order matters: the box is fitted to the car, then lifted by the bounce, and only
        // then moved to the far lane, so that the bounce goes through the lane's mapping too.
        b = OnDrawnCar(*car, b, carScale_);
        b.cy += bounce_[far ? 1 : 0];  // a hit's bounce lifts the car and all it carries
    }
    if (far) {
        b = ToFarLane(b, view_.farLift);
    }
    const int layer = DepthLayer(z, mr.layer);
    const std::string& name = o.name();
    // Tested before any haze is mixed in, so Finish gets the plain colour and the lane flag.
    if (name == "FinishLine" || o.CompareTag("EndTrigger")) {
        Finish(b, color, layer, far);
        return;
    }
    if (name == "GateBar") {
        return;  // the gate is drawn with its post
    }
    if (SpansBothLanes(o)) {
        // The far half first, behind; then the near half in the player's lane.
        PlaneBox farHalf = ToFarLane(b, view_.farLift);
        Slab(farHalf, Haze(color), DepthLayer(5.0f, mr.layer));
        Slab(b, color, layer);
        if (name == "EndPlatform") {
            PrizeZones(o, b, layer);
        }
        return;
    }
    if (far) {
        color = Haze(color);
    }
    // Depth wins over the names and tags below: an object this far back is scenery whatever it is
    // called. It comes after the haze, so a far-lane piece arrives already hazed.
    if (z >= 10.0f) {
        Scenery(o, b, color, circle, layer);
        return;
    }
    if (name == "RoadPiece" || name == "OpponentRoadPiece") {
        // Nothing is drawn here; the box and layer are kept per lane, and the piece's own colour
        // is dropped.
        roads_[far ? 1 : 0].push_back({b, layer});
    } else if (name == "Chassis") {
        Chassis(o, b, color, layer, far);
    } else if (name == "Cabin") {
        Cabin(b, color, layer);
    } else if (circle && name.rfind("Wheel", 0) == 0) {
        // The name need only start with "Wheel", so "WheelFront" matches too. The material's
        // colour is not used.
        Wheel(b, far ? Haze(kTyre) : kTyre, layer);
    } else if (o.CompareTag("Obstacle")) {
        // Measured on the object's own box, since b may already be moved to the far lane while the
        // drawer's limits are world heights. A box centred at 2 and 4 high spans 0 to 4, and those
        // ends are compared.
        const PlaneBox own = BoxOf(o);
        const bool hangs = own.cy + own.h * 0.5f >= pitchline::rules::kDrawerCeiling;
        const bool stands = own.cy - own.h * 0.5f <= pitchline::rules::kDrawerFloor;
        Obstacle(b, color, layer, far, hangs, stands);
    } else if (o.CompareTag("Nitro") || o.CompareTag("Oppo_Nitro")) {
        Pickup(o, b, color, layer, far);
    } else if (name == "NitroEffect") {
        Flame(o, b, layer);
    } else if (name == "SpeedUpEffect") {
        SpeedLines(o, b, layer);
    } else if (name == "GatePost") {
        Gate(b, color, layer);
    } else {
        out_.world.push_back(Shape(b.cx, b.cy, b.w, b.h, b.angle, color, layer, circle,
                                   circle ? 0 : 0.12f * std::min(b.w, b.h)));
    }
}

void WorldBuilder::EdgeChip(const WorldLabel& l, float pixelsPerPoint, float topStrip) {
    // Called for a car outside the frame, so one that is not past the right edge gets its chip on
    // the left.
    const bool ahead = l.car.x0 >= view_.w;
    const float size = kChipTextPoints * pixelsPerPoint;
    char gap[32];
    // The sign is always printed and halves round away from zero: 12.5 gives "+13 m", -3.4 gives
    // "-3 m".
    std::snprintf(gap, sizeof gap, "%+d m", static_cast<int>(std::lround(l.gapUnits)));
    const std::string text = l.text + "  " + gap;
    // No glyph is measured: the width is an estimate from the byte count, plus 0.8 of the type
    // size at each end.
    const float w = kLabelCharWidth * size * static_cast<float>(text.size()) + size * 1.6f;
    const float h = size * 1.9f;
    const float margin = 8.0f * pixelsPerPoint;
    // Under the status strip, over the lanes, where neither car nor its name is.
    const float y = view_.h - topStrip - h - margin;
    const float x = ahead ? view_.w - w - margin - h * 0.3f : margin + h * 0.3f;
    render::UiRectShape plate;
    plate.x = x;
    plate.y = y;
    plate.w = w;
    plate.h = h;
    plate.color = kChipPlate;
    plate.radius = h * 0.5f;
    plate.layer = 0;
    out_.uiRects.push_back(plate);
    // A pointer on the side where the car is.
    render::UiRectShape tip = plate;
    tip.w = tip.h = h * 0.5f;
    // The factors mirror each other: the tip is half the plate's height wide, and on either side
    // its centre lies 0.15 of that height outside the plate.
    tip.x = ahead ? x + w - tip.w * 0.2f : x - tip.w * 0.8f;
    tip.y = y + h * 0.25f;
    tip.angle = 0.7853982f;
    tip.radius = h * 0.06f;
    out_.uiRects.push_back(tip);
    render::UiText t;
    t.text = text;
    t.x = x + w * 0.5f;
    t.y = y + h * 0.5f;
    t.size = size;
    t.color = {1, 1, 1, 1};
    t.layer = 0;
    out_.texts.push_back(t);
}

// Adds the near lane's labels to the marks already gathered. Each box is rebuilt around the
// label's centre, with the cap height rather than the full type size; far labels and those centred
// out of view are left out.
std::vector<WorldBuilder::Mark> WorldBuilder::Marks() const {
    std::vector<Mark> marks = marks_;
    for (const WorldLabel& l : labels_) {
        if (l.far || !view_.Visible(l.x, l.y, 0)) {
            continue;
        }
        const float w = kLabelCharWidth * l.size * static_cast<float>(l.text.size());
        const float cap = kCapPerSize * l.size;
        marks.push_back(
            {l.text, l.x - w * 0.5f, l.y - cap * 0.5f, l.x + w * 0.5f, l.y + cap * 0.5f, l.size});
    }
    return marks;
}

// Takes the pixel box around the four turned corners of the car. No far-lane mapping is applied,
// so it suits a car in the near lane only.
void WorldBuilder::MarkCar(const GameObject& car) {
    const PlaneBox c = OnDrawnCar(car, BoxOf(car), carScale_);
    const float half = CarLength(&car) * 0.5f * carScale_;
    float x0 = 1e9f, y0 = 1e9f, x1 = -1e9f, y1 = -1e9f;
    for (float lx : {-half, half}) {
        for (float ly : {-kCarWheels * carScale_, kCarRoof * carScale_}) {
            auto [x, y] = Along(c, lx, ly);
            x0 = std::min(x0, view_.X(x));
            x1 = std::max(x1, view_.X(x));
            y0 = std::min(y0, view_.Y(y));
            y1 = std::max(y1, view_.Y(y));
        }
    }
    // One of these two opposite corners must be in view. What sticks out is then cut off: a left
    // edge at -40 becomes 0.
    if (view_.Visible(x0, y0, 0) || view_.Visible(x1, y1, 0)) {
        marks_.push_back({"car", std::max(0.0f, x0), std::max(0.0f, y0), std::min(view_.w, x1),
                          std::min(view_.h, y1)});
    }
}

void WorldBuilder::Nickname(GameObject& canvas, float uiScale) {
    const Text* text = FirstText(canvas);
    const GameObject* car = CarOf(canvas);
    if (!text || text->text().empty() || !car) {
        return;
    }
    const PlaneBox c = OnDrawnCar(*car, BoxOf(*car), carScale_);
    const bool far = InFarLane(PoseOf(*car).position.z);
    const float k = (far ? kFarLaneScale : 1.0f) * carScale_;
    // The car's box turned with it, then as drawn in its lane.
    const float half = CarLength(car) * 0.5f + kCarAround;
    float x0 = 1e9f, y0 = 1e9f, x1 = -1e9f, y1 = -1e9f;
    for (float lx : {-half, half}) {
        for (float ly : {-kCarBelow, kCarAbove}) {
            auto [x, y] = Along(c, lx * k, ly * k);
            if (far) {
                y = FarY(y, view_.farLift);
            }
            x0 = std::min(x0, x);
            x1 = std::max(x1, x);
            y0 = std::min(y0, y);
            y1 = std::max(y1, y);
        }
    }
    // The minimum applies to the font size alone; the screen scale and the far lane's factor still
    // multiply it afterwards.
    const float size =
        std::max(kMinLabelPoints, text->fontSize) * uiScale * (far ? kFarLaneScale : 1.0f);
    WorldLabel l{text->text(),
                 view_.X(c.cx),
                 view_.Y(far ? FarY(c.cy, view_.farLift) : c.cy),
                 size,
                 far ? Haze(text->color) : text->color,
                 far,
                 true,
                 {}};
    l.car = {view_.X(x0), view_.Y(y0), view_.X(x1), view_.Y(y1)};
    if (const GameObject* player = scene_.FindWithTag("Player"); player && far) {
        // Positive when the opponent leads: at x 30 against the player's 18 the gap is +12.
        l.gapUnits = PoseOf(*car).position.x - PoseOf(*player).position.x;
    }
    labels_.push_back(l);
}

void WorldBuilder::PlaceLabels(float pixelsPerPoint, float topStrip) {
    std::vector<layout::NameTag> tags;
    std::vector<WorldLabel*> named;
    // A car out of view has its label hidden with it.
    const layout::ScreenBox frame{0, 0, view_.w, view_.h};
    // The chips come first, because the erase below removes the very labels they are made from.
    for (const WorldLabel& l : labels_) {
        if (l.nickname && l.far && !l.car.Overlaps(frame) && showChip_) {
            EdgeChip(l, pixelsPerPoint, topStrip);
        }
    }
    std::erase_if(labels_,
                  [&](const WorldLabel& l) { return l.nickname && !l.car.Overlaps(frame); });
    for (bool far : {false, true}) {  // the player's first
        for (WorldLabel& l : labels_) {
            if (l.nickname && l.far == far) {
                const float w = kLabelCharWidth * l.size * static_cast<float>(l.text.size()) +
                                4 * pixelsPerPoint;
                tags.push_back({l.car, w, l.size * 1.1f});
                // These pointers reach into labels_, so it must not grow or shrink until the boxes
                // are copied back.
                named.push_back(&l);
            }
        }
    }
    // The loop below pairs boxes with labels by index, so it relies on one box per tag, in the
    // same order.
    const auto boxes = layout::PlaceNameTags(tags, kLabelGapPoints * pixelsPerPoint,
                                             {0, 0, view_.w, view_.h - topStrip});
    for (size_t i = 0; i < boxes.size(); ++i) {
        named[i]->x = (boxes[i].x0 + boxes[i].x1) * 0.5f;
        named[i]->y = (boxes[i].y0 + boxes[i].y1) * 0.5f;
    }
    for (const WorldLabel& l : labels_) {
        // The margin of six type sizes keeps a label whose centre is just outside but whose text
        // still reaches into view.
        if (!view_.Visible(l.x, l.y, l.size * 6)) {
            continue;
        }
        render::UiText shadow;
        shadow.text = l.text;
        shadow.x = l.x + kShadowPoints * pixelsPerPoint;
        shadow.y = l.y - kShadowPoints * pixelsPerPoint;
        shadow.size = l.size;
        // Light ink carries a dark shadow, dark ink a light one.
        const bool dark = l.color.r + l.color.g + l.color.b < 1.5f;
        shadow.color = dark ? Color{1, 1, 1, 0.5f} : kLabelShadow;
        shadow.layer = 0;
        render::UiText label = shadow;
        label.x = l.x;
        label.y = l.y;
        label.color = l.color;
        out_.texts.push_back(shadow);
        out_.texts.push_back(label);
    }
}

// The two diamonds go to the caller's list, while the "!" goes straight to the draw list's texts.
void WorldBuilder::Marker(float y, float distance, float range, float pixelsPerPoint,
                          std::vector<render::UiRectShape>& rects) {
    const float size = 30.0f * pixelsPerPoint;
    // Keeps the marker off the top and bottom. std::clamp needs its bounds in order, so the view
    // must be at least 2.6 sizes high: 78 pixels at one pixel per point.
    const float py = std::clamp(view_.Y(y), size, view_.h - size * 1.6f);
    const float px = view_.w - size * 0.9f;
    // Runs from 0 at the range or beyond to 1 at no distance; range must not be zero. At 15 of 60
    // it is 0.75, and the marker is drawn at 1.025 of its size.
    const float near = 1 - std::clamp(distance / range, 0.0f, 1.0f);
    const float grow = 0.8f + 0.3f * near;
    auto add = [&](float w, Color c, float angle) {
        render::UiRectShape r;
        r.x = px - w * 0.5f;
        r.y = py - w * 0.5f;
        r.w = r.h = w;
        r.color = c;
        r.angle = angle;
        r.radius = w * 0.12f;
        r.layer = 0;
        rects.push_back(r);
    };
    add(size * grow * 1.15f, kOutline, 0.7853982f);
    add(size * grow, kMarker, 0.7853982f);
    render::UiText mark;
    mark.text = "!";
    mark.x = px;
    mark.y = py;
    mark.size = size * grow * 0.8f;
    mark.color = {1, 1, 1, 1};
    mark.layer = 0;
    out_.texts.push_back(mark);
}

void WorldBuilder::Slab(const PlaneBox& b, Color color, int layer) {
    out_.world.push_back(Shape(b.cx, b.cy, b.w, b.h, b.angle, color, layer, false, 0.3f));
    // Centred 0.1 below the top edge and 0.2 thick, the light strip ends flush with the slab's
    // top, also when the slab is tilted.
    auto [x, y] = Along(b, 0, b.h * 0.5f - 0.1f);
    out_.world.push_back(
        Shape(x, y, b.w, 0.2f, b.angle, Mix(color, {1, 1, 1, 1}, 0.35f), layer + 1));
}

}  // namespace pl::desktop::view_parts
