// The desktop's cost per displayed frame, offscreen: the renderer's CPU time for a racing frame
// of the real game (about 300 road pieces) beside a frame that only clears to the sky, and the
// time to build that frame from the scene. Run it from a Release build:
//   build/release/tests/desktop/desktop_bench
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "app/bots/autopilot.hpp"
#include "app/render_gles3/renderer.hpp"
#include "app/view/scene_view.hpp"
#include "engine/engine.hpp"
#include "offscreen_gl.hpp"
#include "race/GameManager.hpp"
#include "test_support.hpp"

namespace pl::desktop {
namespace {

constexpr int kWidth = 1280, kHeight = 720;

// The real game raced by the autopilot until both drivers have laid a full road behind them.
struct RaceScene {
    std::unique_ptr<test::TestGame> game = test::LoadGame();
    RaceScene() {
        app::Autopilot autopilot;
        PointerState pointer;
        auto& scene = game->scene();
        for (int f = 0; f < 60 * 9; ++f) {
            autopilot.Drive(scene, pointer);
            scene.SetPointer(pointer);
            game->engine->Frame(1.0f / 60);
            pointer.pressed = false;
        }
    }
    int RoadPieces() {
        int n = 0;
        for (GameObject* o : game->scene().AllObjects()) {
            n += o->name() == "RoadPiece" || o->name() == "OpponentRoadPiece";
        }
        return n;
    }
};

render::OffscreenRenderer& Context() {
    static render::OffscreenRenderer offscreen(kWidth);
    if (!offscreen.ready) {
        std::fprintf(stderr, "no offscreen GLES 3: %s\n", offscreen.error.c_str());
    }
    return offscreen;
}

RaceScene& Race() {
    static RaceScene race;
    return race;
}

// Times Draw alone: the GPU (on llvmpipe, more CPU) finishes outside the timed part.
void TimeDraws(benchmark::State& state, const render::DrawList& list) {
    render::OffscreenRenderer& gl = Context();
    if (!gl.ready) {
        state.SkipWithError("no offscreen GLES 3 context");
        return;
    }
    for (auto _ : state) {
        gl.renderer.Draw(list);
        state.PauseTiming();
        glFinish();
        state.ResumeTiming();
    }
    state.counters["drawCalls"] = gl.renderer.lastDrawCalls();
    state.counters["shapes"] = static_cast<double>(list.world.size() + list.uiRects.size());
}

void BM_ClearOnlyFrame(benchmark::State& state) {
    render::DrawList list;
    list.width = kWidth;
    list.height = kHeight;
    TimeDraws(state, list);
}
BENCHMARK(BM_ClearOnlyFrame)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_RaceFrame(benchmark::State& state) {
    RaceScene& race = Race();
    UiLayout layout;
    SceneView view;
    render::DrawList list;
    layout.Build(race.game->scene(), kWidth, kHeight);
    view.Build(race.game->scene(), layout, {}, kWidth, kHeight, list);
    TimeDraws(state, list);
    state.counters["roadPieces"] = race.RoadPieces();
}
BENCHMARK(BM_RaceFrame)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_BuildRaceFrame(benchmark::State& state) {
    RaceScene& race = Race();
    UiLayout layout;
    SceneView view;
    render::DrawList list;
    for (auto _ : state) {
        layout.Build(race.game->scene(), kWidth, kHeight);
        view.Build(race.game->scene(), layout, {}, kWidth, kHeight, list);
        benchmark::DoNotOptimize(list.world.data());
    }
    state.counters["roadPieces"] = race.RoadPieces();
}
BENCHMARK(BM_BuildRaceFrame)->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace
}  // namespace pl::desktop

BENCHMARK_MAIN();
