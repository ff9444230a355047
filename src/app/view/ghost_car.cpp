#include "app/view/ghost_car.hpp"

#include "app/view/view_kit.hpp"

namespace pl::desktop {

namespace {

using namespace view_parts;

// Behind everything drawn in the player's lane: the road, the pickups and the player's car
// all stand in front of the ghost.
constexpr int kGhostLayer = -900;
constexpr Color kGhostFill{1, 1, 1, 0.12f};
constexpr Color kGhostLine{0.92f, 0.96f, 1, 0.55f};
constexpr float kLineWidth = 0.07f;   // world units
constexpr float kLinePoints = 15.0f;  // type of the ghost's line

// The outline of a box: four thin bars along its sides, so that what lies behind shows
// through the middle.
void Outline(const PlaneBox& b, render::DrawList& out) {
    out.world.push_back(
        Shape(b.cx, b.cy, b.w, b.h, b.angle, kGhostFill, kGhostLayer, false, b.h * 0.4f));
    for (float side : {-0.5f, 0.5f}) {
        auto [x, y] = Along(b, 0, side * b.h);
        out.world.push_back(Shape(x, y, b.w, kLineWidth, b.angle, kGhostLine, kGhostLayer + 1));
        std::tie(x, y) = Along(b, side * b.w, 0);
        out.world.push_back(Shape(x, y, kLineWidth, b.h, b.angle, kGhostLine, kGhostLayer + 1));
    }
}

void Parts(const GameObject& car, const GameObject& o, float carScale, render::DrawList& out) {
    if (!o.activeSelf())
        return;
    if (auto* mr = o.GetComponent<MeshRenderer>()) {
        const PlaneBox b = OnDrawnCar(car, BoxOf(o), carScale);
        if (mr->shape == "circle") {
            const float d = std::min(b.w, b.h);
            out.world.push_back(Shape(b.cx, b.cy, d, d, 0, kGhostLine, kGhostLayer + 1, true));
            out.world.push_back(
                Shape(b.cx, b.cy, d * 0.7f, d * 0.7f, 0, kGhostFill, kGhostLayer + 2, true));
        } else if (o.name() == "Chassis" || o.name() == "Cabin") {
            Outline(b, out);
        }
    }
    for (size_t i = 0; i < o.childCount(); ++i)
        if (const GameObject* child = o.GetChild(i))
            Parts(car, *child, carScale, out);
}

}  // namespace

void DrawGhostCar(const GameObject& car, float carScale, render::DrawList& out) {
    // The view's poses between game frames are of its own scene's objects: the ghost's parts
    // are drawn where they stand.
    const app::FramePoses* poses = tPoses;
    tPoses = nullptr;
    Parts(car, car, carScale, out);
    tPoses = poses;
}

void DrawGhostLine(const layout::UiLayout& layout, const std::string& line, render::DrawList& out) {
    if (line.empty())
        return;
    render::UiText t;
    t.text = line;
    t.size = kLinePoints * layout.scale();
    t.x = static_cast<float>(out.width) * 0.5f;
    t.y = static_cast<float>(out.height) - (kStatusStripPoints + kLinePoints) * layout.scale();
    t.layer = 0;
    render::UiText shadow = t;
    shadow.x += 1.5f * layout.scale();
    shadow.y -= 1.5f * layout.scale();
    shadow.color = {0, 0, 0, 0.45f};
    out.texts.push_back(shadow);
    t.color = kGhostLine;
    t.color.a = 1;
    out.texts.push_back(t);
}

}  // namespace pl::desktop
