// Screens are scene objects; these components give them labels, controls and a layout.
#pragma once

#include <string>

#include "platform/component.hpp"

namespace pl {

/// Where a UI object sits in its parent's rectangle: `anchor` is the point of the parent
/// (0..1 in x and y, origin bottom-left) at which the object's centre is placed, moved by
/// `offset` pixels; `size` is in pixels of a 1280x720 reference screen, scaled to fit.
class UiRect : public Component {
  public:
    Vec3 anchor{0.5f, 0.5f, 0};
    Vec3 offset{};
    Vec3 size{100, 40, 0};
    Color color{0, 0, 0, 0};
    static void Describe(Fields<UiRect>& f);
};

/// A text label. Every change of its text is reported to the scene's observers.
class Text : public Component {
  public:
    const std::string& text() const { return text_; }
    void SetText(const std::string& text);
    float fontSize = 32.0f;
    Color color{1, 1, 1, 1};
    static void Describe(Fields<Text>& f);

  private:
    std::string text_;
};

/// A control: pressing it selects it and calls the bound operation ("Type.Operation") on the
/// single live component of that type. A hidden control cannot be pressed.
class Button : public Component {
  public:
    std::string onClick;
    static void Describe(Fields<Button>& f);
};

}  // namespace pl
