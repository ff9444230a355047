#include "app/desktop/scene_view.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <unordered_set>

#include "engine/active_camera.hpp"
#include "engine/content.hpp"
#include "engine/scene_impl.hpp"
#include "platform/camera.hpp"
#include "platform/render.hpp"
#include "platform/ui.hpp"
#include "progress/Score.hpp"
#include "race/GameManager.hpp"

namespace pl::desktop {
namespace {

// The narrowest view the camera keeps: a window narrower than this shows more height instead.
constexpr float kMinViewAspect = 16.0f / 9.0f;
constexpr float kDefaultHalfHeight = 9.0f;

// The prize zones of the end platform: ten of 50 world units from its near end.
constexpr int kPrizeZones = 10;
constexpr float kPrizeZoneWidth = 50.0f;

// Colours the content leaves to the front end.
constexpr Color kTyre{0.13f, 0.13f, 0.14f, 1};
constexpr Color kRim{0.62f, 0.64f, 0.66f, 1};
constexpr Color kSpoke{0.3f, 0.31f, 0.33f, 1};
constexpr Color kHeadlight{1.0f, 0.93f, 0.55f, 1};
constexpr Color kOutline{0.08f, 0.08f, 0.1f, 1};
constexpr Color kChecker{0.1f, 0.1f, 0.1f, 1};
constexpr Color kLowZone{0.56f, 0.79f, 0.98f, 1};
constexpr Color kHighZone{1.0f, 0.84f, 0.31f, 1};
constexpr Color kFlame{1.0f, 0.6f, 0.15f, 1};
constexpr Color kLabelShadow{0, 0, 0, 0.6f};
constexpr Color kZoneLabel{1, 1, 1, 1};
constexpr std::array<Color, 6> kConfettiColours{{{0.93f, 0.25f, 0.48f, 1},
                                                 {1.0f, 0.84f, 0.2f, 1},
                                                 {0.3f, 0.82f, 0.9f, 1},
                                                 {0.4f, 0.8f, 0.3f, 1},
                                                 {1.0f, 0.55f, 0.1f, 1},
                                                 {0.6f, 0.4f, 0.9f, 1}}};

// Effects: how long their particles live (the game destroys the effect objects about then).
constexpr double kSparkLife = 1.0;
constexpr double kSmokeLife = 2.5;
constexpr double kConfettiLife = 5.0;
constexpr int kSparks = 12;
constexpr int kPuffs = 10;
constexpr int kConfettiPieces = 30;

// Labels in the world, in world units of height, and the smallest size still readable.
constexpr float kZoneLabelHeight = 1.6f;
constexpr float kMinLabelPixels = 14.0f;
constexpr float kShadowPixels = 2.0f;

enum class Effect { None, Sparks, Smoke, Confetti };

Color Scaled(Color c, float f) {
    return {c.r * f, c.g * f, c.b * f, c.a};
}

Color Mix(Color a, Color b, float t) {
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t,
            a.a + (b.a - a.a) * t};
}

// A stable number in [0, 1) for particle `i` of object `id`.
float Hash(uint64_t id, int i, int salt) {
    uint64_t h = id * 0x9E3779B97F4A7C15ull + static_cast<uint64_t>(i) * 0xBF58476D1CE4E5B9ull +
                 static_cast<uint64_t>(salt) * 0x94D049BB133111EBull;
    h ^= h >> 31;
    h *= 0xD6E8FEB86659FD93ull;
    h ^= h >> 32;
    return static_cast<float>(h & 0xFFFFFF) / static_cast<float>(0x1000000);
}

// Far lanes are drawn behind near ones (the camera looks along +z); within one depth the
// mesh's layer decides, and each layer has room for a few decorations in front of its mesh.
int DepthLayer(float z, int layer, int decoration = 0) {
    return -static_cast<int>(std::lround(z * 10.0f)) * 1000 + layer * 4 + decoration;
}

// The far lane is drawn a little higher than the near one, as a side view with some depth
// shows it, so that two cars side by side are both seen. Only the two lanes (and what stands
// in them) are lifted; the scenery far behind keeps its place.
constexpr float kFarLaneLift = 2.6f;  // world units: clear of the near car's name
float LaneLift(float z) {
    return z > 3.5f && z < 6.5f ? kFarLaneLift : 0.0f;
}
// A slab across both lanes (the start and end platforms) is drawn with its far half lifted
// behind its near half, so that the far car stands on it too.
bool SpansBothLanes(const Transform& t, float z) {
    return z > 1.5f && z < 3.5f && std::fabs(t.lossyScale().z) >= 6.0f;
}

// An object's box in the race plane. Objects facing the race axis (forward in the x-y
// plane, as cars and drivers do) are as long as their z scale and turned by their pitch;
// others are their x by y scale, turned by their roll.
struct PlaneBox {
    float cx, cy, w, h, angle;
};
PlaneBox BoxOf(const Transform& t, const app::Pose& pose) {
    const Vec3 p = pose.position;
    const Vec3 s = t.lossyScale();
    const Quat q = pose.rotation;
    const Vec3 forward = q.Rotate({0, 0, 1});
    const float y = p.y + LaneLift(p.z);
    if (std::fabs(forward.z) < 0.5f) {
        return {p.x, y, std::fabs(s.z), std::fabs(s.y), std::atan2(forward.y, forward.x)};
    }
    const Vec3 right = q.Rotate({1, 0, 0});
    return {p.x, y, std::fabs(s.x), std::fabs(s.y), std::atan2(right.y, right.x)};
}

// A point given in a box's own axes (x along its length, y across), in the world.
std::pair<float, float> Along(const PlaneBox& b, float lx, float ly) {
    const float c = std::cos(b.angle), s = std::sin(b.angle);
    return {b.cx + lx * c - ly * s, b.cy + lx * s + ly * c};
}

render::WorldShape Shape(float cx, float cy, float w, float h, float angle, Color color, int layer,
                         bool circle = false) {
    render::WorldShape s;
    s.cx = cx;
    s.cy = cy;
    s.w = w;
    s.h = h;
    s.angle = angle;
    s.color = color;
    s.layer = layer;
    s.circle = circle;
    return s;
}

// Maps world points to framebuffer pixels the way the renderer does.
struct Projection {
    float cx, cy, pixelsPerUnit, w, h;  // camera centre, scale, framebuffer size
    float X(float x) const { return w * 0.5f + (x - cx) * pixelsPerUnit; }
    float Y(float y) const { return h * 0.5f + (y - cy) * pixelsPerUnit; }
    bool Visible(float px, float py, float margin) const {
        return px > -margin && px < w + margin && py > -margin && py < h + margin;
    }
};

// A label in the world: a soft shadow under it keeps it readable over sky and scenery.
void WorldLabel(std::vector<render::UiText>& texts, const std::string& text, float x, float y,
                float size, Color color) {
    render::UiText shadow;
    shadow.text = text;
    shadow.x = x + kShadowPixels;
    shadow.y = y - kShadowPixels;
    shadow.size = size;
    shadow.color = kLabelShadow;
    shadow.layer = 0;
    render::UiText label = shadow;
    label.x = x;
    label.y = y;
    label.color = color;
    texts.push_back(shadow);
    texts.push_back(label);
}

const Text* FirstText(const GameObject& o) {
    if (auto* t = o.GetComponent<Text>()) {
        return t;
    }
    for (size_t i = 0; i < o.childCount(); ++i) {
        GameObject* c = o.GetChild(i);
        if (c && c->activeSelf()) {
            if (const Text* t = FirstText(*c)) {
                return t;
            }
        }
    }
    return nullptr;
}

std::string RootName(const Template* t) {
    return t && !t->objects.empty() ? t->objects[0].name : std::string();
}

class WorldBuilder {
  public:
    WorldBuilder(engine::SceneImpl& scene, const Projection& view, render::DrawList& out,
                 const app::FramePoses* poses, float blend)
        : scene_(scene), view_(view), out_(out), poses_(poses), blend_(blend) {}

