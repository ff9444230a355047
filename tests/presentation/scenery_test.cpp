// Scenery leapfrogging past the player's car, the theme material on scenery, and the
// short-lived effects.
#include <gtest/gtest.h>

#include <vector>

#include "fixtures.hpp"
#include "platform/render.hpp"
#include "race/GameManager.hpp"
#include "test_support.hpp"

namespace {

using pitchline::GameManager;
using pl::Vec3;
using pl::test::Named;
using pl::test::TestGame;

/// Frames of a quarter second: effect lifetimes fall exactly on frame starts.
constexpr float kDt = 0.25f;

/// The player's car (a bare object tagged "Player") at `carX`, one scenery item at
/// (itemX, 3, 20), and the race controller with its effect templates.
std::unique_ptr<TestGame> SceneryScene(float carX, float itemX) {
    nlohmann::json game = nlohmann::json::parse(R"({
        "scene": "Race", "templates": ["effects.json"],
        "materials": [{"name": "Own"}, {"name": "Theme"}],
        "objects": [
            {"name": "Car", "tag": "Player", "position": [0, 0, 0]},
            {"name": "GameManager", "components": [{"type": "GameManager",
                "startPlatform": null, "countDownTimer": 3,
                "environmentItems": ["Item", "Other"],
                "obstacleEffectPrefab": "ObstacleEffect",
                "explosionEffectPrefab": "ExplosionEffect",
                "confettiEffectPrefab": "ConfettiEffect"}]},
            {"name": "Item", "position": [0, 3, 20],
             "components": [{"type": "MeshRenderer", "material": "Own"}],
             "children": [{"name": "Hill", "components": [{"type": "MeshRenderer", "material": "Own"}],
                           "children": [{"name": "Tree", "components": [
                               {"type": "MeshRenderer", "material": "Own"}]}]}]},
            {"name": "Other", "position": [100000, 0, 0],
             "children": [{"name": "Rock", "components": [
                 {"type": "MeshRenderer", "material": "Own"}]}]}]})");
    game["objects"][0]["position"][0] = carX;
    game["objects"][2]["position"][0] = itemX;
    nlohmann::json effects = {{"templates", nlohmann::json::array()}};
    for (const char* name : {"ObstacleEffect", "ExplosionEffect", "ConfettiEffect"})
        effects["templates"].push_back({{"name", name}, {"object", {{"name", name}}}});
    return TestGame::Load(game, {{"effects.json", effects}});
}

TEST(Scenery, AnItemMoreThanTenUnitsBehindTheCarLeaps425AheadOncePerFrame) {
    struct Case {
        float carX, itemX;
        std::vector<float> xAfterEachFrame;
    };
    const Case kCases[] = {
        {110, 100, {100, 100}},               // exactly 10 behind: stays
        {111, 100, {525, 525}},               // just past: one leap
        {1000, 100, {525, 950, 1375, 1375}},  // far behind: one leap a frame until caught up
        {50, 100, {100}},                     // ahead of the car
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(::testing::Message() << "car " << c.carX << ", item " << c.itemX);
        auto g = SceneryScene(c.carX, c.itemX);
        ASSERT_TRUE(g->engine);
        pl::GameObject* item = Named(g->scene(), "Item").at(0);
        for (float expected : c.xAfterEachFrame) {
            g->Run(1, kDt);
            Vec3 p = item->transform().position();
            EXPECT_EQ(p.x, expected);
            EXPECT_EQ(p.y, 3.0f);
            EXPECT_EQ(p.z, 20.0f);
        }
    }
}

TEST(Scenery, TheThemeMaterialReachesDirectChildrenOnly) {
    auto g = SceneryScene(0, 0);
    ASSERT_TRUE(g->engine);
    const pl::Material* theme = g->engine->content().FindMaterial("Theme");
    ASSERT_NE(theme, nullptr);
    g->scene().Find<GameManager>()->SetMaterialsOfEnvironmentItems(theme);
    auto material = [&](const char* name) {
        return Named(g->scene(), name).at(0)->GetComponent<pl::MeshRenderer>()->material->name;
    };
    EXPECT_EQ(material("Hill"), "Theme");
    EXPECT_EQ(material("Rock"), "Theme");
    EXPECT_EQ(material("Item"), "Own") << "the item's own renderer";
    EXPECT_EQ(material("Tree"), "Own") << "a grandchild";
}

