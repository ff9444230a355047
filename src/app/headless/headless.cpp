#include "app/headless/headless.hpp"

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <memory>

#include "app/headless/autopilot.hpp"
#include "app/headless/frame_driver.hpp"
#include "app/headless/race_watch.hpp"
#include "app/headless/script.hpp"
#include "app/headless/trace_writer.hpp"
#include "driving/AIController.hpp"
#include "driving/PlayerController.hpp"
#include "engine/engine.hpp"
#include "progress/Score.hpp"
#include "race/GameComponents.hpp"
#include "race/GameManager.hpp"

#ifndef PITCHLINE_CONTENT_DIR
#define PITCHLINE_CONTENT_DIR "content"
#endif

namespace pl::app {

namespace {

using engine::SceneImpl;

/// The autopilot as the run's steering.
class AutopilotSteering final : public Steering {
  public:
    void Steer(SceneImpl& scene, PointerState& pointer) override {
        autopilot_.Drive(scene, pointer);
    }

  private:
    Autopilot autopilot_;
};

/// Where the trace goes: standard output ("-"), a file, or nowhere (no path).
class TraceOutput {
  public:
    /// False, with the reason on `err`, when the file cannot be written.
    bool Open(const std::string& path, std::ostream& err) {
        if (path == "-") {
            out_ = &std::cout;
        } else if (!path.empty()) {
            file_.open(path, std::ios::binary | std::ios::trunc);
            if (!file_) {
                err << "pitchline: cannot write the trace to " << path << "\n";
                return false;
            }
            out_ = &file_;
        }
        return true;
    }
    std::ostream* stream() { return out_; }

  private:
    std::ofstream file_;
    std::ostream* out_ = nullptr;
};

/// The store the run plays on, with the `--set` values written before the scene loads; null
/// (with the reason on `err`) when the file cannot be used.
std::unique_ptr<engine::StoreBackend> OpenStore(const HeadlessOptions& opt, std::ostream& err) {
    std::unique_ptr<engine::StoreBackend> store;
    if (opt.store.empty()) {
        store = std::make_unique<engine::MemoryStore>();
    } else {
        std::string notice;
        store = engine::OpenSqliteStore(opt.store, &notice);
        if (!notice.empty())
            err << "pitchline: " << notice << "\n";
        if (!store)
            return nullptr;
    }
    for (auto& [k, v] : opt.sets)
        store->SetInt(k, v);
    store->EndFrame();
    return store;
}

/// `--ai`: the opponent's level for this scene, over the scene's own.
void ApplyAiLevel(SceneImpl& scene, const std::string& ai) {
    if (ai.empty())
        return;
    if (auto* driver = scene.Find<pitchline::AIController>())
        driver->ai_level = ai == "easy"     ? pitchline::AIController::AILevel::Easy
                           : ai == "medium" ? pitchline::AIController::AILevel::Medium
                                            : pitchline::AIController::AILevel::Hard;
}

/// The frames of the whole run: `--frames`, else `--seconds` at the frame rate.
long FrameCount(const HeadlessOptions& opt) {
    return opt.frames ? *opt.frames : static_cast<long>(opt.seconds * opt.fps + 0.5);
}

/// The outcome of the run as the game leaves it.
HeadlessResult Outcome(SceneImpl& scene, const RaceStats& race, int frames) {
    HeadlessResult res;
    race.Fill(res);
    res.frames = frames;
    auto* gm = scene.Find<pitchline::GameManager>();
    res.winner = !gm || !gm->isGameFinished ? "none" : gm->isPlayerWon ? "player" : "opponent";
    res.diamonds = scene.storeBackend().GetInt("DiamondCount");
    if (auto* pc = scene.Find<pitchline::PlayerController>())
        res.settled = pc->resultCalculated();
    if (auto* sc = scene.Find<pitchline::Score>())
        res.prizeMultiplier = sc->prizeMultiplier;
    return res;
}

/// The end of the session, once the last frame has run and the final line is written: what
/// the run reports on `err` and its exit code.
int EndOfSession(SceneImpl&, std::ostream&) {
    return 0;
}

}  // namespace

std::string ContentFile(const std::string& explicitPath) {
    if (!explicitPath.empty())
        return explicitPath;
    if (const char* env = std::getenv("PITCHLINE_CONTENT"); env && *env)
        return env;
    return std::string(PITCHLINE_CONTENT_DIR) + "/game.json";
}

bool ParseHeadlessOptions(const std::vector<std::string>& args, HeadlessOptions& o,
                          std::string* error) {
    auto need = [&](size_t& i, const std::string& flag, std::string& value) {
        if (i + 1 >= args.size()) {
            *error = flag + " needs a value";
            return false;
        }
        value = args[++i];
        return true;
    };
    auto number = [&](const std::string& flag, const std::string& v, double& out) {
        char* end = nullptr;
        out = std::strtod(v.c_str(), &end);
        if (v.empty() || *end != '\0' || !std::isfinite(out)) {
            *error = flag + ": '" + v + "' is not a number";
            return false;
        }
        return true;
    };
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        std::string v;
        double d = 0;
        if (a == "--headless")
            continue;
        if (a == "--seconds") {
            if (!need(i, a, v) || !number(a, v, d))
                return false;
            if (d <= 0)
                return *error = "--seconds must be positive", false;
            o.seconds = d;
        } else if (a == "--frames") {
            if (!need(i, a, v) || !number(a, v, d))
                return false;
            if (d < 0)
                return *error = "--frames must not be negative", false;
            o.frames = static_cast<long>(d);
        } else if (a == "--fps") {
            if (!need(i, a, v) || !number(a, v, d))
                return false;
            if (d < 1 || d > 10000)
                return *error = "--fps must be between 1 and 10000", false;
            o.fps = static_cast<int>(d);
        } else if (a == "--seed") {
            if (!need(i, a, v) || !number(a, v, d))
                return false;
            o.seed = static_cast<uint64_t>(d);
        } else if (a == "--store") {
            if (!need(i, a, o.store))
                return false;
        } else if (a == "--set") {
            if (!need(i, a, v))
                return false;
            auto eq = v.find('=');
            if (eq == std::string::npos || eq == 0)
                return *error = "--set takes KEY=VALUE", false;
            if (!number(a, v.substr(eq + 1), d))
                return false;
            if (d < -2147483648.0 || d > 2147483647.0 ||
                d != static_cast<double>(static_cast<int64_t>(d)))
                return *error = "--set: the value must be a 32-bit whole number", false;
            o.sets.emplace_back(v.substr(0, eq), static_cast<int32_t>(d));
        } else if (a == "--script") {
            if (!need(i, a, o.script))
                return false;
        } else if (a == "--trace") {
            if (!need(i, a, o.trace))
                return false;
        } else if (a == "--trace-frames") {
            o.traceFrames = true;
        } else if (a == "--autopilot") {
            o.autopilot = true;
        } else if (a == "--ai") {
            if (!need(i, a, o.ai))
                return false;
            if (o.ai != "easy" && o.ai != "medium" && o.ai != "hard")
                return *error = "--ai takes easy, medium or hard", false;
        } else if (a == "--content") {
            if (!need(i, a, o.content))
                return false;
        } else if (a == "--summary") {
            o.summary = true;
        } else if (a == "--until-settled") {
            o.stopWhenSettled = true;
        } else {
            *error = "unknown option '" + a + "'";
            return false;
        }
    }
    return true;
}

