// The web front end: the game in a page's canvas (WebGL 2), driven by the page's pointer,
// keyboard and visibility, on a fixed game clock, with a test surface for tools and tests
// (window.pitchline in the page script calls the functions exported at the end).
#include <emscripten.h>
#include <emscripten/html5.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/bots/autopilot.hpp"
#include "app/controls/desktop_controls.hpp"
#include "app/desktop/desktop_watch.hpp"
#include "app/render_gles3/font_atlas.hpp"
#include "app/render_gles3/renderer.hpp"
#include "app/session/best_runs.hpp"
#include "app/session/content_source.hpp"
#include "app/session/display_driver.hpp"
#include "app/session/display_loop.hpp"
#include "app/session/frame_driver.hpp"
#include "app/session/game_clock.hpp"
#include "app/session/race_link.hpp"
#include "app/session/race_player.hpp"
#include "app/session/script.hpp"
#include "app/session/trace_writer.hpp"
#include "app/view/ghost_car.hpp"
#include "app/view/scene_view.hpp"
#include "app/web/packed_files.hpp"
#include "app/web/web_page.hpp"
#include "app/web/web_services.hpp"
#include "app/web/web_store.hpp"
#include "driving/AIController.hpp"
#include "driving/Car.hpp"
#include "engine/audio_backend.hpp"
#include "engine/engine.hpp"
#include "platform/ui.hpp"
#include "progress/SettingsKeys.hpp"
#include "race/GameComponents.hpp"
#include "race/GameManager.hpp"

#ifndef PITCHLINE_WEB_BEACON_URL
#define PITCHLINE_WEB_BEACON_URL ""
#endif

namespace pl::web {
namespace {

constexpr const char* kCanvas = "#canvas";
// A displayed frame longer than this (a busy moment, a debugger) runs no more game time.
constexpr double kLongestDisplayedFrame = 1.0 / 3.0;
constexpr int kMostHeldFrames = 100000;  // game frames one step() may ask for
// The screen mirrored for assistive technology is looked at every this many displayed frames.
constexpr uint64_t kMirrorEveryFrames = 4;

// The line under the race status about the ghost: the gap while racing, what became of it at
// the finish.
std::string GhostLine(const app::BestRunGhosts& ghosts) {
    const std::string& finish = ghosts.FinishLine();
    return finish.empty() ? ghosts.StatusLine() : finish;
}

// The autopilot as a script run's steering, as the headless front end's `--autopilot`.
class AutopilotSteering final : public app::Steering {
  public:
    void Steer(engine::SceneImpl& scene, PointerState& pointer) override {
        autopilot_.Drive(scene, pointer);
    }

  private:
    app::Autopilot autopilot_;
};

// Whether the page has seen a gamepad (the browser announces one at its first press): until
// then the pads are asked for only now and then, not in every frame.
bool gamepadSeen = false;
EM_BOOL GamepadConnected(int, const EmscriptenGamepadEvent*, void*) {
    gamepadSeen = true;
    return EM_FALSE;
}

// The first connected gamepad in the browser's standard layout: A is button 0, B 1, Start 9,
// the pad's up and down 12 and 13, the left stick's vertical axis 1.
void ReadGamepad(layout::GamepadState& pad, bool look) {
    if (!(gamepadSeen || look) || emscripten_sample_gamepad_data() != EMSCRIPTEN_RESULT_SUCCESS) {
        return;
    }
    const int count = emscripten_get_num_gamepads();
    for (int i = 0; i < count; ++i) {
        EmscriptenGamepadEvent state;
        if (emscripten_get_gamepad_status(i, &state) != EMSCRIPTEN_RESULT_SUCCESS ||
            !state.connected) {
            continue;
        }
        auto button = [&](int b) { return b < state.numButtons && state.digitalButton[b]; };
        gamepadSeen = true;
        pad.connected = true;
        pad.stickY = state.numAxes > 1 ? static_cast<float>(state.axis[1]) : 0.0f;
        pad.a = button(0);
        pad.b = button(1);
        pad.start = button(9);
        pad.dpadUp = button(12);
        pad.dpadDown = button(13);
        return;
    }
}

std::string Copy(const char* text) {
    return text ? std::string(text) : std::string();
}

// One running game: its engine, what the screens show, and its input.
struct Game {
    explicit Game(std::string* traceOut) : trace(traceOut) {}
    ComponentRegistry registry;  // the scene builds objects from it for as long as it runs
    app::TraceWriter trace;      // writes the headless trace's lines while a script runs
    std::unique_ptr<engine::Engine> engine;
    desktop::UiLayout layout;
    desktop::SceneView view;
    desktop::DesktopControls controls;
    std::unique_ptr<app::DisplayLoop> loop;  // the page's own game, on the fixed game clock
    app::Autopilot autopilot;
    PointerState bot;  // the autopilot's finger
    std::string ai;    // easy, medium, hard: over the scene's own; empty: the scene's own
    /// The page's own game: each race recorded, a won one kept as its level's best run when
    /// quicker, and the best run raced beside the player as a ghost.
    std::unique_ptr<app::BestRunGhosts> bestRuns;