    // Where `o` is drawn: between the last two game frames, or where it stands.
    app::Pose PoseOf(const GameObject& o) const {
        if (poses_) {
            return poses_->At(o, blend_);
        }
        return {o.transform().position(), o.transform().rotation()};
    }

    void Mesh(GameObject& o, const MeshRenderer& mr) {
        const bool circle = mr.shape == "circle";
        Color color = mr.material ? mr.material->color : (circle ? kTyre : Color{1, 1, 1, 1});
        const app::Pose pose = PoseOf(o);
        PlaneBox b = BoxOf(o.transform(), pose);
        const float z = pose.position.z;
        const int layer = DepthLayer(z, mr.layer);
        if (o.name() == "FinishLine" || o.CompareTag("EndTrigger")) {
            Finish(b, color, layer);
            return;
        }
        if (o.name() == "NitroEffect") {
            // The flame flickers while the boost lasts.
            const float t = static_cast<float>(scene_.time());
            const float flicker = 0.8f + 0.3f * std::sin(t * 37.0f + static_cast<float>(o.id()));
            const float shift = b.w * (1 - flicker) * 0.5f;
            std::tie(b.cx, b.cy) = Along(b, shift, 0);
            b.w *= flicker;
        }
        const bool outlined =
            o.CompareTag("Obstacle") || o.CompareTag("Nitro") || o.CompareTag("Oppo_Nitro");
        if (outlined) {
            const float edge = 0.12f * std::min(b.w, b.h);
            out_.world.push_back(Shape(b.cx, b.cy, b.w + 2 * edge, b.h + 2 * edge, b.angle,
                                       kOutline, layer - 1, circle));
        }
        if (SpansBothLanes(o.transform(), z)) {
            out_.world.push_back(Shape(b.cx, b.cy + kFarLaneLift, b.w, b.h, b.angle,
                                       Scaled(color, 0.85f), DepthLayer(5.0f, mr.layer)));
        }
        out_.world.push_back(Shape(b.cx, b.cy, b.w, b.h, b.angle, color, layer, circle));
        if (o.name() == "Chassis") {
            Headlight(b, layer);
        } else if (circle && o.name().rfind("Wheel", 0) == 0) {
            Wheel(b, layer);
        } else if (o.CompareTag("Nitro") || o.CompareTag("Oppo_Nitro")) {
            auto [x, y] = Along(b, 0, b.h * 0.1f);
            out_.world.push_back(
                Shape(x, y, b.w * 0.8f, b.h * 0.2f, b.angle, {1, 1, 1, 0.85f}, layer + 1));
        } else if (o.name() == "EndPlatform") {
            PrizeZones(o, b, layer);
        }
    }

