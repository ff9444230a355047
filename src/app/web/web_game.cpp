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

#include "app/desktop/desktop_controls.hpp"
#include "app/desktop/scene_view.hpp"
#include "app/headless/autopilot.hpp"
#include "app/headless/json_line.hpp"
#include "app/render_gles3/renderer.hpp"
#include "app/web/web_page.hpp"
#include "app/web/web_services.hpp"
#include "app/web/web_state.hpp"
#include "app/web/web_store.hpp"
#include "driving/AIController.hpp"
#include "engine/audio_backend.hpp"
#include "engine/engine.hpp"
#include "platform/ui.hpp"
#include "race/GameComponents.hpp"
#include "race/GameManager.hpp"

#ifndef PITCHLINE_WEB_BEACON_URL
#define PITCHLINE_WEB_BEACON_URL ""
#endif

namespace pl::web {
namespace {

constexpr const char* kCanvas = "#canvas";
constexpr const char* kGameFile = "/content/game.json";
// The game clock runs in frames of 1/60 s whatever rate the page is drawn at.
constexpr float kGameFrame = 1.0f / 60.0f;
// A displayed frame longer than this (a busy moment, a debugger) runs no more game time.
constexpr double kLongestDisplayedFrame = 1.0 / 3.0;

// One step of a headless script (the headless front end's script format).
struct ScriptStep {
    double t = 0;
    enum class Kind { Call, Press, Pointer, Reload } kind = Kind::Call;
    std::string name;
    std::string pointer;  // down, move, up
    float x = 0, y = 0;
};

bool ParseScript(const nlohmann::json& j, std::vector<ScriptStep>& steps,
                 std::vector<float>& frameTimes, std::string& error) {
    if (!j.is_object() || !j.contains("steps") || !j["steps"].is_array()) {
        error = "the script must be an object with an array \"steps\"";
        return false;
    }
    const auto& arr = j["steps"];
    for (size_t i = 0; i < arr.size(); ++i) {
        const auto& s = arr[i];
        const std::string where = "steps[" + std::to_string(i) + "]";
        if (!s.is_object() || !s.contains("t") || !s["t"].is_number()) {
            error = where + ".t: is missing or not a number";
            return false;
        }
        ScriptStep step;
        step.t = s["t"].get<double>();
        if (s.contains("call") && s["call"].is_string()) {
            step.kind = ScriptStep::Kind::Call;
            step.name = s["call"].get<std::string>();
        } else if (s.contains("press") && s["press"].is_string()) {
            step.kind = ScriptStep::Kind::Press;
            step.name = s["press"].get<std::string>();
        } else if (s.contains("pointer") && s["pointer"].is_string()) {
            step.kind = ScriptStep::Kind::Pointer;
            step.pointer = s["pointer"].get<std::string>();
            if (step.pointer != "down" && step.pointer != "move" && step.pointer != "up") {
                error = where + ".pointer: must be down, move or up";
                return false;
            }
            if (!s.contains("x") || !s["x"].is_number() || !s.contains("y") ||
                !s["y"].is_number()) {
                error = where + ": a pointer step needs numbers x and y";
                return false;
            }
            step.x = s["x"].get<float>();
            step.y = s["y"].get<float>();
        } else if (s.contains("reload") && s["reload"].is_boolean() && s["reload"].get<bool>()) {
            step.kind = ScriptStep::Kind::Reload;
        } else {
            error = where + ": needs one action: call, press, pointer or reload";
            return false;
        }
        steps.push_back(std::move(step));
    }
    if (j.contains("frameTimes")) {
        const auto& times = j["frameTimes"];
        if (!times.is_array()) {
            error = "frameTimes: must be an array of seconds";
            return false;
        }
        for (size_t i = 0; i < times.size(); ++i) {
            if (!times[i].is_number() || !(times[i].get<double>() >= 0)) {
                error = "frameTimes[" + std::to_string(i) + "]: must be seconds, 0 or more";
                return false;
            }
            frameTimes.push_back(static_cast<float>(times[i].get<double>()));
        }
    }
    return true;
}

std::string Copy(const char* text) {
    return text ? std::string(text) : std::string();
}

// One running game: its engine, what the screens show, and its input.
struct Game {
    ComponentRegistry registry;  // the scene builds objects from it for as long as it runs
    EventTrace trace;
    std::unique_ptr<engine::Engine> engine;
    desktop::UiLayout layout;
    desktop::SceneView view;
    desktop::DesktopControls controls;
    desktop::GamePointer pointer;
    std::vector<desktop::GameInput> pending;
    app::Autopilot autopilot;
    PointerState bot;
    const pitchline::GameManager* manager = nullptr;
    std::string ai;  // easy, medium, hard: set on each scene; empty: the scene's own

