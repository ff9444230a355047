// One racing frame of the whole game, beside a bare Box2D world stepping the same body churn:
// two cars teleported along two lanes of short-lived road pieces (about 300 alive).
#include <benchmark/benchmark.h>
#include <box2d/box2d.h>

#include <deque>
#include <memory>

#include "app/install/content_dir.hpp"
#include "engine/engine.hpp"
#include "race/GameComponents.hpp"
#include "race/GameManager.hpp"

namespace {

const pl::ComponentRegistry& Registry() {
    static const pl::ComponentRegistry r = [] {
        pl::ComponentRegistry reg;
        pl::engine::RegisterEngineComponents(reg);
        pitchline::RegisterGameComponents(reg);
        return reg;
    }();
    return r;
}

constexpr float kDt = 1.0f / 60.0f;

/// A game three seconds into its race: both lanes carry their full length of road.
std::unique_ptr<pl::engine::Engine> RacingGame() {
    pl::engine::ContentError err;
    auto e = pl::engine::Engine::Create(pl::app::ContentFile(""), Registry(), {}, &err);
    if (!e)
        return nullptr;
    e->Frame(kDt);
    e->scene().CallOperation("GameManager.StartTriggerEvent");
    for (int i = 0; i < 60 * 6; ++i)
        e->Frame(kDt);
    return e;
}

void BM_RacingFrame(benchmark::State& state) {
    auto game = RacingGame();
    if (!game) {
        state.SkipWithError("the content did not load");
        return;
    }
    double bodies = 0;
    int64_t frames = 0;
    for (auto _ : state) {
        game->Frame(kDt);
        bodies += static_cast<double>(game->scene().physicsWorld().BodyCount());
        ++frames;
        // Only racing frames count: a finished race starts again, off the clock.
        auto* gm = game->scene().Find<pitchline::GameManager>();
        if (!gm || gm->isGameFinished) {
            state.PauseTiming();
            game = RacingGame();
            state.ResumeTiming();
        }
    }
    state.counters["bodies"] = frames ? bodies / static_cast<double>(frames) : 0;
    state.counters["objects"] = static_cast<double>(game->scene().liveObjectCount());
}
BENCHMARK(BM_RacingFrame)->Unit(benchmark::kMicrosecond);

/// The same churn in Box2D alone: a static box a frame per lane, each gone 150 frames later,
/// and a car body per lane teleported forward every frame.
void BM_BareBox2D(benchmark::State& state) {
    b2World world(b2Vec2(0.0f, -9.81f));
    auto makeCar = [&](float y) {
        b2BodyDef def;
        def.type = b2_dynamicBody;
        def.position.Set(-6.0f, y);
        b2Body* b = world.CreateBody(&def);
        b2PolygonShape chassis;
        chassis.SetAsBox(1.2f, 0.3f, b2Vec2(0, 0.35f), 0);
        b->CreateFixture(&chassis, 1.0f);
        for (float x : {-0.8f, 0.8f}) {
            b2CircleShape wheel;
            wheel.m_radius = 0.38f;
            wheel.m_p.Set(x, -0.1f);
            b->CreateFixture(&wheel, 1.0f);
        }
        return b;
    };
    b2Body* cars[2] = {makeCar(1.0f), makeCar(1.0f)};
    std::deque<b2Body*> pieces;
    float x = 0.0f;
    auto frame = [&] {
        x += 0.5f;
        for (int lane = 0; lane < 2; ++lane) {
            b2BodyDef def;
            def.position.Set(x, 0.0f);
            b2Body* b = world.CreateBody(&def);
            b2PolygonShape box;
            box.SetAsBox(0.45f, 0.5f);
            b->CreateFixture(&box, 0.0f);
            pieces.push_back(b);
            cars[lane]->SetTransform(b2Vec2(x - 6.0f, cars[lane]->GetPosition().y), 0.0f);
        }
        while (pieces.size() > 300) {
            world.DestroyBody(pieces.front());
            pieces.pop_front();
        }
        world.Step(kDt, 8, 3);
    };
    for (int i = 0; i < 400; ++i)
        frame();
    for (auto _ : state)
        frame();
    state.counters["bodies"] = static_cast<double>(world.GetBodyCount());
}
BENCHMARK(BM_BareBox2D)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
