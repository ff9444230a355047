#include "app/headless/headless.hpp"

#include <cstdlib>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>

#include <nlohmann/json.hpp>

#include "app/headless/autopilot.hpp"
#include "app/headless/json_line.hpp"
#include "driving/AIController.hpp"
#include "driving/Car.hpp"
#include "driving/PlayerController.hpp"
#include "engine/engine.hpp"
#include "platform/camera.hpp"
#include "progress/Score.hpp"
#include "race/GameComponents.hpp"
#include "race/GameManager.hpp"

#ifndef PITCHLINE_CONTENT_DIR
#define PITCHLINE_CONTENT_DIR "content"
#endif

namespace pl::app {

namespace {

using engine::SceneImpl;

/// Writes the trace lines; the frame and time stamp of each line come from the scene.
class TraceWriter final : public engine::SceneObserver, public Haptics, public Analytics {
  public:
    explicit TraceWriter(std::ostream* out) : out_(out) {}
    void Attach(SceneImpl* s) { scene_ = s; }

    /// A line stamped with the frame now running; `afterFrame` for the lines written once a
    /// frame has ended (the frame and final lines), which carry that frame's number.
    JsonLine Begin(const char* ev, bool afterFrame = false) {
        JsonLine j;
        uint64_t frame = scene_ ? scene_->frameCount() : 0;
        if (afterFrame && frame > 0)
            --frame;
        j.Object().Field("frame", frame).Field("t", scene_ ? scene_->time() : 0.0).Field("ev", ev);
        return j;
    }
    void Emit(JsonLine& j) {
        j.End();
        if (out_)
            *out_ << j.str() << '\n';
    }

    void OnActive(GameObject& o, bool active) override {
        auto j = Begin("active");
        j.Field("path", o.Path()).Field("value", active);
        Emit(j);
    }
    void OnText(GameObject& o, const std::string& text) override {
        auto j = Begin("text");
        j.Field("path", o.Path()).Field("text", text);
        Emit(j);
    }
    void OnSound(const AudioSource& s) override {
        auto j = Begin("sound");
        j.Field("name", s.label);
        if (s.mute())
            j.Field("muted", true);
        Emit(j);
    }
    void OnStoreWrite(std::string_view key, int32_t value) override {
        auto j = Begin("store");
        j.Field("key", key).Field("value", static_cast<int>(value));
        Emit(j);
    }
    void OnReload(const std::string&) override {
        auto j = Begin("reload");
        Emit(j);
    }
    void OnSky(const SkyBackground& sky) override {
        auto j = Begin("sky");
        auto color = [&](const char* key, const Color& c) {
            j.Key(key).Array().Value(c.r).Value(c.g).Value(c.b).Value(c.a).EndArray();
        };
        color("top", sky.colorKeys()[0].color);
        color("bottom", sky.colorKeys()[1].color);
        Emit(j);
    }
    void Play(HapticPattern p) override {
        auto j = Begin("haptic");
        j.Field("pattern", HapticPatternName(p));
        Emit(j);
    }
    void RaceStarted(const std::string& label) override {
        auto j = Begin("analytics");
        j.Field("call", "start").Field("label", label);
        Emit(j);
    }
    void RaceFinished(bool completed, double score, const std::string& label,
                      const std::map<std::string, std::string>&) override {
        auto j = Begin("analytics");
        j.Field("call", "finish")
            .Field("label", label)
            .Field("completed", completed)
            .Field("score", score);
        Emit(j);
    }

  private:
    std::ostream* out_;
    SceneImpl* scene_ = nullptr;
};

/// Haptics and analytics of the scene are owned by the scene; these forward to the writer.
class HapticsToTrace final : public Haptics {
  public:
    explicit HapticsToTrace(TraceWriter& w) : w_(w) {}
    void Play(HapticPattern p) override { w_.Play(p); }

  private:
    TraceWriter& w_;
};
class AnalyticsToTrace final : public Analytics {
  public:
    explicit AnalyticsToTrace(TraceWriter& w) : w_(w) {}
    void RaceStarted(const std::string& l) override { w_.RaceStarted(l); }
    void RaceFinished(bool c, double s, const std::string& l,
                      const std::map<std::string, std::string>& p) override {
        w_.RaceFinished(c, s, l, p);
    }

