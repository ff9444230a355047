// What the desktop shows of the scene: the screens laid out in the window, and the frame built
// for the renderer from the world, the active camera, the sky and the screens.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "app/common/frame_poses.hpp"
#include "app/render_gles3/draw_list.hpp"
#include "platform/object.hpp"

namespace pl {
class Button;
class Text;
class UiRect;
namespace engine {
class SceneImpl;
}
}  // namespace pl

namespace pl::desktop {

/// The size of the screen the UI is authored for; a window scales it by one factor to fit.
constexpr float kReferenceWidth = 1280;
constexpr float kReferenceHeight = 720;

/// A shown object of the "Canvas" tree with its rectangle in framebuffer pixels (origin
/// bottom-left). Valid until the scene next changes.
struct UiElement {
    GameObject* object = nullptr;
    const UiRect* rect = nullptr;  // nullptr: the object takes its parent's rectangle
    const Text* text = nullptr;
    const Button* button = nullptr;
    float x = 0, y = 0, w = 0, h = 0;  // bottom-left corner and size
    int layer = 1;                     // the top-level screen it belongs to, from 1 upward
    bool insideButton = false;         // the object is a button or lies within one

    bool Contains(float px, float py) const {
        return px >= x && px <= x + w && py >= y && py <= y + h;
    }
};

/// The screens as they sit in a window of a given size, in drawing order (parents first).
class UiLayout {
  public:
    /// Lays out every shown object under the scene's "Canvas" object in a `width` x `height`
    /// framebuffer. The reference screen is scaled by min(width / 1280, height / 720) so that
    /// it fits landscape and portrait windows; the Canvas itself is the whole framebuffer.
    void Build(engine::SceneImpl& scene, int width, int height);

    const std::vector<UiElement>& elements() const { return elements_; }
    /// Pixels per reference pixel.
    float scale() const { return scale_; }
    /// The shown control under (x, y): the topmost button there, unless a coloured panel drawn
    /// over it hides it. nullptr when there is none.
    const UiElement* ButtonAt(float x, float y) const;
    /// The shown control bound to `operation` ("Type.Operation"), or nullptr.
    const UiElement* ButtonFor(const std::string& operation) const;
    /// The laid-out element of `object`, or nullptr when it is hidden or not UI.
    const UiElement* Find(const GameObject* object) const;

  private:
    void Add(GameObject& object, float px, float py, float pw, float ph, int layer,
             bool insideButton);

    std::vector<UiElement> elements_;
    float scale_ = 1;
};

/// What the pointer does to the controls this frame, for their highlight.
struct ControlLook {
    uint64_t hovered = 0;  // object id of the control under the pointer, 0 for none
    uint64_t pressed = 0;  // object id of the control held down under the pointer
};

/// The world view for a framebuffer: the world point at its centre and the half-height shown.
struct ViewCamera {
    float x = 0, y = 0;
    float halfHeight = 9;
};

/// The camera that shows the scene: the highest-priority virtual camera at its `follow`
/// object plus its `offset`, `size` world units from the centre to the top of the view. A
/// window narrower than 16:9 shows more height, so the view is never narrower than that.
/// With `poses`, the camera follows the object it follows as drawn, blended by `blend`.
ViewCamera SceneCamera(engine::SceneImpl& scene, int width, int height,
                       const app::FramePoses* poses = nullptr, float blend = 1.0f);

/// Builds the renderer's frame from the scene. It remembers when each effect appeared, so
/// that its particles move with game time: use one per scene.
class SceneView {
  public:
    /// Fills `out` for a `width` x `height` framebuffer: the sky from the scene's sky
    /// background (time 0 at the top, time 1 at the bottom), every shown mesh of the world
    /// seen from `SceneCamera` (far lanes behind near ones, then by the mesh's layer), the
    /// decorations that make cars, pickups, the finish and the prize zones recognisable, the
    /// effects as particles, the nickname over each car, and the laid-out screens.
    /// With `poses`, every object of the world is drawn between where the last two game
    /// frames left it, at `blend` (0: the earlier, 1: the later), so that a display faster or
    /// slower than the game clock shows smooth motion.
    void Build(engine::SceneImpl& scene, const UiLayout& layout, const ControlLook& look, int width,
               int height, render::DrawList& out, const app::FramePoses* poses = nullptr,
               float blend = 1.0f);

  private:
    std::unordered_map<uint64_t, double> effectStart_;  // effect object id -> game time seen
};

}  // namespace pl::desktop