    engine::SceneImpl& scene() { return engine->scene(); }
    void ApplyAi() {
        auto* gm = scene().Find<pitchline::GameManager>();
        if (gm == manager) {
            return;
        }
        manager = gm;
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

std::unique_ptr<Game> MakeGame(std::unique_ptr<engine::StoreBackend> store,
                               std::unique_ptr<engine::AudioBackend> audio, uint64_t seed,
                               std::string* error) {
    auto game = std::make_unique<Game>();
    engine::EngineServices services;
    services.seed = seed;
    services.store = std::move(store);
    services.audio = std::move(audio);
    services.haptics = std::make_unique<WebHaptics>(game->trace);
    services.analytics = std::make_unique<WebAnalytics>(game->trace, PITCHLINE_WEB_BEACON_URL);
    engine::RegisterEngineComponents(game->registry);
    pitchline::RegisterGameComponents(game->registry);
    engine::ContentError contentError;
    game->engine =
        engine::Engine::Create(kGameFile, game->registry, std::move(services), &contentError);
    if (!game->engine) {
        *error = "The game's content is broken: " + contentError.Message();
        return nullptr;
    }
    game->trace.Attach(&game->scene());
    game->scene().SetObserver(&game->trace);
    game->manager = game->scene().Find<pitchline::GameManager>();
    return game;
}

// A headless script being played on the game clock, in a game of its own.
struct ScriptRun {
    std::unique_ptr<Game> game;
    std::vector<ScriptStep> steps;
    std::vector<float> frameTimes;
    size_t next = 0;
    long frame = 0, frames = 0;
    bool autopilot = false;
    PointerState pointer;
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
    bool Call(const std::string& name, bool press);
    std::string Run(const std::string& script, const std::string& options);
    std::string RunResult();
    void SetAutopilot(bool on) { autopilot_ = on; }
    void SetSpeed(double speed) {
        if (speed > 0 && speed <= 1000) {
            speed_ = speed;
        }
    }

  private:
    Game& shown() { return run_ ? *run_->game : *live_; }
    void LiveFrame(const desktop::InputFrame& input);
    void ScriptFrame();
    void FinishRun();

    EMSCRIPTEN_WEBGL_CONTEXT_HANDLE context_ = 0;
    std::unique_ptr<render::Renderer> renderer_;
    std::unique_ptr<Game> live_;
    std::unique_ptr<ScriptRun> run_;
    std::string runResult_;
    render::DrawList frame_;
    uint64_t seed_ = 1;
    double speed_ = 1;
    bool autopilot_ = false;
    bool hidden_ = false;
    double last_ = -1;
    double owed_ = 0;  // game time owed to the clock, in seconds
    uint64_t displayed_ = 0;
    int width_ = 0, height_ = 0;
    double cssWidth_ = 0, cssHeight_ = 0;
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
    attrs.preserveDrawingBuffer = true;  // screenshots of the canvas show the last frame
    context_ = emscripten_webgl_create_context(kCanvas, &attrs);
    if (context_ <= 0) {
        Notice("This browser cannot show the game: it needs WebGL 2.", true);
        return false;
    }
    emscripten_webgl_make_context_current(context_);
    renderer_ = std::make_unique<render::Renderer>();
    std::string error;
    if (!renderer_->Init(&error, "/fonts/DejaVuSans.ttf")) {
        Notice("The game cannot start: " + error, true);
        return false;
    }

    std::string notice;
    auto audio = engine::CreateOpenAlAudio(&notice);
    if (!audio) {
        Console(1, "pitchline: " + (notice.empty() ? "no sound; playing silently" : notice));
    }
    live_ = MakeGame(std::make_unique<WebStore>(WebStore::PageStorage()), std::move(audio), seed_,
                     &error);
    if (!live_) {
        Notice(error, true);
        return false;
    }
    live_->ai = ai;
    live_->manager = nullptr;
    live_->ApplyAi();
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
    } else if (kind == 2 && pointerIn_.held) {
        pointerIn_.released = true;
        pointerIn_.held = false;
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

void WebGame::DisplayFrame() {
    emscripten_get_canvas_element_size(kCanvas, &width_, &height_);
    emscripten_get_element_css_size(kCanvas, &cssWidth_, &cssHeight_);
    const double now = emscripten_get_now() / 1000.0;
    double elapsed = last_ < 0 ? kGameFrame : now - last_;
    last_ = now;
    if (hidden_) {
        elapsed = 0;  // the game clock stands still while the page is hidden
    }
    owed_ += std::min(elapsed, kLongestDisplayedFrame) * speed_;

    desktop::InputFrame input;
    input.pointer = pointerIn_;
    input.up = keys_[0];
    input.down = keys_[1];
    input.enter = keys_[2];
    input.space = keys_[3];
    input.escape = keys_[4];
    input.framebufferWidth = width_;
    input.framebufferHeight = height_;
    input.focused = !hidden_;
    input.iconified = hidden_;
    input.now = now;
    pointerIn_.pressed = pointerIn_.released = false;
    for (auto& k : keys_) {
        k.pressed = false;
    }

    if (run_) {
        ScriptFrame();
    } else {
        LiveFrame(input);
    }
    Game& g = shown();
    g.layout.Build(g.scene(), width_, height_);
    g.view.Build(g.scene(), g.layout, g.controls.look(), width_, height_, frame_);
    renderer_->Draw(frame_);
    ++displayed_;
}

void WebGame::LiveFrame(const desktop::InputFrame& input) {
    Game& g = *live_;
    g.layout.Build(g.scene(), width_, height_);
    std::vector<desktop::GameInput> given = g.controls.Update(input, g.layout, g.scene());
    g.pending.insert(g.pending.end(), given.begin(), given.end());
    while (owed_ >= kGameFrame - 1e-9) {
        owed_ -= kGameFrame;
        // The input of the displayed frame acts in its first game frame.
        g.pointer.Apply(g.pending, g.scene());
        g.pending.clear();
        if (autopilot_) {
            g.autopilot.Drive(g.scene(), g.bot);
            g.scene().SetPointer(g.bot);
        }
        g.engine->Frame(kGameFrame);
        g.pointer.EndFrame();
        g.bot.pressed = false;
        g.ApplyAi();
    }
}

// One game frame of the script as the headless front end plays it.
void WebGame::ScriptFrame() {
    ScriptRun& r = *run_;
    Game& g = *r.game;
    engine::SceneImpl& scene = g.scene();
    while (run_ && r.frame < r.frames) {
        const size_t f = static_cast<size_t>(r.frame);
        const float dt = f < r.frameTimes.size() ? r.frameTimes[f] : kGameFrame;
        // A frame of no length (allowed in recordings) costs no clock time.
        if (dt > 0 && owed_ < dt - 1e-9) {
            return;
        }
        owed_ -= dt;
        const double frameStart = scene.time();
        bool releaseAfter = false;
        while (r.next < r.steps.size() && r.steps[r.next].t <= frameStart + 1e-9) {
            const ScriptStep& s = r.steps[r.next++];
            switch (s.kind) {
                case ScriptStep::Kind::Call:
                    scene.CallOperation(s.name);
                    break;
                case ScriptStep::Kind::Press:
                    scene.Press(s.name);
                    break;
                case ScriptStep::Kind::Reload:
                    scene.LoadScene(scene.activeSceneName());
                    break;
                case ScriptStep::Kind::Pointer:
                    r.pointer.position = {s.x, s.y, 0};
                    if (s.pointer == "down") {
                        r.pointer.pressed = true;
                        r.pointer.held = true;
                    } else if (s.pointer == "up") {
                        if (r.pointer.pressed) {
                            releaseAfter = true;
                        } else {
                            r.pointer.held = false;
                        }
                    }
                    break;
            }
        }
        if (r.autopilot) {
            g.autopilot.Drive(scene, r.pointer);
        }
        scene.SetPointer(r.pointer);
        g.engine->Frame(dt);
        r.pointer.pressed = false;
        if (releaseAfter) {
            r.pointer.held = false;
        }
        g.ApplyAi();
        ++r.frame;
    }
    if (run_ && r.frame >= r.frames) {
        FinishRun();
    }
}

void WebGame::FinishRun() {
    Game& g = *run_->game;
    app::JsonLine j;
    const uint64_t frames = g.scene().frameCount();
    j.Object()
        .Field("frame", frames > 0 ? frames - 1 : 0)
        .Field("t", g.scene().time())
        .Field("ev", "final");
    WriteFinalFields(j, g.scene());
    j.End();
    nlohmann::json result;
    result["trace"] = nlohmann::json::array();
    for (const std::string& line : g.trace.lines()) {
        result["trace"].push_back(line);
    }
    result["trace"].push_back(j.str());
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
    auto run = std::make_unique<ScriptRun>();
    std::string error;
    if (!ParseScript(script, run->steps, run->frameTimes, error)) {
        return error;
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
    run->frames = static_cast<long>(seconds * 60 + 0.5);
    if (options.contains("frames")) {
        if (!options["frames"].is_number_integer() || options["frames"].get<long>() < 0) {
            return "frames: must be a whole number of 0 or more";
        }
        run->frames = options["frames"].get<long>();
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
    run->autopilot = options.value("autopilot", false);
    run->game = MakeGame(std::move(store), engine::CreateNullAudio(), seed, &error);
    if (!run->game) {
        return error;
    }
    run->game->ai = ai;
    run->game->manager = nullptr;
    run->game->ApplyAi();
    run->game->trace.Record(true);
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
    app::JsonLine j;
    const uint64_t frames = g.scene().frameCount();
    j.Object()
        .Field("frame", frames > 0 ? frames - 1 : 0)
        .Field("t", g.scene().time())
        .Field("ev", "final");
    WriteFinalFields(j, g.scene());
    j.Field("time", g.scene().time())
        .Field("displayedFrames", displayed_)
        .Field("script", run_ != nullptr)
        .Field("autopilot", autopilot_)
        .Field("hidden", hidden_);
    j.End();
    return j.str();
}

std::string WebGame::Controls() {
    Game& g = shown();
    g.layout.Build(g.scene(), width_, height_);
    const double sx = width_ > 0 ? cssWidth_ / width_ : 1,
                 sy = height_ > 0 ? cssHeight_ / height_ : 1;
    nlohmann::json out = nlohmann::json::array();
    for (const desktop::UiElement& e : g.layout.elements()) {
        if (!e.button) {
            continue;
        }
        out.push_back({{"name", e.object->name()},
                       {"operation", e.button->onClick},
                       {"x", e.x * sx},
                       {"y", (height_ - e.y - e.h) * sy},
                       {"w", e.w * sx},
                       {"h", e.h * sy}});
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
    live_->pending.push_back(in);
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
EMSCRIPTEN_KEEPALIVE void pl_web_autopilot(int on) {
    if (game)
        game->SetAutopilot(on != 0);
}

}  // extern "C"

int main() {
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