int RunHeadless(const HeadlessOptions& opt, HeadlessResult* result, std::ostream& err) {
    Script script;
    if (!opt.script.empty()) {
        ScriptResult read = LoadScript(opt.script);
        if (!read.ok) {
            err << "pitchline: " << read.error << "\n";
            return 2;
        }
        script = std::move(read.script);
    }
    TraceOutput traceOut;
    if (!traceOut.Open(opt.trace, err))
        return 2;
    TraceWriter trace(traceOut.stream());

    engine::EngineServices services;
    services.seed = opt.seed;
    services.store = OpenStore(opt, err);
    if (!services.store)
        return 2;
    services.haptics = std::make_unique<HapticsToTrace>(trace);
    services.analytics = std::make_unique<AnalyticsToTrace>(trace);

    ComponentRegistry registry;
    engine::RegisterEngineComponents(registry);
    pitchline::RegisterGameComponents(registry);
    engine::ContentError cerr;
    auto eng =
        engine::Engine::Create(ContentFile(opt.content), registry, std::move(services), &cerr);
    if (!eng) {
        err << "pitchline: content error: " << cerr.Message() << "\n";
        return 2;
    }
    SceneImpl& scene = eng->scene();
    trace.Attach(&scene);
    scene.SetObserver(&trace);
    ApplyAiLevel(scene, opt.ai);

    AutopilotSteering autopilot;
    FrameDriver driver(std::move(script), opt.fps, opt.autopilot ? &autopilot : nullptr);
    FreshSceneWatch fresh(scene);
    RaceStats race;
    SettledStop settled;
    OpponentRunsOn opponentOnly;
    const long frames = FrameCount(opt);
    int framesRun = 0;
    for (long f = 0; f < frames; ++f) {
        const float dt = driver.BeginFrame(scene, f);
        if (opt.opponentRunsOn)
            opponentOnly.BeforeFrame(scene);
        eng->Frame(dt);
        driver.EndFrame();

        if (fresh.Changed(scene)) {
            // A fresh scene after a reload: the --ai choice holds for it too, and the race
            // clock starts again.
            ApplyAiLevel(scene, opt.ai);
            race.Restart();
            settled.Restart();
        }
        race.AfterFrame(scene);
        if (opt.traceFrames && trace.writing())
            trace.WriteFrame(scene);
        // Every ended frame is on disk (or in the pipe) before the next begins, so a watcher
        // or a killed run sees whole frames.
        trace.Flush();
        if (opt.stopWhenSettled && settled.Done(scene, race))
            break;
        framesRun = static_cast<int>(f + 1);
        if (opt.opponentRunsOn && opponentOnly.Done(race))
            break;
    }

    if (trace.writing()) {
        trace.WriteFinal(scene);
        trace.Flush();
    }
    if (result)
        *result = Outcome(scene, race, framesRun);
    int rc = EndOfSession(scene, err);
    scene.SetObserver(nullptr);
    return rc;
}

}  // namespace pl::app
