// The screens laid out in a window or canvas of any shape, in points, and a report of what a
// player sees of them (label heights, control sizes, overlaps). No window system here: the
// desktop and the web build share it.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/object.hpp"

namespace pl {
class Button;
class Text;
class UiRect;
namespace engine {
class SceneImpl;
}
}  // namespace pl

namespace pl::layout {

/// The smallest sizes a player can read and hit, in points (CSS pixels at pixel ratio 1).
constexpr float kMinFontPoints = 14.0f;
constexpr float kMinCapPoints = 10.0f;
constexpr float kMinControlPoints = 44.0f;

/// The clear space a panel or mark keeps from a label, control or panel beside it on its
/// screen, in points, so that each reads as itself.
constexpr float kPanelClearPoints = 3.0f;

/// Parts of the frame the device keeps for itself (notch, home bar), in points.
struct Insets {
    float left = 0, right = 0, bottom = 0, top = 0;
};

/// How many pixels a point of the screens takes on a `widthPoints` x `heightPoints` screen of
/// `pixelRatio` pixels per point. The screens are authored for the smallest phone (390 points
/// across or high); a larger screen zooms them up to twice, so that they keep their share of it.
float UiScale(float widthPoints, float heightPoints, float pixelRatio = 1.0f);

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

/// Measures a line of text set at `size` pixels (the renderer's font size): its width, and
/// the height of its capital letters.
struct TextMetrics {
    std::function<float(std::string_view text, float size)> width;
    std::function<float(float size)> capHeight;
};

/// One thing a player sees on the screens, in points, origin bottom-left.
struct LayoutEntry {
    /// A label or a control of the screens; a coloured shape of the screens that is neither (a
    /// panel, a backing, a mark sliding along a bar); or something of the world under them that
    /// they must keep clear of (on layer -1, with labels of the world).
    enum class Kind { Label, Control, Panel, World };
    Kind kind = Kind::Label;
    std::string path;                  // object names from the Canvas down, slash-separated
    float x = 0, y = 0, w = 0, h = 0;  // a label: its ink; a control or panel: its rectangle
    float fontPoints = 0;              // labels: the font's size
    float capPoints = 0;               // labels: the height of its capital letters
    int layer = 0;  // 0: over every screen (the notice); -1: the world under every screen
    /// A panel that fills the frame to dim the screens under a panel outside the race.
    bool backdrop = false;
    /// A panel that nothing shows through.
    bool opaque = false;
};

/// What the screens show at one window size.
struct LayoutReport {
    float widthPoints = 0, heightPoints = 0;
    /// The safe area, bottom-left corner and size (the notch and the home bar left out).
    float safeX = 0, safeY = 0, safeW = 0, safeH = 0;
    std::vector<LayoutEntry> entries;
    /// Pairs of entries of one screen layer, of the notice and any screen, or of the world and
    /// any screen's labels and controls, that overlap by more than `slack` points, other than
    /// a label inside the control it names; and a label or control of one screen that shows
    /// under a label or control of a screen drawn over it (text drawn over text: no opaque
    /// panel between hides the spot) or through a see-through panel of it (a backdrop only
    /// dims it). A panel may hold labels, controls and panels (its
    /// own, or any it wholly holds), and the parts of one coloured group may slide over one
    /// another (a bar's marks over its figure); else it keeps `kPanelClearPoints` from what
    /// lies beside it on its screen, and no screen's part reaches under the notice's band.
    std::vector<std::pair<const LayoutEntry*, const LayoutEntry*>> Overlaps(
        float slack = 0.5f) const;
    /// Entries below the minimum sizes, or (of the screens, panels included) reaching out of
    /// the safe area.
    std::vector<std::string> Problems() const;
    /// Whether an opaque panel of a screen above `above` and up to `upTo` covers `spot`.
    bool Hidden(const LayoutEntry& spot, int above, int upTo) const;
};

/// A line of a notice shown over every screen (progress cannot be saved), in framebuffer
/// pixels: centred on (x, y), set at `size` pixels.
struct NoticeLine {
    std::string text;
    float x = 0, y = 0, size = 0;
};

/// The notice's type, in points: the screens' smallest readable size, and a little more.
constexpr float kNoticePoints = 15.0f;

/// The screens as they sit in a window of a given size, in drawing order (parents first).
class UiLayout {
  public:
    /// Lays out every shown object under the scene's "Canvas" object in a `width` x `height`
    /// framebuffer of `pixelRatio` pixels per point, inside the safe area left by `safe`.
    /// A UiRect's anchor places its centre in its parent's rectangle; its offset and size are
    /// points scaled by `UiScale`, and a size of 0 along an axis fills the parent along it.
    /// A `notice` takes a band at the top of the safe area, broken into lines where the frame
    /// is narrow, and the screens are laid out under it. A screen taller or wider than the
    /// room left is cut to it.
    void Build(engine::SceneImpl& scene, int width, int height, float pixelRatio = 1.0f,
               Insets safe = {}, std::string_view notice = {});