TEST(Effects, ObstacleAndExplosionEffectsLiveOneAndTwoAndAHalfSecondsEach) {
    auto g = SceneryScene(0, 0);
    ASSERT_TRUE(g->engine);
    auto& scene = g->scene();
    auto* gm = scene.Find<GameManager>();
    auto count = [&](const char* name) { return Named(scene, name).size(); };

    g->Run(1, kDt);  // t = 0.25
    gm->ShowObstacleEffect({1, 2, 3});
    ASSERT_EQ(count("ObstacleEffect"), 1u);
    pl::GameObject* first = Named(scene, "ObstacleEffect")[0];
    EXPECT_EQ(first->transform().position(), (Vec3{1, 2, 3}));
    EXPECT_EQ(first->transform().eulerAngles(), (Vec3{0, 0, 0}));

    g->Run(2, kDt);  // t = 0.75: a second hit half a second later
    gm->ShowObstacleEffect({4, 5, 6});
    gm->ShowExplosionEffect({7, 8, 9});
    EXPECT_EQ(count("ObstacleEffect"), 2u);
    EXPECT_EQ(Named(scene, "ExplosionEffect").at(0)->transform().position(), (Vec3{7, 8, 9}));

    g->Run(2, kDt);  // t = 1.25: the first is gone, one second after its own hit
    ASSERT_EQ(count("ObstacleEffect"), 1u);
    EXPECT_EQ(Named(scene, "ObstacleEffect")[0]->transform().position(), (Vec3{4, 5, 6}));
    g->Run(2, kDt);  // t = 1.75
    EXPECT_EQ(count("ObstacleEffect"), 0u);

    g->Run(5, kDt);  // t = 3.0
    EXPECT_EQ(count("ExplosionEffect"), 1u);
    g->Run(1, kDt);  // t = 3.25: two and a half seconds after the request
    EXPECT_EQ(count("ExplosionEffect"), 0u);
}

TEST(Effects, ConfettiComesOncePerRaceAsAPairForFiveSeconds) {
    auto g = SceneryScene(0, 0);
    ASSERT_TRUE(g->engine);
    auto& scene = g->scene();
    auto pieces = [&] { return Named(scene, "ConfettiEffect"); };
    auto request = [&] {
        scene.Find<GameManager>()->ShowConfetti({1, 2, 3}, {10, 20, 30}, {4, 5, 6}, {0, 300, 0});
    };

    g->Run(1, kDt);  // t = 0.25
    request();
    ASSERT_EQ(pieces().size(), 2u);
    EXPECT_EQ(pieces()[0]->transform().position(), (Vec3{1, 2, 3}));
    EXPECT_EQ(pieces()[1]->transform().position(), (Vec3{4, 5, 6}));
    Vec3 e1 = pieces()[0]->transform().eulerAngles(), e2 = pieces()[1]->transform().eulerAngles();
    EXPECT_NEAR(e1.x, 10, 1e-3);
    EXPECT_NEAR(e1.y, 20, 1e-3);
    EXPECT_NEAR(e1.z, 30, 1e-3);
    EXPECT_NEAR(e2.y, 300, 1e-3);

    g->Run(3, kDt);  // t = 1.0: a second request creates nothing
    request();
    EXPECT_EQ(pieces().size(), 2u);
    g->Run(16, kDt);  // t = 5.0
    EXPECT_EQ(pieces().size(), 2u);
    g->Run(1, kDt);  // t = 5.25: five seconds after the first request
    EXPECT_TRUE(pieces().empty());
    g->Run(4, kDt);  // past the second request's five seconds: nothing to remove, no harm
    EXPECT_TRUE(pieces().empty());

    // The next race is a fresh scene: its first request makes a pair again.
    scene.LoadScene(scene.activeSceneName());
    g->Run(1, kDt);
    request();
    EXPECT_EQ(pieces().size(), 2u);
}

}  // namespace