    void Particles(GameObject& o, Effect kind, double age, const MeshRenderer* mr) {
        Vec3 c = PoseOf(o).position;
        c.y += LaneLift(c.z);
        const float a = static_cast<float>(age);
        const int layer = DepthLayer(std::min(c.z, 0.0f), mr ? mr->layer : 7);
        const Color base = mr && mr->material ? mr->material->color : Color{1, 1, 1, 1};
        switch (kind) {
            case Effect::Sparks:
                // Sparks fly out of the hit and fall, stretched along their flight.
                for (int i = 0; i < kSparks && age < kSparkLife; ++i) {
                    const float dir = 2 * kPi * (static_cast<float>(i) + Hash(o.id(), i, 1)) /
                                      static_cast<float>(kSparks);
                    const float speed = 8.0f + 6.0f * Hash(o.id(), i, 2);
                    const float reach = 0.3f + speed * a;
                    const float x = c.x + std::cos(dir) * reach;
                    const float y = c.y + std::sin(dir) * reach - 3.0f * a * a;
                    const float left = 1.0f - a / static_cast<float>(kSparkLife);
                    Color col = base;
                    col.a = left;
                    out_.world.push_back(Shape(x, y, 0.2f + 0.5f * left, 0.18f, dir, col, layer));
                }
                break;
            case Effect::Smoke:
                // A fireball that turns to smoke as its puffs swell and drift apart.
                for (int i = 0; i < kPuffs && age < kSmokeLife; ++i) {
                    const float dir = 2 * kPi * Hash(o.id(), i, 3);
                    const float reach =
                        (0.4f + 0.8f * Hash(o.id(), i, 4)) * (1 + 2.5f * std::sqrt(a));
                    const float x = c.x + std::cos(dir) * reach;
                    const float y = c.y + std::sin(dir) * reach + 0.8f * a;
                    const float d = (1.0f + 1.2f * Hash(o.id(), i, 5)) * (1.0f + 0.8f * a);
                    Color col = Mix(kFlame, base, std::min(1.0f, a / 0.5f));
                    col.a = 0.9f * std::pow(1.0f - a / static_cast<float>(kSmokeLife), 0.7f);
                    out_.world.push_back(Shape(x, y, d, d, 0, col, layer, true));
                }
                break;
            case Effect::Confetti:
                for (int i = 0; i < kConfettiPieces && age < kConfettiLife; ++i) {
                    const float vx = (Hash(o.id(), i, 6) - 0.5f) * 12.0f;
                    const float vy = 5.0f + 7.0f * Hash(o.id(), i, 7);
                    const float drag = (1.0f - std::exp(-1.5f * a)) / 1.5f;
                    const float x =
                        c.x + vx * drag + 0.4f * std::sin(a * 5 + static_cast<float>(i));
                    const float y = c.y + vy * drag - 1.5f * a;
                    const float spin = (Hash(o.id(), i, 8) - 0.5f) * 14.0f * a;
                    Color col = i == 0 ? base : kConfettiColours[i % kConfettiColours.size()];
                    col.a = std::clamp(static_cast<float>(kConfettiLife) - a, 0.0f, 1.0f);
                    out_.world.push_back(Shape(x, y, 0.4f, 0.22f, spin, col, layer));
                }
                break;
            case Effect::None:
                break;
        }
    }

