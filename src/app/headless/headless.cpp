#include "app/headless/headless.hpp"

#include <cstdlib>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>

#include "app/bots/autopilot.hpp"
#include "app/bots/bots.hpp"
#include "app/headless/race_watch.hpp"
#include "app/install/content_dir.hpp"
#include "app/session/best_runs.hpp"
#include "app/session/display_driver.hpp"
#include "app/session/frame_driver.hpp"
#include "app/session/ghost_run.hpp"
#include "app/session/race_player.hpp"
#include "app/session/recording.hpp"
#include "app/session/script.hpp"
#include "app/session/session_recorder.hpp"
#include "app/session/trace_writer.hpp"
#include "driving/AIController.hpp"
#include "driving/Car.hpp"
#include "driving/PlayerController.hpp"
#include "engine/engine.hpp"
#include "progress/Score.hpp"
#include "race/GameComponents.hpp"
#include "race/GameManager.hpp"

namespace pl::app {

namespace {

using engine::SceneImpl;

// The exit code of a run that ends with progress it could not save (2 is for bad input).
constexpr int kUnsavedProgressExit = 1;

/// The autopilot as the run's steering.
class AutopilotSteering final : public Steering {
  public:
    /// A perfect driver, or one with a person's `senses` (not owned).
    explicit AutopilotSteering(Senses* senses) : autopilot_(senses) {}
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
    /// Writes into `out`, which outlives the run.
    void Use(std::ostream& out) { out_ = &out; }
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
        engine::StoreOpening how;
        how.waitForOtherGame = opt.waitForStore;
        how.waiting = [&err](const std::string& line) { err << "pitchline: " << line << "\n"; };
        store = engine::OpenSqliteStore(opt.store, &notice, how);
        if (!notice.empty())
            err << "pitchline: " << notice << "\n";
        if (!store)
            return nullptr;
        // Said at once, each time saving stops or starts working again.
        store->OnSaveProblem([&err](const std::string& problem) {
            err << "pitchline: " << (problem.empty() ? "Progress is saved again." : problem)
                << "\n";
        });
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
    res.ran = true;
    res.frames = frames;
    auto* gm = scene.Find<pitchline::GameManager>();
    res.winner = !gm || !gm->isGameFinished ? "none" : gm->isPlayerWon ? "player" : "opponent";
    res.diamonds = scene.storeBackend().GetInt("DiamondCount");
    if (auto* pc = scene.Find<pitchline::PlayerController>()) {
        res.settled = pc->resultCalculated();
        if (pc->playerCar)
            res.setBacksPlayer = pc->playerCar->SetBackCount();
    }
    if (auto* ai = scene.Find<pitchline::AIController>(); ai && ai->opponentCar)
        res.setBacksOpponent = ai->opponentCar->SetBackCount();
    if (auto* sc = scene.Find<pitchline::Score>())
        res.prizeMultiplier = sc->prizeMultiplier;
    return res;
}

/// The end of the session, once the last frame has run and the final line is written: what
/// the run reports on `err` and its exit code.
int EndOfSession(SceneImpl& scene, std::ostream& err) {
    engine::StoreBackend& store = scene.storeBackend();
    if (store.Flush())
        return 0;
    err << "pitchline: the session ends with unsaved progress: " << store.SaveProblem() << "\n";
    return kUnsavedProgressExit;
}

}  // namespace

namespace {

/// The script of the run (none without `--script`), its names checked against the game;
/// false with the reason on `err`.
bool ReadRunScript(const HeadlessOptions& opt, const ComponentRegistry& registry, Script& out,
                   std::ostream& err) {
    if (opt.script.empty())
        return true;
    ScriptResult read = LoadScript(opt.script);
    if (!read.ok) {
        err << "pitchline: " << read.error << "\n";
        return false;
    }
    for (const std::string& unread : read.unreadKeys)
        err << "pitchline: " << unread << "\n";
    // The controls are looked up in the content before anything of the run is opened, so a
    // refused script leaves the store and the trace untouched.
    std::unique_ptr<engine::Content> content;
    if (PressesControls(read.script)) {
        engine::ContentError cerr;
        content = engine::Content::Load(ContentFile(opt.content), registry, &cerr);
        if (!content) {
            err << "pitchline: content error: " << cerr.Message() << "\n";
            return false;
        }
    }
    std::string problem = CheckScriptNames(read.script, opt.script, registry, content.get());
    if (!problem.empty()) {
        err << "pitchline: " << problem << "\n";
        return false;
    }
    out = std::move(read.script);
    return true;
}

/// A run on a display (asked for, or a recording made on one) plays game frames of 1/60 s and
/// is what --record records: false, with the reason on `err`, when the options or the script
/// give frames of other lengths or ask for a recording without a display.
bool CheckDisplayChoice(const HeadlessOptions& opt, const Script& script, bool onDisplay,
                        std::ostream& err) {
    if (onDisplay && !script.frameTimes.empty()) {
        err << "pitchline: --display-hz runs game frames of 1/60 s, and the script's frameTimes "
               "give its frames their own lengths: use one or the other\n";
        return false;
    }
    if (onDisplay && opt.fps != 60) {
        err << "pitchline: on a display (--display-hz, or a recording made on one) game frames "
               "are 1/60 s: --fps does not apply\n";
        return false;
    }
    if (!opt.record.empty() && !onDisplay) {
        err << "pitchline: --record records what a display shows: add --display-hz N\n";
        return false;
    }
    if (opt.displayHz && !script.displayedFrameNs.empty()) {
        err << "pitchline: the recording's " << script.displayedFrameNs.size()
            << " displayed frames are replayed as frames of 1/" << *opt.displayHz
            << " s (--display-hz)\n";
    }
    return true;
}

/// The recording at `path` (of --watch or --ghost), read against the run's content, its
/// names checked against the game; false with the one line that refuses it on `err`.
bool ReadRunRecording(const std::string& path, const HeadlessOptions& opt,
                      const ComponentRegistry& registry, Recording& out, std::ostream& err) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        err << "pitchline: " << path << ": cannot be read\n";
        return false;
    }
    std::stringstream text;
    text << in.rdbuf();
    RecordingResult read =
        ReadRecordingToPlay(text.str(), path, ContentFile(opt.content), registry);
    if (!read.ok) {
        err << "pitchline: " << read.error << "\n";
        return false;
    }
    out = std::move(read.recording);
    return true;
}