  private:
    TraceWriter& w_;
};

struct ScriptStep {
    double t = 0;
    enum class Kind { Call, Press, Pointer, Reload } kind = Kind::Call;
    std::string name;
    std::string pointer;  // down, move, up
    float x = 0, y = 0;
};

// A script may also hold "frameTimes": the length in seconds of each frame, in order (a
// recorded desktop session has them). They are used frame by frame instead of 1/fps while
// they last; the steps' times are game times as those frames add them up.
bool LoadScript(const std::string& path, std::vector<ScriptStep>& steps, std::string* error,
                std::vector<float>& frameTimes) {
    std::ifstream in(path);
    if (!in) {
        *error = path + ": cannot be read";
        return false;
    }
    std::stringstream ss;
    ss << in.rdbuf();
    auto j = nlohmann::json::parse(ss.str(), nullptr, false);
    if (j.is_discarded() || !j.is_object() || !j.contains("steps") || !j["steps"].is_array()) {
        *error = path + ": must be a JSON object with an array \"steps\"";
        return false;
    }
    const auto& arr = j["steps"];
    for (size_t i = 0; i < arr.size(); ++i) {
        const auto& s = arr[i];
        std::string where = path + ": steps[" + std::to_string(i) + "]";
        if (!s.is_object() || !s.contains("t") || !s["t"].is_number()) {
            *error = where + ".t: is missing or not a number";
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
                *error = where + ".pointer: must be down, move or up";
                return false;
            }
            if (!s.contains("x") || !s["x"].is_number() || !s.contains("y") ||
                !s["y"].is_number()) {
                *error = where + ": a pointer step needs numbers x and y";
                return false;
            }
            step.x = s["x"].get<float>();
            step.y = s["y"].get<float>();
        } else if (s.contains("reload") && s["reload"].is_boolean() && s["reload"].get<bool>()) {
            step.kind = ScriptStep::Kind::Reload;
        } else {
            *error = where + ": needs one action: call, press, pointer or reload";
            return false;
        }
        steps.push_back(std::move(step));
    }
    if (j.contains("frameTimes")) {
        const auto& times = j["frameTimes"];
        if (!times.is_array()) {
            *error = path + ": frameTimes: must be an array of seconds";
            return false;
        }
        for (size_t i = 0; i < times.size(); ++i) {
            if (!times[i].is_number() || !(times[i].get<double>() >= 0)) {
                *error =
                    path + ": frameTimes[" + std::to_string(i) + "]: must be seconds, 0 or more";
                return false;
            }
            frameTimes.push_back(static_cast<float>(times[i].get<double>()));
        }
    }
    return true;
}

void WriteDrawer(JsonLine& j, GameObject& o, float move, float rotate) {
    Vec3 p = o.transform().position();
    j.Object()
        .Field("x", p.x)
        .Field("y", p.y)
        .Field("z", p.z)
        .Field("pitch", o.transform().eulerAngles().x)
        .Field("movementSpeed", move)
        .Field("rotationSpeed", rotate)
        .End();
}

void WriteCar(JsonLine& j, pitchline::Car* car) {
    if (!car || car->gameObject().destroyed()) {
        j.Null();
        return;
    }
    Vec3 p = car->transform().position();
    Vec3 v = car->gameObject().rigidbody() ? car->gameObject().rigidbody()->velocity() : Vec3{};
    j.Object()
        .Field("x", p.x)
        .Field("y", p.y)
        .Field("z", p.z)
        .Field("pitch", car->transform().eulerAngles().x)
        .Field("vx", v.x)
        .Field("vy", v.y)
        .End();
}

void WriteDrivers(JsonLine& j, SceneImpl& scene) {
    auto* player = scene.Find<pitchline::PlayerController>();
    j.Key("player");
    if (player) {
        j.Object().Key("drawer");
        WriteDrawer(j, player->gameObject(), player->movementSpeed, player->rotationSpeed);
        j.Key("car");
        WriteCar(j, player->playerCar);
        j.End();
    } else {
        j.Null();
    }
    auto* ai = scene.Find<pitchline::AIController>();
    j.Key("opponent");
    if (ai) {
        j.Object().Key("drawer");
        WriteDrawer(j, ai->gameObject(), ai->movementSpeed, ai->rotationSpeed);
        j.Key("car");
        WriteCar(j, ai->opponentCar);
        j.End();
    } else {
        j.Null();
    }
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
    std::vector<ScriptStep> steps;
    std::string problem;
    std::vector<float> frameTimes;
    if (!opt.script.empty() && !LoadScript(opt.script, steps, &problem, frameTimes)) {
        err << "pitchline: " << problem << "\n";
        return 2;
    }
    std::ofstream traceFile;
    std::ostream* traceOut = nullptr;
    if (opt.trace == "-") {
        traceOut = &std::cout;
    } else if (!opt.trace.empty()) {
        traceFile.open(opt.trace, std::ios::binary | std::ios::trunc);
        if (!traceFile) {
            err << "pitchline: cannot write the trace to " << opt.trace << "\n";
            return 2;
        }
        traceOut = &traceFile;
    }
    TraceWriter trace(traceOut);

    engine::EngineServices services;
    services.seed = opt.seed;
    if (opt.store.empty()) {
        services.store = std::make_unique<engine::MemoryStore>();
    } else {
        std::string notice;
        services.store = engine::OpenSqliteStore(opt.store, &notice);
        if (!notice.empty())
            err << "pitchline: " << notice << "\n";
        if (!services.store)
            return 2;
    }
    for (auto& [k, v] : opt.sets)
        services.store->SetInt(k, v);
    services.store->EndFrame();
    services.haptics = std::make_unique<HapticsToTrace>(trace);
    services.analytics = std::make_unique<AnalyticsToTrace>(trace);

    ComponentRegistry registry;
    engine::RegisterEngineComponents(registry);
    pitchline::RegisterGameComponents(registry);
    engine::ContentError cerr;
    // The scene is built inside Create; the observer must see its start, so attach through
    // a scene pointer set as soon as it exists.
    auto eng =
        engine::Engine::Create(ContentFile(opt.content), registry, std::move(services), &cerr);
    if (!eng) {
        err << "pitchline: content error: " << cerr.Message() << "\n";
        return 2;
    }
    SceneImpl& scene = eng->scene();
    trace.Attach(&scene);
    scene.SetObserver(&trace);

    auto applyAi = [&] {
        if (opt.ai.empty())
            return;
        if (auto* ai = scene.Find<pitchline::AIController>())
            ai->ai_level = opt.ai == "easy"     ? pitchline::AIController::AILevel::Easy
                           : opt.ai == "medium" ? pitchline::AIController::AILevel::Medium
                                                : pitchline::AIController::AILevel::Hard;
    };
    applyAi();

    const float dt = 1.0f / static_cast<float>(opt.fps);
    const long frames = opt.frames ? *opt.frames : static_cast<long>(opt.seconds * opt.fps + 0.5);
    Autopilot autopilot;
    PointerState pointer;
    size_t next = 0;
    double raceStart = -1, playerCross = -1;
    int obstaclesAtStart[2] = {-1, -1};
    auto countObstacles = [&](int lane) {
        int n = 0;
        for (GameObject* o : scene.FindAllWithTag("Obstacle"))
            if ((o->transform().position().z > pitchline::rules::kLaneSplit) == (lane == 1))
                ++n;
        return n;
    };
    HeadlessResult res;
    double settledAt = -1;
    const pitchline::GameManager* lastManager = scene.Find<pitchline::GameManager>();
    for (long f = 0; f < frames; ++f) {
        const double frameStart = scene.time();
        bool releaseAfter = false;
        while (next < steps.size() && steps[next].t <= frameStart + 1e-9) {
            const ScriptStep& s = steps[next++];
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
                    pointer.position = {s.x, s.y, 0};
                    if (s.pointer == "down") {
                        pointer.pressed = true;
                        pointer.held = true;
                    } else if (s.pointer == "up") {
                        if (pointer.pressed) {
                            releaseAfter = true;
                        } else {
                            pointer.held = false;
                        }
                    }
                    break;
            }
        }
        if (opt.opponentRunsOn) {
            for (GameObject* t : scene.FindAllWithTag("EndTrigger"))
                if (t->transform().position().z < pitchline::rules::kLaneSplit)
                    scene.Destroy(t);
        }
        if (opt.autopilot)
            autopilot.Drive(scene, pointer);
        scene.SetPointer(pointer);
        eng->Frame(static_cast<size_t>(f) < frameTimes.size() ? frameTimes[f] : dt);
        pointer.pressed = false;
        if (releaseAfter)
            pointer.held = false;

        if (scene.Find<pitchline::GameManager>() != lastManager) {
            // A fresh scene after a reload: the --ai choice holds for it too, and the race
            // clock starts again.
            lastManager = scene.Find<pitchline::GameManager>();
            applyAi();
            raceStart = playerCross = -1;
            res.opponentFinished = false;
            settledAt = -1;
        }
        if (auto* gm = scene.Find<pitchline::GameManager>()) {
            if (gm->isGameStarted && raceStart < 0) {
                raceStart = scene.time();
                obstaclesAtStart[0] = countObstacles(0);
                obstaclesAtStart[1] = countObstacles(1);
            }
            if (gm->isGameFinished && playerCross < 0) {
                playerCross = scene.time();
                res.obstaclesHitPlayer = obstaclesAtStart[0] - countObstacles(0);
            }
            if (gm->isOpponentWon && !res.opponentFinished) {
                res.opponentFinished = true;
                res.opponentSeconds = scene.time() - raceStart;
                res.obstaclesHitOpponent = obstaclesAtStart[1] - countObstacles(1);
            }
        }
        if (opt.traceFrames && traceOut) {
            auto j = trace.Begin("frame", true);
            WriteDrivers(j, scene);
            trace.Emit(j);
        }
        // Every ended frame is on disk (or in the pipe) before the next begins, so a watcher
        // or a killed run sees whole frames.
        if (traceOut)
            traceOut->flush();
        if (opt.stopWhenSettled) {
            auto* pc = scene.Find<pitchline::PlayerController>();
            auto* gm = scene.Find<pitchline::GameManager>();
            if (gm && gm->isPlayerFailed && scene.time() - playerCross > 2.5)
                break;
            if (pc && pc->resultCalculated()) {
                // Let the won screen open (two seconds after settling) before stopping.
                if (settledAt < 0)
                    settledAt = scene.time();
                if (scene.time() - settledAt > 2.5)
                    break;
            }
        }
        res.frames = static_cast<int>(f + 1);
        if (opt.opponentRunsOn && res.opponentFinished)
            break;
    }