    engine::SceneImpl& scene() { return engine->scene(); }
    /// Before every game frame, as the headless front end's `--ai`: the start-up of a scene
    /// applies the player's saved choice of opponent, and this holds over it.
    void ApplyAi() {
        if (ai.empty()) {
            return;
        }
        if (auto* c = scene().Find<pitchline::AIController>()) {
            c->ai_level = ai == "easy"     ? pitchline::AIController::AILevel::Easy
                          : ai == "medium" ? pitchline::AIController::AILevel::Medium
                                           : pitchline::AIController::AILevel::Hard;
        }
    }
};

// The autopilot's move in the game frame about to run, and what it did as the inputs a player
// would have given for it (a start it triggered, its finger's touch), so that its race is
// recorded, and raced again as a ghost, like a player's.
std::vector<app::GameInput> AutopilotFinger(Game& g) {
    auto* gm = g.scene().Find<pitchline::GameManager>();
    const bool triggered = gm && gm->isStartTriggered;
    const PointerState before = g.bot;
    g.autopilot.Drive(g.scene(), g.bot);
    std::vector<app::GameInput> given;
    if (gm && !triggered && gm->isStartTriggered) {
        app::GameInput start;
        start.kind = app::GameInput::Kind::Call;
        start.name = "GameManager.StartTriggerEvent";
        given.push_back(start);
    }
    app::GameInput in;
    in.x = g.bot.position.x;
    in.y = g.bot.position.y;
    if (g.bot.held && !before.held) {
        in.kind = app::GameInput::Kind::PointerDown;
    } else if (before.held && !g.bot.held) {
        in.kind = app::GameInput::Kind::PointerUp;
    } else if (g.bot.held && !(g.bot.position == before.position)) {
        in.kind = app::GameInput::Kind::PointerMove;
    } else {
        return given;
    }
    given.push_back(in);
    return given;
}

// The content of the games beside the page's own (a ghost, a watched race): the packed content
// read again.
app::ContentSource PackedContent() {
    return app::ContentSource(ReadPackedContent);
}

std::unique_ptr<Game> MakeGame(engine::EngineServices services, std::string* traceOut,
                               std::string* error) {
    auto game = std::make_unique<Game>(traceOut);
    services.haptics = std::make_unique<WebHaptics>(game->trace);
    services.analytics = std::make_unique<WebAnalytics>(game->trace, PITCHLINE_WEB_BEACON_URL);
    engine::RegisterEngineComponents(game->registry);
    pitchline::RegisterGameComponents(game->registry);
    engine::ContentError contentError;
    if (auto content = ReadPackedContent(game->registry, &contentError)) {
        game->engine =
            engine::Engine::Create(std::move(content), game->registry, std::move(services));
    }
    if (!game->engine) {
        *error = "The game's content is broken: " + contentError.Message();
        return nullptr;
    }
    game->loop = std::make_unique<app::DisplayLoop>(*game->engine);
    game->trace.Attach(&game->scene());
    // The page's own game writes no trace: its events are not even put into words.
    if (traceOut) {
        game->scene().SetObserver(&game->trace);
    }
    return game;
}

std::unique_ptr<Game> MakeGame(std::unique_ptr<engine::StoreBackend> store,
                               std::unique_ptr<engine::AudioBackend> audio, uint64_t seed,
                               std::string* traceOut, std::string* error) {
    engine::EngineServices services;
    services.seed = seed;
    services.store = std::move(store);
    services.audio = std::move(audio);
    return MakeGame(std::move(services), traceOut, error);
}

std::string ShareInPage(const app::SharedRace& race) {
    if (race.text.empty()) {
        return "This race cannot be shared.";
    }
    const app::RaceLinkResult packed = app::PackRaceRecording(race.text);
    // The link's format, then the race packed: the page deflates the race and puts the two in
    // the link.
    const std::string link =
        packed.ok ? app::ToBase64Url(std::string(1, static_cast<char>(app::kRaceLinkFormat)) +
                                     packed.text)
                  : std::string();
    ShareRace(race.text, race.fileName, link);
    return "Sharing the race...";
}

// A headless script being played on the game clock, in a game of its own, frame by frame as
// the headless front end plays it: frame after frame as `--script`, or, for a recording made
// on a display (or with the `displayHz` option), displayed frame after displayed frame as
// `--display-hz`.
struct ScriptRun {
    ScriptRun(app::Script script, bool autopilot)
        : autopilot(autopilot),
          clock(script.frameTimes, app::GAME_FRAMES_PER_SECOND),
          steps(script.steps),
          driver(std::move(script), app::GAME_FRAMES_PER_SECOND, autopilot ? &steering : nullptr) {}
    bool autopilot;
    std::string trace;  // the lines written so far
    std::unique_ptr<Game> game;
    AutopilotSteering steering;
    app::FrameClock clock;  // the driver's frame lengths, known before a frame is begun
    std::vector<app::ScriptStep> steps;
    app::FrameDriver driver;
    // On a display: its driver, and the game frames of the displayed frame begun not yet run.
    std::unique_ptr<app::DisplayDriver> display;
    app::Autopilot displayBot;
    long displayed = 0;
    int gameFramesDue = 0;
    long frame = 0, frames = 0;
    bool traceFrames = false;  // a frame line after every game frame, as --trace-frames
};

class WebGame {
  public:
    bool Start();
    void DisplayFrame();

