// The colour theme of the race (sky gradient and scenery material) and the dancing camera.
#pragma once

#include <array>
#include <vector>

#include "platform/camera.hpp"
#include "platform/component.hpp"
#include "platform/render.hpp"

namespace pitchline {

/// Gives each race one of three themes, chosen by Score's saved counters: the sky gradient's
/// two colours and the scenery material.
class CameraManager : public pl::Component {
  public:
    /// The sky palette, used in pairs: theme t takes entries 2t and 2t + 1.
    std::vector<pl::Color> colors;
    /// The scenery materials, one per theme.
    std::vector<const pl::Material*> materials;

  private:
    std::array<pl::ColorKey, 2> colorKey{};
    std::array<pl::AlphaKey, 2> alphaKey{};

  public:
    /// Applies the theme; runs after Score has loaded the saved counters.
    void Start() override;
    /// Bound to a control or an event: raises the virtual camera of "CM_Dancing" to priority
    /// 11, so that it drives the view until the next load.
    void SetDancingCamera();
    static void Describe(pl::Fields<CameraManager>& f);

  private:
    void SetColor();
};

}  // namespace pitchline
