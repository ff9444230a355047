// What the renderer draws of an object: its shape and material.
#pragma once

#include <string>

#include "platform/component.hpp"

namespace pl {

/// A surface colour, shared by the renderers that use it. Owned by the content.
struct Material {
    std::string name;
    Color color{1, 1, 1, 1};
};

/// Draws the object as a box (or a disc) of its scale, in its material's colour.
class MeshRenderer : public Component {
  public:
    const Material* material = nullptr;
    std::string shape = "box";
    int layer = 0;
    static void Describe(Fields<MeshRenderer>& f);
};

}  // namespace pl
