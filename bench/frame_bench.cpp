// One racing frame of the whole game, beside a bare Box2D world stepping the same body churn:
// two cars driving along two lanes of short-lived road pieces (about 300 alive).
#include <benchmark/benchmark.h>
#include <box2d/box2d.h>

#include <deque>
#include <memory>

#include "app/install/content_dir.hpp"
#include "engine/engine.hpp"
#include "engine/store_backend.hpp"
#include "game_registry.hpp"
#include "race/GameComponents.hpp"
#include "race/GameManager.hpp"

namespace {

const pl::ComponentRegistry& Registry() {
    return pl::bench::GameRegistry();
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

/// A game on `level` (from 1) at its race's start.
std::unique_ptr<pl::engine::Engine> GameOnLevel(int level) {
    pl::engine::EngineServices services;
    auto store = std::make_unique<pl::engine::MemoryStore>();
    store->SetInt("LevelCount", level);
    store->SetInt("UI_LevelCount", level);
    services.store = std::move(store);
    pl::engine::ContentError err;
    auto e =
        pl::engine::Engine::Create(pl::app::ContentFile(""), Registry(), std::move(services), &err);
    if (!e)
        return nullptr;
    e->Frame(kDt);
    e->scene().CallOperation("GameManager.StartTriggerEvent");
    return e;
}

/// A finger on a 1280 x 720 screen, frame by frame over a four-second cycle: a slow drag up
/// and back down, a hold, then two flicks (down, then up) of a frame or two each.
pl::PointerState Finger(int64_t frame) {
    constexpr float kX = 640, kMiddle = 360;
    const int64_t t = frame % 240;
    pl::PointerState p;
    p.held = t < 200;
    p.pressed = t == 0 || t == 140 || t == 170;
    float y = kMiddle;
    if (t < 60)
        y += 4.0f * static_cast<float>(t);
    else if (t < 120)
        y += 4.0f * static_cast<float>(120 - t);
    else if (t >= 140 && t < 170)
        y -= t == 140 ? 0.0f : 200.0f;
    else if (t >= 170)
        y += t == 170 ? 0.0f : 200.0f;
    p.position = {kX, y, 0};
    return p;
}

/// One racing frame on the level given, steered by the finger above (no bot's planning in
/// it): level 20's obstacles, pickups and slopes against level 1's.
void BM_RacingFrameOnLevel(benchmark::State& state) {
    const int level = static_cast<int>(state.range(0));
    auto game = GameOnLevel(level);
    if (!game) {
        state.SkipWithError("the content did not load");
        return;
    }
    int64_t frame = 0, frames = 0;
    for (auto _ : state) {
        game->scene().SetPointer(Finger(frame++));
        game->Frame(kDt);
        ++frames;
        // Only racing frames count: the count-down, and a race that has ended, are off the
        // clock (a race ends and starts again on the same level).
        auto* gm = game->scene().Find<pitchline::GameManager>();
        if (!gm || gm->isGameFinished || !gm->isGameStarted) {
            state.PauseTiming();
            if (!gm || gm->isGameFinished) {
                game = GameOnLevel(level);
                frame = 0;
            }
            while (game->scene().Find<pitchline::GameManager>() &&
                   !game->scene().Find<pitchline::GameManager>()->isGameStarted)
                game->Frame(kDt);
            state.ResumeTiming();
        }
    }
    state.counters["objects"] = static_cast<double>(game->scene().liveObjectCount());
}
BENCHMARK(BM_RacingFrameOnLevel)->Arg(1)->Arg(20)->Unit(benchmark::kMicrosecond);

/// The same churn in Box2D alone, with cars that drive as the game's do: a static box a frame
/// per lane, each gone 150 frames later, and a car body per lane moving on its own velocity
/// over its lane's road (so each step does the continuous-collision work that the game's
/// does). The lanes do not touch: each lane's road and car collide only with each other.
void BM_BareBox2D(benchmark::State& state) {
    constexpr float kGravity = -40.0f;
    constexpr float kSpeed = 30.0f;  // the road advances half a unit a frame
    constexpr float kCarBehind = 6.0f;
    constexpr float kCatchUp = 10.0f;  // per second: how fast a car makes up a lag
    b2World world(b2Vec2(0.0f, kGravity));
    auto laneFilter = [](int lane) {
        b2Filter f;
        f.categoryBits = static_cast<uint16>(1u << lane);
        f.maskBits = f.categoryBits;
        return f;
    };
    auto makeCar = [&](int lane) {
        b2BodyDef def;
        def.type = b2_dynamicBody;
        def.position.Set(-kCarBehind, 1.0f);
        def.linearVelocity.Set(kSpeed, 0.0f);
        b2Body* b = world.CreateBody(&def);
        b2PolygonShape chassis;
        chassis.SetAsBox(1.2f, 0.3f, b2Vec2(0, 0.35f), 0);
        b2FixtureDef fixture;
        fixture.shape = &chassis;
        fixture.density = 1.0f;
        fixture.filter = laneFilter(lane);
        b->CreateFixture(&fixture);
        for (float x : {-0.8f, 0.8f}) {
            b2CircleShape wheel;
            wheel.m_radius = 0.38f;
            wheel.m_p.Set(x, -0.1f);
            fixture.shape = &wheel;
            b->CreateFixture(&fixture);
        }
        return b;
    };
    // Each lane starts on a platform, as a race does, with the road laid on from its end.
    for (int lane = 0; lane < 2; ++lane) {
        b2BodyDef def;
        def.position.Set(-10.0f, 0.0f);
        b2PolygonShape slab;
        slab.SetAsBox(10.0f, 0.5f);
        b2FixtureDef fixture;
        fixture.shape = &slab;
        fixture.filter = laneFilter(lane);
        world.CreateBody(&def)->CreateFixture(&fixture);
    }
    b2Body* cars[2] = {makeCar(0), makeCar(1)};
    std::deque<b2Body*> pieces;
    float x = 0.0f;
    auto frame = [&] {
        x += kSpeed * kDt;
        for (int lane = 0; lane < 2; ++lane) {
            b2BodyDef def;
            def.position.Set(x, 0.0f);
            b2Body* b = world.CreateBody(&def);
            b2PolygonShape box;
            box.SetAsBox(0.45f, 0.5f);
            b2FixtureDef fixture;
            fixture.shape = &box;
            fixture.filter = laneFilter(lane);
            b->CreateFixture(&fixture);
            pieces.push_back(b);
            // The driver keeps its car at its place behind the drawer by its speed along the
            // race; gravity and the road do the rest.
            b2Body* car = cars[lane];
            const float lag = x - kCarBehind - car->GetPosition().x;
            car->SetLinearVelocity(b2Vec2(kSpeed + lag * kCatchUp, car->GetLinearVelocity().y));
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
    state.counters["car_y"] = static_cast<double>(cars[0]->GetPosition().y);
}
BENCHMARK(BM_BareBox2D)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