    const std::vector<UiElement>& elements() const { return elements_; }
    /// The notice's lines, top first, and the band they take (bottom-left corner and size).
    const std::vector<NoticeLine>& notice() const { return notice_; }
    float noticeY() const { return noticeY_; }
    float noticeH() const { return noticeH_; }
    /// Pixels per point of the screens.
    float scale() const { return scale_; }
    float pixelRatio() const { return pixelRatio_; }
    /// The safe area in pixels: bottom-left corner and size.
    float safeX() const { return safeX_; }
    float safeY() const { return safeY_; }
    float safeW() const { return safeW_; }
    float safeH() const { return safeH_; }
    /// The shown control under (x, y): the topmost button there, unless a coloured panel drawn
    /// over it hides it. nullptr when there is none.
    const UiElement* ButtonAt(float x, float y) const;
    /// The shown control bound to `operation` ("Type.Operation") that a player can reach (none
    /// under a panel outside the race), or nullptr.
    const UiElement* ButtonFor(const std::string& operation) const;
    /// Whether a panel outside the race is open: a screen that fills the frame with a backdrop.
    /// It takes every touch; nothing under it answers, the drawer included.
    bool ModalOpen() const { return modalLayer_ > 0; }
    /// The laid-out element of `object`, or nullptr when it is hidden or not UI.
    const UiElement* Find(const GameObject* object) const;
    /// Where `object` of the "Canvas" tree sits when it is shown, whether it is shown now or
    /// not, in framebuffer pixels; false when it is not under the Canvas.
    bool PlaceOf(const GameObject& object, UiElement& place) const;
    /// Every shown label (with its ink measured by `metrics`) and control, in points.
    LayoutReport Report(const TextMetrics& metrics) const;

  private:
    void Add(GameObject& object, float px, float py, float pw, float ph, int layer,
             bool insideButton, bool screen, float squeeze);
    /// How the offsets of the children of an element (its rect, or none, and its height) are
    /// scaled: in a group that fills a room shorter than the screens are authored for (a
    /// landscape phone with a notch or the notice's band), they come closer to its middle, so
    /// that what stands at the top and what stands at the bottom keep clear of each other.
    float SqueezeIn(const UiRect* rect, float height) const;

    std::vector<UiElement> elements_;
    std::vector<NoticeLine> notice_;
    float noticeY_ = 0, noticeH_ = 0;
    float scale_ = 1, pixelRatio_ = 1;
    float width_ = 0, height_ = 0;
    float safeX_ = 0, safeY_ = 0, safeW_ = 0, safeH_ = 0;
    float fullSafeH_ = 0;  // the safe area's height, the notice's band included
    int modalLayer_ = 0;   // the topmost screen with a backdrop, or 0
};

/// The slash-separated names from the Canvas's child down to `object`.
std::string UiPath(const GameObject& object);

}  // namespace pl::layout
