// One racing frame of the whole game with a ghost beside the player: the same frame as
// BM_RacingFrame, and the ghost's world moved on to the same race time (a second game: its
// own physics, road and opponent). Its cost is the frame's with a ghost over the frame's
// without, measured in the same run.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <sstream>

#include <unistd.h>

#include "app/headless/headless.hpp"
#include "app/install/content_dir.hpp"
#include "app/session/ghost_run.hpp"
#include "engine/engine.hpp"
#include "game_registry.hpp"
#include "race/GameComponents.hpp"
#include "race/GameManager.hpp"

namespace {

constexpr float kDt = 1.0f / 60.0f;

const pl::ComponentRegistry& Registry() {
    return pl::bench::GameRegistry();
}

/// A won race of the first level by the autopilot on a 60 Hz display, recorded once.
const pl::app::Recording* TheRecording() {
    static const std::unique_ptr<pl::app::Recording> recording = [] {
        const auto file = std::filesystem::temp_directory_path() /
                          ("pitchline-ghost-bench-" + std::to_string(::getpid()) + ".json");
        pl::app::HeadlessOptions opt;
        opt.autopilot = true;
        opt.displayHz = 60;
        opt.seconds = 120;
        opt.stopWhenSettled = true;
        opt.record = file.string();
        std::ostringstream err;
        std::unique_ptr<pl::app::Recording> out;
        if (pl::app::RunHeadless(opt, nullptr, err) == 0) {
            pl::engine::ContentError cerr;
            auto content = pl::engine::Content::Load(pl::app::ContentFile(""), Registry(), &cerr);
            pl::app::RecordingResult read =
                content ? pl::app::LoadRecording(file.string(), content->version())
                        : pl::app::RecordingResult{};
            if (read.ok)
                out = std::make_unique<pl::app::Recording>(std::move(read.recording));
        }
        std::filesystem::remove(file);
        return out;
    }();
    return recording.get();
}

/// The player's race and its ghost, three seconds into the race as BM_RacingFrame's.
struct GhostRace {
    std::unique_ptr<pl::engine::Engine> game;
    std::unique_ptr<pl::app::GhostRun> ghost;
    double raceStart = -1;

    bool Start(const pl::app::Recording& recording) {
        pl::engine::ContentError err;
        game = pl::engine::Engine::Create(pl::app::ContentFile(""), Registry(), {}, &err);
        ghost = pl::app::GhostRun::Start(pl::app::ContentFile(""), Registry(), recording, nullptr);
        if (!game || !ghost)
            return false;
        raceStart = -1;
        game->Frame(kDt);
        game->scene().CallOperation("GameManager.StartTriggerEvent");
        for (int i = 0; i < 60 * 6; ++i)
            Frame();
        return true;
    }
    void Frame() {
        game->Frame(kDt);
        auto* gm = game->scene().Find<pitchline::GameManager>();
        if (gm && gm->isGameStarted && raceStart < 0)
            raceStart = game->scene().time();
        ghost->Follow(raceStart < 0 ? -1 : game->scene().time() - raceStart);
    }
};

void BM_RacingFrameWithGhost(benchmark::State& state) {
    const pl::app::Recording* recording = TheRecording();
    GhostRace race;
    if (!recording || !race.Start(*recording)) {
        state.SkipWithError("the recording or the content did not load");
        return;
    }
    for (auto _ : state) {
        race.Frame();
        // Only racing frames count: a finished race starts again, off the clock.
        auto* gm = race.game->scene().Find<pitchline::GameManager>();
        if (!gm || gm->isGameFinished || race.ghost->crossed()) {
            state.PauseTiming();
            race.Start(*recording);
            state.ResumeTiming();
        }
    }
}
BENCHMARK(BM_RacingFrameWithGhost)->Unit(benchmark::kMicrosecond);

}  // namespace
