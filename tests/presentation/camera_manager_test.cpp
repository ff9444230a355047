// The colour theme from the saved counters, and the dancing camera taking over the view.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "engine/active_camera.hpp"
#include "fixtures.hpp"
#include "platform/camera.hpp"
#include "platform/render.hpp"
#include "test_support.hpp"

namespace {

using pl::test::Named;
using pl::test::TestGame;

/// Palette entry i: exact in binary, and no two alike.
pl::Color PaletteColor(int i) {
    return {i / 8.0f, 1 - i / 8.0f, 0.5f, 1.0f - i / 16.0f};
}

/// The theme's parts: the sky, the palette, three materials and one scenery item. The camera
/// manager comes before Score in the scene, so only the start order makes it read the
/// counters after Score has loaded them.
std::unique_ptr<TestGame> ThemeScene(const std::map<std::string, int>& saved) {
    nlohmann::json game = nlohmann::json::parse(R"({
        "scene": "Race",
        "materials": [{"name": "M0"}, {"name": "M1"}, {"name": "M2"}, {"name": "Own"}],
        "objects": [
            {"name": "Sky", "components": [{"type": "SkyBackground"}]},
            {"name": "CM_Main", "components": [{"type": "VirtualCamera", "priority": 10}]},
            {"name": "CM_Dancing", "components": [{"type": "VirtualCamera", "priority": 5}]},
            {"name": "CM_Off", "active": false,
             "components": [{"type": "VirtualCamera", "priority": 50}]},
            {"name": "CameraManager", "components": [{"type": "CameraManager",
                "colors": [], "materials": ["M0", "M1", "M2"]}]},
            {"name": "Score", "components": [{"type": "Score"}]},
            {"name": "GameManager", "components": [{"type": "GameManager",
                "startPlatform": null, "countDownTimer": 3, "environmentItems": ["Item"]}]},
            {"name": "Item", "children": [{"name": "Hill", "components": [
                {"type": "MeshRenderer", "material": "Own"}]}]}]})");
    for (int i = 0; i < 6; ++i) {
        pl::Color c = PaletteColor(i);
        game["objects"][4]["components"][0]["colors"].push_back({c.r, c.g, c.b, c.a});
    }
    pl::engine::EngineServices services;
    auto store = std::make_unique<pl::engine::MemoryStore>();
    for (auto& [k, v] : saved)
        store->SetInt(k, v);
    services.store = std::move(store);
    auto g = TestGame::Load(game, {}, std::move(services));
    if (g->engine)
        g->Run(1);
    return g;
}

TEST(CameraManager, TheSavedCountersPickTheTheme) {
    struct Case {
        int materialCount, gradientCount;
        int firstColor;
        const char* material;
    };
    const Case kCases[] = {
        {0, 0, 0, "M0"},
        {1, 2, 2, "M1"},
        {2, 4, 4, "M2"},
        // Edited stores: a counter past its array (or below it) falls back to the first theme.
        {3, 6, 0, "M0"},
        {0, 5, 0, "M0"},
        {1, 5, 0, "M1"},
        {-1, -2, 0, "M0"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(::testing::Message() << "MaterialCount " << c.materialCount
                                          << ", GradientCount " << c.gradientCount);
        auto g =
            ThemeScene({{"MaterialCount", c.materialCount}, {"GradientCount", c.gradientCount}});
        ASSERT_TRUE(g->engine);
        auto* sky = g->scene().Find<pl::SkyBackground>();
        ASSERT_NE(sky, nullptr);
        const auto& keys = sky->colorKeys();
        EXPECT_EQ(keys[0].color, PaletteColor(c.firstColor));
        EXPECT_EQ(keys[0].time, 0.0f);
        EXPECT_EQ(keys[1].color, PaletteColor(c.firstColor + 1));
        EXPECT_EQ(keys[1].time, 1.0f);
        const auto& alphas = sky->alphaKeys();
        EXPECT_EQ(alphas[0].alpha, 1.0f);
        EXPECT_EQ(alphas[0].time, 0.0f);
        EXPECT_EQ(alphas[1].alpha, 0.0f);
        EXPECT_EQ(alphas[1].time, 1.0f);
        auto* hill = Named(g->scene(), "Hill").at(0)->GetComponent<pl::MeshRenderer>();
        ASSERT_NE(hill->material, nullptr);
        EXPECT_EQ(hill->material->name, c.material);
    }
}

TEST(CameraManager, TheDancingCameraTakesOverUntilTheNextLoad) {
    auto g = ThemeScene({});
    ASSERT_TRUE(g->engine);
    auto& scene = g->scene();
    auto camera = [&](const char* name) {
        return Named(scene, name).at(0)->GetComponent<pl::VirtualCamera>();
    };
    // A hidden camera never drives the view, whatever its priority.
    EXPECT_EQ(pl::engine::ActiveCamera(scene), camera("CM_Main"));

    for (int press = 0; press < 2; ++press) {
        ASSERT_TRUE(scene.CallOperation("CameraManager.SetDancingCamera"));
        EXPECT_EQ(camera("CM_Dancing")->priority, 11);
        EXPECT_EQ(pl::engine::ActiveCamera(scene), camera("CM_Dancing"));
    }

    scene.LoadScene(scene.activeSceneName());
    g->Run(1);
    EXPECT_EQ(camera("CM_Dancing")->priority, 5);
    EXPECT_EQ(pl::engine::ActiveCamera(scene), camera("CM_Main"));
}

}  // namespace
