// The colour theme of the race (sky gradient and scenery material) and the dancing camera.
#pragma once

#include <array>
#include <vector>

#include "platform/camera.hpp"
#include "platform/component.hpp"
#include "platform/render.hpp"

namespace pitchline {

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
    void Start() override;
    /// Bound to a control or an event: "CM_Dancing" takes over the view.
    void SetDancingCamera();
    static void Describe(pl::Fields<CameraManager>& f);

private:
    void SetColor();
};

}  // namespace pitchline