    // From the page.
    void Pointer(int kind, float cssX, float cssY);
    void Key(int key, bool down);
    void Hidden(bool hidden);
    std::string State();
    std::string Controls();
    /// What the screen says and offers, in drawing order (JSON): the texts of the screen on top
    /// that are not on a control ({"text"}) and the controls a tap reaches ({"control",
    /// "label", "operation"}).
    std::string Screen();
    /// The canvas, its CSS size or the safe area may have changed: read them again before the
    /// next displayed frame (reading them costs the browser a layout: never every frame).
    void Resized() { resized_ = true; }
    bool Call(const std::string& name, bool press);
    /// Watches the race of `recording` (its text) with the watch controls; the refusal's line,
    /// shown on screen, when it cannot be watched, or "".
    std::string Watch(const std::string& recording, const std::string& name);
    /// Watches the race of a link's fragment whose race the page has decompressed (`packed`,
    /// base64url; "!" when it did not decompress).
    std::string WatchPacked(const std::string& packed, const std::string& name);
    std::string Run(const std::string& script, const std::string& options);
    std::string RunResult();
    void SetAutopilot(bool on) { autopilot_ = on; }
    void SetSpeed(double speed) {
        if (speed > 0 && speed <= 1000) {
            speed_ = speed;
            held_ = -1;
        }
    }
    /// Holds the page's game clock and runs `frames` more game frames, as many in each
    /// displayed frame as one runs at most: a test then knows how many frames its input had.
    void Step(int frames) {
        if (frames >= 0 && frames <= kMostHeldFrames) {
            held_ = std::max<int64_t>(held_, 0) + frames;
        }
    }

  private:
    Game& shown() { return run_ ? *run_->game : *live_; }
    /// The scene on screen: a script run's, the watched race's, or the page's own game's.
    engine::SceneImpl& ShownScene() {
        return !run_ && watch_ ? watch_->game().scene() : shown().scene();
    }
    void WatchFrame(const desktop::InputFrame& input, double scaled);
    /// From the watch screen: the page's own game races the watched race as its ghost, a race
    /// kept in memory (no progress).
    void RaceWatched();
    /// The page's own game (on the page's storage, or on `services` for a race against a
    /// shared race), its best runs kept and raced as ghosts, and its races shared.
    bool StartLive(std::optional<engine::EngineServices> services, std::string* error);
    void LiveFrame(const desktop::InputFrame& input, int64_t elapsedNs);
    void ScriptFrame();
    void DisplayScriptFrame();
    void FinishRun();
    void ReadSizes();
    /// The shown game's controls and screen as the layout built last has them.
    nlohmann::json ControlList();
    std::string ScreenOf();