    void Nickname(GameObject& canvas, float uiScale) {
        const Text* text = FirstText(canvas);
        if (!text || text->text().empty()) {
            return;
        }
        const Vec3 p = PoseOf(canvas).position;
        const float x = view_.X(p.x), y = view_.Y(p.y + LaneLift(p.z));
        const float size = std::max(kMinLabelPixels, text->fontSize * uiScale);
        if (view_.Visible(x, y, size * 4)) {
            WorldLabel(out_.texts, text->text(), x, y, size, text->color);
        }
    }

  private:
    // A headlight at the front of the body, in the chassis' own axes (x forward).
    void Headlight(const PlaneBox& b, int layer) {
        auto [hx, hy] = Along(b, 0.47f * b.w, 0.15f * b.h);
        out_.world.push_back(
            Shape(hx, hy, 0.06f * b.w, 0.25f * b.h, b.angle, kHeadlight, layer + 1));
    }

    // A rim with two spokes that turn with the wheel, so that its spin shows.
    void Wheel(const PlaneBox& b, int layer) {
        const float d = std::min(b.w, b.h);
        out_.world.push_back(Shape(b.cx, b.cy, d * 0.62f, d * 0.62f, 0, kRim, layer + 1, true));
        for (float turn : {0.0f, kPi / 2}) {
            out_.world.push_back(
                Shape(b.cx, b.cy, d * 0.6f, d * 0.12f, b.angle + turn, kSpoke, layer + 2));
        }
        out_.world.push_back(Shape(b.cx, b.cy, d * 0.18f, d * 0.18f, 0, kSpoke, layer + 3, true));
    }

    // The finish line as a chequered strip of two columns, over the part of it in view.
    void Finish(const PlaneBox& b, Color light, int layer) {
        const float square = b.w * 0.5f;
        if (!(square > 0)) {
            return;
        }
        const float halfView = view_.h * 0.5f / view_.pixelsPerUnit;
        const float bottom = std::max(b.cy - b.h * 0.5f, view_.cy - halfView - square);
        const float top = std::min(b.cy + b.h * 0.5f, view_.cy + halfView + square);
        // Rows keep their place on the line as the view moves along it.
        const float first = b.cy - b.h * 0.5f;
        for (int row = static_cast<int>(std::floor((bottom - first) / square));
             first + square * static_cast<float>(row) < top; ++row) {
            const float y = first + square * (static_cast<float>(row) + 0.5f);
            for (int col = 0; col < 2; ++col) {
                const float x = b.cx + (static_cast<float>(col) - 0.5f) * square;
                const Color c = (row + col) % 2 == 0 ? light : kChecker;
                out_.world.push_back(Shape(x, y, square, square, 0, c, layer));
            }
        }
    }

