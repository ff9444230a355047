// Small helpers shared by the presentation tests.
#pragma once

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/scene_impl.hpp"

namespace pl::test {

/// Every live object named `name`, in scene order (hidden ones too).
inline std::vector<GameObject*> Named(const engine::SceneImpl& scene, const std::string& name) {
    std::vector<GameObject*> out;
    for (GameObject* o : scene.AllObjects())
        if (o->name() == name)
            out.push_back(o);
    return out;
}

/// A one-clip recipe file, so that sources have something to play.
inline nlohmann::json BeepRecipes() {
    return nlohmann::json::parse(R"({"beep": {"layers": [{"wave": "sine", "freq": 440,
                                                          "duration": 0.05}]}})");
}

}  // namespace pl::test