    EMSCRIPTEN_WEBGL_CONTEXT_HANDLE context_ = 0;
    std::unique_ptr<render::Renderer> renderer_;
    std::unique_ptr<Game> live_;
    std::unique_ptr<ScriptRun> run_;
    std::unique_ptr<app::RacePlayer> watch_;  // the race watched, over the page's own game
    std::unique_ptr<desktop::DesktopWatch> watchScreen_;
    double watchNow_ = 0;  // the watch's clock: the page's at its speed
    std::string ai_;
    std::string runResult_;
    render::DrawList frame_;
    uint64_t seed_ = 1;
    double speed_ = 1;
    int64_t held_ = -1;  // game frames still to run on a held clock; -1: the clock runs
    bool autopilot_ = false;
    bool hidden_ = false;
    double last_ = -1;
    double owed_ = 0;  // game time owed to a script run, in seconds
    uint64_t displayed_ = 0;
    int width_ = 0, height_ = 0;
    double cssWidth_ = 0, cssHeight_ = 0;
    layout::Insets safe_;  // the page's safe area, CSS pixels
    bool resized_ = true;
    std::string mirrored_;  // the screen last handed to the page's mirror
    // Canvas pixels per CSS pixel: the screens are laid out in CSS pixels.
    float PixelRatio() const {
        return cssWidth_ > 0 && width_ > 0 ? static_cast<float>(width_ / cssWidth_) : 1.0f;
    }
    // The page's input since the last displayed frame.
    desktop::PointerFrame pointerIn_;
    desktop::KeyState keys_[5];
};

bool WebGame::Start() {
    if (auto s = Query("seed")) {
        char* end = nullptr;
        const double v = std::strtod(s->c_str(), &end);
        if (!s->empty() && *end == '\0' && v >= 0 && v == std::floor(v)) {
            seed_ = static_cast<uint64_t>(v);
        }
    }
    if (auto s = Query("speed")) {
        const double v = std::strtod(s->c_str(), nullptr);
        if (v > 0 && v <= 1000) {
            speed_ = v;
        }
    }
    autopilot_ = Query("autopilot").value_or("0") == "1";
    emscripten_set_gamepadconnected_callback(nullptr, EM_FALSE, GamepadConnected);
    std::string ai = Query("ai").value_or("");
    if (ai != "easy" && ai != "medium" && ai != "hard") {
        ai.clear();
    }

    EmscriptenWebGLContextAttributes attrs;
    emscripten_webgl_init_context_attributes(&attrs);
    attrs.majorVersion = 2;
    attrs.minorVersion = 0;
    attrs.alpha = false;
    attrs.antialias = true;
    // The frame is handed to the compositor as it is, not copied to keep it: pictures of the
    // page are the browser's own screenshots.
    attrs.preserveDrawingBuffer = false;
    context_ = emscripten_webgl_create_context(kCanvas, &attrs);
    if (context_ <= 0) {
        Notice("This browser cannot show the game: it needs WebGL 2.", true);
        return false;
    }
    emscripten_webgl_make_context_current(context_);
    renderer_ = std::make_unique<render::Renderer>();
    std::string error;
    if (!renderer_->Init(&error, "/fonts/DejaVuSans-Bold.ttf", "/fonts/LeagueSpartan-Bold.otf")) {
        Notice("The game cannot start: " + error, true);
        return false;
    }
    ai_ = ai;
    if (!StartLive(std::nullopt, &error)) {
        Notice(error, true);
        return false;
    }
    return true;
}

bool WebGame::StartLive(std::optional<engine::EngineServices> given, std::string* error) {
    std::string notice;
    auto audio = engine::CreateOpenAlAudio(&notice);
    if (!audio) {
        Console(1, "pitchline: " + (notice.empty() ? "no sound; playing silently" : notice));
    }
    engine::EngineServices services;
    if (given) {
        services = std::move(*given);
    } else {
        auto store = std::make_unique<WebStore>(WebStore::PageStorage());
        // Until the player picks full or reduced motion, the browser's preference holds.
        store->Presume(pitchline::settings::ReducedMotionStatusCount,
                       PrefersReducedMotion() ? 1 : 0);
        services.seed = seed_;
        services.store = std::move(store);
    }
    services.audio = std::move(audio);
    const uint64_t seed = services.seed;
    live_ = MakeGame(std::move(services), nullptr, error);
    if (!live_) {
        return false;
    }
    live_->ai = ai_;
    live_->bestRuns = std::make_unique<app::BestRunGhosts>(*live_->engine, PackedContent(), seed,
                                                           "pitchline web");
    live_->bestRuns->OnShare(ShareInPage);
    return true;
}

void WebGame::Pointer(int kind, float cssX, float cssY) {
    const float sx = cssWidth_ > 0 ? static_cast<float>(width_ / cssWidth_) : 1.0f;
    const float sy = cssHeight_ > 0 ? static_cast<float>(height_ / cssHeight_) : 1.0f;
    pointerIn_.x = cssX * sx;
    pointerIn_.y = static_cast<float>(height_) - cssY * sy;
    if (kind == 0) {
        pointerIn_.pressed = true;
        pointerIn_.held = true;
        pointerIn_.pressAt = true;
        pointerIn_.pressX = pointerIn_.x;
        pointerIn_.pressY = pointerIn_.y;
    } else if (kind == 2 && pointerIn_.held) {
        pointerIn_.released = true;
        pointerIn_.held = false;
        pointerIn_.releaseAt = true;
        pointerIn_.releaseX = pointerIn_.x;
        pointerIn_.releaseY = pointerIn_.y;
    }
}

void WebGame::Key(int key, bool down) {
    if (key < 0 || key >= 5) {
        return;
    }
    if (down && !keys_[key].held) {
        keys_[key].pressed = true;
    }
    keys_[key].held = down;
}

void WebGame::Hidden(bool hidden) {
    hidden_ = hidden;
    SuspendSound(hidden);
}

// The page tells of every change of the canvas's size (resizing, rotation, which also moves
// the safe area), so the sizes are read only then.
void WebGame::ReadSizes() {
    emscripten_get_canvas_element_size(kCanvas, &width_, &height_);
    emscripten_get_element_css_size(kCanvas, &cssWidth_, &cssHeight_);
    safe_ = SafeArea();
    resized_ = false;
}

void WebGame::DisplayFrame() {
    if (resized_) {
        ReadSizes();
    }
    const double now = emscripten_get_now() / 1000.0;
    double elapsed = last_ < 0 ? app::GAME_FRAME_SECONDS : now - last_;
    last_ = now;
    if (hidden_) {
        elapsed = 0;  // the game clock stands still while the page is hidden
    }
    const double scaled = std::min(elapsed, kLongestDisplayedFrame) * speed_;

    desktop::InputFrame input;
    input.pointer = pointerIn_;
    input.up = keys_[0];
    input.down = keys_[1];
    input.enter = keys_[2];
    input.space = keys_[3];
    input.escape = keys_[4];
    ReadGamepad(input.gamepad, displayed_ % 30 == 0);
    input.framebufferWidth = width_;
    input.framebufferHeight = height_;
    input.focused = !hidden_;
    input.iconified = hidden_;
    input.now = now;
    pointerIn_.pressed = pointerIn_.released = pointerIn_.pressAt = pointerIn_.releaseAt = false;
    for (auto& k : keys_) {
        k.pressed = false;
    }

    if (run_) {
        owed_ += scaled;
        if (run_->display) {
            DisplayScriptFrame();
        } else {
            ScriptFrame();
        }
    } else if (watch_) {
        // A held clock gives the watch exactly the frames asked for, as it does the game.
        const int64_t frames =
            held_ < 0 || hidden_
                ? 0
                : std::min<int64_t>(held_, app::MAX_GAME_FRAMES_PER_DISPLAYED_FRAME);
        if (held_ >= 0) {
            held_ -= frames;
        }
        WatchFrame(input,
                   held_ >= 0 ? static_cast<double>(frames * app::GAME_FRAME_NS) / 1e9 : scaled);
    } else if (held_ >= 0) {
        // Exactly that many frames' time: the clock runs them (none while the page is hidden).
        const int64_t frames =
            hidden_ ? 0 : std::min<int64_t>(held_, app::MAX_GAME_FRAMES_PER_DISPLAYED_FRAME);
        held_ -= frames;
        LiveFrame(input, frames * app::GAME_FRAME_NS);
    } else {
        LiveFrame(input, static_cast<int64_t>(std::llround(scaled * 1e9)));
    }
    if (!run_ && watch_) {
        watchScreen_->Draw(width_, height_, frame_);
        renderer_->Draw(frame_);
        ++displayed_;
        return;
    }
    Game& g = shown();
    g.layout.Build(g.scene(), width_, height_, PixelRatio(), safe_);
    // The page's own game is drawn between its last two game frames; a script run as it is.
    const pitchline::Car* ghost = g.bestRuns && !run_ ? g.bestRuns->ghostCar() : nullptr;
    g.view.SetGhost(ghost ? &ghost->gameObject() : nullptr);
    if (run_) {
        g.view.Build(g.scene(), g.layout, g.controls.look(), width_, height_, frame_);
    } else {
        g.view.Build(g.scene(), g.layout, g.controls.look(), width_, height_, frame_,
                     &g.loop->poses(), g.loop->blend());
        if (g.bestRuns) {
            desktop::DrawGhostLine(g.layout, GhostLine(*g.bestRuns), frame_);
        }
    }
    renderer_->Draw(frame_);
    // The mirror follows what was just drawn; the page hears of it only when it changed.
    if (displayed_ % kMirrorEveryFrames == 0) {
        std::string screen = ScreenOf();
        if (screen != mirrored_) {
            mirrored_ = std::move(screen);
            ShowScreen(mirrored_);
        }
    }
    ++displayed_;
}

void WebGame::WatchFrame(const desktop::InputFrame& input, double seconds) {
    desktop::InputFrame in = input;
    watchNow_ += seconds;
    in.now = watchNow_;
    in.contentScale = PixelRatio();
    if (watchScreen_->Frame(in)) {
        RaceWatched();
    }
}

void WebGame::RaceWatched() {
    app::Recording recording = watch_->recording();
    const double seconds = watch_->recordedSeconds();
    engine::EngineServices services = watch_->RaceItServices();
    watchScreen_.reset();
    watch_.reset();
    std::string error;
    if (!StartLive(std::move(services), &error)) {
        Notice(error);
        StartLive(std::nullopt, &error);
        return;
    }
    live_->bestRuns->RaceAgainst(std::move(recording), seconds);
    Notice("A shared race: no level is advanced and no diamonds are banked.");
}

std::string WebGame::Watch(const std::string& recording, const std::string& name) {
    if (run_) {
        return "a script is running";
    }
    // The watcher's own options (sound, vibration, motion) over the recorded ones.
    std::map<std::string, int32_t> options;
    for (const std::string_view key : pitchline::settings::kOptionKeys) {
        options[std::string(key)] = live_->scene().storeBackend().GetInt(std::string(key));
    }
    std::string error;
    auto player = app::RacePlayer::Open(recording, name, PackedContent(), &error, options);
    if (!player) {
        Console(1, "pitchline: " + error);
        Notice(error);
        return error;
    }
    watchScreen_.reset();
    watch_ = std::move(player);
    watchScreen_ = std::make_unique<desktop::DesktopWatch>(*watch_);
    watchNow_ = 0;
    return {};
}

std::string WebGame::WatchPacked(const std::string& packed, const std::string& name) {
    std::string bytes;
    app::RaceLinkResult read;
    if (packed == "!" || !app::FromBase64Url(packed, bytes)) {
        read.error = app::DamagedRaceLink(name, "its race does not decompress");
    } else {
        read = app::UnpackRaceRecording(bytes, name);
    }
    if (!read.ok) {
        Console(1, "pitchline: " + read.error);
        Notice(read.error);
        return read.error;
    }
    return Watch(read.text, name);
}

void WebGame::LiveFrame(const desktop::InputFrame& input, int64_t elapsedNs) {
    Game& g = *live_;
    g.layout.Build(g.scene(), width_, height_, PixelRatio(), safe_);
    // The page's events come without their times: a press or release acts in the first game
    // frame of the displayed frame, and its drag is shared among its game frames.
    g.loop->Give(g.controls.Update(input, g.layout, g.scene()));
    const int frames = elapsedNs > 0 ? g.loop->Advance(elapsedNs) : 0;
    for (int i = 0; i < frames; ++i) {
        std::vector<app::GameInput> acted;  // the autopilot's, as a player's touches
        g.loop->RunGameFrame([&](engine::SceneImpl& scene) {
            g.ApplyAi();
            if (autopilot_) {
                acted = AutopilotFinger(g);
                scene.SetPointer(g.bot);
            }
        });
        g.bot.pressed = false;
        if (g.bestRuns) {
            acted.insert(acted.begin(), g.loop->frameInputs().begin(), g.loop->frameInputs().end());
            g.bestRuns->AfterGameFrame(acted);
            if (const std::string said = g.bestRuns->TakeNotice(); !said.empty()) {
                Console(1, "pitchline: " + said);
            }
        }
        g.view.Observe(g.scene());
    }
}

// The frames of the script that the clock owes, as the headless front end plays them.
void WebGame::ScriptFrame() {
    ScriptRun& r = *run_;
    Game& g = *r.game;
    engine::SceneImpl& scene = g.scene();
    while (r.frame < r.frames) {
        const float dt = r.clock.FrameSeconds(r.frame);
        // A recorded frame of no length costs no clock time.
        if (dt > 0 && owed_ < dt - 1e-9) {
            return;
        }
        owed_ -= dt;
        const float frameSeconds = r.driver.BeginFrame(scene, r.frame);
        g.ApplyAi();
        g.engine->Frame(frameSeconds);
        g.view.Observe(scene);
        r.driver.EndFrame();
        if (r.traceFrames) {
            g.trace.WriteFrame(scene);
        }
        ++r.frame;
    }
    FinishRun();
}

// The displayed frames of a run on a display, their game frames paid from the clock.
void WebGame::DisplayScriptFrame() {
    ScriptRun& r = *run_;
    Game& g = *r.game;
    while (r.frame < r.frames) {
        if (r.gameFramesDue == 0) {
            if (owed_ < app::GAME_FRAME_SECONDS - 1e-9) {
                return;
            }
            r.gameFramesDue = r.display->BeginDisplayedFrame(r.displayed++);
            continue;
        }
        if (owed_ < app::GAME_FRAME_SECONDS - 1e-9) {
            return;
        }
        owed_ -= app::GAME_FRAME_SECONDS;
        g.ApplyAi();
        r.display->RunGameFrame();
        g.view.Observe(g.scene());
        if (r.traceFrames) {
            g.trace.WriteFrame(g.scene());
        }
        --r.gameFramesDue;
        ++r.frame;
    }
    FinishRun();
}

void WebGame::FinishRun() {
    Game& g = *run_->game;
    g.trace.WriteFinal(g.scene());
    g.trace.Flush();
    nlohmann::json result;
    result["trace"] = nlohmann::json::array();
    const std::string& lines = run_->trace;
    for (size_t at = 0; at < lines.size();) {
        size_t end = lines.find('\n', at);
        if (end == std::string::npos) {
            end = lines.size();
        }
        result["trace"].push_back(lines.substr(at, end - at));
        at = end + 1;
    }
    runResult_ = result.dump();
    g.scene().SetObserver(nullptr);
    run_.reset();
    owed_ = 0;
    last_ = -1;
}

std::string WebGame::Run(const std::string& scriptText, const std::string& optionsText) {
    if (run_) {
        return "a script is already running";
    }
    auto script = nlohmann::json::parse(scriptText, nullptr, false);
    auto options = optionsText.empty() ? nlohmann::json::object()
                                       : nlohmann::json::parse(optionsText, nullptr, false);
    if (script.is_discarded() || options.is_discarded() || !options.is_object()) {
        return "the script and its options must be JSON objects";
    }
    app::ScriptResult read = app::ReadScript(scriptText, "script");
    if (!read.ok) {
        return read.error;
    }
    // A watch, as the headless front end's --watch: the recording's race from its own start
    // (its seed, random state and store, in memory) for its frames, without the store's lines.
    if (options.contains("watch") && !options["watch"].is_boolean()) {
        return "watch: must be true or false";
    }
    std::optional<app::Recording> watched;
    if (options.value("watch", false)) {
        for (const char* other : {"seed", "set", "autopilot", "ai", "displayHz"}) {
            if (options.contains(other)) {
                return std::string("watch: does not go with ") + other;
            }
        }
        ComponentRegistry registry;
        engine::RegisterEngineComponents(registry);
        pitchline::RegisterGameComponents(registry);
        app::RecordingResult recording =
            app::ReadRecordingToPlay(scriptText, "script", PackedContent(), registry);
        if (!recording.ok) {
            return recording.error;
        }
        watched = std::move(recording.recording);
    }
    // The same options as the headless front end's, with the same defaults: 60 seconds at
    // 60 frames a second, seed 1 (here the page's seed), a fresh store in memory.
    double seconds = 60;
    if (options.contains("seconds")) {
        if (!options["seconds"].is_number() || !(options["seconds"].get<double>() > 0)) {
            return "seconds: must be a positive number";
        }
        seconds = options["seconds"].get<double>();
    }
    long frames =
        watched ? watched->frames : static_cast<long>(seconds * app::GAME_FRAMES_PER_SECOND + 0.5);
    if (options.contains("frames")) {
        if (!options["frames"].is_number_integer() || options["frames"].get<long>() < 0) {
            return "frames: must be a whole number of 0 or more";
        }
        frames = options["frames"].get<long>();
    }
    uint64_t seed = seed_;
    if (options.contains("seed")) {
        if (!options["seed"].is_number_unsigned()) {
            return "seed: must be a whole number of 0 or more";
        }
        seed = options["seed"].get<uint64_t>();
    }
    auto store = std::make_unique<engine::MemoryStore>();
    if (options.contains("set")) {
        if (!options["set"].is_object()) {
            return "set: must be an object of keys and 32-bit whole numbers";
        }
        for (auto it = options["set"].begin(); it != options["set"].end(); ++it) {
            if (!it.value().is_number_integer() || it.value().get<int64_t>() < INT32_MIN ||
                it.value().get<int64_t>() > INT32_MAX) {
                return "set." + it.key() + ": must be a 32-bit whole number";
            }
            store->SetInt(it.key(), static_cast<int32_t>(it.value().get<int64_t>()));
        }
    }
    std::string ai;
    if (options.contains("ai")) {
        ai = options["ai"].is_string() ? options["ai"].get<std::string>() : "";
        if (ai != "easy" && ai != "medium" && ai != "hard") {
            return "ai: must be easy, medium or hard";
        }
    }
    const bool autopilot = options.value("autopilot", false);
    if (options.contains("traceFrames") && !options["traceFrames"].is_boolean()) {
        return "traceFrames: must be true or false";
    }
    const bool traceFrames = options.value("traceFrames", false);
    std::optional<int> displayHz;
    if (options.contains("displayHz")) {
        if (!options["displayHz"].is_number_integer() || options["displayHz"].get<int64_t>() < 1 ||
            options["displayHz"].get<int64_t>() > 1000) {
            return "displayHz: must be a whole number from 1 to 1000";
        }
        displayHz = static_cast<int>(options["displayHz"].get<int64_t>());
    }
    const bool onDisplay = displayHz || !read.script.displayedFrameNs.empty();
    if (onDisplay && !read.script.frameTimes.empty()) {
        return "a display runs game frames of 1/60 s: the script's frameTimes do not go with it";
    }
    app::DisplayFrames display;
    display.hz = displayHz;
    display.recorded = read.script.displayedFrameNs;
    {
        ComponentRegistry registry;
        engine::RegisterEngineComponents(registry);
        pitchline::RegisterGameComponents(registry);
        std::string problem =
            app::CheckScriptNames(read.script, "script", registry, &live_->engine->content());
        if (!problem.empty()) {
            return problem;
        }
    }
    auto run = std::make_unique<ScriptRun>(std::move(read.script), autopilot);
    run->frames = frames;
    run->traceFrames = traceFrames;
    std::string error;
    if (watched) {
        engine::EngineServices services = app::StartOf(*watched);
        services.audio = engine::CreateNullAudio();
        run->game = MakeGame(std::move(services), &run->trace, &error);
    } else {
        run->game =
            MakeGame(std::move(store), engine::CreateNullAudio(), seed, &run->trace, &error);
    }
    if (!run->game) {
        return error;
    }
    if (watched) {
        run->game->trace.LeaveOutStoreWrites();
    }
    run->game->ai = ai;
    if (onDisplay) {
        run->display =
            std::make_unique<app::DisplayDriver>(*run->game->engine, run->steps, std::move(display),
                                                 autopilot ? &run->displayBot : nullptr, nullptr);
    }
    runResult_.clear();
    run_ = std::move(run);
    owed_ = 0;
    return {};
}

std::string WebGame::RunResult() {
    std::string r;
    std::swap(r, runResult_);
    return r;
}

std::string WebGame::State() {
    Game& g = shown();
    engine::SceneImpl& scene = ShownScene();
    // The final line as the headless trace writes it, with the page's own fields added.
    std::string text;
    app::TraceWriter line(&text);
    line.Attach(&scene);
    line.WriteFinal(scene);
    while (!text.empty() && text.back() == '\n') {
        text.pop_back();
    }
    if (!text.empty()) {
        text.pop_back();  // the line's closing brace: the page's fields follow
    }
    app::JsonLine extra;
    extra.Object()
        .Field("time", scene.time())
        .Field("contentVersion", live_->engine->content().version())
        .Field("watching", !run_ && watch_ != nullptr)
        .Field("watchLine", !run_ && watch_ ? watch_->StatusLine() : std::string())
        .Field("displayedFrames", displayed_)
        .Field("script", run_ != nullptr)
        .Field("autopilot", autopilot_)
        .Field("held", held_ >= 0)
        .Field("hidden", hidden_)
        .Field("drawCalls", renderer_ ? renderer_->lastDrawCalls() : 0)
        .End();
    // The ghost beside the page's own game: its car as the trace writes one, the seconds its
    // race has run, and the line under the race status.
    std::string ghost = "null";
    if (!run_ && !watch_ && g.bestRuns) {
        app::TraceWriter ghostLine(&ghost);
        ghost.clear();
        ghostLine.Attach(&g.scene());
        const app::GhostRun* run = g.bestRuns->ghost();
        ghostLine.WriteGhost(run ? run->car() : nullptr, run ? run->raceSeconds() : 0);
        ghostLine.Flush();
        while (!ghost.empty() && ghost.back() == '\n') {
            ghost.pop_back();
        }
        app::JsonLine said;
        said.Object().Field("line", GhostLine(*g.bestRuns)).End();
        ghost.pop_back();
        ghost += "," + said.str().substr(1);
    }
    return text + ",\"ghost\":" + ghost + "," + extra.str().substr(1);
}

namespace {
// Whether `object` is `ancestor` or lies under it.
bool Within(const GameObject* object, const GameObject* ancestor) {
    for (; object; object = object->parent()) {
        if (object == ancestor) {
            return true;
        }
    }
    return false;
}
}  // namespace

std::string WebGame::Controls() {
    if (!run_ && watch_) {
        // The watch screen's own controls, named for what they do.
        static constexpr const char* kNames[] = {"watchPause",       "watchRestart",
                                                 "watchHalfSpeed",   "watchNormalSpeed",
                                                 "watchDoubleSpeed", "watchRaceIt"};
        const double sx = width_ > 0 ? cssWidth_ / width_ : 1,
                     sy = height_ > 0 ? cssHeight_ / height_ : 1;
        nlohmann::json out = nlohmann::json::array();
        for (const layout::WatchButton& b : watchScreen_->controls().buttons) {
            out.push_back({{"name", kNames[static_cast<int>(b.action)]},
                           {"operation", ""},
                           {"x", b.x * sx},
                           {"y", (height_ - b.y - b.h) * sy},
                           {"w", b.w * sx},
                           {"h", b.h * sy},
                           {"label", b.label},
                           {"lit", b.lit},
                           {"reachable", true}});
        }
        return out.dump();
    }
    Game& g = shown();
    g.layout.Build(g.scene(), width_, height_, PixelRatio(), safe_);
    return ControlList().dump();
}

nlohmann::json WebGame::ControlList() {
    Game& g = shown();
    const double sx = width_ > 0 ? cssWidth_ / width_ : 1,
                 sy = height_ > 0 ? cssHeight_ / height_ : 1;
    const auto& elements = g.layout.elements();
    nlohmann::json out = nlohmann::json::array();
    for (const desktop::UiElement& e : elements) {
        if (!e.button) {
            continue;
        }
        // What it says: the texts drawn on it, in drawing order.
        std::string label;
        for (const desktop::UiElement& t : elements) {
            if (t.text && !t.text->text().empty() && Within(t.object, e.object)) {
                label += (label.empty() ? "" : " ") + t.text->text();
            }
        }
        // A tap on its middle reaches it: nothing drawn over it (an open panel) takes the tap.
        const bool reachable = g.layout.ButtonAt(e.x + e.w / 2, e.y + e.h / 2) == &e;
        out.push_back({{"name", e.object->name()},
                       {"operation", e.button->onClick},
                       {"x", e.x * sx},
                       {"y", (height_ - e.y - e.h) * sy},
                       {"w", e.w * sx},
                       {"h", e.h * sy},
                       {"label", label},
                       {"reachable", reachable}});
    }
    return out;
}

std::string WebGame::Screen() {
    Game& g = shown();
    g.layout.Build(g.scene(), width_, height_, PixelRatio(), safe_);
    return ScreenOf();
}

std::string WebGame::ScreenOf() {
    const nlohmann::json controls = ControlList();
    Game& g = shown();
    const auto& elements = g.layout.elements();
    // The screen on top (an open panel's, when one is open) is what a player reads.
    int top = 0;
    for (const desktop::UiElement& e : elements) {
        top = std::max(top, e.layer);
    }
    nlohmann::json out = nlohmann::json::array();
    size_t button = 0;
    for (const desktop::UiElement& e : elements) {
        if (e.button) {
            const nlohmann::json& c = controls[button++];
            if (c["reachable"].get<bool>()) {
                out.push_back(
                    {{"control", c["name"]}, {"label", c["label"]}, {"operation", c["operation"]}});
            }
        } else if (e.text && !e.insideButton && e.layer == top && !e.text->text().empty()) {
            out.push_back({{"text", e.text->text()}});
        }
    }
    return out.dump();
}

bool WebGame::Call(const std::string& name, bool press) {
    desktop::GameInput in;
    in.kind = press ? desktop::GameInput::Kind::Press : desktop::GameInput::Kind::Call;
    in.name = name;
    if (run_) {
        return false;
    }
    live_->loop->Give({in});  // acts in the next game frame
    return true;
}

WebGame* game = nullptr;
std::string lastString;  // what the last exported string function returned

const char* Keep(std::string s) {
    lastString = std::move(s);
    return lastString.c_str();
}

}  // namespace
}  // namespace pl::web