    // The ten prize zones as a band of colours along the top of the end platform, from cool to
    // gold, each marked "x1" ... "x10" above it.
    void PrizeZones(GameObject& platform, const PlaneBox& b, int layer) {
        float start = b.cx - 0.5f * platform.transform().localScale().x;
        if (auto* score = scene_.Find<pitchline::Score>()) {
            start = score->prizeZonesStart();
        }
        const float top = b.cy + 0.5f * b.h;
        const float band = std::min(0.4f, b.h * 0.5f);
        const float labelPixels = std::max(kMinLabelPixels, kZoneLabelHeight * view_.pixelsPerUnit);
        for (int i = 0; i < kPrizeZones; ++i) {
            const float x0 = start + kPrizeZoneWidth * static_cast<float>(i);
            const float mid = x0 + kPrizeZoneWidth * 0.5f;
            const Color c = Mix(kLowZone, kHighZone, static_cast<float>(i) / (kPrizeZones - 1));
            out_.world.push_back(
                Shape(mid, top - band * 0.5f, kPrizeZoneWidth, band, 0, c, layer + 1));
            const float px = view_.X(mid), py = view_.Y(top + kZoneLabelHeight);
            if (view_.Visible(px, py, labelPixels * 3)) {
                std::string label = "x";  // in two steps: g++ 12 at -O3 warns on "x" + string
                label += std::to_string(i + 1);
                WorldLabel(out_.texts, label, px, py, labelPixels, kZoneLabel);
            }
        }
    }

    engine::SceneImpl& scene_;
    const Projection& view_;
    render::DrawList& out_;
    const app::FramePoses* poses_;
    float blend_;
};

}  // namespace

// ---- The screens ---------------------------------------------------------------------------

void UiLayout::Build(engine::SceneImpl& scene, int width, int height) {
    elements_.clear();
    const float w = static_cast<float>(std::max(width, 0));
    const float h = static_cast<float>(std::max(height, 0));
    scale_ = std::min(w / kReferenceWidth, h / kReferenceHeight);
    GameObject* canvas = scene.Find("Canvas");
    if (!canvas) {
        return;
    }
    int layer = 1;
    for (size_t i = 0; i < canvas->childCount(); ++i) {
        GameObject* screen = canvas->GetChild(i);
        if (screen && screen->activeSelf()) {
            Add(*screen, 0, 0, w, h, layer++, false);
        }
    }
}

void UiLayout::Add(GameObject& object, float px, float py, float pw, float ph, int layer,
                   bool insideButton) {
    UiElement e;
    e.object = &object;
    e.rect = object.GetComponent<UiRect>();
    e.text = object.GetComponent<Text>();
    e.button = object.GetComponent<Button>();
    e.layer = layer;
    e.insideButton = insideButton || e.button;
    if (e.rect) {
        e.w = e.rect->size.x * scale_;
        e.h = e.rect->size.y * scale_;
        const float cx = px + e.rect->anchor.x * pw + e.rect->offset.x * scale_;
        const float cy = py + e.rect->anchor.y * ph + e.rect->offset.y * scale_;
        e.x = cx - e.w * 0.5f;
        e.y = cy - e.h * 0.5f;
    } else {
        e.x = px;
        e.y = py;
        e.w = pw;
        e.h = ph;
    }
    elements_.push_back(e);
    for (size_t i = 0; i < object.childCount(); ++i) {
        GameObject* child = object.GetChild(i);
        if (child && child->activeSelf()) {
            Add(*child, e.x, e.y, e.w, e.h, layer, e.insideButton);
        }
    }
}

const UiElement* UiLayout::ButtonAt(float x, float y) const {
    for (auto it = elements_.rbegin(); it != elements_.rend(); ++it) {
        if (!it->Contains(x, y)) {
            continue;
        }
        if (it->button) {
            return &*it;
        }
        if (!it->insideButton && it->rect && it->rect->color.a > 0) {
            return nullptr;  // a panel over whatever lies below it
        }
    }
    return nullptr;
}

const UiElement* UiLayout::ButtonFor(const std::string& operation) const {
    for (const UiElement& e : elements_) {
        if (e.button && e.button->onClick == operation) {
            return &e;
        }
    }
    return nullptr;
}

const UiElement* UiLayout::Find(const GameObject* object) const {
    for (const UiElement& e : elements_) {
        if (e.object == object) {
            return &e;
        }
    }
    return nullptr;
}

// ---- The camera and the frame --------------------------------------------------------------