/// A watch plays the recording's race from its own start: its seed, its store at the start
/// (in memory: a watch saves nothing) and its frames.
HeadlessOptions WatchOptions(const HeadlessOptions& given, const Recording& recording) {
    HeadlessOptions opt = given;
    opt.seed = recording.seed;
    opt.store.clear();
    opt.sets.assign(recording.startStore.begin(), recording.startStore.end());
    opt.frames = recording.frames;
    return opt;
}

/// The ghost beside the player's race: started with each fresh scene, and moved on after
/// each frame to the player's race time; its lines go to the trace.
class GhostBeside {
  public:
    GhostBeside(const HeadlessOptions& opt, const ComponentRegistry& registry, Recording recording)
        : opt_(opt), registry_(registry), recording_(std::move(recording)) {}

    /// Starts the ghost for the race of a fresh scene; false with the reason on `err`.
    bool Restart(std::ostream& err) {
        std::string error;
        ghost_ = GhostRun::Start(ContentFile(opt_.content), registry_, recording_, &error);
        raceStart_ = -1;
        if (!ghost_)
            err << "pitchline: " << error << "\n";
        return ghost_ != nullptr;
    }

    /// After each frame of the player's race.
    void After(SceneImpl& scene, TraceWriter& trace) {
        if (!ghost_)
            return;
        auto* gm = scene.Find<pitchline::GameManager>();
        if (gm && gm->isGameStarted && raceStart_ < 0)
            raceStart_ = scene.time();
        const bool crossedBefore = ghost_->crossed();
        ghost_->Follow(raceStart_ < 0 ? -1 : scene.time() - raceStart_);
        if (!trace.writing())
            return;
        if (opt_.traceFrames)
            trace.WriteGhost(ghost_->car(), ghost_->raceSeconds());
        if (!crossedBefore && ghost_->crossed())
            trace.WriteGhostFinish(ghost_->crossSeconds(), ghost_->won());
    }

  private:
    const HeadlessOptions& opt_;
    const ComponentRegistry& registry_;
    Recording recording_;
    std::unique_ptr<GhostRun> ghost_;
    double raceStart_ = -1;
};