using pl::web::game;
using pl::web::Keep;

extern "C" {

EMSCRIPTEN_KEEPALIVE void pl_web_pointer(int kind, float x, float y) {
    if (game)
        game->Pointer(kind, x, y);
}
EMSCRIPTEN_KEEPALIVE void pl_web_key(int key, int down) {
    if (game)
        game->Key(key, down != 0);
}
EMSCRIPTEN_KEEPALIVE void pl_web_hidden(int hidden) {
    if (game)
        game->Hidden(hidden != 0);
}
EMSCRIPTEN_KEEPALIVE const char* pl_web_state() {
    return Keep(game ? game->State() : "null");
}
EMSCRIPTEN_KEEPALIVE const char* pl_web_controls() {
    return Keep(game ? game->Controls() : "[]");
}
EMSCRIPTEN_KEEPALIVE const char* pl_web_screen() {
    return Keep(game ? game->Screen() : "[]");
}
EMSCRIPTEN_KEEPALIVE int pl_web_call(const char* name, int press) {
    return game && game->Call(pl::web::Copy(name), press != 0) ? 1 : 0;
}
EMSCRIPTEN_KEEPALIVE const char* pl_web_run(const char* script, const char* options) {
    return Keep(game ? game->Run(pl::web::Copy(script), pl::web::Copy(options)) : "no game");
}
EMSCRIPTEN_KEEPALIVE const char* pl_web_run_result() {
    return Keep(game ? game->RunResult() : "");
}
EMSCRIPTEN_KEEPALIVE void pl_web_speed(double speed) {
    if (game)
        game->SetSpeed(speed);
}
EMSCRIPTEN_KEEPALIVE void pl_web_step(int frames) {
    if (game)
        game->Step(frames);
}
EMSCRIPTEN_KEEPALIVE void pl_web_resized() {
    if (game)
        game->Resized();
}
EMSCRIPTEN_KEEPALIVE const char* pl_web_watch(const char* recording) {
    return Keep(game ? game->Watch(pl::web::Copy(recording), "The race") : "no game");
}
// A link's fragment ("race=..."): its deflated race as base64url for the page to decompress,
// or "!" and the line that refuses it (shown on screen).
EMSCRIPTEN_KEEPALIVE const char* pl_web_link_open(const char* fragment) {
    std::string deflated, error;
    if (!pl::app::SplitRaceLink(pl::web::Copy(fragment), "The link", deflated, error)) {
        pl::web::Notice(error);
        return Keep("!" + error);
    }
    return Keep(pl::app::ToBase64Url(deflated));
}
EMSCRIPTEN_KEEPALIVE const char* pl_web_watch_packed(const char* packed) {
    return Keep(game ? game->WatchPacked(pl::web::Copy(packed), "The link") : "no game");
}
EMSCRIPTEN_KEEPALIVE void pl_web_autopilot(int on) {
    if (game)
        game->SetAutopilot(on != 0);
}

}  // extern "C"

int main() {
    // The content and the font are built into the program: the page has no file system.
    pl::render::FontAtlas::SetFileReader(&pl::web::ReadPackedFile);
    static pl::web::WebGame web;
    if (!web.Start()) {
        return 1;
    }
    game = &web;
    // clang-format off
    EM_ASM({
        var ready = window["pitchlineReady"];
        if (typeof ready === "function")
            ready();
    });
    // clang-format on
    emscripten_set_main_loop([] { game->DisplayFrame(); }, 0, false);
    return 0;
}