ViewCamera SceneCamera(engine::SceneImpl& scene, int width, int height,
                       const app::FramePoses* poses, float blend) {
    ViewCamera view;
    if (VirtualCamera* cam = engine::ActiveCamera(scene)) {
        const GameObject& followed = cam->follow ? *cam->follow : cam->gameObject();
        const Vec3 base =
            poses ? poses->At(followed, blend).position : followed.transform().position();
        view.x = base.x + cam->offset.x;
        view.y = base.y + cam->offset.y;
        view.halfHeight = cam->size > 0 ? cam->size : kDefaultHalfHeight;
    } else {
        view.halfHeight = kDefaultHalfHeight;
    }
    if (width > 0 && height > 0) {
        const float aspect = static_cast<float>(width) / static_cast<float>(height);
        if (aspect < kMinViewAspect) {
            view.halfHeight *= kMinViewAspect / aspect;
        }
    }
    return view;
}

void SceneView::Build(engine::SceneImpl& scene, const UiLayout& layout, const ControlLook& look,
                      int width, int height, render::DrawList& out, const app::FramePoses* poses,
                      float blend) {
    out.width = width;
    out.height = height;
    out.world.clear();
    out.uiRects.clear();
    out.texts.clear();

    if (auto* sky = scene.Find<SkyBackground>()) {
        const auto& keys = sky->colorKeys();
        const bool inOrder = keys[0].time <= keys[1].time;
        out.skyTop = (inOrder ? keys[0] : keys[1]).color;
        out.skyBottom = (inOrder ? keys[1] : keys[0]).color;
    }
    const ViewCamera cam = SceneCamera(scene, width, height, poses, blend);
    out.cameraX = cam.x;
    out.cameraY = cam.y;
    out.viewHalfHeight = cam.halfHeight;
    const float h = static_cast<float>(std::max(height, 1));
    const Projection view{cam.x, cam.y, h * 0.5f / cam.halfHeight,
                          static_cast<float>(std::max(width, 1)), h};

    // The effects are told apart by the templates the race controller makes them from.
    std::string sparks, smoke, confetti;
    if (auto* gm = scene.Find<pitchline::GameManager>()) {
        sparks = RootName(gm->obstacleEffectPrefab);
        smoke = RootName(gm->explosionEffectPrefab);
        confetti = RootName(gm->confettiEffectPrefab);
    }
    auto effectOf = [&](const GameObject& o) {
        if (o.name().empty()) {
            return Effect::None;
        }
        if (o.name() == sparks) {
            return Effect::Sparks;
        }
        if (o.name() == smoke) {
            return Effect::Smoke;
        }
        return o.name() == confetti ? Effect::Confetti : Effect::None;
    };

    WorldBuilder world(scene, view, out, poses, blend);
    std::unordered_set<uint64_t> effectsSeen;
    for (GameObject* o : scene.AllObjects()) {
        if (o->isUi() || o->destroyed() || !o->activeInHierarchy()) {
            continue;
        }
        const Effect effect = effectOf(*o);
        auto* mr = o->GetComponent<MeshRenderer>();
        if (effect != Effect::None) {
            auto [it, added] = effectStart_.try_emplace(o->id(), scene.time());
            effectsSeen.insert(o->id());
            world.Particles(*o, effect, scene.time() - it->second, mr);
        } else if (mr) {
            world.Mesh(*o, *mr);
        }
        if (o->name() == "PlayerCanvas") {
            world.Nickname(*o, layout.scale());
        }
    }
    std::erase_if(effectStart_, [&](const auto& e) { return !effectsSeen.count(e.first); });

    for (const UiElement& e : layout.elements()) {
        if (e.rect && e.rect->color.a > 0) {
            render::UiRectShape r;
            r.x = e.x;
            r.y = e.y;
            r.w = e.w;
            r.h = e.h;
            r.color = e.rect->color;
            r.layer = e.layer;
            const uint64_t id = e.object->id();
            r.highlighted = e.button && id == look.hovered;
            r.pressed = e.button && id == look.pressed;
            out.uiRects.push_back(r);
        }
        if (e.text && !e.text->text().empty()) {
            render::UiText t;
            t.text = e.text->text();
            t.x = e.x + e.w * 0.5f;
            t.y = e.y + e.h * 0.5f;
            t.size = e.text->fontSize * layout.scale();
            t.color = e.text->color;
            t.layer = e.layer;
            out.texts.push_back(t);
        }
    }
}

}  // namespace pl::desktop