/// The game of the run on its store, with haptics and analytics written to the trace, and a
/// recorder of the session when --record asks for one; null, with the reason on `err`, when
/// the store or the content cannot be used.
std::unique_ptr<engine::Engine> StartGame(const HeadlessOptions& opt,
                                          const ComponentRegistry& registry, TraceWriter& trace,
                                          std::unique_ptr<SessionRecorder>& recorder,
                                          std::optional<uint64_t> randomState, std::ostream& err) {
    engine::EngineServices services;
    services.seed = opt.seed;
    services.randomState = randomState;
    services.store = OpenStore(opt, err);
    if (!services.store)
        return nullptr;
    if (!opt.record.empty()) {
        recorder = std::make_unique<SessionRecorder>(opt.seed, services.store->All(),
                                                     "pitchline headless");
    }
    services.haptics = std::make_unique<HapticsToTrace>(trace);
    services.analytics = std::make_unique<AnalyticsToTrace>(trace);
    engine::ContentError cerr;
    auto eng =
        engine::Engine::Create(ContentFile(opt.content), registry, std::move(services), &cerr);
    if (!eng)
        err << "pitchline: content error: " << cerr.Message() << "\n";
    else if (recorder)
        recorder->SetContentVersion(eng->content().version());
    return eng;
}

/// What runs around every game frame: --ai and the tools' opponent-only mode before it; after
/// it the race's statistics (started again with a fresh scene), the frame's trace line, and
/// the rules that end the run early.
class FrameRounds {
  public:
    /// `ghost` may be null; it must outlive the rounds.
    FrameRounds(const HeadlessOptions& opt, SceneImpl& scene, TraceWriter& trace,
                GhostBeside* ghost, std::ostream& err)
        : opt_(opt), scene_(scene), trace_(trace), fresh_(scene), ghost_(ghost), err_(err) {}

    /// Before each game frame: the start-up of a scene applies the player's saved choice of
    /// opponent, and --ai holds over it.
    void Before() {
        ApplyAiLevel(scene_, opt_.ai);
        if (opt_.opponentRunsOn)
            opponentOnly_.BeforeFrame(scene_);
    }

    /// After each game frame `f`; true when the run ends with it.
    bool After(long f) {
        if (fresh_.Changed(scene_)) {
            // A fresh scene after a reload: the race clock starts again.
            race_.Restart();
            settled_.Restart();
            if (ghost_)
                ghost_->Restart(err_);
        }
        race_.AfterFrame(scene_);
        if (opt_.traceFrames && trace_.writing())
            trace_.WriteFrame(scene_);
        if (ghost_)
            ghost_->After(scene_, trace_);
        // Every ended frame is on disk (or in the pipe) before the next begins, so a watcher
        // or a killed run sees whole frames.
        trace_.Flush();
        if (opt_.stopWhenSettled && settled_.Done(scene_, race_))
            return true;
        framesRun_ = static_cast<int>(f + 1);
        return opt_.opponentRunsOn && opponentOnly_.Done(race_);
    }

    const RaceStats& race() const { return race_; }
    int framesRun() const { return framesRun_; }

  private:
    const HeadlessOptions& opt_;
    SceneImpl& scene_;
    TraceWriter& trace_;
    FreshSceneWatch fresh_;
    RaceStats race_;
    SettledStop settled_;
    OpponentRunsOn opponentOnly_;
    GhostBeside* ghost_;
    std::ostream& err_;
    int framesRun_ = 0;
};

/// Up to `frames` game frames as a display of the run's rate (or the recording's) shows them.
void PlayOnDisplay(engine::Engine& eng, Script script, DisplayFrames display, Senses* senses,
                   bool autopilot, SessionRecorder* recorder, BestRunGhosts* bestRuns, long frames,
                   FrameRounds& rounds) {
    Autopilot bot(senses);
    DisplayDriver driver(eng, std::move(script.steps), std::move(display),
                         autopilot || senses ? &bot : nullptr, recorder);
    bool over = false;
    for (long shown = 0, f = 0; !over && f < frames; ++shown) {
        const int run = driver.BeginDisplayedFrame(shown);
        for (int n = run; !over && n > 0 && f < frames; --n) {
            rounds.Before();
            driver.RunGameFrame();
            if (bestRuns) {
                // What acted as the displayed frame began goes with its first game frame.
                std::vector<GameInput> given =
                    n == run ? driver.actedInputs() : std::vector<GameInput>{};
                given.insert(given.end(), driver.frameInputs().begin(), driver.frameInputs().end());
                bestRuns->AfterGameFrame(given);
            }
            over = rounds.After(f++);
        }
    }
}

