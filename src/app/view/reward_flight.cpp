// The race's diamonds flying from the car to the won panel's counter as the panel opens.
#include "app/view/world_builder.hpp"

namespace pl::desktop::view_parts {

namespace {

// A handful of diamonds, one after another, each along an arc that rises before it comes down
// to the counter, arriving as the sum counts up.
constexpr int kFlyingDiamonds = 8;
constexpr float kDiamondStagger = 0.06f;  // seconds between two diamonds setting off
constexpr float kDiamondFlight = 0.45f;   // seconds each takes
constexpr float kArcLift = 0.35f;         // how high the arc rises, in shares of the way
constexpr Color kDiamondFace{0.2f, 0.85f, 0.93f, 1};
constexpr Color kDiamondEdge{0.04f, 0.2f, 0.3f, 1};

// The counter the diamonds fly to: the won panel's diamond icon.
const UiElement* Counter(engine::SceneImpl& scene, const UiLayout& layout) {
    auto* ui = scene.Find<pitchline::UIManager>();
    if (!ui || !ui->wonScreen || !ui->wonScreen->activeInHierarchy()) {
        return nullptr;
    }
    GameObject* holder = ui->wonScreen->FindChild("DiamondObject");
    GameObject* icon = holder ? holder->FindChild("DiamondIcon") : nullptr;
    return icon ? layout.Find(icon) : nullptr;
}

}  // namespace

void DiamondFlight(engine::SceneImpl& scene, const UiLayout& layout, const Projection& view,
                   float age, render::DrawList& out) {
    if (age < 0 || age > kDiamondStagger * kFlyingDiamonds + kDiamondFlight) {
        return;
    }
    const UiElement* counter = Counter(scene, layout);
    GameObject* car = PlayerCar(scene);
    if (!counter || !car) {
        return;
    }
    int top = 0;
    for (const UiElement& e : layout.elements()) {
        top = std::max(top, e.layer);
    }
    const Vec3 from = PoseOf(*car).position;
    const float x0 = view.X(from.x), y0 = view.Y(from.y);
    const float x1 = counter->x + counter->w * 0.5f, y1 = counter->y + counter->h * 0.5f;
    const float size = std::max(counter->w, counter->h);
    const float lift = std::hypot(x1 - x0, y1 - y0) * kArcLift;
    for (int i = 0; i < kFlyingDiamonds; ++i) {
        const float t = (age - kDiamondStagger * static_cast<float>(i)) / kDiamondFlight;
        if (t <= 0 || t >= 1) {
            continue;
        }
        const float u = t * t * (3 - 2 * t);
        const float spread = (static_cast<float>(i % 3) - 1) * size;
        const float x = x0 + spread * (1 - u) + (x1 - x0) * u;
        const float y = y0 + (y1 - y0) * u + lift * 4 * u * (1 - u);
        const float s = size * (1.2f - 0.4f * u);
        for (bool edge : {true, false}) {
            render::UiRectShape r;
            const float w = edge ? s : s * 0.72f;
            r.x = x - w * 0.5f;
            r.y = y - w * 0.5f;
            r.w = w;
            r.h = w;
            r.angle = 0.785398f;  // a square on its corner
            r.radius = w * 0.12f;
            r.color = edge ? kDiamondEdge : kDiamondFace;
            r.layer = top + 1;
            out.uiRects.push_back(r);
        }
    }
}

}  // namespace pl::desktop::view_parts