    // The final line.
    if (traceOut) {
        auto j = trace.Begin("final", true);
        j.Key("store").Object();
        for (auto& [k, v] : scene.storeBackend().All())
            j.Field(k, static_cast<int>(v));
        j.End();
        j.Key("game");
        if (auto* gm = scene.Find<pitchline::GameManager>()) {
            j.Object();
            gm->ForEachFlag([&](const char* name, bool v) { j.Field(name, v); });
            j.End();
        } else {
            j.Null();
        }
        j.Key("score");
        if (auto* sc = scene.Find<pitchline::Score>()) {
            j.Object();
            sc->ForEachCounter([&](const char* name, double v) {
                if (v == static_cast<double>(static_cast<int64_t>(v)))
                    j.Field(name, static_cast<int64_t>(v));
                else
                    j.Field(name, static_cast<float>(v));
            });
            j.End();
        } else {
            j.Null();
        }
        WriteDrivers(j, scene);
        trace.Emit(j);
        traceOut->flush();
    }

    auto* gm = scene.Find<pitchline::GameManager>();
    res.winner = !gm || !gm->isGameFinished ? "none" : gm->isPlayerWon ? "player" : "opponent";
    res.raceSeconds = raceStart >= 0 && playerCross >= 0 ? playerCross - raceStart : 0;
    res.diamonds = scene.storeBackend().GetInt("DiamondCount");
    if (auto* pc = scene.Find<pitchline::PlayerController>())
        res.settled = pc->resultCalculated();
    if (auto* sc = scene.Find<pitchline::Score>())
        res.prizeMultiplier = sc->prizeMultiplier;
    if (result)
        *result = res;
    scene.SetObserver(nullptr);
    return 0;
}

}  // namespace pl::app