/// Up to `frames` game frames of 1/fps s each (or the script's own lengths).
void PlayFrames(engine::Engine& eng, Script script, int fps, Senses* senses, bool autopilot,
                long frames, FrameRounds& rounds) {
    AutopilotSteering steering(senses);
    FrameDriver driver(std::move(script), fps, autopilot || senses ? &steering : nullptr);
    for (long f = 0; f < frames; ++f) {
        const float dt = driver.BeginFrame(eng.scene(), f);
        rounds.Before();
        eng.Frame(dt);
        driver.EndFrame();
        if (rounds.After(f))
            break;
    }
}

}  // namespace

int RunHeadless(const HeadlessOptions& opt, HeadlessResult* result, std::ostream& err) {
    return RunHeadless(opt, HeadlessStreams{}, result, err);
}

int RunHeadless(const HeadlessOptions& given, const HeadlessStreams& streams,
                HeadlessResult* result, std::ostream& err) {
    ComponentRegistry registry;
    engine::RegisterEngineComponents(registry);
    pitchline::RegisterGameComponents(registry);
    Script script;
    HeadlessOptions watchOptions;
    Recording watched;
    if (!given.watch.empty()) {
        if (!ReadRunRecording(given.watch, given, registry, watched, err))
            return 2;
        watchOptions = WatchOptions(given, watched);
        script = std::move(watched.script);
    }
    const HeadlessOptions& opt = given.watch.empty() ? given : watchOptions;
    std::unique_ptr<GhostBeside> ghost;
    if (!opt.ghost.empty()) {
        Recording raced;
        if (!ReadRunRecording(opt.ghost, opt, registry, raced, err))
            return 2;
        ghost = std::make_unique<GhostBeside>(opt, registry, std::move(raced));
    }
    if (opt.watch.empty()) {
        if (streams.script)
            script = *streams.script;
        else if (!ReadRunScript(opt, registry, script, err))
            return 2;
    }
    const bool onDisplay = opt.displayHz || !script.displayedFrameNs.empty();
    if (!CheckDisplayChoice(opt, script, onDisplay, err))
        return 2;
    if (!opt.store.empty()) {
        // What stands at the path and is not the game's is refused before anything is written.
        if (std::string why = engine::StorePathRefusal(opt.store); !why.empty()) {
            err << "pitchline: --store " << opt.store << ": it " << why
                << ", not a settings file of this game; it is left as it is\n";
            return 2;
        }
    }
    TraceOutput traceOut;
    if (streams.trace)
        traceOut.Use(*streams.trace);
    else if (!traceOut.Open(opt.trace, err))
        return 2;
    TraceWriter trace(traceOut.stream());
    if (!opt.watch.empty())
        trace.LeaveOutStoreWrites();
    std::unique_ptr<SessionRecorder> recorder;
    auto eng = StartGame(opt, registry, trace, recorder, watched.randomState, err);
    if (!eng)
        return 2;
    SceneImpl& scene = eng->scene();
    trace.Attach(&scene);
    scene.SetObserver(&trace);
    ApplyAiLevel(scene, opt.ai);

    std::unique_ptr<HumanSenses> senses;
    if (const BotProfile* bot = BotProfileNamed(opt.bot))
        senses = std::make_unique<HumanSenses>(*bot, opt.seed);
    if (ghost && !ghost->Restart(err))
        return 2;
    FrameRounds rounds(opt, scene, trace, ghost.get(), err);
    if (onDisplay) {
        // A run on a display with a save file keeps the player's best runs in it, as the
        // window does (a watch saves nothing).
        std::unique_ptr<BestRunGhosts> bestRuns;
        if (!opt.store.empty())
            bestRuns = std::make_unique<BestRunGhosts>(*eng, ContentFile(opt.content), opt.seed,
                                                       "pitchline headless", false);
        DisplayFrames display{script.displayedFrameNs, opt.displayHz};
        PlayOnDisplay(*eng, std::move(script), std::move(display), senses.get(), opt.autopilot,
                      recorder.get(), bestRuns.get(), FrameCount(opt), rounds);
    } else {
        PlayFrames(*eng, std::move(script), opt.fps, senses.get(), opt.autopilot, FrameCount(opt),
                   rounds);
    }

    if (trace.writing()) {
        trace.WriteFinal(scene);
        trace.Flush();
    }
    if (result)
        *result = Outcome(scene, rounds.race(), rounds.framesRun());
    int rc = EndOfSession(scene, err);
    if (recorder && !recorder->SaveAndSay(opt.record, err))
        rc = rc == 0 ? 1 : rc;
    scene.SetObserver(nullptr);
    return rc;
}

}  // namespace pl::app
