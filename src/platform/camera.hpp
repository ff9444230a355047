// Virtual cameras (the one of highest priority drives the view) and the sky background.
#pragma once

#include <array>

#include "platform/component.hpp"

namespace pl {

/// A camera that follows an object from the side at `offset`; `size` is half the height of
/// the view in world units.
class VirtualCamera : public Component {
  public:
    int priority = 10;
    GameObject* follow = nullptr;
    Vec3 offset{0, 2, -20};
    float size = 9.0f;
    static void Describe(Fields<VirtualCamera>& f);
};

struct ColorKey {
    Color color;
    float time = 0.0f;
};
struct AlphaKey {
    float alpha = 1.0f;
    float time = 0.0f;
};

/// The sky-gradient camera background: colour keys from the top of the view (time 0) to the
/// bottom (time 1).
class SkyBackground : public Component {
  public:
    void SetGradient(const std::array<ColorKey, 2>& colors, const std::array<AlphaKey, 2>& alphas);
    const std::array<ColorKey, 2>& colorKeys() const { return colors_; }
    const std::array<AlphaKey, 2>& alphaKeys() const { return alphas_; }
    static void Describe(Fields<SkyBackground>& f);

  private:
    std::array<ColorKey, 2> colors_{};
    std::array<AlphaKey, 2> alphas_{};
};

}  // namespace pl
